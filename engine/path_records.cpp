/*
 * Rounds lengths, coordinates and feeds to four decimals in a copy of each record, then passes the
 * copy on to m_to.
 */
#include "path_records.h"

#include "cls_format.h"

double RoundToCls(double value) { return RoundFixed4(value); }

Vec3 RoundToCls(const Vec3& point) { return {RoundFixed4(point.x), RoundFixed4(point.y), RoundFixed4(point.z)}; }

void CClsRounding::Feed(const CRecordPlace& place, const CFeedRecord& feed) {
    // The copy carries `code` and the flags over unrounded.
    CFeedRecord rounded = feed;
    rounded.feed = RoundFixed4(feed.feed);
    m_to.Feed(place, rounded);
}

void CClsRounding::Move(const CRecordPlace& place, const CMoveRecord& move) {
    CMoveRecord rounded = move;
    rounded.end = RoundToCls(move.end);
    m_to.Move(place, rounded);
}

void CClsRounding::Circle(const CRecordPlace& place, const CCircleRecord& circle) {
    // The axis keeps its full precision, as do plane, motion and endLine; only positions and the
    // radius are rounded.
    CCircleRecord rounded = circle;
    rounded.centre = RoundToCls(circle.centre);
    rounded.radius = RoundFixed4(circle.radius);
    rounded.start = RoundToCls(circle.start);
    rounded.end = RoundToCls(circle.end);
    m_to.Circle(place, rounded);
}
