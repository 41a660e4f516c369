#include "messages.h"

std::string FoldWhitespace(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (space) {
            blank = !folded.empty();
            continue;
        }
        if (blank) folded += ' ';
        blank = false;
        folded += c;
    }
    return folded;
}
