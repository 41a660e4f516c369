// morvex gcode and morvex info as the command line calls them: files written and
// refused, messages, the JSON and the table of a tape worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_test_support.h"

// Runs the two commands with the argument lists a shell would pass and checks exit status, both
// output streams and the files left on disk. The fixture's File writes an input and returns its
// path, which then reappears in the expected messages. Status 0 goes with success even when
// warnings are printed, 1 with a file that is refused or cannot be read, and 2 with arguments that
// do not parse. The helpers cut output into lines, words or uncommented blocks, so that column
// widths and line references do not decide a comparison.
int RunGcodeCommand(int argc, char** argv);
int RunInfoCommand(int argc, char** argv);

namespace {

using namespace command_test;

// A newline at the very end adds no empty element, and a last line without one still counts, so an
// index into the result is a line's place in the output.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The blocks of a G-code text without their comments, from the first one after the header.
std::vector<std::string> Blocks(const std::string& gcode) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(gcode)) {
        // A line starting with a parenthesis is all comment, such as the header's name line. That
        // line differs between a tape and its CLS file and would spoil a comparison of moves.
        if (line.empty() || line[0] == '(') continue;
        out.push_back(line.substr(0, line.find(" (")));
    }
    return out;
}

// Splits at runs of white space, so column padding does not matter. A heading or cell of two
// words, such as "G41 D3", gives two elements, and so would a path with a space in it.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST_F(Commands, GcodeWritesTheFileAndReportsWhatItChanged) {
    // Line 2's arc has its end off the circle the converter gives it; one other centre fits.
    const std::string tape = File("arc.up", "G17G1X3000Y2000F4650\nG3X-1000Y-1000I1000\nM5\n");
    const std::string out = (m_dir / "arc.ngc").string();
    std::string stdOut, err;
    ASSERT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", out}, &stdOut, &err), 0) << err;
    EXPECT_TRUE(stdOut.empty());
    // Tape coordinates are hundredths of a millimetre, so the arc runs from X30 Y20 to X20 Y10.
    // About X40 Y20 the start is 10 mm away and the end √(20² + 10²) = 22.3607 mm, hence 12.3607
    // off. About X20 Y20 both ends are 10 mm away.
    EXPECT_EQ(err, tape + ":2: warning: arc end X20 Y10 is 12.3607 mm off its circle about X40 Y20; written about "
                          "the centre X20 Y20, which puts both ends on a circle\n");
    const std::string written = ReadText(out);
    EXPECT_NE(written.find("\nG3 X20 Y10 Z0 I-10 J0 (tape line 2: arc end"), std::string::npos) << written;
    EXPECT_NE(written.find("\nM5 (tape line 3)\nM2\n"), std::string::npos) << written;

    // The same bytes on standard output. --as-written keeps the CLS centre only
    // where a control takes it: not here, where the ends lie 10 and 22 mm from it.
    ASSERT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", "-"}, &stdOut, &err), 0);
    EXPECT_EQ(stdOut, written);
    ASSERT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", "-", "--as-written"}, &stdOut, &err), 0);
    EXPECT_NE(err.find(":2: warning: arc end X20 Y10 is 12.3607 mm off its circle about X40 Y20; its ends lie 10 and "
                       "22.3607 mm from the centre, which no control takes: written as a straight move"),
              std::string::npos)
        << err;
    EXPECT_NE(stdOut.find("\nG1 X20 Y10 Z0 (tape line 2: arc end X20 Y10 is 12.3607 mm off its circle"),
              std::string::npos)
        << stdOut;
    // A start point moves everything the tape's increments reach.
    ASSERT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", "-", "-s", "1,2,3"}, &stdOut, &err), 0);
    EXPECT_NE(stdOut.find("\nG0 X1 Y2 Z3 (start point)\n"), std::string::npos) << stdOut;
    // The start point is added to the tape's increments: 1 + 30 and 2 + 20. Z stays at 3 because
    // the tape has no Z word.
    EXPECT_NE(stdOut.find("\nG1 X31 Y22 Z3 (tape line 1)\n"), std::string::npos) << stdOut;
}

