/*
 * Turns a conversion's stream of records and blocks into one span per tape line that wrote CLS
 * lines. Block keeps the current N number, Note extends the open span or starts another, and Flush
 * hands it on. A span stores only its last CLS line, so spans must arrive in order.
 */
#include "tape_lines.h"

#include <vector>

#include "tape_blocks.h"

void CTapeLineMapper::Note(const CRecordPlace& place, std::uint64_t lines) {
    const std::uint64_t last = place.clsLine + lines - 1;
    if (place.tapeLine != 0) {
        if (place.tapeLine != m_span.tapeLine) {
            // Must precede the assignments below, since it also resets the span.
            Flush();
            m_span.tapeLine = place.tapeLine;
            // The N number is the line's: its first piece's, whichever piece wrote first.
            m_span.tapeN = place.continuesLine ? m_lineN : BlockNValue(place.text);
        }
        m_span.clsLine = last;
    } else {
        Flush();  // the header (before any block) or the trailer
    }
    m_lines = last;
}

void CTapeLineMapper::Flush() {
    if (m_span.tapeLine != 0 && m_onSpan) m_onSpan(m_span);
    m_span = TapeSpan{0, 0, -1};
}

void CTapeLineMapper::Block(const CBlockEvent& block) {
    if (!block.continuesLine) m_lineN = BlockNValue(block.text);
    // The header goes with the first block, whether it writes a record or not.
    if (!m_started && m_span.tapeLine == 0 && m_lines > 0) m_span = TapeSpan{m_lines, block.sourceLine, m_lineN};
    m_started = true;
}

void CTapeLineMapper::End(const CPathEnd& end) {
    Flush();
    m_lines = end.clsLines;
}

bool MapTapeLines(const CPathInput& tape, std::uint64_t clsLines, const std::function<void(const TapeSpan&)>& onSpan,
                  const PathProgress& progress) {
    CTapeLineMapper mapper(onSpan);
    // The read comes first because the line count is final only after End.
    return tape.Read(mapper, progress) == PathRead::Read && tape.IsTape() && mapper.Lines() == clsLines;
}

bool MapTapeLines(const CPathInput& tape, CToolPath& path) {
    std::vector<TapeSpan> spans;
    if (!MapTapeLines(tape, path.m_lineCount, [&spans](const TapeSpan& span) { spans.push_back(span); })) return false;
    path.m_tapeSpans = std::move(spans);
    for (ClsArc& arc : path.m_arcs) {
        if (const TapeSpan* span = path.TapeSpanOf(arc.line)) {
            arc.tapeLine = span->tapeLine;
            arc.tapeN = span->tapeN;
        }
    }
    return true;
}
