// The SVG plot: well-formed, true arcs in the right sense, one command per move
// that shows, flagged arcs apart, and small for a million short moves.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "path_view.h"
#include "svg_plot.h"
#include "tool_path.h"
#include "xml_check.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PathCommands {
    std::size_t lines = 0, arcs = 0;
    std::vector<std::vector<double>> arcParams;  // rx ry angle large sweep x y
};

// Counts the commands of the d attributes of <path class="...">.
PathCommands Commands(const std::vector<XmlElement>& elements, const std::string& cls) {
    PathCommands out;
    for (const XmlElement& e : elements) {
        const auto c = e.attributes.find("class");
        if (e.name != "path" || c == e.attributes.end() || c->second != cls) {
            continue;
        }
        const std::string& d = e.attributes.at("d");
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (d[i] == 'L') ++out.lines;
            if (d[i] != 'A') continue;
            ++out.arcs;
            std::istringstream params(d.substr(i + 1));
            std::vector<double> p(7);
            for (double& v : p) params >> v;
            out.arcParams.push_back(p);
        }
    }
    return out;
}

std::vector<XmlElement> ParseOk(const std::string& svg) {
    std::vector<XmlElement> elements;
    std::string error;
    EXPECT_TRUE(ParseXml(svg, elements, error)) << error;
    EXPECT_FALSE(elements.empty());
    if (!elements.empty()) {
        EXPECT_EQ(elements[0].name, "svg");
    }
    return elements;
}

const char kFixture[] =
    "TOOL PATH/T.up\r\n"
    "FROM/0.0000,0.0000,0.0000\r\n"
    "FEDRAT/100.0000\r\n"
    "GOTO/5.0000,0.0000,0.0000\r\n"   // with the next one: one straight run
    "GOTO/10.0000,0.0000,0.0000\r\n"
    "GOTO/10.0000,10.0000,0.0000\r\n"
    // G3 in XY: counter-clockwise seen from +Z, the axis written as -Z.
    "CIRCLE/0.0000,10.0000,0.0000,0.000000,0.000000,-1.000000,10.0000,0.0600,0.0500,0.0000,0.0000\r\n"
    "GOTO/0.0000,20.0000,0.0000\r\n"
    "GOTO/-10.0000,20.0000,0.0000\r\n"
    "GOTO/-10.0000,0.0000,0.0000\r\n"
    "FEDRAT/200.0000\r\n"
    "GOTO/0.0000,-5.0000,0.0000\r\n"
    // G2 in XY: clockwise seen from +Z.
    "CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,1.000000,5.0000,0.0600,0.0500,0.0000,0.0000\r\n"
    "GOTO/-5.0000,0.0000,0.0000\r\n"
    // The end lies 1 mm off this circle.
    "CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,1.000000,5.0000,0.0600,0.0500,0.0000,0.0000\r\n"
    "GOTO/0.0000,6.0000,0.0000\r\n"
    "END-OF-PATH";

