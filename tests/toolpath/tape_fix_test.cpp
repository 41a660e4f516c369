// morvex fix: arcs over two, three and four quadrants in every plane and both
// directions become pieces that convert to their true centre, the fixed path is
// the path the tape meant, and every other byte stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cls_reader.h"
#include "convert_support.h"
#include "recoder.h"
#include "tape_check.h"
#include "tape_fix.h"

namespace {

CToolPath Convert(const std::string& tape, const Vec3& start) {
    const std::string cls = ConvertToCls(tape, start);
    EXPECT_FALSE(cls.empty());
    CToolPath path = ParseCls(cls);
    FlagArcs(path, kDefaultArcTolerance);
    return path;
}

// The path as the tape means it, as points no further apart than about 0.1 mm:
// flagged arcs about their true centre.
std::vector<Vec3> TruePoints(const CToolPath& path) {
    std::vector<Vec3> points{path.m_start};
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        if (move.arc >= 0) {
            const ClsArc& arc = path.m_arcs[static_cast<std::size_t>(move.arc)];
            EXPECT_TRUE(!arc.flagged || arc.trueCentreKnown) << "move " << i;
            const ArcGeometry g = TrueArc(path.MoveStart(i), arc, move.end);
            const int n = static_cast<int>(std::ceil(g.sweep * std::max(g.startRadius, 1.0) / 0.1)) + 1;
            for (int k = 1; k < n; ++k) points.push_back(g.PointAt(g.sweep * k / n));
        }
        points.push_back(move.end);
    }
    return points;
}

double SegmentDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 d = b - a;
    const double length2 = Dot(d, d);
    const double t = length2 > 0 ? std::clamp(Dot(p - a, d) / length2, 0.0, 1.0) : 0.0;
    return Length(p - (a + d * t));
}

// The largest distance of a point of one polyline from the other, both ways.
double PathDistance(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    double worst = 0;
    for (const auto* pair : {&a, &b}) {
        const std::vector<Vec3>& from = *pair;
        const std::vector<Vec3>& to = pair == &a ? b : a;
        for (const Vec3& p : from) {
            double best = 1e30;
            for (std::size_t k = 1; k < to.size(); ++k) best = std::min(best, SegmentDistance(p, to[k - 1], to[k]));
            worst = std::max(worst, best);
        }
    }
    return worst;
}

struct ArcCase {
    const char* plane;  // "G17", "G18", "G19"
    int direction;      // 2 or 3
    double from, sweep; // degrees, counter-clockwise in the plane's first and second axis
    long helix;         // hundredths along the plane's normal
};

