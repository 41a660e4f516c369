/*
 * Clears the tally before a run, then counts moves whose arc is judged off its circle, keeping the
 * first one's place.
 */
#include "arcs_off_circle.h"

void CArcsOffCircle::Begin(const CRecoderJob& job) {
    m_tool.count = 0;
    m_tool.firstLine = 0;
    m_tool.firstBlock.clear();
    CPathBegin begin;
    begin.isTape = true;
    begin.name = job.fileName;
    // The run's start point as the CLS file writes it: single precision, four decimals.
    begin.start = RoundToCls(Vec3{static_cast<float>(job.start.x), static_cast<float>(job.start.y),
                                  static_cast<float>(job.start.z)});
    m_follower.Begin(begin);
}

void CArcsOffCircle::CCounter::OnMove(const CPathMove& move) {
    if (move.arc == nullptr || !move.arc->verdict.off) return;
    // The count rises even when place is null; if the first such arc has none, firstLine stays 0
    // and later arcs never fill it.
    if (count++ == 0 && move.place != nullptr) {
        firstLine = move.place->tapeLine;
        firstBlock.assign(move.place->text);
    }
}
