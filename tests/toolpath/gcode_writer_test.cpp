// The G-code writer: each CLS record kind as its block, arcs in every plane and
// both senses, arcs off their circle, the tape line every block names, and the
// nearest form a control takes of what no control takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gcode_writer.h"

namespace {

// Turns short tape or CLS texts held in memory into G-code and compares the blocks and notes with
// values worked out by hand. TapeGcode and ClsGcode set the options and call GcodeOf; BlocksOf
// then picks the blocks whose comment names a given source line, and Joined makes one string of
// them. Expected results are therefore tied to source line numbers, and adding a record to an
// input shifts those after it. The number formatting is tested apart, directly and against printf.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The blocks whose comment begins with `comment` ("(tape line 4"), comments cut off.
std::vector<std::string> BlocksOf(const std::string& gcode, const std::string& comment) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(gcode)) {
        // The space in front requires a block before the comment, so header lines that are nothing
        // but a comment do not match.
        const std::size_t at = line.find(" " + comment);
        if (at == std::string::npos) continue;
        const char next = line[at + 1 + comment.size()];
        if (next == ')' || next == ':') out.push_back(line.substr(0, at));
    }
    return out;
}

// One string shows a whole sequence in a failure message and checks its order and length at once.
// An empty list gives "", which is how the case tables write "no block".
std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : " | ") + s;
    return out;
}

// The name parameter reaches the header through the options alone; the tape itself is always read
// as "T.UP". The start point goes to the conversion, not to the writer's options.
std::string TapeGcode(const std::string& tape, std::vector<GcodeNote>* notes = nullptr, bool asWritten = false,
                      const Vec3& start = {}, const std::string& name = "T.UP") {
    GcodeOptions options;
    options.sourceName = name;
    options.asWritten = asWritten;
    return GcodeOf(CPathInput::TapeText(tape, "T.UP", start), options, notes);
}

// There is no start point to pass here, because a CLS text brings its own in a FROM record.
std::string ClsGcode(const std::string& cls, std::vector<GcodeNote>* notes = nullptr, double tolerance = kDefaultArcTolerance,
                     bool asWritten = false) {
    GcodeOptions options;
    options.sourceName = "PROG.cls";
    options.tolerance = tolerance;
    options.asWritten = asWritten;
    return GcodeOf(CPathInput::ClsText(cls), options, notes);
}

std::string Notes(const std::vector<GcodeNote>& notes) {
    std::string out;
    for (const GcodeNote& n : notes) out += std::to_string(n.line) + ": " + n.text + "\n";
    return out;
}

TEST(GcodeNumber, FourDecimalsAtMostNoTrailingZeros) {
    // The values include those where rounding and sign meet: -0.00004 rounds to zero and must lose
    // its minus, while -0.00005 rounds to -0.0001 and keeps it. Large values such as 1e16 must
    // come out in full digits, without an exponent.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"},         {-0.0, "0"},          {-0.00004, "0"},   {10, "10"},
                 {-2.5, "-2.5"},   {1229.98046875, "1229.9805"}, {0.0001, "0.0001"}, {-27.07, "-27.07"},
                 {1e6, "1000000"}, {123.45678, "123.4568"}, {-0.5, "-0.5"}, {123456789.1234, "123456789.1234"},
                 {-9876543210.0001, "-9876543210.0001"}, {1e16, "10000000000000000"}, {0.00005, "0.0001"},
                 {-0.00005, "-0.0001"}};
    for (const auto& c : cases) EXPECT_EQ(GcodeNumber(c.value), c.text) << c.value;
}