// A tape whose second block is an arc of radius 25 mm about a centre 10 mm off
// the start point's axes, starting at `from`, turning `sweep` in its direction.
std::string ArcTape(const ArcCase& c, const char* lineEnd) {
    const std::string p = c.plane;
    const char* axes = p == "G17" ? "XYZ" : p == "G18" ? "XZY" : "YZX";
    const char* offsets = p == "G17" ? "IJ" : p == "G18" ? "IK" : "JK";
    const double r = 2500, a0 = c.from * std::numbers::pi / 180;
    const double a1 = a0 + (c.direction == 3 ? 1 : -1) * c.sweep * std::numbers::pi / 180;
    const long su = std::lround(r * std::cos(a0)), sv = std::lround(r * std::sin(a0));
    const long eu = std::lround(r * std::cos(a1)), ev = std::lround(r * std::sin(a1));
    auto w = [](char letter, long v) { return std::string(1, letter) + std::to_string(v); };
    std::string tape = "%" + std::string(lineEnd);
    tape += "N1 " + p + " G1 " + w(axes[0], 1000) + " " + w(axes[1], 1000) + " F4650 M8" + lineEnd;
    tape += "N2 G" + std::to_string(c.direction) + " " + w(axes[0], eu - su) + " " + w(axes[1], ev - sv) +
            (c.helix != 0 ? " " + w(axes[2], c.helix) : std::string()) + " " + w(offsets[0], std::labs(su)) + " " +
            w(offsets[1], std::labs(sv)) + " (ARC)" + lineEnd;
    tape += "N3 G1 " + w(axes[0], 500) + lineEnd + "M30" + lineEnd;
    return tape;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

TEST(TapeFix, SplitArcsConvertToTheTruePath) {
    const Vec3 start{110.5, -1384.7768, 20.00005};
    const ArcCase cases[] = {
        {"G17", 3, 30, 150, 0},  {"G17", 2, 200, 150, 0}, {"G17", 3, 10, 250, 0},  {"G17", 2, 300, 250, 0},
        {"G17", 3, 60, 330, 0},  {"G17", 2, 100, 330, 0}, {"G18", 3, 30, 150, 0},  {"G18", 2, 45.5, 250, 0},
        {"G18", 3, 120, 330, 0}, {"G19", 2, 30, 150, 0},  {"G19", 3, 80, 250, 0},  {"G19", 2, 170, 330, 0},
        {"G17", 3, 30, 250, -300}, {"G19", 2, 25, 200, 450},
    };
    for (const ArcCase& c : cases) {
        for (const char* lineEnd : {"\r\n", "\n"}) {
            const std::string tape = ArcTape(c, lineEnd);
            SCOPED_TRACE(tape);
            TapeCheckOptions options;
            options.start = start;
            const CFindings before = CheckTapeText(tape, "T.up", options);
            ASSERT_EQ(before.Count(FindingSeverity::Error), 1u);
            const std::vector<Finding> found = before.Sorted();
            EXPECT_EQ(std::count_if(found.begin(), found.end(),
                                    [](const Finding& f) { return f.code == "arc-off-circle"; }),
                      1);

            const TapeFix fix = FixTape(tape, "T.up", options);
            ASSERT_EQ(fix.fixed.size(), 1u);
            EXPECT_TRUE(fix.left.empty()) << fix.left[0].reason;
            const unsigned quadrants = static_cast<unsigned>(std::ceil(c.sweep / 90.0));
            EXPECT_GE(fix.fixed[0].pieces, quadrants - 1);
            EXPECT_LE(fix.fixed[0].pieces, quadrants + 1);
            EXPECT_EQ(fix.fixed[0].line, 3u);
            EXPECT_EQ(fix.fixed[0].n, "2");

            // No arc off its circle is left, and nothing else turns up.
            const CFindings after = CheckTapeText(fix.text, "T.up", options);
            EXPECT_EQ(after.Count(FindingSeverity::Error), 0u) << fix.text;
            EXPECT_EQ(after.Count(FindingSeverity::Warning), 0u) << fix.text;

            // Every piece turns about the true centre; the path is the tape's.
            const CToolPath meant = Convert(tape, start);
            const CToolPath fixed = Convert(fix.text, start);
            ASSERT_EQ(meant.m_arcs.size(), 1u);
            ASSERT_TRUE(meant.m_arcs[0].trueCentreKnown);
            ASSERT_EQ(fixed.m_arcs.size(), fix.fixed[0].pieces);
            for (const ClsArc& piece : fixed.m_arcs) {
                EXPECT_FALSE(piece.flagged);
                // In the plane: along the normal the CLS puts each piece's centre at its end.
                const Vec3 d = piece.centre - meant.m_arcs[0].trueCentre;
                EXPECT_LT(Length(d - piece.axis * Dot(d, piece.axis)), 1e-4);
                EXPECT_NEAR(piece.radius, 25, 0.01);
            }
            EXPECT_LT(PathDistance(TruePoints(meant), TruePoints(fixed)), 0.015);

            // Every other line is as it was; the first piece keeps the block's other words.
            const std::vector<std::string> a = Lines(tape), b = Lines(fix.text);
            ASSERT_EQ(b.size(), a.size() + fix.fixed[0].pieces - 1);
            for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(a[i], b[i]);
            for (std::size_t i = 3; i < a.size(); ++i) EXPECT_EQ(a[i], b[i + fix.fixed[0].pieces - 1]);
            EXPECT_EQ(b[2].rfind("N2 G" + std::to_string(c.direction) + " ", 0), 0u) << b[2];
            EXPECT_NE(b[2].find(" (ARC)" + std::string(lineEnd)), std::string::npos) << b[2];
            for (std::size_t i = 2; i < 2 + fix.fixed[0].pieces; ++i) {
                EXPECT_EQ(b[i].substr(b[i].size() - std::string(lineEnd).size()), lineEnd);
            }
        }
    }
}

TEST(TapeFix, LeavesWhatItCannotSplitSafely) {
    const struct {
        const char* name;
        std::string tape;
        const char* reason;
    } cases[] = {
        {"two centres fit", "G17G1X2707Y1293F4650\nG3Y1414I707J707\n", "for a 90° arc or"},
        {"no centre fits", "G17G3X-1000Y1000\n", "no choice of the offsets' signs"},
        {"a piece of a longer line", "G17G1X1000F4650\nG3X-1000Y-1000I1000" + std::string(90, ' ') + "\n",
         "longer than 98"},
        {"a move letter twice", "G17G1X1000F4650\nG3X-1000Y-1000I1000 (X)\n", "X word"},
        {"fractions of a hundredth", "G17G1X1000F4650\nG3X-1000.5Y-1000I1000.5\n", "whole hundredths"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TapeFix fix = FixTape(c.tape, "T.up");
        EXPECT_TRUE(fix.fixed.empty());
        ASSERT_EQ(fix.left.size(), 1u);
        EXPECT_NE(fix.left[0].reason.find(c.reason), std::string::npos) << fix.left[0].reason;
        EXPECT_EQ(fix.text, c.tape) << "nothing changed";
    }
}

TEST(TapeFix, KeepsBytesAroundTheSplitLine) {
    // The arc on the last line, without a line end; a tape in CR LF with a Ctrl-Z
    // tail; blanks-free blocks.
    const std::string last = "N1G17G1X1000F4650\r\nN2G3X-1000Y-1000I1000";
    const TapeFix a = FixTape(last, "T.up");
    ASSERT_EQ(a.fixed.size(), 1u);
    EXPECT_EQ(a.text, "N1G17G1X1000F4650\r\nN2G3X-1000Y1000I1000\r\nX-1000Y-1000J1000\r\nX1000Y-1000I1000");

    const std::string tail = "G17G1X1000F4650\nG3X-1000Y-1000I1000\n\x1aG3X-1000Y-1000I1000\n";
    const TapeFix b = FixTape(tail, "T.up");
    ASSERT_EQ(b.fixed.size(), 1u);
    EXPECT_EQ(b.text, "G17G1X1000F4650\nG3X-1000Y1000I1000\nX-1000Y-1000J1000\nX1000Y-1000I1000\n"
                      "\x1aG3X-1000Y-1000I1000\n");
    EXPECT_EQ(FixTape("", "T.up").text, "");
}

}  // namespace
