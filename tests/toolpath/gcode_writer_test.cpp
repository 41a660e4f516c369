// The G-code writer: each CLS record kind as its block, arcs in every plane and
// both senses, arcs off their circle, the tape line every block names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cls_reader.h"
#include "gcode_writer.h"
#include "path_source.h"
#include "recoder.h"
#include "tape_check.h"
#include "text_reader.h"

namespace {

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
        const std::size_t at = line.find(" " + comment);
        if (at == std::string::npos) continue;
        const char next = line[at + 1 + comment.size()];
        if (next == ')' || next == ':') out.push_back(line.substr(0, at));
    }
    return out;
}

std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : " | ") + s;
    return out;
}

// A tape converted in memory, with its CLS lines mapped to tape lines.
struct ConvertedTape {
    CToolPath path;
    CSourceLines lines;
};

ConvertedTape Convert(const std::string& tape, const Vec3& start = {}) {
    ConvertedTape out;
    ReadHeldPath(CPathInput::TapeText(tape, "T.UP", start), out.path, kDefaultArcTolerance, nullptr,
                 [&out](const CBlockEvent& b) { out.lines.NoteBlock(b.sourceLine, b.recordsWritten); });
    return out;
}

std::string TapeGcode(const std::string& tape, std::vector<GcodeNote>* notes = nullptr, bool asWritten = false) {
    const ConvertedTape t = Convert(tape);
    GcodeOptions options;
    options.sourceName = "T.UP";
    options.asWritten = asWritten;
    return WriteGcode(t.path, options, &t.lines, notes);
}

TEST(GcodeNumber, FourDecimalsAtMostNoTrailingZeros) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"},         {-0.0, "0"},          {-0.00004, "0"},   {10, "10"},
                 {-2.5, "-2.5"},   {1229.98046875, "1229.9805"}, {0.0001, "0.0001"}, {-27.07, "-27.07"},
                 {1e6, "1000000"}, {123.45678, "123.4568"}};
    for (const auto& c : cases) EXPECT_EQ(GcodeNumber(c.value), c.text) << c.value;
}

struct RecordCase {
    const char* name;
    std::vector<const char*> records;  // CLS lines; the last one is the block's
    const char* block;                 // the G-code block it gives; "" for none
};

// Every record kind in one CLS file, in an order in which each arc starts where the
// one before it ended. The comments name CLS lines.
TEST(GcodeWriter, EveryRecordKindBecomesItsBlock) {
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
        {"compensation right", {"CUTCOM/RIGHT,5"}, "G42 D5"},
        {"compensation off", {"CUTCOM/OFF"}, "G40"},
        {"feed with decimals", {"FEDRAT/1229.9805"}, "F1229.9805"},
        {"negative tool number as written", {"LOAD/TOOL,-3,ADJUST,-3"}, "T-3 M6"},
        {"spindle off", {"SPINDL/OFF"}, "M5"},
        {"display record", {"PAINT/TOOL,NOMORE"}, ""},
    };
    std::string cls = "TOOL PATH/PROG.UP\r\nPAINT/PATH\r\n";
    std::vector<std::uint64_t> lineOf;
    std::uint64_t line = 2;
    for (const RecordCase& c : cases) {
        for (const char* record : c.records) cls += std::string(record) + "\r\n", ++line;
        lineOf.push_back(line);
    }
    cls += "END-OF-PATH";
    const CToolPath path = ParseCls(cls);
    ASSERT_TRUE(path.m_diagnostics.empty()) << path.m_diagnostics.front().text;
    GcodeOptions options;
    options.sourceName = "PROG.cls";
    options.fromTape = false;
    std::vector<GcodeNote> notes;
    const std::string gcode = WriteGcode(path, options, nullptr, &notes);
    EXPECT_TRUE(notes.empty()) << notes.front().text;

    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::vector<std::string> blocks = BlocksOf(gcode, "(CLS line " + std::to_string(lineOf[k]));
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
    EXPECT_EQ(lines[2], "G21 G90 G94 G17") << "the plane of the first arc";
    EXPECT_EQ(lines[3], "G0 X1 Y2 Z3 (start point)");
    EXPECT_EQ(lines.back(), "M2");
}

TEST(GcodeWriter, HeaderPlaneIsThatOfTheFirstArc) {
    const CToolPath path = ParseCls(
        "TOOL PATH/P\nFEDRAT/100\nGOTO/0,0,10\n"
        "CIRCLE/0.0000,0.0000,0.0000,1.000000,0.000000,0.000000,10.0000,0.0600,0.0500,0.0000,0.0000\n"
        "GOTO/0,10,0\nEND-OF-PATH");
    GcodeOptions options;
    options.fromTape = false;
    const std::string gcode = WriteGcode(path, options, nullptr, nullptr);
    EXPECT_NE(gcode.find("\nG21 G90 G94 G19\n"), std::string::npos) << gcode;
    EXPECT_NE(gcode.find("\nG2 X0 Y10 Z0 J0 K-10 (CLS line 5)\n"), std::string::npos) << "no plane word again: " << gcode;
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
    EXPECT_EQ(Joined(BlocksOf(gcode, "(tape line 6")), "G3 X5 Y20 Z0 I-10 J0");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(end of tape")), "M5") << "the trailer's SPINDL/OFF";
    // Every block but the header's and the last carries its comment.
    const std::vector<std::string> lines = Lines(gcode);
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), ')') << lines[i];
}