// Every whole part's length and every pattern of decimals, on both sides of the
// fast path's bound of 10000 mm, as "%.4f" writes them less their trailing zeros.
TEST(GcodeNumber, AsPrintfWithoutTrailingZeros) {
    auto expected = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.4f", v);
        std::string s = text;
        while (s.back() == '0') s.pop_back();
        // The point goes in a second step, after the zeros: "10.0000" becomes "10." and then "10".
        // As "%.4f" always writes a point, the loop above stops there and cannot eat the zero of
        // 10.
        if (s.back() == '.') s.pop_back();
        return s == "-0" ? std::string("0") : s;
    };
    // The fixed seed gives the same values on each run with the same library, so a failure can be
    // repeated.
    std::mt19937_64 random(20261226);
    // The unit is a ten-thousandth of a millimetre. The narrow range reaches 12000 mm either way,
    // so most of its values lie below the bound of 10000 mm and some above; the wide one reaches
    // 200000 mm.
    std::uniform_int_distribution<long long> wide(-2000000000LL, 2000000000LL), narrow(-120000000LL, 120000000LL);
    // Chosen by hand for the edges: 99999999 is 9999.9999 mm, just below the bound, 100000000 is
    // the bound itself, and 1020 is 0.102, where the inner zero must stay while the last one goes.
    std::vector<long long> units = {0, 1, -1, 10, 100, 1000, 1200, 1020, 1234, 9999, 10000, 10001, 99990000, 99999999,
                                    100000000, 100000001, -99999999, -100000000, 123456789, 5000, 50000, 7};
    for (int i = 0; i < 20000; ++i) units.push_back(i % 2 ? wide(random) : narrow(random));
    for (const long long k : units) {
        const double v = static_cast<double>(k) / 10000.0;  // as the CLS file holds it
        ASSERT_EQ(GcodeNumber(v), expected(v)) << k;
    }
}

// An arc takes two records, CIRCLE and the GOTO with its end, and its block names the GOTO's line.
// That is why the last record is the one looked up.
struct RecordCase {
    const char* name;
    std::vector<const char*> records;  // CLS lines; the last one is the block's
    const char* block;                 // the G-code block it gives; "" for none
};