TEST_F(Commands, GcodeOfATapeAndOfItsClsAreTheSameMoves) {
    std::string fromTape, fromCls, err;
    ASSERT_EQ(Invoke(RunGcodeCommand, {"gcode", kExamples + "/bracket.up", "-o", "-"}, &fromTape, &err), 0) << err;
    ASSERT_EQ(Invoke(RunGcodeCommand, {"gcode", kGolden + "/bracket.cls", "-o", "-"}, &fromCls, &err), 0) << err;
    EXPECT_EQ(Blocks(fromTape), Blocks(fromCls));
    EXPECT_NE(fromTape.find("G1 X10 Y0 Z-5 (tape line 5)"), std::string::npos) << fromTape;
    EXPECT_NE(fromCls.find("G1 X10 Y0 Z-5 (CLS line 13)"), std::string::npos) << fromCls;
    EXPECT_EQ(Lines(fromCls)[0], "(G-code of bracket.cls by morvex: tool path of bracket.up)");
}

TEST_F(Commands, GcodeNeverWritesOverItsInputNorAForeignFile) {
    const std::string text = "G17G1X1000F4650\n";
    const std::string tape = File("t.up", text);
    std::string err;
    // Even --yes does not allow this: the input would be lost. The text is read back afterwards
    // because the right message alone would not show that the file survived.
    EXPECT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", tape, "--yes"}, nullptr, &err), 1);
    EXPECT_EQ(err, tape + ": error: is the input " + tape + "; not overwritten\n");
    EXPECT_EQ(ReadText(tape), text);

    // This content lacks the heading the command writes, so the file counts as someone else's and
    // needs --yes or -y.
    const std::string other = File("other.ngc", "G0 X1\n");
    EXPECT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", other}, nullptr, &err), 1);
    EXPECT_EQ(err, other + ": error: exists already; use --yes to replace it\n");
    EXPECT_EQ(ReadText(other), "G0 X1\n");
    EXPECT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", other, "-y"}, nullptr, &err), 0) << err;
    // What it wrote itself it replaces without asking.
    File("t.up", "G17G1X2000F4650\n");
    EXPECT_EQ(Invoke(RunGcodeCommand, {"gcode", tape, "-o", other}, nullptr, &err), 0) << err;
    // X20 can come only from the changed tape, whose first version moved to X10, so the file
    // really was written anew.
    EXPECT_NE(ReadText(other).find("G1 X20 Y0 Z0"), std::string::npos);

    // One case each for a missing output, a tolerance that is not a number and a start point with
    // two coordinates instead of three.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"gcode", tape},
                                                 {"gcode", tape, "-o", other, "--tolerance", "x"},
                                                 {"gcode", tape, "-o", other, "-s", "1,2"}}) {
        EXPECT_EQ(Invoke(RunGcodeCommand, args, nullptr, &err), 2) << args.back();
        // Searching backwards from position 0 can match only at the beginning, so this is a test
        // for a prefix; whatever follows it is left open.
        EXPECT_EQ(err.rfind("morvex gcode: ", 0), 0u) << err;
    }
    EXPECT_EQ(Invoke(RunGcodeCommand, {"gcode", (m_dir / "none.up").string(), "-o", "-"}, nullptr, &err), 1);
    EXPECT_EQ(err, (m_dir / "none.up").string() + ": error: cannot open the file (No such file or directory)\n");
}

// Start point (0, 0, 10); worked out in path_figures_test.cpp: 10 mm to the origin
// before the first feed, √200 + 10π mm at 500 mm/min, 15 mm at 1200 mm/min.
const char* const kHandTape = "T3G17G1X1000F4650\nG3X-2000I1000\nG41G1Y-1000F4712\nG40Z-500\n";

