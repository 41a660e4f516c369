/*
 * Turns the stream of records into moves that carry their start, end, feed and arc. Position, feed
 * and move count are brought up to date before the tool is called, so what it asks of the follower
 * already includes the current record. Begin resets this state, which lets one follower read
 * several paths in turn.
 */
#include "path_follower.h"

void CPathFollower::Begin(const CPathBegin& begin) {
    m_start = begin.start;
    m_position = begin.start;
    m_moves = 0;
    m_fromSeen = false;
    m_feeds.clear();
    m_feedIndex.clear();
    m_feed = kNoFeed;
    m_tool.Begin(begin);
}

void CPathFollower::From(const CRecordPlace& place, const Vec3& point) {
    // The start point moves nothing once the path has moved: the converter
    // writes it with the tool header, after the moves before the first feed.
    if (m_moves == 0 && !m_fromSeen) {
        m_start = point;
        m_position = point;
    }
    m_fromSeen = true;
    m_tool.From(place, point);
}

void CPathFollower::Feed(const CRecordPlace& place, const CFeedRecord& feed) {
    // A feed that returns keeps its first index: 100, 200, 100 gives indices 0, 1, 0 and two
    // entries in m_feeds.
    if (m_feed == kNoFeed || m_feeds[m_feed] != feed.feed) {
        // Zero and negative zero are one feed.
        const auto [it, added] =
            m_feedIndex.try_emplace(feed.feed == 0 ? 0.0 : feed.feed, static_cast<std::uint32_t>(m_feeds.size()));
        if (added) m_feeds.push_back(feed.feed);
        m_feed = it->second;
    }
    m_tool.Feed(place, feed);
}

void CPathFollower::Move(const CRecordPlace& place, const CMoveRecord& record) {
    CPathMove move;
    move.place = &place;
    move.line = place.clsLine;
    move.start = m_position;
    move.end = record.end;
    move.feed = m_feed;
    move.rapid = record.rapid;
    move.headerOrigin = record.headerOrigin;
    m_position = record.end;
    ++m_moves;
    m_tool.OnMove(move);
}

void CPathFollower::Circle(const CRecordPlace& place, const CCircleRecord& circle) {
    // The one m_arc is filled anew for each arc, so a tool that needs an arc after OnMove must
    // copy it.
    CPathArc& a = m_arc;
    a.arc = ClsArc{};
    a.arc.centre = circle.centre;
    a.arc.axis = circle.axis;
    a.arc.radius = circle.radius;
    a.arc.line = place.clsLine;
    a.record = &circle;
    a.verdict = JudgeArc(m_position, a.arc, circle.end, m_tolerance);
    a.arc.flagged = a.verdict.off;
    // With two or more fits nothing here decides between them, so the true centre stays unknown.
    a.arc.trueCentreKnown = a.verdict.fits.size() == 1;
    if (a.arc.trueCentreKnown) a.arc.trueCentre = a.verdict.fits[0].centre;
    a.geometry = MakeArcGeometry(m_position, a.arc, circle.end);

    CPathMove move;
    move.place = &place;
    move.line = circle.endLine;
    move.start = m_position;
    move.end = circle.end;
    move.feed = m_feed;
    move.arc = &a;
    m_position = circle.end;
    ++m_moves;
    m_tool.OnMove(move);
}

PathRead FollowPath(const CPathInput& input, CPathTool& tool, double tolerance, const PathProgress& progress) {
    // The follower lives only for this call; the tool must take its feeds before the read returns.
    CPathFollower follower(tool, tolerance);
    return input.Read(follower, progress);
}