// Every record kind in one CLS file, in an order in which each arc starts where the
// one before it ended. The comments name CLS lines.
TEST(GcodeWriter, EveryRecordKindBecomesItsBlock) {
    // The order matters beyond the arcs' ends. A plane word appears only where the plane changes,
    // so the second XZ arc has no G18. Compensation comes after the helical arc has brought G17
    // back, and each side is switched off before the next goes on. A case put in between must keep
    // all this.
    const std::vector<RecordCase> cases = {
        {"tool load", {"LOAD/TOOL,7,ADJUST,7"}, "T7 M6"},
        {"start point: in the header only", {"FROM/1.0000,2.0000,3.0000"}, ""},
        {"spindle on", {"SPINDL/RPM,1260,CLW,RANGE,2"}, "S1260 M3"},
        {"move before any feed is a rapid", {"GOTO/0.0000,0.0000,0.0000"}, "G0 X0 Y0 Z0"},
        {"feed", {"FEDRAT/500.0000"}, "F500"},
        {"move at a feed", {"GOTO/10.0000,0.0000,0.0000"}, "G1 X10 Y0 Z0"},
        {"XY arc about -Z: counter-clockwise",
         {"CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,-1.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/0.0000,10.0000,0.0000"},
         "G3 X0 Y10 Z0 I-10 J0"},
        {"XY arc about +Z: clockwise",
         {"CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,1.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/10.0000,0.0000,0.0000"},
         "G2 X10 Y0 Z0 I0 J-10"},
        {"XZ arc about -Y (the tape's G2) turns from Z towards X: G3 in G18",
         {"CIRCLE/10.0000,0.0000,10.0000,0.000000,-1.000000,0.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/0.0000,0.0000,10.0000"},
         "G18 G3 X0 Y0 Z10 I0 K10"},
        {"XZ arc about +Y (the tape's G3) turns from X towards Z: G2 in G18",
         {"CIRCLE/0.0000,0.0000,0.0000,0.000000,1.000000,0.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/-10.0000,0.0000,0.0000"},
         "G2 X-10 Y0 Z0 I0 K-10"},
        {"YZ arc about +X: clockwise",
         {"CIRCLE/-10.0000,0.0000,10.0000,1.000000,0.000000,0.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/-10.0000,-10.0000,10.0000"},
         "G19 G2 X-10 Y-10 Z10 J0 K10"},
        {"YZ arc about -X: counter-clockwise",
         {"CIRCLE/-10.0000,0.0000,10.0000,-1.000000,0.000000,0.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/-10.0000,0.0000,0.0000"},
         "G3 X-10 Y0 Z0 J10 K0"},
        {"helical XY arc: Z goes with it",
         {"CIRCLE/-10.0000,10.0000,-2.0000,0.000000,0.000000,-1.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/0.0000,10.0000,-2.0000"},
         "G17 G3 X0 Y10 Z-2 I0 J10"},
        {"full circle: end on the start",
         {"CIRCLE/-10.0000,10.0000,-2.0000,0.000000,0.000000,1.000000,10.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/0.0000,10.0000,-2.0000"},
         "G2 X0 Y10 Z-2 I-10 J0"},
        {"coolant on", {"COOLNT/MIST"}, "M7"},
        {"coolant off", {"COOLNT/OFF"}, "M9"},
        {"program stop", {"STOP"}, "M0"},
        {"optional stop", {"OPSTOP"}, "M1"},
        {"compensation left", {"CUTCOM/LEFT,4"}, "G41 D4"},
        {"compensation off", {"CUTCOM/OFF"}, "G40"},
        {"compensation right", {"CUTCOM/RIGHT,5"}, "G42 D5"},
        {"compensation off again", {"CUTCOM/OFF"}, "G40"},
        {"feed with decimals", {"FEDRAT/1229.9805"}, "F1229.9805"},
        {"spindle off", {"SPINDL/OFF"}, "M5"},
        {"display record", {"PAINT/TOOL,NOMORE"}, ""},
    };
    std::string cls = "TOOL PATH/PROG.UP\r\nPAINT/PATH\r\n";
    std::vector<std::uint64_t> lineOf;
    std::uint64_t line = 2;
    for (const RecordCase& c : cases) {
        // The count goes up with each record, so after the inner loop it stands at the case's last
        // one, which is the line its block names.
        for (const char* record : c.records) cls += std::string(record) + "\r\n", ++line;
        lineOf.push_back(line);
    }
    cls += "END-OF-PATH";
    std::vector<GcodeNote> notes;
    const std::string gcode = ClsGcode(cls, &notes);
    // Nothing in this list needs replacing, so any note means that a valid record was taken for
    // one a control refuses.
    EXPECT_TRUE(notes.empty()) << Notes(notes);

    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::vector<std::string> blocks = BlocksOf(gcode, "(CLS line " + std::to_string(lineOf[k]));
        // FROM gives no block under its own line: its position appears in the header, whose block
        // carries "(start point)" instead of a CLS line.
        if (*cases[k].block == '\0') {
            EXPECT_TRUE(blocks.empty()) << cases[k].name << ": " << Joined(blocks);
        } else {
            EXPECT_EQ(Joined(blocks), cases[k].block) << cases[k].name;
        }
    }
    const std::vector<std::string> lines = Lines(gcode);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "(G-code of PROG.cls by morvex: tool path of PROG.UP)");
    EXPECT_EQ(lines[1], "(start point X1 Y2 Z3)");
    EXPECT_EQ(lines[2], "G21 G90 G94 G17") << "no plane before the first arc: the default";
    EXPECT_EQ(lines[3], "G0 X1 Y2 Z3 (start point)");
    EXPECT_EQ(lines.back(), "M2");
}