TEST_F(Commands, InfoJsonOfAHandWorkedTapeAndACls) {
    // The path goes from Z10 to the origin, then to X10 Z10 (√200 mm), over a half circle of
    // radius 10 to X-10, then 10 mm along Y and 5 mm down. That makes the five moves and one arc
    // expected below.
    const std::string tape = File("hand.up", kHandTape);
    const std::string cls = kGolden + "/pocket.cls";
    std::string out, err;
    ASSERT_EQ(Invoke(RunInfoCommand, {"info", "--format", "json", "-s", "0,0,10", tape, cls}, &out, &err), 0) << err;
    const nlohmann::json j = nlohmann::json::parse(out);  // throws, failing the test, unless it parses
    const double at500 = std::sqrt(200.0) + 10 * std::numbers::pi;
    ASSERT_EQ(j["files"].size(), 2u);
    const nlohmann::json& hand = j["files"][0];
    EXPECT_EQ(hand["file"], tape);
    EXPECT_EQ(hand["kind"], "tape");
    EXPECT_EQ(hand["blocks"], 4);
    EXPECT_EQ(hand["records"], 20);
    EXPECT_EQ(hand["moves"], 5);
    EXPECT_EQ(hand["arcs"], 1);
    EXPECT_NEAR(hand["length_mm"].get<double>(), 10 + at500 + 15, 1e-4);
    EXPECT_EQ(hand["before_first_feed"]["moves"], 1);
    EXPECT_NEAR(hand["before_first_feed"]["length_mm"].get<double>(), 10, 1e-4);
    ASSERT_EQ(hand["feeds"].size(), 2u);
    EXPECT_EQ(hand["feeds"][0]["feed_mm_min"], 500);
    EXPECT_EQ(hand["feeds"][0]["moves"], 2);
    EXPECT_NEAR(hand["feeds"][0]["length_mm"].get<double>(), at500, 1e-4);
    EXPECT_NEAR(hand["feeds"][0]["time_min"].get<double>(), at500 / 500, 1e-6);
    EXPECT_EQ(hand["feeds"][1]["feed_mm_min"], 1200);
    EXPECT_NEAR(hand["feeds"][1]["time_min"].get<double>(), 15.0 / 1200, 1e-6);
    EXPECT_NEAR(hand["time_min"].get<double>(), at500 / 500 + 15.0 / 1200, 1e-6);
    // The 10 mm before the first feed have no speed to give a time, so the sum of the timed parts
    // is marked as incomplete.
    EXPECT_EQ(hand["time_complete"], false);
    // No move ends at Y10; it is the top of the half circle between X10 and X-10. Extents taken
    // from end points alone would miss it. Z goes down to 0 on the move to the origin.
    const nlohmann::json expectedExtents = {{"x", {{"min", -10}, {"max", 10}}},
                                            {"y", {{"min", -10}, {"max", 10}}},
                                            {"z", {{"min", 0}, {"max", 10}}}};
    EXPECT_EQ(hand["extents_mm"], expectedExtents);
    EXPECT_EQ(hand["tools"], nlohmann::json::array({3}));
    // The tape's G41 carries no number of its own; the 3 is that of the tool selected by T3.
    EXPECT_EQ(hand["compensations"], nlohmann::json::parse(R"([{"side": "left", "number": 3}])"));

    const nlohmann::json& pocket = j["files"][1];
    EXPECT_EQ(pocket["kind"], "cls");
    EXPECT_TRUE(pocket["blocks"].is_null()) << "a CLS file has no blocks";
    EXPECT_EQ(pocket["records"], 43);
    EXPECT_EQ(pocket["tools"], nlohmann::json::array({12}));
    EXPECT_EQ(pocket["compensations"], nlohmann::json::parse(R"([{"side": "right", "number": 12}])"));

    const nlohmann::json& total = j["total"];
    EXPECT_EQ(total["files"], 2);
    EXPECT_EQ(total["blocks"], 4) << "the tape's";
    EXPECT_EQ(total["records"], 20 + 43);
    EXPECT_EQ(total["moves"], hand["moves"].get<int>() + pocket["moves"].get<int>());
    // The tolerance is twice that of one file's length, because the rounding of two printed values
    // can add up.
    EXPECT_NEAR(total["length_mm"].get<double>(),
                hand["length_mm"].get<double>() + pocket["length_mm"].get<double>(), 2e-4);
    EXPECT_NEAR(total["time_min"].get<double>(), hand["time_min"].get<double>() + pocket["time_min"].get<double>(),
                2e-6);
}

