/*
 * Maps message ids to their severity and text, and prepares texts for hosts. The two switches over
 * MessageId have to be extended together when an id is added. For a value they do not list they
 * differ: SeverityOf gives Error, MessageFormat an empty text.
 */
#include "messages.h"

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Info: return "info";
        case Severity::Warning: return "warning";
        case Severity::Error: return "error";
    }
    // Reached just by a value outside the enumeration.
    return "info";
}

Severity SeverityOf(MessageId id) {
    switch (id) {
        case MessageId::Written:
        case MessageId::OutputExists:
            return Severity::Info;
        case MessageId::Indramat:
        case MessageId::BadFeed:
        case MessageId::UnknownPlane:
        case MessageId::FullCircle:
            return Severity::Warning;
        case MessageId::SourceNotFound:
        case MessageId::CannotCreate:
        case MessageId::WriteFailed:
        case MessageId::ReadFailed:
        case MessageId::SameAsSource:
        case MessageId::BadNumber:
            return Severity::Error;
    }
    return Severity::Error;
}

std::string_view MessageFormat(MessageId id) {
    switch (id) {
        case MessageId::SourceNotFound: return msg::kSourceNotFound;
        case MessageId::OutputExists: return msg::kOutputExists;
        case MessageId::CannotCreate: return msg::kCannotCreate;
        case MessageId::Written: return msg::kWritten;
        case MessageId::WriteFailed: return msg::kWriteFailed;
        case MessageId::ReadFailed: return msg::kReadFailed;
        case MessageId::SameAsSource: return msg::kSameAsSource;
        case MessageId::BadNumber: return msg::kBadNumber;
        case MessageId::Indramat: return msg::kIndramat;
        case MessageId::BadFeed: return msg::kBadFeed;
        case MessageId::UnknownPlane: return msg::kUnknownPlane;
        case MessageId::FullCircle: return msg::kFullCircle;
    }
    return {};
}

std::string FoldWhitespace(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (space) {
            // The blank is held back until another character comes, so a run gives one blank and a
            // trailing run none. While `folded` is empty nothing is held, which drops a leading
            // run.
            blank = !folded.empty();
            continue;
        }
        if (blank) folded += ' ';
        blank = false;
        folded += c;
    }
    return folded;
}

// Copies the digits, so the result outlives the block; the view from BlockNumberText points into
// it.
std::string BlockNumber(std::string_view block) { return std::string(BlockNumberText(block)); }

std::string_view BlockNumberText(std::string_view block) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i + 1 < block.size(); ++i) {
        if (block[i] == '(') {
            const std::size_t close = block.find(')', i);
            // An unclosed comment runs to the end of the block, so no number can follow.
            if (close == std::string_view::npos) break;
            // The loop's own step then passes the closing parenthesis: (N5)N120 gives 120.
            i = close;
            continue;
        }
        if (block[i] != 'N' || !digit(block[i + 1])) continue;
        // n counts the N and its digits: for N120 it ends at 4, and substr takes the 3 digits
        // behind the N.
        std::size_t n = 1;
        while (i + n < block.size() && digit(block[i + n])) ++n;
        return block.substr(i + 1, n - 1);
    }
    return {};
}