// The header's plane is the plane in force at the first move, whichever plane
// the first arc has: compensation on the moves before that arc stays in it.
TEST(GcodeWriter, HeaderPlaneIsThePlaneAtTheFirstMove) {
    const struct {
        const char* name;
        std::string tape;
        const char* header;
        const char* arc;  // the block of line 2
    } cases[] = {
        {"XY moves, then a YZ arc", "G17G41G1X1000F4650\nG19G3Y-1000Z1000J1000\n", "G21 G90 G94 G17",
         "G40 | G19 G3 X10 Y-10 Z10 J-10 K0"},
        {"a YZ tape", "G19G1Y1000F4650\nG3Y-1000Z1000J1000\n", "G21 G90 G94 G19", "G3 X0 Y0 Z10 J-10 K0"},
        {"the plane selected by the first move's block", "M8\nG18G1X1000F4650\nG2X1000Z1000K1000\n",
         "G21 G90 G94 G18", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gcode = TapeGcode(c.tape);
        EXPECT_EQ(Lines(gcode)[2], c.header) << gcode;
        // An empty arc text means that the block is not compared, not that none is expected.
        if (*c.arc != '\0') EXPECT_EQ(Joined(BlocksOf(gcode, "(tape line 2")), c.arc) << gcode;
    }
    // A CLS file has no plane but its arcs': the default until its first arc.
    const std::string cls = ClsGcode(
        "TOOL PATH/P\nFEDRAT/100\nGOTO/0,0,10\n"
        "CIRCLE/0.0000,0.0000,0.0000,1.000000,0.000000,0.000000,10.0000,0.0600,0.0500,0.0000,0.0000\n"
        "GOTO/0,10,0\nEND-OF-PATH");
    // The header stays at G17 although the file's one arc lies in YZ; the arc's own block brings
    // G19. K-10 leads from the start at Z10 to the centre at the origin.
    EXPECT_NE(cls.find("\nG21 G90 G94 G17\n"), std::string::npos) << cls;
    EXPECT_NE(cls.find("\nG19 G2 X0 Y10 Z0 J0 K-10 (CLS line 5)\n"), std::string::npos) << cls;
}

TEST(GcodeWriter, CommentsNameTheTapeLineOfEveryBlock) {
    // Line 1 writes nothing, line 2 the tool header, the feed and a move; line 5
    // is longer than 98 characters, so the converter takes it as two blocks.
    const std::string tape = "%\nT2G17G1X1000F4650\n\nM8\nG1Y1000" + std::string(100, ' ') +
                             "X500\nG3X-1000Y1000I1000\n";
    const std::string gcode = TapeGcode(tape);
    EXPECT_TRUE(BlocksOf(gcode, "(tape line 1").empty()) << gcode;
    EXPECT_EQ(Joined(BlocksOf(gcode, "(tape line 2")), "T2 M6 | S1260 M3 | G0 X0 Y0 Z0 | F500 | G1 X10 Y0 Z0");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(tape line 4")), "M7");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(tape line 5")), "G1 X10 Y10 Z0 | G1 X15 Y10 Z0");
    // The arc starts at X15 Y10, where the split line ended, and its centre X5 Y10 is 10 mm from
    // both ends.
    EXPECT_EQ(Joined(BlocksOf(gcode, "(tape line 6")), "G3 X5 Y20 Z0 I-10 J0");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(end of tape")), "M5") << "the trailer's SPINDL/OFF";
    // Every block but the header's and the last carries its comment.
    const std::vector<std::string> lines = Lines(gcode);
    // Starts after the name, the start point and the mode line, and stops before the closing M2.
    // Writing i + 1 < size avoids a subtraction that would wrap around on an empty list.
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), ')') << lines[i];
}

TEST(GcodeWriter, StartPointAndNameInTheHeader) {
    const std::vector<std::string> lines =
        Lines(TapeGcode("G17G1X1000F4650\n", nullptr, false, {12.5, -3, 100},
                        "bad (name)\n\xc4\xe5\xf2\xe0\xeb\xfc.up"));  // Windows-1251 "Деталь"
    ASSERT_GE(lines.size(), 4u);
    // Parentheses inside would end the comment early, so they become brackets, and the line break
    // becomes a question mark. The Windows-1251 letters come out as UTF-8.
    EXPECT_EQ(lines[0], "(G-code of bad [name]?Деталь.up by morvex)") << "one line, no parenthesis inside";
    EXPECT_EQ(lines[1], "(start point X12.5 Y-3 Z100)");
    EXPECT_EQ(lines[3], "G0 X12.5 Y-3 Z100 (start point)");
    // The tool change and the spindle start stand between the start point and this move, which
    // puts it at index 6.
    EXPECT_EQ(lines[6], "G0 X0 Y0 Z0 (tape line 1)") << "the converter's move to the origin, before its feed";
}

struct OffCircleCase {
    const char* name;
    std::string tape;  // the arc on line 2
    bool asWritten;
    const char* block;   // the block of line 2
    const char* note;    // a part of the note on line 2; "" for none
};