TEST_F(Commands, InfoTableHasARowForEachFileAndATotal) {
    const std::string tape = File("hand.up", kHandTape);
    const std::string missing = (m_dir / "none.up").string();
    std::string out, err;
    // A file that cannot be opened makes the status 1 but does not end the run: the files before
    // and after it still get their rows, and it gets none.
    EXPECT_EQ(Invoke(RunInfoCommand, {"info", "-s", "0,0,10", tape, missing, kExamples + "/flange.up"}, &out, &err), 1)
        << "a file not read";
    // The conversion's messages come with their severity, as the conversion prints them.
    EXPECT_EQ(err, missing + ": error: cannot open the file (No such file or directory)\n" + kExamples +
                       "/flange.up:8: warning: Внимание Перекодировка верна только для INDRAMAT !!!\n");
    const std::vector<std::string> lines = Lines(out);
    ASSERT_GE(lines.size(), 5u) << out;
    EXPECT_EQ(Words(lines[0]), (std::vector<std::string>{"FILE", "BLOCKS", "RECORDS", "MOVES", "ARCS", "OFF", "LENGTH", "mm",
                                                          "BEFORE", "FEED", "mm", "TIME", "X", "mm", "Y", "mm", "Z", "mm",
                                                          "TOOLS", "COMPENSATIONS"}));
    // The time is 45.558 / 500 + 15 / 1200 = 0.1036 minutes, about 6.2 seconds. The star refers to
    // the footnote about moves without a feed.
    EXPECT_EQ(Words(lines[1]),
              (std::vector<std::string>{tape, "4", "20", "5", "1", "0", "70.558", "10.000", "0:00:06*", "-10.000..10.000",
                                        "-10.000..10.000", "0.000..10.000", "3", "G41", "D3"}));
    EXPECT_EQ(Words(lines[2])[0], kExamples + "/flange.up");
    EXPECT_EQ(Words(lines[3])[0], "total");
    EXPECT_EQ(Words(lines[3])[1], "17") << "4 + 13 blocks";
    EXPECT_EQ(lines[4], "* moves with no feed, or at a feed not above 0, have no time");
    // The lengths per feed follow, the part before the first feed apart.
    EXPECT_NE(out.find("\nFILE "), std::string::npos);
    // Both start as false, so a row that is absent fails the test just as a row with wrong figures
    // does.
    bool none = false, at500 = false;
    for (const std::string& line : lines) {
        const std::vector<std::string> w = Words(line);
        // Rows of the table per feed have five words and this tape's row in the first table has
        // fifteen, so the size keeps the two apart.
        if (w.size() == 5 && w[0] == tape && w[1] == "none") none = (w[2] == "1" && w[3] == "10.000" && w[4] == "-");
        if (w.size() == 5 && w[0] == tape && w[1] == "500.000") at500 = (w[3] == "45.558" && w[4] == "0:00:05");
    }
    EXPECT_TRUE(none) << out;
    EXPECT_TRUE(at500) << out;

    EXPECT_EQ(Invoke(RunInfoCommand, {"info", "--format", "xml", tape}, &out, &err), 2);
    EXPECT_EQ(err.rfind("morvex info: --format must be table or json: 'xml'\n", 0), 0u) << err;
    EXPECT_EQ(Invoke(RunInfoCommand, {"info", tape, "-o", tape}, &out, &err), 1);
    EXPECT_NE(err.find("is the input"), std::string::npos) << err;
    EXPECT_EQ(ReadText(tape), kHandTape);
}

}  // namespace