TEST(SvgPlot, DrawsEachMoveOnceWithArcsInTheirSense) {
    CToolPath path = ParseCls(kFixture);
    ASSERT_TRUE(path.m_diagnostics.empty());
    FlagArcs(path, kDefaultArcTolerance);
    SvgStats stats;
    const std::string svg = PlotSvg(path, SvgOptions{}, &stats);
    const std::vector<XmlElement> elements = ParseOk(svg);

    const PathCommands moves = Commands(elements, "moves");
    EXPECT_EQ(moves.lines, 5u) << "six straight moves, two of them in one run";
    ASSERT_EQ(moves.arcs, 2u);
    // SVG's positive sense (sweep flag 1) looks clockwise on the screen, whose y runs downwards.
    EXPECT_EQ(moves.arcParams[0][4], 0) << "G3 arc, counter-clockwise";
    EXPECT_EQ(moves.arcParams[1][4], 1) << "G2 arc, clockwise";
    EXPECT_EQ(moves.arcParams[0][3], 0) << "a quarter circle is the small arc";
    EXPECT_NEAR(moves.arcParams[0][0], moves.arcParams[0][1], 0.01) << "a circle in its own plane";
    EXPECT_NEAR(moves.arcParams[0][0] / moves.arcParams[1][0], 2.0, 0.01) << "radii 10 and 5";

    // The flagged arc as the CLS says it: its circle of radius 5, dashed, to the
    // end's angle; the mark on the end itself, 1 mm further out.
    const PathCommands flagged = Commands(elements, "flagged");
    ASSERT_EQ(flagged.arcs, 1u);
    EXPECT_EQ(flagged.lines, 0u);
    EXPECT_EQ(moves.lines, stats.lineCommands);
    EXPECT_EQ(moves.arcs + flagged.arcs, stats.arcCommands);
    EXPECT_NEAR(flagged.arcParams[0][0], moves.arcParams[1][0], 0.01) << "the written circle, no spiral";
    EXPECT_EQ(flagged.arcParams[0][4], 1) << "clockwise, as the G2 it is";
    EXPECT_EQ(stats.flaggedArcs, 1u);
    std::size_t flaggedPaths = 0, marks = 0;
    for (const XmlElement& e : elements) {
        if (e.name == "path" && e.attributes.count("class") && e.attributes.at("class") == "flagged") {
            ++flaggedPaths;
            EXPECT_EQ(e.attributes.at("stroke"), "#e00000");
            EXPECT_EQ(e.attributes.at("stroke-dasharray"), "6 4");
        }
        if (e.name == "circle" && e.attributes.count("r") && e.attributes.at("r") == "4") {
            ++marks;
            EXPECT_NEAR(std::stod(e.attributes.at("cx")), flagged.arcParams[0][5], 0.05) << "at X0 as the arc's end";
            EXPECT_NEAR(flagged.arcParams[0][6] - std::stod(e.attributes.at("cy")), moves.arcParams[1][0] / 5, 0.05)
                << "1 mm beyond it";
        }
        if (e.name == "title") {
            EXPECT_NE(e.text.find("CLS lines 15–16: arc end 1.0000 mm off"), std::string::npos) << e.text;
        }
    }
    EXPECT_EQ(flaggedPaths, 1u);
    EXPECT_EQ(marks, 1u);

    // Legend, extents and markers.
    std::string texts;
    bool start = false;
    for (const XmlElement& e : elements) {
        if (e.name == "text") texts += e.text + "\n";
        if (e.name == "circle" && e.attributes.count("class") && e.attributes.at("class") == "start") start = true;
    }
    EXPECT_TRUE(start);
    EXPECT_NE(texts.find("F 100\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("F 200\n"), std::string::npos);
    EXPECT_NE(texts.find("0 origin"), std::string::npos);
    EXPECT_NE(texts.find("X -10.0000 … 10.0000   Y -5.0000 … 20.0000   Z 0.0000 … 0.0000 mm"), std::string::npos)
        << texts;
    EXPECT_NE(texts.find("mm (grid)"), std::string::npos);
}

// A flagged arc over three quadrants of a circle of R40: the extents are those of
// the tape's arc, not of the circle the CLS gets (about X80), and the tooltip
// names the tape line and N number.
TEST(SvgPlot, FlaggedArcOfATapeKeepsTheExtentsOfItsTruePath) {
    const std::string tape = "G17G1X4000F4650\nN20G3X-4000Y-4000I4000\n";
    CToolPath path;
    ReadHeldPath(CPathInput::TapeText(tape, "T.up"), path);
    FlagArcs(path, kDefaultArcTolerance);
    ASSERT_EQ(path.FlaggedArcs(), 1u);
    const std::vector<XmlElement> elements = ParseOk(PlotSvg(path, SvgOptions{}));
    std::string texts;
    for (const XmlElement& e : elements) texts += e.text + "\n";
    EXPECT_NE(texts.find("X -40.0000 … 40.0000   Y -40.0000 … 40.0000   Z 0.0000 … 0.0000 mm"), std::string::npos)
        << texts;
    EXPECT_NE(texts.find("tape line 2 (N20), CLS lines 11–12: arc end"), std::string::npos) << texts;
    EXPECT_NE(texts.find("the tape's centre is 0.0000,0.0000,0.0000"), std::string::npos) << texts;
    const Box2 box = ViewExtents(path, PathView::XY, true);
    EXPECT_NEAR(box.maxX, 40, 1e-9);
    EXPECT_NEAR(box.minY, -40, 1e-9);
}

// The bracket example has four arcs in XY, one in XZ and one in YZ: each view
// draws the arcs of its own plane as circles, the others edge-on as lines, and
// the iso view all six as ellipses.
TEST(SvgPlot, ArcsAreEllipsesInEveryViewThatSeesThemOpen) {
    CToolPath path = ParseCls(ReadText(MORVEX_SOURCE_DIR "/tests/data/golden/bracket.cls"));
    ASSERT_EQ(path.m_arcs.size(), 6u);
    struct ViewCase {
        PathView view;
        std::size_t arcs;
    };
    for (const ViewCase c : {ViewCase{PathView::XY, 4}, ViewCase{PathView::XZ, 1}, ViewCase{PathView::YZ, 1},
                             ViewCase{PathView::Iso, 6}}) {
        SvgOptions options;
        options.view = c.view;
        const std::vector<XmlElement> elements = ParseOk(PlotSvg(path, options));
        const PathCommands moves = Commands(elements, "moves");
        EXPECT_EQ(moves.arcs, c.arcs) << ViewName(c.view);
        for (const std::vector<double>& p : moves.arcParams) {
            if (c.view != PathView::Iso) {
                EXPECT_NEAR(p[0], p[1], 0.01) << ViewName(c.view);
            }
            EXPECT_GE(p[0] + 1e-9, p[1]) << "rx is the major semi-axis";
        }
    }
}

TEST(SvgPlot, MillionShortMovesStayAFewMegabytes) {
    // A spiral of 1,000,000 moves of about 0.01 mm, and one arc per 1000 of them.
    CToolPath path;
    path.m_hasStart = true;
    path.m_start = {50, 0, 0};
    path.m_feeds = {100, 250};
    const int n = 1000000;
    for (int i = 1; i <= n; ++i) {
        const double t = 200 * std::numbers::pi * i / n;
        const double r = 50 - 45.0 * i / n;
        ClsMove move;
        move.end = {r * std::cos(t), r * std::sin(t), -0.001 * (i % 7)};
        move.line = static_cast<std::uint64_t>(i);
        move.feed = (i / 50000) % 2;
        path.m_moves.push_back(move);
    }
    SvgStats stats;
    const std::string svg = PlotSvg(path, SvgOptions{}, &stats);
    EXPECT_LT(svg.size(), 3u << 20) << svg.size();
    EXPECT_LT(stats.lineCommands, 200000u);
    ParseOk(svg);
}

TEST(SvgPlot, PassesOverTheSamePixelsAreDrawnOnce) {
    // One pass of a rounded square, then 999 more a hundredth of a millimetre deeper.
    std::string one = "FEDRAT/100\nGOTO/10,0,Z\n"
                      "CIRCLE/10,2,Z,0,0,-1,2,0.06,0.05,0,0\nGOTO/12,2,Z\nGOTO/12,10,Z\nGOTO/0,10,Z\nGOTO/0,0,Z\n";
    auto passes = [&](int n) {
        std::string cls = "FROM/0,0,0\n";
        for (int k = 0; k < n; ++k) {
            std::string pass = one;
            for (std::size_t at; (at = pass.find('Z')) != std::string::npos;) pass.replace(at, 1, std::to_string(-0.01 * k));
            cls += pass;
        }
        return ParseCls(cls);
    };
    SvgStats single, many;
    PlotSvg(passes(1), SvgOptions{}, &single);
    PlotSvg(passes(1000), SvgOptions{}, &many);
    EXPECT_EQ(single.lineCommands, 4u);
    EXPECT_EQ(single.arcCommands, 1u);
    EXPECT_EQ(many.lineCommands, single.lineCommands);
    EXPECT_EQ(many.arcCommands, single.arcCommands);
}

TEST(SvgPlot, NamesInAnyEncodingGiveWellFormedXml) {
    CToolPath path = ParseCls("TOOL PATH/\xcf\xd0\xce\xc3<&>\".up\nFROM/0,0,0\nGOTO/1,1,1\nEND-OF-PATH");
    const std::vector<XmlElement> elements = ParseOk(PlotSvg(path, SvgOptions{}));
    bool found = false;
    for (const XmlElement& e : elements) {
        if (e.name == "text" && e.text.find("<&>\".up") != std::string::npos) found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(XmlEscape("\xcf\xd0 \xd0\x9f"), "?? \xd0\x9f") << "Windows-1251 bytes become '?', UTF-8 stays";
}

TEST(SvgPlot, EmptyAndSinglePointPathsStillDraw) {
    for (const char* cls : {"", "TOOL PATH/E.up\nEND-OF-PATH", "FROM/5,5,5\nGOTO/5,5,5\n"}) {
        for (PathView view : {PathView::XY, PathView::Iso}) {
            SvgOptions options;
            options.view = view;
            ParseOk(PlotSvg(ParseCls(cls), options));
        }
    }
}

// The set of drawn pieces: a piece counts once in either direction and per style,
// ends within the same half pixel are the same, and nothing is forgotten when the
// set grows or comes back after Clear.
// The second pass draws the moves the first one kept: the same picture as a path
// held whole gives, off the grid, on arcs flagged at either end, in every view.
TEST(SvgPlot, StreamedPlotIsThePlotOfTheHeldPath) {
    const std::string tape = "N1G17G1X1000F4650\nN2G3X-1000Y-1000I1000\nN3G1X0.5Y-2.25Z0.125\nG18G2X1000Z1000K1000\n"
                             "G1X100" + std::string(95, ' ') + "Y100G19G3Y-1000Z1000J1000\n";
    for (const Vec3& start : {Vec3{}, Vec3{12.3456789, -0.1, 3}}) {
        for (const PathView view : {PathView::XY, PathView::XZ, PathView::YZ, PathView::Iso}) {
            SvgOptions options;
            options.view = view;
            options.title = "T";
            CToolPath held;
            ASSERT_EQ(ReadHeldPath(CPathInput::TapeText(tape, "T.up", start), held), PathRead::Read);
            ASSERT_GT(held.FlaggedArcs(), 0u);
            std::string streamed;
            CStringSink sink(streamed);
            ASSERT_EQ(PlotSvg(CPathInput::TapeText(tape, "T.up", start), options, kDefaultArcTolerance, sink),
                      PathRead::Read);
            EXPECT_EQ(streamed, PlotSvg(held, options)) << ViewName(view);
        }
    }
}

TEST(SvgPlot, PieceSetKnowsEveryPieceDrawn) {
    CPieceSet set;
    EXPECT_TRUE(set.AddLine({10, 10}, {20, 10}, 0));
    EXPECT_FALSE(set.AddLine({10, 10}, {20, 10}, 0)) << "the same piece";
    EXPECT_FALSE(set.AddLine({20, 10}, {10, 10}, 0)) << "the same piece backwards";
    EXPECT_FALSE(set.AddLine({10.2, 9.8}, {20.1, 10.2}, 0)) << "ends within the same half pixel";
    EXPECT_TRUE(set.AddLine({10.3, 10}, {20, 10}, 0)) << "an end in the next half pixel";
    EXPECT_TRUE(set.AddLine({10, 10}, {20, 10}, 1)) << "another style";
    EXPECT_FALSE(set.AddLine({5, 5}, {5.1, 5.1}, 0)) << "a dot is never drawn";
    EXPECT_TRUE(set.AddLine({-0.75, 3}, {-30.25, 3}, 0)) << "halves round away from zero";
    EXPECT_FALSE(set.AddLine({-0.76, 3}, {-30.26, 3}, 0)) << "-1.5 and -1.52 half pixels round alike";
    EXPECT_TRUE(set.AddLine({-0.74, 3}, {-30.26, 3}, 0)) << "-1.48 half pixels round to -1";
    const Vec3 axisZ{0, 0, 1};
    EXPECT_TRUE(set.AddArc({0, 0}, {10, 10}, 10, axisZ, 0));
    EXPECT_FALSE(set.AddArc({0, 0}, {10, 10}, 10, axisZ, 0));
    EXPECT_TRUE(set.AddArc({0, 0}, {10, 10}, 10, Vec3{0, 0, -1}, 0)) << "the other sense";
    EXPECT_TRUE(set.AddArc({0, 0}, {10, 10}, 12, axisZ, 0)) << "another radius";
    EXPECT_TRUE(set.AddLine({0, 0}, {10, 10}, 0)) << "a line is not an arc";

    // Many more pieces than the first table holds, then all of them again.
    const auto grid = [&](int columns) {
        int added = 0;
        for (int i = 0; i < columns; ++i) {
            for (int j = 0; j < 100; ++j) added += set.AddLine({i * 1.0, j * 1.0}, {i + 1.0, j * 1.0}, 2) ? 1 : 0;
        }
        return added;
    };
    EXPECT_EQ(grid(100), 10000);
    EXPECT_EQ(grid(100), 0) << "all of them known";
    // Past its last stretch of pieces the set forgets the ones before: its memory stays bounded.
    const int many = static_cast<int>(CPieceSet::kMostSlots / 100);
    EXPECT_GT(grid(many), 0);
    EXPECT_TRUE(set.AddLine({10, 10}, {20, 10}, 0)) << "forgotten";
    set.Clear();
    EXPECT_TRUE(set.AddLine({10, 10}, {20, 10}, 0)) << "after Clear";
    EXPECT_TRUE(set.AddLine({0, 0}, {1, 0}, 2)) << "after Clear";
}

// A polyline given at once tells the same pieces new as one piece at a time:
// repeats within one call and across calls, both directions, dots, and calls
// that make the table grow.
TEST(SvgPlot, PieceSetTakesPolylinesAsPieces) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const std::size_t chunk : {std::size_t{2}, std::size_t{3}, std::size_t{17}, std::size_t{1025}, std::size_t{6000}}) {
        CPieceSet whole, single;
        std::vector<std::uint8_t> fresh;
        std::vector<Vec2> points{{0, 0}};
        std::size_t added = 0;
        for (int k = 0; k < 5000; ++k) {
            // A small grid, so that pieces come back; a quarter of the steps stay put.
            const Vec2 p = next() % 4 == 0 ? points.back()
                                           : Vec2{static_cast<double>(next() % 40), static_cast<double>(next() % 40)};
            points.push_back(p);
            if (points.size() < chunk && k != 4999) continue;
            whole.AddLines(points, 1, fresh);
            ASSERT_EQ(fresh.size(), points.size());
            for (std::size_t i = 1; i < points.size(); ++i) {
                ASSERT_EQ(fresh[i] != 0, single.AddLine(points[i - 1], points[i], 1))
                    << "chunk " << chunk << ", point " << k << ", piece " << i;
                added += fresh[i];
            }
            points.erase(points.begin(), points.end() - 1);
        }
        EXPECT_GT(added, 1000u) << "chunk " << chunk;
        EXPECT_LT(added, 4000u) << "chunk " << chunk << ": pieces come back";
    }
}

}  // namespace
