// The compact path for drawing against the path held whole: every move, arc,
// feed and tape line read back the same, the same figures and extents, boxes
// that hold what is drawn, and loads that stop or meet a tape of another path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cls_reader.h"
#include "command_test_support.h"
#include "convert_support.h"
#include "drawing_path.h"
#include "path_figures.h"
#include "tape_lines.h"
#include "text_reader.h"

namespace {

// A tape of about `rows` raster rows: short moves along X with N numbers on
// every other block, feed changes, half circles in XY between rows, arcs in XZ
// and YZ, and now and then an arc whose end is off its circle.
std::string GeneratedTape(int rows) {
    std::string tape = "N1T3M6\nN2G17G1X100F4650M3\n";
    long n = 2;
    for (int row = 0; row < rows; ++row) {
        for (int k = 0; k < 12; ++k) {
            std::string block = (k % 2 == 0 ? "N" + std::to_string(++n) : std::string()) + "X" +
                                std::to_string((row % 2 == 0 ? 1 : -1) * (37 + k * 3)) + "Z" + std::to_string(k % 3 - 1);
            if (k == 5 && row % 3 == 0) block += row % 6 == 0 ? "F4712" : "F4580";
            tape += block + "\n";
        }
        switch (row % 4) {
            case 0: tape += "G2X0Y80J40\n"; break;
            case 1: tape += "G18G3X200Z0I100\nG17\n"; break;
            case 2: tape += "G19G2Y120Z0J60\nG17\n"; break;
            case 3: tape += "G3X-400Y-400I400\n"; break;  // the end is off the written circle
        }
    }
    return tape + "M30\n";
}

// The same bits, the sign of zero included.
bool Same(const Vec3& a, const Vec3& b) {
    const auto same = [](double u, double v) { return u == v && std::signbit(u) == std::signbit(v); };
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

void ExpectSameArc(const ClsArc& a, const ClsArc& b, const std::string& where) {
    EXPECT_TRUE(Same(a.centre, b.centre)) << where;
    EXPECT_TRUE(Same(a.axis, b.axis)) << where;
    EXPECT_EQ(a.radius, b.radius) << where;
    EXPECT_EQ(a.line, b.line) << where;
    EXPECT_EQ(a.flagged, b.flagged) << where;
    EXPECT_EQ(a.trueCentreKnown, b.trueCentreKnown) << where;
    if (a.trueCentreKnown && b.trueCentreKnown) {
        EXPECT_TRUE(Same(a.trueCentre, b.trueCentre)) << where;
    }
    EXPECT_EQ(a.tapeLine, b.tapeLine) << where;
    EXPECT_EQ(a.tapeN, b.tapeN) << where;
}

void ExpectSameBox(const Box2& a, const Box2& b, const std::string& where) {
    EXPECT_EQ(a.empty, b.empty) << where;
    EXPECT_TRUE(Same({a.minX, a.minY, 0}, {b.minX, b.minY, 0}) && Same({a.maxX, a.maxY, 0}, {b.maxX, b.maxY, 0}))
        << where;
}

void ExpectSameFigures(const PathFigures& a, const PathFigures& b, const std::string& where) {
    EXPECT_EQ(a.moves, b.moves) << where;
    EXPECT_EQ(a.arcs, b.arcs) << where;
    EXPECT_EQ(a.length, b.length) << where;
    EXPECT_EQ(a.movesBeforeFeed, b.movesBeforeFeed) << where;
    EXPECT_EQ(a.lengthBeforeFeed, b.lengthBeforeFeed) << where;
    EXPECT_EQ(a.minutes, b.minutes) << where;
    EXPECT_EQ(a.timeComplete, b.timeComplete) << where;
    ASSERT_EQ(a.feeds.size(), b.feeds.size()) << where;
    for (std::size_t k = 0; k < a.feeds.size(); ++k) {
        EXPECT_EQ(a.feeds[k].feed, b.feeds[k].feed) << where;
        EXPECT_EQ(a.feeds[k].moves, b.feeds[k].moves) << where;
        EXPECT_EQ(a.feeds[k].length, b.feeds[k].length) << where;
    }
    EXPECT_TRUE(Same(a.extents.min, b.extents.min) && Same(a.extents.max, b.extents.max)) << where;
    EXPECT_EQ(a.tools, b.tools) << where;
    EXPECT_EQ(a.compensations, b.compensations) << where;
    EXPECT_EQ(FiguresLine(a), FiguresLine(b)) << where;
}

// The whole path as the plot and info read it: flagged, tape lines mapped.
CToolPath HeldPath(const std::string& cls, const std::string& tape) {
    CToolPath path;
    EXPECT_EQ(ReadHeldPath(CPathInput::File(cls), path), PathRead::Read);
    if (!tape.empty()) {
        const std::string text = command_test::ReadText(tape);
        EXPECT_TRUE(MapTapeLines(CPathInput::TapeText(text, FileNameOf(tape), path.m_start), path));
    }
    return path;
}

void ExpectSamePath(const CDrawingPath& d, const CTapeLines& tapeLines, const CToolPath& p, const std::string& where) {
    EXPECT_EQ(d.m_name, p.m_name) << where;
    EXPECT_TRUE(Same(d.m_start, p.m_start)) << where;
    EXPECT_EQ(d.m_feeds, p.m_feeds) << where;
    EXPECT_EQ(d.m_diagnostics.size(), p.m_diagnostics.size()) << where;
    EXPECT_EQ(d.m_lineCount, p.m_lineCount) << where;
    EXPECT_EQ(d.m_flaggedArcs, p.FlaggedArcs()) << where;
    ASSERT_EQ(d.Moves(), p.m_moves.size()) << where;
    ASSERT_EQ(d.Arcs(), p.m_arcs.size()) << where;
    bool noFeed = false;
    CDrawingPath::CWalk walk(d, 0);
    for (std::size_t i = 0; i < p.m_moves.size(); ++i, walk.Next()) {
        const ClsMove& m = p.m_moves[i];
        const std::string at = where + ", move " + std::to_string(i);
        ASSERT_TRUE(Same(d.End(i), m.end)) << at;
        EXPECT_EQ(d.Line(i), m.line) << at;
        EXPECT_EQ(d.Feed(i), m.feed) << at;
        EXPECT_EQ(walk.Feed(), m.feed) << at;
        EXPECT_EQ(walk.Index(), i) << at;
        noFeed = noFeed || m.feed == kNoFeed;
        ASSERT_EQ(d.IsArc(i), m.arc >= 0) << at;
        if (m.arc >= 0) {
            EXPECT_EQ(d.ArcIndex(i), static_cast<std::size_t>(m.arc)) << at;
            EXPECT_EQ(walk.ArcIndex(), static_cast<std::size_t>(m.arc)) << at;
            ClsArc arc = d.ArcOf(i);
            if (TapeSpan span{}; tapeLines.Find(arc.line, span)) arc.tapeLine = span.tapeLine, arc.tapeN = span.tapeN;
            ExpectSameArc(arc, p.m_arcs[static_cast<std::size_t>(m.arc)], at);
        }
        // The move's run box holds its ends.
        for (const PathView view : {PathView::XY, PathView::XZ, PathView::YZ, PathView::Iso}) {
            const Box2& box = d.RunBox(view, i / CDrawingPath::kRun);
            for (const Vec3& q : {p.MoveStart(i), m.end}) {
                const Vec2 s = Project(view, q);
                EXPECT_TRUE(s.x >= box.minX && s.x <= box.maxX && s.y >= box.minY && s.y <= box.maxY) << at;
            }
        }
    }
    EXPECT_EQ(d.m_anyNoFeed, noFeed) << where;
    for (std::uint64_t line = 0; line <= p.m_lineCount + 1; ++line) {
        TapeSpan span{};
        const TapeSpan* held = p.TapeSpanOf(line);
        ASSERT_EQ(tapeLines.Find(line, span), held != nullptr) << where << ", CLS line " << line;
        if (held == nullptr) continue;
        EXPECT_EQ(span.clsLine, held->clsLine) << where << ", CLS line " << line;
        EXPECT_EQ(span.tapeLine, held->tapeLine) << where << ", CLS line " << line;
        EXPECT_EQ(span.tapeN, held->tapeN) << where << ", CLS line " << line;
    }
    ExpectSameFigures(d.m_figures, ComputePathFigures(p), where);
    for (const PathView view : {PathView::XY, PathView::XZ, PathView::YZ, PathView::Iso})
        ExpectSameBox(d.m_extents[static_cast<int>(view)], ViewExtents(p, view, true), where + " " + ViewName(view));
}

class DrawingPath : public command_test::Commands {};

TEST_F(DrawingPath, ExamplesAndAGeneratedTapeReadBackAsTheHeldPath) {
    struct Case {
        std::string name, tape;
        Vec3 start;
    };
    const Case cases[] = {
        {"bracket", command_test::ReadText(MORVEX_SOURCE_DIR "/examples/bracket.up"), {0, 0, 0}},
        {"flange", command_test::ReadText(MORVEX_SOURCE_DIR "/examples/flange.up"), {12.5, -40, 100}},
        {"pocket", command_test::ReadText(MORVEX_SOURCE_DIR "/examples/pocket.up"), {-3.25, 7, 50}},
        // Runs of moves, feeds and spans over many groups; coordinates far out.
        {"generated", GeneratedTape(400), {250000, -1.5, 0}},
    };
    for (const Case& c : cases) {
        const std::string tape = File(c.name + ".up", c.tape);
        const std::string cls = File(c.name + ".cls", ConvertToCls(c.tape, c.start));
        CDrawingPath drawing;
        CTapeLines tapeLines;
        std::string error;
        // Progress from 0 to 1, in order, in both parts of the load.
        double last = 0;
        bool ordered = true;
        const DrawingProgress progress = [&](double done) {
            ordered = ordered && done >= last && done <= 1;
            last = done;
            return true;
        };
        ASSERT_EQ(LoadDrawingPath(cls, kDefaultArcTolerance, progress, drawing, error), DrawingLoad::Loaded)
            << c.name << ": " << error;
        EXPECT_EQ(last, 1.0) << c.name;
        last = 0;
        ASSERT_EQ(MapDrawingTapeLines(tape, drawing, progress, tapeLines), DrawingLoad::Loaded) << c.name;
        EXPECT_TRUE(ordered) << c.name;
        EXPECT_EQ(last, 1.0) << c.name;
        ExpectSamePath(drawing, tapeLines, HeldPath(cls, tape), c.name);
        if (c.name == "generated") {
            EXPECT_GT(drawing.Moves(), 5 * CDrawingPath::kRun);
            EXPECT_GT(drawing.m_flaggedArcs, 50u);
            EXPECT_FALSE(tapeLines.Empty());
            EXPECT_LT(tapeLines.MemoryBytes(), 2 * drawing.m_lineCount) << "about a byte a block";
            // Coordinates beyond the int32 grid are held exactly all the same.
            EXPECT_GT(drawing.m_figures.extents.max.x, 250000);
        }
    }
}

// Values a converter's CLS does not have: kept exactly, as the held path has them.
TEST_F(DrawingPath, RecordsOffTheGridAndMovesBeforeTheStartPoint) {
    const std::string cls = File("odd.cls",
                                 "TOOL PATH/ODD\n"
                                 "GOTO/1.00005,-0.0000,2\n"                 // before FROM/: starts at FROM/
                                 "FROM/10,20,30\n"
                                 "GOTO/-0.0000,1.0000,2.0000\n"            // its sign shows as "-0.0000"
                                 "GOTO/300000.5,0.1,-250000\n"              // beyond the grid's range
                                 "CIRCLE/0.123456,0,0,0.6,0.8,0,5.00001,0.0600,0.0500,0.0000,0.0000\n"
                                 "\n\n"
                                 "GOTO/3,4,0\n"
                                 "CIRCLE/0,0,0,0,0,1,5,0.0600,0.0500,0.0000,0.0000\n"
                                 "GOTO/-5,0,0\n"
                                 "FEDRAT/0,MMPM\n"
                                 "GOTO/1e2,-1E-3,0.5\n"
                                 "BOGUS\n"
                                 "END-OF-PATH\n");
    CDrawingPath drawing;
    std::string error;
    ASSERT_EQ(LoadDrawingPath(cls, kDefaultArcTolerance, {}, drawing, error), DrawingLoad::Loaded) << error;
    ExpectSamePath(drawing, CTapeLines(), HeldPath(cls, ""), "odd");
    EXPECT_EQ(drawing.Start(0).x, 10) << "the first move starts at the FROM/ point";
}

// A path read from a file is current while the file is the one it was read
// from: written anew, even with the same bytes, it is another.
TEST_F(DrawingPath, PathIsCurrentWhileItsFileIsUnchanged) {
    const std::string text = command_test::ReadText(command_test::kGolden + "/bracket.cls");
    const std::string cls = File("current.cls", text);
    CDrawingPath path;
    std::string error;
    ASSERT_EQ(LoadDrawingPath(cls, kDefaultArcTolerance, {}, path, error), DrawingLoad::Loaded) << error;
    EXPECT_TRUE(DrawingPathIsCurrent(path, cls));
    const std::string again = File("current.tmp", text);
    std::filesystem::rename(again, cls);
    EXPECT_FALSE(DrawingPathIsCurrent(path, cls)) << "written anew";
    EXPECT_FALSE(DrawingPathIsCurrent(path, (m_dir / "none.cls").string()));
    CDrawingPath parsed;
    ParseDrawingPath(text, kDefaultArcTolerance, parsed);
    EXPECT_FALSE(DrawingPathIsCurrent(parsed, cls)) << "a text in memory has no file";
}

TEST_F(DrawingPath, LoadsThatStopFailOrMeetAnotherTape) {
    const std::string tapeText = GeneratedTape(40);
    const std::string tape = File("t.up", tapeText);
    const std::string cls = File("t.cls", ConvertToCls(tapeText, {0, 0, 0}));
    std::string error;
    CDrawingPath drawing;

    // Stopped while reading the CLS, and while converting the tape.
    EXPECT_EQ(LoadDrawingPath(cls, kDefaultArcTolerance, [](double) { return false; }, drawing, error),
              DrawingLoad::Stopped);
    EXPECT_EQ(drawing.Moves(), 0u);
    ASSERT_EQ(LoadDrawingPath(cls, kDefaultArcTolerance, {}, drawing, error), DrawingLoad::Loaded);
    CTapeLines tapeLines;
    EXPECT_EQ(MapDrawingTapeLines(tape, drawing, [](double) { return false; }, tapeLines), DrawingLoad::Stopped);
    EXPECT_TRUE(tapeLines.Empty());

    EXPECT_EQ(LoadDrawingPath(File("missing", "") + ".cls", kDefaultArcTolerance, {}, drawing, error),
              DrawingLoad::CannotOpen);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(LoadDrawingPath(m_dir.string(), kDefaultArcTolerance, {}, drawing, error), DrawingLoad::CannotOpen);

    // The tape of another path, or none: the path without tape lines.
    ASSERT_EQ(LoadDrawingPath(cls, kDefaultArcTolerance, {}, drawing, error), DrawingLoad::Loaded);
    for (const std::string& other : {File("other.up", "G17G1X1000F4650\nG1Y1000\n"), (m_dir / "none.up").string()}) {
        EXPECT_EQ(MapDrawingTapeLines(other, drawing, {}, tapeLines), DrawingLoad::Loaded) << other;
        EXPECT_TRUE(tapeLines.Empty()) << other;
        TapeSpan span{};
        EXPECT_FALSE(tapeLines.Find(12, span)) << other;
    }
    EXPECT_GT(drawing.Moves(), 100u);
}

}  // namespace
