// Repairs the arcs of a tape that the converter would get wrong: each arc whose
// true centre is known is split at the quadrant boundaries of its circle, so
// that every piece converts to that centre. Every other byte stays as it was.
// A tool of the tape's records: the tape is converted once, and its bytes are
// copied to the fixed tape as the conversion has judged their lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cls_writer.h"
#include "path_input.h"
#include "tape_check.h"

struct FixedArc {
    std::uint64_t line = 0;  // tape line of the arc in the original tape
    std::string n;           // its N number as written, without the N
    unsigned pieces = 0;     // blocks it became
};

struct LeftArc {
    std::uint64_t line = 0;
    std::string n;
    std::string block;   // UTF-8, without its line end
    std::string reason;  // one line: why it was left as it was
};

// What a fix did. Of the arcs split and those left, the first kKept are told,
// the others counted.
struct TapeFixReport {
    static constexpr std::size_t kKept = 10000;
    std::vector<FixedArc> fixed;
    std::vector<LeftArc> left;
    std::uint64_t moreFixed = 0, moreLeft = 0;
    bool readOk = true;  // false when reading the tape failed part way
};

// Reads the tape and writes the fixed tape to `out` as it goes; `onMessage`
// (may be empty) is told the conversion's messages.
PathRead FixTape(const CPathInput& tape, const TapeCheckOptions& options, CByteSink& out, TapeFixReport& report,
                 const std::function<void(const CPathMessage&)>& onMessage = {});

// The same in memory: the fixed text and what was done.
struct TapeFix {
    std::string text;
    std::vector<FixedArc> fixed;
    std::vector<LeftArc> left;
    bool readOk = true;
};
TapeFix FixTape(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options = {});
