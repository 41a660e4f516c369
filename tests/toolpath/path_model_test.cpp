// The path as the tools follow it: where each move starts, the feed in force,
// and each arc's verdict, its start as well as its end against the written
// circle, with the centres that fit both ends.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "arc_centres.h"
#include "path_follower.h"

namespace {

// The moves a follower hands on, as they come.
class CMoves final : public CPathTool {
public:
    struct Move {
        Vec3 start, end;
        std::uint32_t feed;
        bool headerOrigin, rapid, arc;
        ArcVerdict verdict;
        ArcGeometry geometry;
        ClsArc circle;
    };
    std::vector<Move> moves;
    Vec3 start;
    void Begin(const CPathBegin& begin) override { start = begin.start; }
    void OnMove(const CPathMove& m) override {
        Move move{m.start, m.end, m.feed, m.headerOrigin, m.rapid, m.arc != nullptr, {}, {}, {}};
        if (m.arc != nullptr) move.verdict = m.arc->verdict, move.geometry = m.arc->geometry, move.circle = m.arc->arc;
        moves.push_back(move);
    }
    void End(const CPathEnd&) override { feeds = Follower().Feeds(); }
    std::vector<double> feeds;
};

CMoves Follow(const std::string& text, const Vec3& start = {}) {
    CMoves moves;
    EXPECT_EQ(FollowPath(CPathInput::Text(text, "T.up", start), moves), PathRead::Read);
    return moves;
}

bool Near(const Vec3& a, const Vec3& b, double tolerance = 1e-9) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Each move starts where the one before ended; the first where the path starts:
// a tape's start point, a CLS file's first FROM/ also when moves come before it.
TEST(PathModel, MovesStartWhereThePathStands) {
    const struct {
        const char* name;
        std::string text;
        Vec3 start;
        Vec3 firstStart;
    } cases[] = {
        {"a tape from its start point", "G1X1000F4650\n", {1, 2, 3}, {1, 2, 3}},
        {"a CLS file from its FROM/", "TOOL PATH/A\nFROM/5,6,7\nGOTO/1,0,0\nEND-OF-PATH", {}, {5, 6, 7}},
        {"a CLS file whose FROM/ comes after moves", "TOOL PATH/A\nGOTO/1,0,0\nGOTO/2,0,0\nFROM/5,6,7\nGOTO/0,0,0\n",
         {}, {5, 6, 7}},
        {"a CLS file without FROM/", "TOOL PATH/A\nGOTO/1,0,0\n", {}, {0, 0, 0}},
        {"a tape from a start point no float holds", "G1X1000F4650\n", {0.1, 12345.6789, -3}, {0.1, 12345.6787, -3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CMoves m = Follow(c.text, c.start);
        ASSERT_FALSE(m.moves.empty());
        EXPECT_TRUE(Near(m.start, c.firstStart, 1e-12)) << m.start.x << " " << m.start.y << " " << m.start.z;
        EXPECT_TRUE(Near(m.moves[0].start, c.firstStart, 1e-12));
        for (std::size_t i = 1; i < m.moves.size(); ++i) EXPECT_TRUE(Near(m.moves[i].start, m.moves[i - 1].end, 0));
    }
}

// The tool header's move to the origin is marked; moves before the first feed
// have none; feeds are indexed by value, zero and negative zero as one.
TEST(PathModel, FeedsAndTheHeadersMove) {
    const CMoves tape = Follow("G1X1000\nY500F4650\nF4712X100\nF4650X100\n");
    ASSERT_EQ(tape.moves.size(), 5u);
    EXPECT_EQ(tape.moves[0].feed, kNoFeed);
    EXPECT_FALSE(tape.moves[0].headerOrigin);
    EXPECT_TRUE(tape.moves[1].headerOrigin);
    EXPECT_TRUE(Near(tape.moves[1].end, {0, 0, 0}));
    EXPECT_EQ(tape.moves[2].feed, 0u);
    EXPECT_EQ(tape.moves[3].feed, 1u);
    EXPECT_EQ(tape.moves[4].feed, 0u);
    EXPECT_EQ(tape.feeds, (std::vector<double>{500, 1200}));

    const CMoves cls = Follow("TOOL PATH/A\nFEDRAT/0\nGOTO/1,0,0\nFEDRAT/-0.0\nRAPID\nGOTO/2,0,0\n");
    ASSERT_EQ(cls.moves.size(), 2u);
    EXPECT_EQ(cls.moves[0].feed, cls.moves[1].feed);
    EXPECT_TRUE(cls.moves[1].rapid);
    EXPECT_FALSE(cls.moves[0].rapid);
}

// Each end against the written circle, and the centres that put both ends on
// one: with the start on the circle those another choice of the offsets' signs
// gives, with the start off it those at the written radius from both ends.
TEST(PathModel, ArcVerdictsJudgeTheStartAndTheEnd) {
    const struct {
        const char* name;
        Vec3 start, centre, end;
        double radius;
        bool startOff, endOff;
        std::vector<Vec3> fits;
    } cases[] = {
        {"both ends on the circle", {10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 10, false, false, {}},
        {"the end off; one other sign choice fits", {10, 0, 0}, {20, 0, 0}, {0, -10, 0}, 10, false, true, {{0, 0, 0}}},
        {"the end off; two fit", {27.07, 12.93, 0}, {20, 5.86, 0}, {27.07, 27.07, 0}, 9.9985, false, true,
         {{20, 20, 0}, {34.14, 20, 0}}},
        {"the end off; none fits", {10, 0, 0}, {10, 0, 0}, {0, 10, 0}, 0, false, true, {}},
        {"the start off; the ends too far apart for the radius", {0, 0, 0}, {0, 20, 0}, {0, 30, 0}, 10, true, false, {}},
        {"the start off; the ends a diameter apart: one centre", {0, 0, 0}, {10, 5, 0}, {20, 0, 0}, 10, true, true,
         {{10, 0, 0}}},
        {"the start off; two centres", {0, 0, 0}, {30, 0, 0}, {10, 0, 0}, 10, true, true, {{5, 8.6602540378, 0}, {5, -8.6602540378, 0}}},
        {"the start off by less than the tolerance", {10.02, 0, 0}, {0, 0, 0}, {0, 10, 0}, 10, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClsArc arc;
        arc.centre = c.centre;
        arc.axis = {0, 0, -1};
        arc.radius = c.radius;
        const ArcVerdict v = JudgeArc(c.start, arc, c.end, kDefaultArcTolerance);
        EXPECT_EQ(v.startOff, c.startOff);
        EXPECT_EQ(v.endOff, c.endOff);
        EXPECT_EQ(v.off, c.startOff || c.endOff);
        ASSERT_EQ(v.fits.size(), c.fits.size());
        for (const Vec3& want : c.fits) {
            bool found = false;
            for (const CentreFit& f : v.fits) found = found || Near(f.centre, want, 1e-6);
            EXPECT_TRUE(found) << want.x << "," << want.y;
        }
        ClsArc flagged = arc;
        FlagArc(flagged, c.start, c.end, kDefaultArcTolerance);
        EXPECT_EQ(flagged.flagged, v.off);
        EXPECT_EQ(flagged.trueCentreKnown, c.fits.size() == 1);
    }
}

// The arc's geometry from its start: the distance of each end from the centre,
// a helix's rise, the angle it turns.
TEST(PathModel, ArcGeometryOfEveryShape) {
    const CMoves m = Follow(
        "TOOL PATH/A\nGOTO/10,0,0\n"
        "CIRCLE/0,0,0,0,0,-1,10\nGOTO/0,10,0\n"       // a quarter, counter-clockwise about +Z
        "CIRCLE/0,0,-3,0,0,1,10\nGOTO/-10,0,-3\n"     // three quarters clockwise, 3 down
        "CIRCLE/0,0,-3,0,0,-1,10\nGOTO/0,-14,-3\n"    // a spiral out to 14
        "GOTO/0,0,-3\nCIRCLE/0,0,-3,0,0,-1,5\nGOTO/5,0,-3\n");  // starting on its centre
    ASSERT_EQ(m.moves.size(), 6u);
    const ArcGeometry& quarter = m.moves[1].geometry;
    EXPECT_NEAR(quarter.sweep, std::numbers::pi / 2, 1e-12);
    EXPECT_TRUE(Near(quarter.normal, {0, 0, 1}));
    EXPECT_NEAR(quarter.startRadius, 10, 1e-12);
    EXPECT_NEAR(quarter.endRadius, 10, 1e-12);
    const ArcGeometry& helix = m.moves[2].geometry;
    EXPECT_NEAR(helix.sweep, 3 * std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(std::fabs(helix.startHeight - helix.endHeight), 3, 1e-12);
    EXPECT_TRUE(helix.Round());
    EXPECT_FALSE(helix.FlatRound());
    EXPECT_FALSE(m.moves[2].circle.flagged);
    const ArcGeometry& spiral = m.moves[3].geometry;
    EXPECT_NEAR(spiral.endRadius, 14, 1e-12);
    EXPECT_FALSE(spiral.Round());
    EXPECT_TRUE(m.moves[3].verdict.endOff);
    EXPECT_FALSE(m.moves[3].verdict.startOff);
    EXPECT_TRUE(m.moves[5].geometry.degenerate);
    EXPECT_TRUE(m.moves[5].verdict.startOff) << "its start lies 5 from the circle";
}

}  // namespace