TEST(GcodeWriter, ArcsWhoseStartOrEndIsOffTheirCircle) {
    const std::vector<OffCircleCase> cases = {
        {"one other centre fits: written about it", "G17G1X3000Y2000F4650\nG3X-1000Y-1000I1000\n", false,
         "G3 X20 Y10 Z0 I-10 J0",
         "arc end X20 Y10 is 12.3607 mm off its circle about X40 Y20; written about the centre X20 Y20, which puts "
         "both ends on a circle"},
        {"as written, but no control takes the CLS centre", "G17G1X3000Y2000F4650\nG3X-1000Y-1000I1000\n", true,
         "G1 X20 Y10 Z0", "its ends lie 10 and 22.3607 mm from the centre, which no control takes: written as a straight move"},
        {"two centres fit: a straight move", "G17G1X2707Y1293F4650\nG3Y1414I707J707\n", false,
         "G1 X27.07 Y27.07 Z0",
         "the centres X20 Y20 and X34.14 Y20 both fit: written as a straight move"},
        {"no centre fits: a straight move", "G17G1X1000F4650\nG3X-1000Y1000\n", false, "G1 X0 Y10 Z0",
         "is 14.1421 mm off its circle about X10 Y0: written as a straight move"},
        {"the XZ plane alike", "G18G1X3000Z2000F4650\nG3X-1000Z-1000I1000\n", false, "G2 X20 Y0 Z10 I-10 K0",
         "written about the centre X20 Z20"},
        // The moves before the first feed end away from the origin; the tool header
        // takes the tool back to it, and the arc's centre comes from before.
        {"start off its circle after the tool header", "G17 G1 X1000 Y2000\nG3 X-1000 Y1000 I1000 F4650\n", false,
         "T1 M6 | S1260 M3 | G0 X0 Y0 Z0 | F500 | G1 X0 Y30 Z0",
         "arc start X0 Y0 is 10 mm off its circle about X0 Y20: written as a straight move"},
    };
    for (const OffCircleCase& c : cases) {
        std::vector<GcodeNote> notes;
        const std::string gcode = TapeGcode(c.tape, &notes, c.asWritten);
        EXPECT_EQ(Joined(BlocksOf(gcode, "(tape line 2")), c.block) << c.name << "\n" << gcode;
        std::string noted;
        for (const GcodeNote& n : notes) {
            EXPECT_EQ(n.line, 2u) << c.name << ": " << n.text;
            noted += n.text;
        }
        if (*c.note == '\0') {
            EXPECT_TRUE(notes.empty()) << c.name << ": " << noted;
        } else {
            EXPECT_NE(noted.find(c.note), std::string::npos) << c.name << ": " << noted;
            // The block's comment says the same.
            EXPECT_NE(gcode.find(c.note), std::string::npos) << c.name;
        }
    }
}

// --as-written keeps the CLS's centre where a control takes it.
TEST(GcodeWriter, AsWrittenKeepsTheCentreAControlTakes) {
    // The start is 100 mm from the centre and the end 100.05 mm. This difference is kept as an arc
    // here, while 0.04 mm on a radius of 10 mm is refused in a later test, so a fixed distance
    // alone does not decide.
    const std::string cls =
        "TOOL PATH/P\nFEDRAT/100\nGOTO/100,0,0\nCIRCLE/0,0,0,0,0,-1,100,0.06,0.05,0,0\nGOTO/0,100.05,0\nEND-OF-PATH";
    std::vector<GcodeNote> notes;
    EXPECT_EQ(Joined(BlocksOf(ClsGcode(cls, &notes, kDefaultArcTolerance, true), "(CLS line 5")),
              "G3 X0 Y100.05 Z0 I-100 J0");
    ASSERT_EQ(notes.size(), 1u);
    // The arc is kept, but the note still has to say how far off its end is.
    EXPECT_EQ(notes[0].text, "arc end X0 Y100.05 is 0.05 mm off its circle about X0 Y0");
    notes.clear();
    EXPECT_EQ(Joined(BlocksOf(ClsGcode(cls, &notes), "(CLS line 5")), "G1 X0 Y100.05 Z0") << "no centre fits both ends";
    ASSERT_EQ(notes.size(), 1u);
}

