// The address words of a block as the converter reads them, for the tape check
// and the fix: which occurrence of each letter counts, where comments lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tapewords {

inline constexpr std::size_t kLongWord = 19;   // number text the converter keeps for X Y Z I J K T M
inline constexpr std::size_t kShortWord = 11;  // ... for F and G

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Address letters in the order of the word table; G last.
inline constexpr char kLetters[] = "XYZIJKTMFG";
enum Slot { kX, kY, kZ, kI, kJ, kK, kT, kM, kF, kG, kNone };
Slot SlotOf(char c);

// Tape text (decoded) quoted for a one-line message: control bytes as \xNN.
std::string Quoted(std::string_view utf8);
// Tape bytes decoded readably (UTF-8, else Windows-1251) and quoted.
std::string QuotedTape(std::string_view bytes);

// Lengths of the prefixes that "%f" and "%d" convert.
std::size_t FloatPrefix(std::string_view t);
std::size_t IntPrefix(std::string_view t);
// Length of the number text (digits, signs, points) at `from`.
std::size_t NumberRun(std::string_view text, std::size_t from);
// NumberRun, and whether FloatPrefix (IntPrefix when `integer`) of the run takes
// all of it.
std::size_t NumberRunOf(std::string_view text, std::size_t from, bool integer, bool& whole);

// The address words of one block as the converter reads them: the first
// occurrence of each letter but G, every G with a number text, and where the
// block's comments (in parentheses) lie.
struct BlockWords {
    struct First {
        unsigned count = 0;      // occurrences of the letter
        bool present = false;    // the first one has a number text
        std::size_t at = 0;      // index of the first one
        std::size_t length = 0;  // its number text
        // That text is one number as the word reads it (FloatPrefix, for T and
        // M IntPrefix, takes all of it).
        bool whole = false;
        bool inComment = false;
        // For T and M: the number text converts (cut as the converter cuts it), and its value.
        bool converted = false;
        double value = 0;
    };
    struct GWord {
        std::size_t at = 0, length = 0;
        bool inComment = false;
        bool converted = false;
        int value = 0;
    };
    std::string_view text;
    First first[kG];
    unsigned touched = 0;  // bit s: first[s] holds a word
    std::vector<GWord> gs;
    unsigned bareG = 0;  // G without a number text outside comments
    // Nothing but address words, numbers, blanks and N numbers: no other text.
    bool plain = true;
    std::vector<std::pair<std::size_t, std::size_t>> comments;  // [begin, end)

    bool InComment(std::size_t i) const {
        for (const auto& [b, e] : comments) {
            if (i >= b && i < e) return true;
        }
        return false;
    }
    bool Present(Slot s) const { return first[s].present; }
    std::string_view Number(Slot s) const { return text.substr(first[s].at + 1, first[s].length); }
    std::string_view Word(Slot s) const { return text.substr(first[s].at, first[s].length + 1); }
};

void ScanBlock(std::string_view text, BlockWords& w);

std::string WithoutLineEnd(std::string_view text);

}  // namespace tapewords
