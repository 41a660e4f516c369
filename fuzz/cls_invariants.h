// Checks that hold for the CLS bytes of any conversion, whatever the source was.
// Shared by the fuzz target and the replay test of its findings.
#pragma once

#include "text_encoding.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::invariants {

// A number as "%.4f" writes it: optional '-', digits, '.', exactly four digits.
inline bool IsFixed4(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    // The digit count starts after the sign, so a lone "-" or an empty text has no digits and
    // fails below.
    const std::size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == intStart) return false;
    // No leading zeros except a single 0 before the point.
    if (i - intStart > 1 && s[intStart] == '0') return false;
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
    const std::size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // Worked through for "-12.5000": intStart is 1, the point is at 3, fracStart is 4 and i stops
    // at 8, the size, so 8 - 4 gives the four digits. "-0.0000" passes as well, since "%.4f"
    // prints a negative zero or a tiny negative value that way.
    return i == s.size() && i - fracStart == 4;
}

// A number as "%i" writes it.
inline bool IsInt(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start || i != s.size()) return false;
    // "007" fails on its leading zero. "-0" needs its own test because it has one digit and an int
    // never prints so.
    return !(i - start > 1 && s[start] == '0') && s != "-0";
}

// Cuts at each comma and keeps empty fields: "1,,2" gives three, a trailing comma adds an empty
// last one, and an empty text gives one empty field. The fields are views into `s`, so its
// characters must outlive them.
inline std::vector<std::string_view> SplitFields(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
}

inline bool AllFixed4(std::string_view fields, std::size_t count) {
    const auto parts = SplitFields(fields);
    if (parts.size() != count) return false;
    for (auto p : parts)
        if (!IsFixed4(p)) return false;
    return true;
}

inline bool StartsWith(std::string_view s, std::string_view prefix) {
    // substr clamps its length, so a text shorter than the prefix compares unequal instead of
    // failing.
    return s.substr(0, prefix.size()) == prefix;
}

// One record between the header and the trailer: a known fixed text or a
// record whose numeric fields are well formed.
inline bool IsBodyRecord(std::string_view line, std::string& why) {
    // Whole-line matches, tried before the keyword rules. A spindle start passes only as the exact
    // text here; with another speed it falls through to "unknown record".
    static constexpr std::string_view kFixed[] = {
        "LOAD/TOOL,1,ADJUST,1", "SPINDL/RPM,1260,CLW,RANGE,2", "STOP", "OPSTOP",
        "COOLNT/MIST", "COOLNT/OFF", "SPINDL/OFF", "CUTCOM/OFF",
        "CUTCOM/LEFT,1", "CUTCOM/RIGHT,1",
    };
    for (auto f : kFixed)
        if (line == f) return true;

    if (StartsWith(line, "GOTO/") || StartsWith(line, "FROM/")) {
        if (AllFixed4(line.substr(5), 3)) return true;
        why = "bad numbers in a position record";
        return false;
    }
    if (StartsWith(line, "FEDRAT/")) {
        if (IsFixed4(line.substr(7))) return true;
        why = "bad number in FEDRAT/";
        return false;
    }
    if (StartsWith(line, "CIRCLE/")) {
        const auto f = SplitFields(line.substr(7));
        // The count must hold before the fields are indexed below.
        if (f.size() != 11) {
            why = "CIRCLE/ without eleven fields";
            return false;
        }
        static constexpr std::string_view kAxes[] = {
            "0.000000,0.000000,1.000000", "0.000000,0.000000,-1.000000",
            "0.000000,-1.000000,0.000000", "0.000000,1.000000,0.000000",
            "1.000000,0.000000,0.000000", "-1.000000,0.000000,0.000000",
        };
        // The three axis fields are joined again so that they can be compared as one text with the
        // six directions. The match is exact, so "-0.000000" in a component fails.
        std::string axis;
        axis.append(f[3]).append(",").append(f[4]).append(",").append(f[5]);
        bool axisOk = false;
        for (auto a : kAxes) axisOk = axisOk || axis == a;
        // Fields 0 to 2 and 6 vary within the four-decimal form, and 6 may carry no minus sign,
        // not even as "-0.0000". Fields 7 to 10 must be these very texts.
        const bool ok = IsFixed4(f[0]) && IsFixed4(f[1]) && IsFixed4(f[2]) && axisOk &&
                        IsFixed4(f[6]) && !StartsWith(f[6], "-") && f[7] == "0.0600" &&
                        f[8] == "0.0500" && f[9] == "0.0000" && f[10] == "0.0000";
        if (!ok) why = "malformed CIRCLE/";
        return ok;
    }
    if (StartsWith(line, "LOAD/TOOL,")) {
        const auto f = SplitFields(line.substr(10));
        // The size test comes first, as the rest indexes the fields. The tool number must be
        // repeated and not be zero: "12,ADJUST,12" passes, "12,ADJUST,13" does not.
        if (f.size() == 3 && IsInt(f[0]) && f[1] == "ADJUST" && f[2] == f[0] && f[0] != "0")
            return true;
        why = "malformed LOAD/TOOL";
        return false;
    }
    for (std::string_view kw : {std::string_view("CUTCOM/LEFT,"), std::string_view("CUTCOM/RIGHT,")}) {
        if (StartsWith(line, kw)) {
            const auto n = line.substr(kw.size());
            if (IsInt(n) && n != "0") return true;
            why = "malformed CUTCOM/";
            return false;
        }
    }
    why = "unknown record";
    return false;
}