// Each thing no control takes, on a line of its own, becomes the nearest form one
// takes, with a note on that line.
TEST(GcodeWriter, WhatControlsRefuseBecomesWhatTheyTake) {
    const struct {
        const char* name;
        std::string body;   // CLS records after the header; the case's own on line 3 on
        std::uint64_t line; // the line of the note
        const char* block;  // the G-code of that line
        const char* note;   // a part of the note
    } cases[] = {
        {"arc starting on its centre",
         "FEDRAT/100\nCIRCLE/0,0,0,0,0,-1,0,0.06,0.05,0,0\nGOTO/0,0,5\n", 5, "G1 X0 Y0 Z5",
         "arc starting on its centre: written as a straight move"},
        {"arc before the first feed: a rapid move",
         "GOTO/5,0,0\nCIRCLE/0,0,0,0,0,-1,5,0.06,0.05,0,0\nGOTO/0,5,0\n", 5, "G0 X0 Y5 Z0",
         "arc at no feed (before the first feed a control takes): controls make no arc without one: written as a "
         "straight move"},
        {"zero feed: not written, moves stay rapid", "FEDRAT/0.0000\nGOTO/1,0,0\n", 3, "",
         "feed 0 mm/min: no control moves at it; moves stay rapid until a feed"},
        {"negative feed: the one before stays", "FEDRAT/100\nGOTO/1,0,0\nFEDRAT/-5\nGOTO/2,0,0\n", 5, "",
         "feed -5 mm/min: no control moves at it; the feed before it stays in force"},
        {"arc about a tilted axis",
         "FEDRAT/100\nGOTO/5,0,0\nCIRCLE/0,0,0,0.6,0,0.8,5,0.06,0.05,0,0\nGOTO/-5,0,0\n", 6, "G1 X-5 Y0 Z0",
         "arc about an axis that is not X, Y or Z: written as a straight move"},
        {"compensation on while on, as it is", "CUTCOM/LEFT,2\nCUTCOM/LEFT,2\n", 4, "",
         "G41 while it is on: no control switches it on twice; it stays on"},
        {"compensation on while on, the other side", "CUTCOM/LEFT,2\nCUTCOM/RIGHT,2\n", 4, "G40 | G42 D2",
         "cutter compensation switched off first: no control switches compensation on while it is on"},
        {"tool change with compensation on", "CUTCOM/LEFT,2\nLOAD/TOOL,3\n", 4, "G40 | T3 M6",
         "cutter compensation switched off before the tool change"},
        {"plane change with compensation on",
         "FEDRAT/100\nCUTCOM/LEFT,2\nGOTO/0,0,10\nCIRCLE/0,0,0,1,0,0,10,0.06,0.05,0,0\nGOTO/0,10,0\n", 7,
         "G40 | G19 G2 X0 Y10 Z0 J0 K-10", "cutter compensation switched off before the plane change"},
        {"compensation after a YZ arc: in the XY plane again",
         "FEDRAT/100\nGOTO/0,0,10\nCIRCLE/0,0,0,1,0,0,10,0.06,0.05,0,0\nGOTO/0,10,0\nCUTCOM/RIGHT,1\n", 0,
         "", ""},
        {"negative tool number", "LOAD/TOOL,-3,ADJUST,-3\n", 3, "",
         "tool -3: no control takes a tool number below 0 or above 99999; the tool change is not written"},
        {"huge tool number", "LOAD/TOOL,2147483647\n", 3, "", "tool 2147483647: no control takes"},
        {"negative compensation number", "CUTCOM/LEFT,-3\n", 3, "G41",
         "compensation number -3: no control takes it; written without D (the tool's own)"},
        {"negative spindle speed", "SPINDL/RPM,-100,CCLW\n", 3, "M4", "spindle speed -100: no control turns at it"},
        {"feed per revolution without a spindle speed", "FEDRAT/0.1,IPR\nGOTO/1,0,0\n", 3, "",
         "feed 0.1 mm/rev with no spindle speed"},
        {"feed per revolution and per minute", "SPINDL/RPM,1000\nFEDRAT/MMPR,0.1\nGOTO/1,0,0\nFEDRAT/200,MMPM\n",
         0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GcodeNote> notes;
        // The FROM record puts the start at the origin, so a case whose first record is
        // CIRCLE/0,0,0 begins on the arc's centre.
        const std::string gcode = ClsGcode("TOOL PATH/P\nFROM/0,0,0\n" + c.body + "END-OF-PATH", &notes);
        if (c.line == 0) {
            EXPECT_TRUE(notes.empty()) << Notes(notes);
        } else {
            // Exactly one note is allowed, so a replacement must not set off a second one further
            // on. ASSERT leaves the test at once, which keeps notes[0] from being read in an empty
            // list.
            ASSERT_EQ(notes.size(), 1u) << Notes(notes) << gcode;
            EXPECT_EQ(notes[0].line, c.line);
            EXPECT_NE(notes[0].text.find(c.note), std::string::npos) << notes[0].text;
            EXPECT_EQ(Joined(BlocksOf(gcode, "(CLS line " + std::to_string(c.line))), c.block) << gcode;
        }
    }
    // The last two cases as their blocks.
    const std::string yz = ClsGcode(
        "TOOL PATH/P\nFEDRAT/100\nGOTO/0,0,10\nCIRCLE/0,0,0,1,0,0,10,0.06,0.05,0,0\nGOTO/0,10,0\nCUTCOM/RIGHT,1\nEND-OF-PATH");
    EXPECT_EQ(Joined(BlocksOf(yz, "(CLS line 6")), "G17 | G42 D1") << yz;
    const std::string perRev =
        ClsGcode("TOOL PATH/P\nSPINDL/RPM,1000\nFEDRAT/MMPR,0.1\nGOTO/1,0,0\nFEDRAT/200,MMPM\nEND-OF-PATH");
    EXPECT_EQ(Joined(BlocksOf(perRev, "(CLS line 3")), "G95 F0.1");
    EXPECT_EQ(Joined(BlocksOf(perRev, "(CLS line 5")), "G94 F200");
}

// Compensation a tape switches on in the YZ plane is not written: no control
// compensates there.
TEST(GcodeWriter, CompensationInTheYzPlaneOfATape) {
    std::vector<GcodeNote> notes;
    const std::string gcode = TapeGcode("G19G41G1Y1000F4650\nZ1000\n", &notes);
    // Compensation stays asked for during the second move as well, but one note on the line that
    // switches it on is enough.
    ASSERT_EQ(notes.size(), 1u) << Notes(notes);
    EXPECT_EQ(notes[0].line, 1u);
    EXPECT_NE(notes[0].text.find("G41 in the YZ plane"), std::string::npos) << notes[0].text;
    // Only the start of a line is looked at, because the note's own text, which names G41, may
    // stand in a comment.
    for (const std::string& line : Lines(gcode)) EXPECT_NE(line.rfind("G41", 0), 0u) << "no G41 block: " << line;
}

// The ends of an arc the tolerance lets pass but a control would not (0.04 mm
// apart on a circle of 10 mm): a straight move, said.
TEST(GcodeWriter, ArcsAControlWouldRefuseAreStraight) {
    std::vector<GcodeNote> notes;
    // The tolerance of 0.05 mm lets the end at 10.04 mm pass as lying on the circle. The straight
    // move must therefore come from the separate check of what a control takes.
    const std::string gcode = ClsGcode(
        "TOOL PATH/P\nFEDRAT/100\nGOTO/10,0,0\nCIRCLE/0,0,0,0,0,-1,10,0.06,0.05,0,0\nGOTO/0,10.04,0\nEND-OF-PATH",
        &notes, 0.05);
    ASSERT_EQ(notes.size(), 1u) << Notes(notes);
    EXPECT_EQ(notes[0].line, 5u);
    EXPECT_NE(notes[0].text.find("its ends lie 10 and 10.04 mm from the centre, which no control takes"),
              std::string::npos)
        << notes[0].text;
    EXPECT_EQ(Joined(BlocksOf(gcode, "(CLS line 5")), "G1 X0 Y10.04 Z0");
}

// No line reaches 200 characters, whatever the names and notes.
TEST(GcodeWriter, LinesStayShorterThanControlsRead) {
    // The name alone is longer than the limit, so the header line has to be cut.
    const std::string name(300, 'N');
    std::vector<GcodeNote> notes;
    // Thirty digits per coordinate make the blocks long as well, and the note repeats such numbers
    // in its text.
    const std::string huge = "123456789012345678901234567890";
    const std::string gcode = ClsGcode("TOOL PATH/" + name + "\nFEDRAT/100\nGOTO/" + huge + ",-" + huge + "," + huge +
                                           "\nCIRCLE/0,0,0,0,0,-1," + huge + ",0.06,0.05,0,0\nGOTO/-" + huge + ",0," +
                                           huge + "\nEND-OF-PATH",
                                       &notes);
    for (const std::string& line : Lines(gcode)) EXPECT_LT(line.size(), kGcodeLineLimit) << line;
    // Makes sure that at least one note was made; without it the loop would say nothing about the
    // length of comments that carry one.
    EXPECT_FALSE(notes.empty());
}

}  // namespace
