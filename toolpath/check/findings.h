// What a check of a tape finds: one finding per kind and line, with its severity,
// a stable code, the block it is about and the text that tells what to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tool_path.h"

enum class FindingSeverity {
    Error,    // the CLS's geometry will differ from what the tape means
    Warning,  // the CLS loses or defers something the tape asks for
    Note,     // a known mark without effect
};

// "error", "warning", "note".
const char* FindingSeverityName(FindingSeverity severity);

struct Finding {
    FindingSeverity severity = FindingSeverity::Note;
    std::string code;         // stable name of the kind, such as "arc-off-circle"
    std::uint64_t line = 0;   // 1-based tape line (a CLS line for CLS files)
    std::string n;            // the block's N number as written, without the N; empty when none
    std::string block;        // the block's text as UTF-8, its line end left out
    std::string message;      // one line
    std::uint64_t count = 1;  // times this kind was found on the line
    bool hasCentre = false;   // a suggested centre for an arc
    Vec3 centre;
    std::uint64_t order = 0;  // order of arrival, for findings on one line
};

// Findings of one kind past the first CFindings::kPerKind of a file.
struct FindingOverflow {
    std::string code;
    FindingSeverity severity;
    std::uint64_t more;
};

// Findings of one file. A finding on the line of the last finding of its kind
// only counts up that one; of each kind the first kPerKind are kept and the rest
// only counted, so memory stays bounded by the kinds, not by the tape.
class CFindings {
public:
    static constexpr std::size_t kPerKind = 50;

    CFindings() = default;
    // The recent kinds point into the kinds held: a copy finds its own.
    CFindings(const CFindings& other)
        : m_kinds(other.m_kinds), m_counts{other.m_counts[0], other.m_counts[1], other.m_counts[2]},
          m_order(other.m_order) {}
    CFindings& operator=(const CFindings& other) {
        if (this != &other) *this = CFindings(other);
        return *this;
    }
    CFindings(CFindings&&) = default;
    CFindings& operator=(CFindings&&) = default;

    void Add(Finding finding);
    // When a finding of this kind on `line` would only be counted, counts it
    // and returns true: the finding need not be made. `code` is a string
    // literal: the kinds met on nearly every block are found by its address.
    bool CountedOnly(const char* code, FindingSeverity severity, std::uint64_t line);
    // The findings kept, ordered by line, errors first, then by arrival.
    std::vector<Finding> Sorted() const;
    std::vector<FindingOverflow> Overflow() const;
    // Findings of this severity, kept or only counted (one per kind and line).
    std::uint64_t Count(FindingSeverity severity) const { return m_counts[static_cast<int>(severity)]; }
    bool Empty() const { return m_counts[0] + m_counts[1] + m_counts[2] == 0; }

private:
    struct Kind {
        FindingSeverity severity = FindingSeverity::Note;
        std::vector<Finding> kept;
        std::uint64_t more = 0;
        std::uint64_t lastLine = 0;
    };
    Kind& KindOf(std::string_view code);
    Kind& KindOfLiteral(const char* code);  // KindOf, first by the literal's address

    std::map<std::string, Kind, std::less<>> m_kinds;  // found by a code's view, without a string made
    // The kinds last found by KindOfLiteral, by the address of the literal
    // that names them. Only a literal's address names one code for good: the
    // text of a string, such as a Finding's code, may later hold another.
    struct Recent {
        const char* code = nullptr;
        Kind* kind = nullptr;
    };
    Recent m_recent[16];
    std::uint64_t m_counts[3] = {};
    std::uint64_t m_order = 0;
};
