// The figures of a tool path gathered move by move, as a reader meets them: a
// path too large to hold whole gets the same figures as ComputePathFigures gives
// for the held path, which uses this builder too.
#pragma once

#include <cstdint>
#include <vector>

#include "path_figures.h"

class CFiguresBuilder {
public:
    // `feeds` is the path's list of distinct feeds (CToolPath::m_feeds), which
    // may grow while moves are added; it must outlive the builder.
    explicit CFiguresBuilder(const std::vector<double>& feeds) : m_feeds(feeds) {}

    // A move from `start` to `end`, on `arc` (flagged as FlagArcs marks it) or
    // straight when `arc` is null, at feed index `feed` (kNoFeed before any);
    // `geometry`, when given, is the arc's (MakeArcGeometry).
    void AddMove(const Vec3& start, const ClsArc* arc, const Vec3& end, std::uint32_t feed,
                 const ArcGeometry* geometry = nullptr);
    void AddEvent(ClsEventKind kind, double value);
    // The figures of the moves and events added, with the path's start point.
    PathFigures Finish(const Vec3& start);

private:
    const std::vector<double>& m_feeds;
    PathFigures m_out;
    std::vector<FeedFigures> m_byIndex;  // by feed index
    std::vector<std::size_t> m_order;    // feed indices in the order of first use
};
