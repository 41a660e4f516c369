/*
 * Sums lengths, counts, extents and per-feed totals as moves and events arrive, keeping none of
 * the moves. Feed totals collect by feed index; Finish turns them into minutes, lists them in
 * order of first use and leaves the builder empty for another path.
 */
#include "figures_builder.h"

#include <algorithm>
#include <limits>

namespace {

// A record's number as an integer; numbers beyond the range of long long (a CLS
// may hold any) at its ends.
long long RecordNumber(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // Written negated so that NaN lands here too and gives 0; 2^63 itself is already too large for
    // the cast.
    if (!(value < kLimit)) return value > 0 ? std::numeric_limits<long long>::max() : 0;
    if (!(value > -kLimit)) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

}  // namespace

void CFiguresBuilder::AddMove(const Vec3& start, const ClsArc* arc, const Vec3& end, std::uint32_t feed,
                              const ArcGeometry* geometry) {
    double length = 0;
    ++m_out.moves;
    if (arc == nullptr) {
        length = Length(end - start);
        m_out.extents.Add(end);
    } else {
        ++m_out.arcs;
        if (arc->flagged) ++m_out.offArcs;
        length = geometry != nullptr ? ArcLength(*geometry, start, end) : MoveLength(start, arc, end);
        AddMoveExtents(m_out.extents, start, arc, end, geometry);
    }
    m_out.length += length;
    // An index with no entry in the feed list counts as no feed, so Finish can look up every index
    // kept.
    if (feed == kNoFeed || feed >= m_feeds.size()) {
        ++m_out.movesBeforeFeed;
        m_out.lengthBeforeFeed += length;
        return;
    }
    // Widened before adding, so the largest index can't wrap to 0.
    if (feed >= m_byIndex.size()) m_byIndex.resize(feed + std::size_t{1});
    FeedFigures& at = m_byIndex[feed];
    // Tests moves, not length: a feed first used by a zero-length move is listed once.
    if (at.moves == 0) m_order.push_back(feed);
    ++at.moves;
    at.length += length;
}

void CFiguresBuilder::AddEvent(ClsEventKind kind, double value) {
    if (kind == ClsEventKind::ToolLoad) {
        const long long tool = RecordNumber(value);
        if (std::find(m_out.tools.begin(), m_out.tools.end(), tool) == m_out.tools.end()) m_out.tools.push_back(tool);
    } else if (kind == ClsEventKind::CutcomLeft || kind == ClsEventKind::CutcomRight) {
        const CutterCompensation c{kind == ClsEventKind::CutcomLeft, RecordNumber(value)};
        if (std::find(m_out.compensations.begin(), m_out.compensations.end(), c) == m_out.compensations.end())
            m_out.compensations.push_back(c);
    }
}

PathFigures CFiguresBuilder::Finish(const Vec3& start) {
    PathFigures out = std::move(m_out);
    m_out = PathFigures();
    out.feeds.reserve(m_order.size());
    for (const std::size_t k : m_order) {
        FeedFigures f = m_byIndex[k];
        f.feed = m_feeds[k];
        // Length 500 at feed 250 takes 2 minutes; length at a feed of 0 has no time, so the total
        // is marked incomplete.
        if (f.feed > 0) {
            f.minutes = f.length / f.feed;
            out.minutes += f.minutes;
        } else if (f.length > 0) {
            out.timeComplete = false;
        }
        out.feeds.push_back(f);
    }
    if (out.lengthBeforeFeed > 0) out.timeComplete = false;
    // Straight moves add only their ends.
    out.extents.Add(start);
    m_byIndex.clear();
    m_order.clear();
    return out;
}
