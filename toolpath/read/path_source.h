// A tape or a CLS file loaded as a tool path, with what a tape's conversion tells
// of its blocks: how many there were and which CLS lines each one wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool_path.h"

// Which tape line each CLS line of a conversion comes from. A block owns the CLS
// lines after those of the blocks before it up to its own last one; the header
// before the first block goes with the first block, the trailer after the last
// one with no tape line.
class CSourceLines {
public:
    // The block on `sourceLine` has ended CLS line `recordsWritten` (a running count).
    void NoteBlock(std::uint64_t sourceLine, std::uint64_t recordsWritten);
    // The tape line CLS line `clsLine` comes from; 0 after the last block's records.
    std::uint64_t SourceLine(std::uint64_t clsLine) const;
    bool Empty() const { return m_ends.empty(); }

private:
    // Blocks that wrote at least one line: their last CLS line, ascending, and their tape line.
    std::vector<std::uint64_t> m_ends;
    std::vector<std::uint64_t> m_lines;
};

struct LoadedPath {
    CToolPath path;
    bool isTape = false;
    std::uint64_t blocks = 0;  // blocks of a tape; 0 for a CLS file
    CSourceLines lines;        // filled for a tape
    std::vector<TapeWarning> messages;  // what the conversion said, by tape line
};

// Loads a CLS file, or converts a tape in memory, into `out` (arcs flagged as
// LoadToolPath does).
LoadResult LoadPathSource(const std::string& fileName, const Vec3& start, double tolerance, LoadedPath& out);