TEST(GcodeWriter, StartPointAndNameInTheHeader) {
    const ConvertedTape t = Convert("G17G1X1000F4650\n", {12.5, -3, 100});
    GcodeOptions options;
    options.sourceName = "bad (name)\n\xc4\xe5\xf2\xe0\xeb\xfc.up";  // Windows-1251 "Деталь"
    const std::vector<std::string> lines = Lines(WriteGcode(t.path, options, &t.lines, nullptr));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "(G-code of bad [name]?Деталь.up by morvex)") << "one line, no parenthesis inside";
    EXPECT_EQ(lines[1], "(start point X12.5 Y-3 Z100)");
    EXPECT_EQ(lines[3], "G0 X12.5 Y-3 Z100 (start point)");
    EXPECT_EQ(lines[6], "G0 X0 Y0 Z0 (tape line 1)") << "the converter's move to the origin, before its feed";
}

struct OffCircleCase {
    const char* name;
    std::string tape;  // the arc on line 2
    bool asWritten;
    const char* block;   // the block of line 2
    const char* note;    // a part of the note on line 2; "" for none
};

TEST(GcodeWriter, ArcsWhoseEndIsOffTheirCircle) {
    const std::vector<OffCircleCase> cases = {
        {"one other centre fits: written about it", "G17G1X3000Y2000F4650\nG3X-1000Y-1000I1000\n", false,
         "G3 X20 Y10 Z0 I-10 J0",
         "arc end X20 Y10 is 12.3607 mm off its circle about X40 Y20; written about the centre X20 Y20, which puts "
         "it on the circle"},
        {"as written: the CLS centre", "G17G1X3000Y2000F4650\nG3X-1000Y-1000I1000\n", true, "G3 X20 Y10 Z0 I10 J0",
         ""},
        {"two centres fit: a straight move", "G17G1X2707Y1293F4650\nG3Y1414I707J707\n", false,
         "G1 X27.07 Y27.07 Z0",
         "the centres X20 Y20 and X34.14 Y20 both put it on the circle: written as a straight move"},
        {"no centre fits: a straight move", "G17G1X1000F4650\nG3X-1000Y1000\n", false, "G1 X0 Y10 Z0",
         "is 14.1421 mm off its circle about X10 Y0: written as a straight move"},
        {"the XZ plane alike", "G18G1X3000Z2000F4650\nG3X-1000Z-1000I1000\n", false, "G2 X20 Y0 Z10 I-10 K0",
         "written about the centre X20 Z20"},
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

TEST(GcodeWriter, WhatControlsRefuseIsReported) {
    const CToolPath path = ParseCls(
        "TOOL PATH/P\n"
        "CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,-1.000000,0.0000,0.0600,0.0500,0.0000,0.0000\n"
        "GOTO/5,0,0\n"                                                                      // 3: starts on its centre
        "CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,-1.000000,5.0000,0.0600,0.0500,0.0000,0.0000\n"
        "GOTO/0,5,0\n"                                                                      // 5: before any feed
        "FEDRAT/0.0000\n"                                                                   // 6
        "CIRCLE/0.0000,0.0000,0.0000,0.600000,0.000000,0.800000,5.0000,0.0600,0.0500,0.0000,0.0000\n"
        "GOTO/-5,0,0\n"                                                                     // 8: tilted axis
        "END-OF-PATH");
    ASSERT_TRUE(path.m_diagnostics.empty());
    GcodeOptions options;
    options.fromTape = false;
    options.tolerance = 100;  // none is off its circle here
    std::vector<GcodeNote> notes;
    const std::string gcode = WriteGcode(path, options, nullptr, &notes);
    ASSERT_EQ(notes.size(), 4u) << gcode;
    EXPECT_EQ(notes[0].line, 3u);
    EXPECT_EQ(notes[0].text, "arc starting on its centre: written as a straight move");
    EXPECT_EQ(notes[1].line, 5u);
    EXPECT_EQ(notes[1].text, "arc before the first feed: controls refuse it without one");
    EXPECT_EQ(notes[2].line, 6u);
    EXPECT_EQ(notes[2].text, "feed 0 mm/min: controls refuse to move at it");
    EXPECT_EQ(notes[3].line, 8u);
    EXPECT_EQ(notes[3].text, "arc about an axis that is not X, Y or Z: written as a straight move");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(CLS line 3")), "G0 X5 Y0 Z0");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(CLS line 5")), "G3 X0 Y5 Z0 I-5 J0");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(CLS line 6")), "F0");
    EXPECT_EQ(Joined(BlocksOf(gcode, "(CLS line 8")), "G1 X-5 Y0 Z0");
}

}  // namespace
