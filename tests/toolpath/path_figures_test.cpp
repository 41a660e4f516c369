// Figures of a tool path: a tape whose figures are worked out by hand, arc lengths
// of every shape, time at feeds that give none.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "cls_reader.h"
#include "path_figures.h"
#include "path_view.h"
#include "tape_check.h"
#include "text_reader.h"

namespace {

constexpr double kPi = std::numbers::pi;

CToolPath ConvertTape(const std::string& tape, const Vec3& start) {
    CToolPath path;
    ReadHeldPath(CPathInput::TapeText(tape, "HAND.UP", start), path);
    return path;
}

// Start point (0, 0, 10). The converter's tool header moves from there to the
// origin before the first feed: 10 mm with no feed. At 500 mm/min: the line to
// (10, 0, 10), √200 mm, and the half circle about (0, 0, 10) to (-10, 0, 10),
// 10π mm, bulging to Y 10. At 1200 mm/min: 10 mm along Y and 5 mm down Z.
const char* const kHandTape = "T3G17G1X1000F4650\nG3X-2000I1000\nG41G1Y-1000F4712\nG40Z-500\n";
const double kAt500 = std::sqrt(200.0) + 10 * kPi;
const double kAt1200 = 15;
const double kMinutes = kAt500 / 500 + kAt1200 / 1200;

TEST(PathFigures, TapeWorkedOutByHand) {
    const CToolPath path = ConvertTape(kHandTape, {0, 0, 10});
    const PathFigures f = ComputePathFigures(path);
    EXPECT_EQ(f.moves, 5u);
    EXPECT_EQ(f.arcs, 1u);
    EXPECT_EQ(f.movesBeforeFeed, 1u);
    EXPECT_NEAR(f.lengthBeforeFeed, 10, 1e-9);
    EXPECT_NEAR(f.length, 10 + kAt500 + kAt1200, 1e-9);
    ASSERT_EQ(f.feeds.size(), 2u);
    EXPECT_EQ(f.feeds[0].feed, 500);
    EXPECT_EQ(f.feeds[0].moves, 2u);
    EXPECT_NEAR(f.feeds[0].length, kAt500, 1e-9);
    EXPECT_NEAR(f.feeds[0].minutes, kAt500 / 500, 1e-12);
    EXPECT_EQ(f.feeds[1].feed, 1200);
    EXPECT_EQ(f.feeds[1].moves, 2u);
    EXPECT_NEAR(f.feeds[1].length, kAt1200, 1e-9);
    EXPECT_NEAR(f.minutes, kMinutes, 1e-12);
    EXPECT_FALSE(f.timeComplete) << "the 10 mm before the first feed have no time";
    ASSERT_FALSE(f.extents.empty);
    EXPECT_NEAR(f.extents.min.x, -10, 1e-9);
    EXPECT_NEAR(f.extents.max.x, 10, 1e-9);
    EXPECT_NEAR(f.extents.min.y, -10, 1e-9);
    EXPECT_NEAR(f.extents.max.y, 10, 1e-9) << "the arc's bulge, not an end point";
    EXPECT_NEAR(f.extents.min.z, 0, 1e-9);
    EXPECT_NEAR(f.extents.max.z, 10, 1e-9);
    EXPECT_EQ(f.tools, std::vector<long long>{3});
    ASSERT_EQ(f.compensations.size(), 1u);
    EXPECT_TRUE(f.compensations[0].left);
    EXPECT_EQ(f.compensations[0].number, 3);

    EXPECT_EQ(FiguresLine(f),
              "длина 70.558 мм (до первой подачи 10.000), время 0:00:06 (ходы без подачи не в счёт), "
              "X -10.000…10.000, Y -10.000…10.000, Z 0.000…10.000 мм");
}

// Length of the drawn arc by many chords: the reference for the closed forms.
double ChordLength(const ArcGeometry& g) {
    constexpr int kSteps = 200000;
    double length = 0;
    Vec3 last = g.PointAt(0);
    for (int k = 1; k <= kSteps; ++k) {
        const Vec3 p = g.PointAt(g.sweep * k / kSteps);
        length += Length(p - last);
        last = p;
    }
    return length;
}

TEST(PathFigures, ArcLengthOfEveryShape) {
    const struct {
        const char* name;
        const char* cls;
        double length;  // by hand; 0: by chords
    } cases[] = {
        {"quarter circle", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,-1,10,0.06,0.05,0,0\nGOTO/0,10,0\n", 5 * kPi},
        {"three quarters", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,1,10,0.06,0.05,0,0\nGOTO/0,10,0\n", 15 * kPi},
        {"full circle", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,1,10,0.06,0.05,0,0\nGOTO/10,0,0\n", 20 * kPi},
        {"helix, quarter turn 3 mm down", "GOTO/10,0,0\nCIRCLE/0,0,-3,0,0,-1,10,0.06,0.05,0,0\nGOTO/0,10,-3\n",
         std::hypot(5 * kPi, 3.0)},
        {"spiral: end off its circle", "GOTO/10,0,0\nCIRCLE/0,0,0,0,0,-1,10,0.06,0.05,0,0\nGOTO/0,14,0\n", 0},
        {"spiral and helix", "GOTO/10,0,0\nCIRCLE/0,0,0,0,1,0,10,0.06,0.05,0,0\nGOTO/-4,7,0\n", 0},
        {"spiral a ten-thousandth out on 1000 mm",
         "GOTO/1000,0,0\nCIRCLE/0,0,0,0,0,-1,1000,0.06,0.05,0,0\nGOTO/0,1000.0001,0\n", 0},
        {"spiral a ten-thousandth in on 1000 mm, 3 mm down",
         "GOTO/1000,0,0\nCIRCLE/0,0,0,0,0,-1,1000,0.06,0.05,0,0\nGOTO/-999.9999,0,-3\n", 0},
        {"start on the centre: a straight move", "GOTO/0,0,0\nCIRCLE/0,0,0,0,0,-1,0,0.06,0.05,0,0\nGOTO/3,4,0\n", 5},
    };
    for (const auto& c : cases) {
        const CToolPath path = ParseCls(std::string("TOOL PATH/A\n") + c.cls + "END-OF-PATH");
        ASSERT_TRUE(path.m_diagnostics.empty()) << c.name << ": " << path.m_diagnostics.front().text;
        ASSERT_EQ(path.m_moves.size(), 2u) << c.name;
        double expected = c.length;
        if (expected == 0) {
            const ArcGeometry g = MakeArcGeometry(path.MoveStart(1), path.m_arcs[0], path.m_moves[1].end);
            ASSERT_FALSE(g.degenerate) << c.name;
            expected = ChordLength(g);
        }
        EXPECT_NEAR(MoveLength(path, 1), expected, 1e-6) << c.name;
    }
}

// The extents take an arc's bulge where it crosses an axis inside its sweep,
// exactly: for plain arcs, helices, and a flagged arc drawn about its true
// centre, in info's figures and in the plot's views alike.
TEST(PathFigures, ExtentsOfArcsThroughAnAxis) {
    const struct {
        const char* name;
        std::string path;  // a CLS text, or a tape
        double maxX, minZ;
    } cases[] = {
        {"R1000 arc from -30 to 60 degrees",
         "TOOL PATH/A\nGOTO/866.0254,-500,0\nCIRCLE/0,0,0,0,0,-1,1000,0.06,0.05,0,0\nGOTO/500,866.0254,0\nEND-OF-PATH",
         1000, 0},
        {"the same arc as a helix 30 mm down",
         "TOOL PATH/A\nGOTO/866.0254,-500,0\nCIRCLE/0,0,-30,0,0,-1,1000,0.06,0.05,0,0\nGOTO/500,866.0254,-30\nEND-OF-PATH",
         1000, -30},
        {"an R1000 arc of a tape over two quadrants, about its true centre",
         "G17G1X80000Y-60000F4650\nG3X-140000Y140000I80000J60000\n", 1000, 0},
        {"a helix seen from the side in XZ: the turning point off the crossing",
         "TOOL PATH/A\nGOTO/0,-10,0\nCIRCLE/0,0,0,0,0,-1,10,0.06,0.05,0,0\nGOTO/0,10,-40\nEND-OF-PATH", 10, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CToolPath path;
        ASSERT_EQ(ReadHeldPath(CPathInput::Text(c.path, "T.up"), path), PathRead::Read);
        ASSERT_TRUE(path.m_diagnostics.empty());
        const PathFigures f = ComputePathFigures(path);
        EXPECT_NEAR(f.extents.max.x, c.maxX, 1e-4);
        EXPECT_EQ(FormatMillimetres(f.extents.max.x), FormatMillimetres(c.maxX));
        EXPECT_NEAR(f.extents.min.z, c.minZ, 1e-9);
        EXPECT_NEAR(ViewExtents(path, PathView::XY, false).maxX, c.maxX, 1e-4);
        PathFileFigures streamed;
        ASSERT_EQ(ReadPathFigures(CPathInput::Text(c.path, "T.up"), streamed), PathRead::Read);
        EXPECT_EQ(streamed.figures.extents.max.x, f.extents.max.x) << "streamed and held alike";
    }
    // The side view of the helix: X reaches 10 at the quarter turn, Z runs linearly.
    CToolPath side;
    ReadHeldPath(CPathInput::Text(cases[3].path, "T.up"), side);
    const Box2 xz = ViewExtents(side, PathView::XZ, false);
    EXPECT_NEAR(xz.maxX, 10, 1e-9);
    EXPECT_NEAR(xz.minY, -40, 1e-9);
}

// The plot works out a move's bounds for the path and for its view at once:
// they equal the bounds worked out apart, to the bit, in every view, for arcs
// about each axis and a tilted one, helices, full turns and straight moves.
TEST(PathFigures, ExtentsOfThePathAndTheViewAtOnce) {
    std::string cls = "TOOL PATH/A\nGOTO/3,-4,1\n";
    const char* axes[] = {"0,0,-1", "0,0,1", "0,1,0", "-1,0,0", "0.6,0,0.8", "0,-0.8,0.6"};
    double x = 3, y = -4, z = 1;
    for (int i = 0; i < 48; ++i) {
        const double r = 1 + i % 7, a = i * 0.7;
        const std::string axis = axes[i % 6];
        // Ends on or near the circle about a centre r away, some moves up or down.
        const double cx = x - r * std::cos(a), cy = y - r * std::sin(a), cz = z;
        const double b = a + 0.4 + (i % 5) * 1.3;
        x = cx + r * std::cos(b);
        y = cy + r * std::sin(b);
        z += i % 3 == 0 ? -2.5 : 0;
        cls += "CIRCLE/" + std::to_string(cx) + "," + std::to_string(cy) + "," + std::to_string(cz) + "," + axis + "," +
               std::to_string(r) + ",0.06,0.05,0,0\nGOTO/" + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(z) + "\n";
        if (i % 4 == 1) cls += "GOTO/" + std::to_string(x += 0.5) + "," + std::to_string(y) + "," + std::to_string(z) + "\n";
    }
    CToolPath path;
    ASSERT_EQ(ReadHeldPath(CPathInput::Text(cls + "END-OF-PATH", "T.cls"), path), PathRead::Read);
    ASSERT_GT(path.m_arcs.size(), 40u);
    for (const PathView view : {PathView::XY, PathView::XZ, PathView::YZ, PathView::Iso}) {
        SCOPED_TRACE(ViewName(view));
        int bulges = 0;  // moves whose arc reaches past its ends in the view
        for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
            const ClsMove& m = path.m_moves[i];
            const Vec3 start = path.MoveStart(i);
            const ClsArc* arc = m.arc < 0 ? nullptr : &path.m_arcs[static_cast<std::size_t>(m.arc)];
            // Each move's own bounds, from its start.
            Box3 apart3, together3;
            Box2 apart2, together2, ends;
            for (Box3* b : {&apart3, &together3}) b->Add(start);
            for (Box2* b : {&apart2, &together2, &ends}) b->Add(Project(view, start));
            AddMoveExtents(apart2, view, start, arc, m.end);
            AddMoveExtents(apart3, start, arc, m.end);
            AddMoveExtents(together3, together2, view, start, arc, m.end);
            ASSERT_EQ(together2.minX, apart2.minX) << "move " << i;
            ASSERT_EQ(together2.maxX, apart2.maxX) << "move " << i;
            ASSERT_EQ(together2.minY, apart2.minY) << "move " << i;
            ASSERT_EQ(together2.maxY, apart2.maxY) << "move " << i;
            for (int k = 0; k < 3; ++k) {
                const auto at = [k](const Vec3& v) { return k == 0 ? v.x : k == 1 ? v.y : v.z; };
                ASSERT_EQ(at(together3.min), at(apart3.min)) << "move " << i << ", axis " << k;
                ASSERT_EQ(at(together3.max), at(apart3.max)) << "move " << i << ", axis " << k;
            }
            ends.Add(Project(view, m.end));
            if (apart2.minX < ends.minX || apart2.maxX > ends.maxX || apart2.minY < ends.minY || apart2.maxY > ends.maxY)
                ++bulges;
        }
        EXPECT_GT(bulges, 5) << "arcs whose bulge counts";
    }
}

TEST(PathFigures, FeedNotAboveZeroGivesNoTime) {
    const CToolPath path = ParseCls(
        "TOOL PATH/A\nFEDRAT/0.0000\nGOTO/10,0,0\nFEDRAT/-5.0000\nGOTO/10,10,0\nFEDRAT/100.0000\nGOTO/10,30,0\n"
        "FEDRAT/0.0000\nGOTO/10,30,0\nEND-OF-PATH");
    const PathFigures f = ComputePathFigures(path);
    ASSERT_EQ(f.feeds.size(), 3u);
    EXPECT_EQ(f.feeds[0].feed, 0);
    EXPECT_EQ(f.feeds[0].moves, 2u) << "both moves at feed 0, the second of no length";
    EXPECT_EQ(f.feeds[0].minutes, 0);
    EXPECT_EQ(f.feeds[1].feed, -5);
    EXPECT_EQ(f.feeds[1].minutes, 0);
    EXPECT_NEAR(f.feeds[2].minutes, 0.2, 1e-12);
    EXPECT_NEAR(f.minutes, 0.2, 1e-12);
    EXPECT_FALSE(f.timeComplete);
    EXPECT_EQ(f.movesBeforeFeed, 0u);

    const PathFigures timed = ComputePathFigures(ParseCls("TOOL PATH/A\nFEDRAT/60\nGOTO/0,0,60\nEND-OF-PATH"));
    EXPECT_TRUE(timed.timeComplete);
    EXPECT_NEAR(timed.minutes, 1, 1e-12);
}

// A CLS may hold numbers far beyond any machine's: the figures stay defined.
TEST(PathFigures, NumbersAtTheEndsOfTheirRange) {
    const std::string huge = "1" + std::string(30, '0');  // 1e30 mm, the most the reader takes
    const CToolPath path = ParseCls(
        "TOOL PATH/A\nLOAD/TOOL,2147483647,ADJUST,1\nCUTCOM/LEFT,-2147483648\n"
        "FEDRAT/0.0000000001\nGOTO/" + huge + ",0,0\nGOTO/-" + huge + ",0,0\nEND-OF-PATH");
    ASSERT_TRUE(path.m_diagnostics.empty()) << path.m_diagnostics.front().text;
    const PathFigures f = ComputePathFigures(path);
    EXPECT_EQ(f.tools, std::vector<long long>{std::numeric_limits<int>::max()});
    ASSERT_EQ(f.compensations.size(), 1u);
    EXPECT_EQ(f.compensations[0].number, std::numeric_limits<int>::min());
    EXPECT_NEAR(f.minutes, 3e40, 1e26);
    EXPECT_EQ(FormatDuration(f.minutes), "8333333333:20:00") << "held at 5e11 minutes, about a million years";
    EXPECT_EQ(FormatDuration(std::numeric_limits<double>::infinity()), "-");
    EXPECT_EQ(FormatDuration(-5), "0:00:00");
}

TEST(PathFigures, DurationAndMillimetreTexts) {
    EXPECT_EQ(FormatDuration(0), "0:00:00");
    EXPECT_EQ(FormatDuration(0.0083), "0:00:00");
    EXPECT_EQ(FormatDuration(0.0084), "0:00:01");
    EXPECT_EQ(FormatDuration(1.5), "0:01:30");
    EXPECT_EQ(FormatDuration(61), "1:01:00");
    EXPECT_EQ(FormatDuration(6000.25), "100:00:15");
    EXPECT_EQ(FormatMillimetres(-0.0004), "0.000");
    EXPECT_EQ(FormatMillimetres(-2.5), "-2.500");
    EXPECT_EQ(FormatMillimetres(1234567.8916), "1234567.892");
}

}  // namespace
