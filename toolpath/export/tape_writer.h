// A Н33 tape from a CLS file: the blocks this converter turns back into the
// same records. Moves are increments in hundredths chosen from the absolute
// targets with the converter's own arithmetic (the word read as a float, scaled
// by 0.01 in double), so that every sum lands on the CLS's four decimals and no
// rounding accumulates; arcs are written so that the converter's centre rule
// gives the CLS's centre, split at the quadrant boundaries of their circle where
// one block cannot; feeds are codes whose decoding gives the CLS's feed.
// A tool of the path's records: it streams.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cls_writer.h"
#include "messages.h"
#include "path_input.h"

struct TapeOptions {
    bool startGiven = false;  // -s: the start where the CLS has no FROM/; must agree with FROM/
    Vec3 start;
};

// Something the tape says otherwise than the CLS file, or cannot say; `line` is
// the CLS line, 0 for the file as a whole.
struct TapeNote {
    std::uint64_t line = 0;
    Severity severity = Severity::Warning;
    std::string text;
};

struct TapeReport {
    // The start point the tape converts from and the -s text that gives it.
    Vec3 start;
    std::string startOption;  // "X,Y,Z"
    bool startFromCls = false;  // the CLS's FROM/ gave it
    std::uint64_t blocks = 0;
    std::uint64_t records = 0;  // records of the CLS taken
    std::uint64_t warnings = 0, errors = 0;
    // A failure that leaves no tape (the start point disagrees with FROM/).
    bool failed = false;
    std::string failure;
};

// The longest block the writer makes, its line end not counted (the converter
// reads lines of 98 characters with their line end).
inline constexpr std::size_t kTapeLineLimit = 97;

// Writes the tape of the CLS file `cls` to `out`; `onNote` (may be empty) is
// told each note as it arises. Returns how the reading went; `report.failed`
// says the tape is not to be used.
PathRead WriteTape(const CPathInput& cls, const TapeOptions& options, CByteSink& out, TapeReport& report,
                   const std::function<void(const TapeNote&)>& onNote = {});

// The same in memory.
std::string TapeOf(const CPathInput& cls, const TapeOptions& options, TapeReport* report = nullptr,
                   std::vector<TapeNote>* notes = nullptr);

// The -s text of a start point as the CLS writes it ("12.5,0,-3.25"), and the
// position the converter then starts from (the text read as doubles, held as
// floats).
std::string StartOptionText(const Vec3& point);
Vec3 ConverterStart(const std::string& startOption);

// The F code (as written in the word) whose decoding gives `feed` to four
// decimals; false when none does, with the nearest in `code`.
bool FeedCode(double feed, std::string& code);
// How the converter decodes a feed code.
double DecodeFeed(double code);
