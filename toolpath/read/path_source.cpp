/*
 * Loads a path and keeps, for a tape, which tape line wrote each CLS line: the load reports its
 * blocks one by one, and they are noted in two parallel vectors that SourceLine searches.
 */
#include "path_source.h"

#include <algorithm>

#include "recoder.h"

void CSourceLines::NoteBlock(std::uint64_t sourceLine, std::uint64_t recordsWritten) {
    if (!m_ends.empty() && recordsWritten <= m_ends.back()) return;  // wrote nothing
    m_ends.push_back(recordsWritten);
    m_lines.push_back(sourceLine);
}

std::uint64_t CSourceLines::SourceLine(std::uint64_t clsLine) const {
    const auto it = std::lower_bound(m_ends.begin(), m_ends.end(), clsLine);
    if (it == m_ends.end()) return 0;
    return m_lines[static_cast<std::size_t>(it - m_ends.begin())];
}

LoadResult LoadPathSource(const std::string& fileName, const Vec3& start, double tolerance, LoadedPath& out) {
    out = LoadedPath();
    const std::function<void(const CBlockEvent&)> observe = [&out](const CBlockEvent& block) {
        ++out.blocks;
        out.lines.NoteBlock(block.sourceLine, block.recordsWritten);
    };
    const LoadResult result = LoadToolPath(fileName, start, tolerance, out.path, out.isTape, &out.messages, observe);
    if (!out.isTape) out.blocks = 0;
    return result;
}
