// The path as every tool follows it: one layer that consumes the records, keeps
// where the tool stands and at which feed, works out each arc's geometry from
// its record and hands every move to the tool with all of that at hand. The
// tools keep no position, feed or arc state of their own.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "arc_centres.h"
#include "path_geometry.h"
#include "path_input.h"

// An arc move as the follower hands it on.
struct CPathArc {
    ClsArc arc;             // the CIRCLE/ record, flagged (FlagArc) and with its line
    const CCircleRecord* record = nullptr;  // as read or as the converter made it
    ArcGeometry geometry;   // from the move's start about the written centre
    ArcVerdict verdict;     // the ends against the written circle, the centres that fit both
};

// One move of the path.
struct CPathMove {
    const CRecordPlace* place = nullptr;  // the GOTO/ record, or the CIRCLE/ of an arc
    std::uint64_t line = 0;               // CLS line of the GOTO/ that ends the move
    Vec3 start, end;
    // Index of the feed in force into the follower's Feeds(); kNoFeed before any FEDRAT/.
    std::uint32_t feed = kNoFeed;
    bool rapid = false;          // a RAPID came before it
    bool headerOrigin = false;   // the tool header's move to the origin
    const CPathArc* arc = nullptr;  // null for a straight move
};

class CPathFollower;

// A tool: the records and, instead of Move and Circle, the moves.
class CPathTool : public CPathConsumer {
public:
    virtual void OnMove(const CPathMove& /*move*/) {}

    void Move(const CRecordPlace&, const CMoveRecord&) final {}
    void Circle(const CRecordPlace&, const CCircleRecord&) final {}

protected:
    // The follower that feeds the tool: its feeds and position.
    const CPathFollower& Follower() const { return *m_follower; }

private:
    friend class CPathFollower;
    const CPathFollower* m_follower = nullptr;
};

class CPathFollower final : public CPathConsumer {
public:
    // `tolerance`: how far an arc's ends may lie off its circle, mm.
    explicit CPathFollower(CPathTool& tool, double tolerance = kDefaultArcTolerance)
        : m_tool(tool), m_tolerance(tolerance) {
        tool.m_follower = this;
    }

    // The distinct feeds of the path so far, in order of appearance.
    const std::vector<double>& Feeds() const { return m_feeds; }
    std::uint32_t FeedIndex() const { return m_feed; }
    const Vec3& Position() const { return m_position; }
    const Vec3& Start() const { return m_start; }
    std::uint64_t MovesSoFar() const { return m_moves; }
    double Tolerance() const { return m_tolerance; }

    void Begin(const CPathBegin& begin) override;
    void Header(const CRecordPlace& place, std::string_view name) override { m_tool.Header(place, name); }
    void ToolLoad(const CRecordPlace& place, int tool) override { m_tool.ToolLoad(place, tool); }
    void From(const CRecordPlace& place, const Vec3& point) override;
    void SpindleOn(const CRecordPlace& place, double rpm, bool clockwise, int range) override {
        m_tool.SpindleOn(place, rpm, clockwise, range);
    }
    void SpindleOff(const CRecordPlace& place) override { m_tool.SpindleOff(place); }
    void Feed(const CRecordPlace& place, const CFeedRecord& feed) override;
    void Coolant(const CRecordPlace& place, bool on) override { m_tool.Coolant(place, on); }
    void Cutcom(const CRecordPlace& place, CutcomSide side, int number) override { m_tool.Cutcom(place, side, number); }
    void Stop(const CRecordPlace& place, bool optional) override { m_tool.Stop(place, optional); }
    void Move(const CRecordPlace& place, const CMoveRecord& move) override;
    void Circle(const CRecordPlace& place, const CCircleRecord& circle) override;
    void Trailer(const CRecordPlace& place, bool spindleOff) override { m_tool.Trailer(place, spindleOff); }
    void Unreadable(const CRecordPlace& place, std::string_view reason) override { m_tool.Unreadable(place, reason); }
    void Message(const CPathMessage& message) override { m_tool.Message(message); }
    bool WantsBlocks() const override { return m_tool.WantsBlocks(); }
    void Block(const CBlockEvent& block) override { m_tool.Block(block); }
    void End(const CPathEnd& end) override { m_tool.End(end); }

private:
    CPathTool& m_tool;
    double m_tolerance;
    Vec3 m_start;
    Vec3 m_position;
    std::uint64_t m_moves = 0;
    bool m_fromSeen = false;
    std::vector<double> m_feeds;
    std::unordered_map<double, std::uint32_t> m_feedIndex;
    std::uint32_t m_feed = kNoFeed;
    CPathArc m_arc;
};

// Reads `input` into `tool` through a follower; the follower's feeds go with it.
PathRead FollowPath(const CPathInput& input, CPathTool& tool, double tolerance = kDefaultArcTolerance,
                    const PathProgress& progress = {});