// Returns an empty string when `cls` is a well-formed output for a source whose
// name is `fileName`, else what is wrong and on which line.
inline std::string Check(std::string_view cls, std::string_view fileName) {
    // Line ends: every LF follows a CR and every CR precedes an LF.
    for (std::size_t i = 0; i < cls.size(); ++i) {
        if (cls[i] == '\n' && (i == 0 || cls[i - 1] != '\r'))
            return "lone LF at byte " + std::to_string(i);
        if (cls[i] == '\r' && (i + 1 >= cls.size() || cls[i + 1] != '\n'))
            return "lone CR at byte " + std::to_string(i);
    }
    const std::string header = std::string("TOOL PATH/").append(ClsFileName(fileName)) +
                               "\r\nPAINT/PATH\r\nPAINT/TOOL,FULL,1\r\nPAINT/COLOR,4\r\n";
    if (!StartsWith(cls, header)) return "the header records are missing or wrong";
    constexpr std::string_view kTail = "\r\nPAINT/TOOL,NOMORE\r\nEND-OF-PATH";
    // The CR LF that opens kTail may be the one that closes the header when there are no records
    // between them, hence the 2 taken off. The size test also keeps the subtraction in substr from
    // wrapping around.
    if (cls.size() < header.size() + kTail.size() - 2 ||
        cls.substr(cls.size() - kTail.size()) != kTail)
        return "the output does not end with PAINT/TOOL,NOMORE and END-OF-PATH";

    std::string_view body = cls.substr(header.size());
    // Only the text after kTail's first CR LF is cut, so the last record keeps its line end and
    // the loop can treat it like the others.
    body.remove_suffix(std::string_view("PAINT/TOOL,NOMORE\r\nEND-OF-PATH").size());
    std::size_t lineNo = 5;
    while (!body.empty()) {
        const std::size_t end = body.find("\r\n");
        if (end == std::string_view::npos) return "unterminated record on line " + std::to_string(lineNo);
        const std::string_view line = body.substr(0, end);
        for (char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
                return "non-ASCII byte on line " + std::to_string(lineNo);
        }
        // Searched in lower case to catch spellings such as "NaN", and before the record rules so
        // that the report names the cause rather than a malformed number.
        std::string lower(line);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos)
            return "nan or inf on line " + std::to_string(lineNo) + ": " + std::string(line);
        std::string why;
        if (!IsBodyRecord(line, why))
            return why + " on line " + std::to_string(lineNo) + ": " + std::string(line);
        body.remove_prefix(end + 2);
        ++lineNo;
    }
    return {};
}

}  // namespace morvex::invariants
