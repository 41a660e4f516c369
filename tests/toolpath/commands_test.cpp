// morvex check and morvex plot as the command line calls them: output lines,
// exit status, tape or CLS input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_test_support.h"
#include "convert_support.h"
#include "xml_check.h"

// Runs the morvex subcommands in process and pins down their exit status, printed text and written
// files. A test places its tapes in the fixture's own folder or takes them from the examples,
// golden and data folders, then passes an argument list to Invoke, which hands back the status and
// the two captured streams. The tests build on one another's commands: what fix writes is given to
// check, and one badly started arc goes through check, plot, info and gcode as tape and as CLS.
// Within a test the order of calls matters, since later calls meet files that earlier ones wrote.
int RunCheckCommand(int argc, char** argv);
int RunPlotCommand(int argc, char** argv);
int RunFixCommand(int argc, char** argv);
int RunGcodeCommand(int argc, char** argv);
int RunInfoCommand(int argc, char** argv);

namespace {

using namespace command_test;

// The empty start point is the origin, so the CLS describes the path a tape takes when no --start
// is given. A failed conversion comes back as empty text.
std::string ConvertToClsText(const std::string& tape) { return ConvertToCls(tape, {}); }

// A final newline adds no empty last line, so the size is the number of printed lines; empty text
// gives an empty vector. Blank lines in between are kept and would be counted.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One error is enough for status 1. The twelve notes are counted in the summary but stay unprinted
// until --verbose asks for them.
TEST_F(Commands, CheckPrintsEachFindingWithItsBlockAndASummary) {
    const std::string tape = File("q.up", ReadText(kData + "/quadrant.up"));
    std::string out, err;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", tape}, &out, &err), 1);
    const std::vector<std::string> lines = SplitLines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    // Words are increments in hundredths of a millimetre: Y1414 ending at Y27.07 means a start at
    // X27.07 Y12.93. A centre at Y5.86, 7.07 below the start, is 9.9985 mm from the start but
    // 22.3573 mm from the end, and the difference is the 12.3588 reported.
    EXPECT_EQ(lines[0].rfind(tape + ":4: error: N3: arc end X27.0700 Y27.0700 is 12.3588 mm off the circle", 0), 0u)
        << lines[0];
    // Both centres lie 7.07 mm from start and end in X and in Y, one on either side, so the same
    // end points fit a short and a long counterclockwise arc. With two answers the finding can't
    // name one centre.
    EXPECT_NE(lines[0].find("X20.0000 Y20.0000 for a 90° arc or X34.1400 Y20.0000 for a 270° arc"), std::string::npos);
    // 16 is the length of the tag with its leading space, so this proves the code closes the line.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 16), " [arc-ambiguous]");
    EXPECT_EQ(lines[1], "    | N3 G3 Y1414 I707 J707");
    EXPECT_EQ(lines[2], "morvex check: 1 file, 1 error, 0 warnings, 12 notes (shown with --verbose)");
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_FALSE(fs::exists(m_dir / "q.cls")) << "check writes no file";

    // With --verbose the notes come too, in line order.
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", "--verbose", tape}, &out), 1);
    const std::vector<std::string> all = SplitLines(out);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], tape + ":1: note: % marks the start or end of the tape; the converter ignores it [percent]");
    EXPECT_EQ(all.back(), "morvex check: 1 file, 1 error, 0 warnings, 12 notes");
}

// Status 0 covers clean tapes and warnings, 1 covers errors and, under --strict, warnings too, and
// 2 covers bad usage or a file that can't be opened.
TEST_F(Commands, CheckIsSilentOnTheExamplesAndSaysWhyItFails) {
    std::string out, err;
    for (const char* name : {"bracket.up", "flange.up", "pocket.up"}) {
        EXPECT_EQ(Invoke(RunCheckCommand, {"check", kExamples + "/" + name}, &out, &err), 0) << name;
        EXPECT_EQ(out, "") << name;
        EXPECT_EQ(err, "") << name;
    }
    const std::string warned = File("warned.up", "G0X100\n");
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", kExamples + "/pocket.up", warned}, &out), 0) << "warnings pass";
    // The whole output is compared, so pocket.up must add no line of its own although it is
    // counted among the 2 files. Notes alone print nothing, not even a summary; here the warning
    // brings the summary out.
    EXPECT_EQ(out, warned + ":1: warning: G0 has no motion of its own: the block is converted under G1; write G1 for "
                            "a straight move [g0]\n    | G0X100\nmorvex check: 2 files, 0 errors, 1 warning, 26 notes "
                            "(shown with --verbose)\n");
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", "--strict", warned}, &out), 1);

    // Usage errors: a one-line reason, then the usage.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, {"check", warned, "--tolerance", "abc"},
          {"check", warned, "--tolerance", "-1"}, {"check", warned, "--start", "1,2"}, {"check", "--bogus", warned},
          {"check", "--format", "xml", warned}}) {
        // The cases are a missing file, a tolerance that is no number, a negative one, a start
        // point with two coordinates, an unknown option and an unknown format. The last argument
        // labels a failure.
        EXPECT_EQ(Invoke(RunCheckCommand, args, &out, &err), 2) << args.back();
        EXPECT_EQ(err.rfind("morvex check: ", 0), 0u) << err;
        EXPECT_NE(err.find("Usage"), std::string::npos) << err;
    }
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", (m_dir / "missing.up").string()}, &out, &err), 2);
    EXPECT_NE(err.find("missing.up: error: cannot open the file"), std::string::npos) << err;

    // A tighter tolerance finds the arc that ends 0.01 mm outside its circle.
    const std::string near = File("near.up", "G17G1X1000F4650\nG3X-1000Y1001I1000\n");
    // The arc starts at X10 Y0 and turns about the origin with radius 10, but Y1001 ends it at
    // Y10.01. The default tolerance lets those 0.01 mm pass; 0.005 doesn't.
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", near}), 0);
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", "--tolerance", "0.005", near}, &out), 1);
    EXPECT_NE(out.find(":2: error: arc end"), std::string::npos);
}

TEST_F(Commands, CheckWritesJsonLines) {
    // The comment holds four single-byte Cyrillic letters, which aren't valid UTF-8. The JSON must
    // carry them converted, or parsing the line would throw.
    const std::string tape = File("j.up", "N1 G17 G1 X1000 F4650\nN2 G3 X-1000 Y-1000 I1000 (\xCF\xCB\xC0\xCD)\nG0X1\n");
    std::string out;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", "--format", "json", tape}, &out), 1);
    std::vector<nlohmann::json> objects;
    for (const std::string& line : SplitLines(out)) objects.push_back(nlohmann::json::parse(line));
    // The arc, the G0 warning and the summary. The three notes have no objects of their own and
    // appear just as a count in the summary.
    ASSERT_EQ(objects.size(), 3u) << out;
    const nlohmann::json& arc = objects[0];
    EXPECT_EQ(arc["file"], tape);
    EXPECT_EQ(arc["line"], 2);
    EXPECT_EQ(arc["n"], 2);
    EXPECT_EQ(arc["severity"], "error");
    EXPECT_EQ(arc["code"], "arc-off-circle");
    EXPECT_EQ(arc["block"], "N2 G3 X-1000 Y-1000 I1000 (ПЛАН)");
    EXPECT_EQ(arc["count"], 1);
    // The origin is 10 mm from both the start X10 Y0 and the end X0 Y-10, which makes the arc a
    // 270° one.
    EXPECT_EQ(arc["suggested_centre"]["x"], 0.0);
    EXPECT_EQ(arc["suggested_centre"]["y"], 0.0);
    EXPECT_EQ(arc["suggested_centre"]["z"], 0.0);
    EXPECT_EQ(objects[1]["code"], "g0");
    // The G0 block has no N number, so the key is present with null rather than 0 or the number of
    // the block before.
    EXPECT_TRUE(objects[1]["n"].is_null());
    EXPECT_TRUE(objects[1]["suggested_centre"].is_null());
    EXPECT_EQ(objects[2]["summary"]["files"], 1);
    EXPECT_EQ(objects[2]["summary"]["errors"], 1);
    EXPECT_EQ(objects[2]["summary"]["warnings"], 1);
    EXPECT_EQ(objects[2]["summary"]["notes"], 3);

    // Past 50 of a kind, one object says how many more there are.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "G0X1\n";
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", "--format", "json", File("m.up", many)}, &out), 0);
    const std::vector<std::string> lines = SplitLines(out);
    // 50 warnings, one object for the remaining 60 - 50 = 10, and the summary make 52 lines. The
    // cut shortens the listing without changing the status.
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(nlohmann::json::parse(lines[50])["more"], 10);
}

// A malformed record is an error to check, whereas plot skips the same record with a warning and
// still returns 0.
TEST_F(Commands, CheckReadsClsFilesAsCls) {
    std::string out;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", kGolden + "/pocket.cls"}, &out), 0) << out;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", kData + "/malformed.cls"}, &out), 1);
    EXPECT_EQ(SplitLines(out).at(0), kData + "/malformed.cls:6: error: malformed GOTO/ record skipped: "
                                             "GOTO/10.0000,abc,0.0000 [cls-unreadable]");
}

TEST_F(Commands, FixWritesTheRepairedTape) {
    const std::string tape = File("t.up", "N1 G17 G1 X1000 F4650\r\nN2 G3 X-1000 Y-1000 I1000\r\nM30\r\n");
    const std::string fixed = (m_dir / "fixed.up").string();
    std::string out, err;
    EXPECT_EQ(Invoke(RunFixCommand, {"fix", tape, "-o", fixed}, &out, &err), 0) << err;
    // The arc runs from X10 Y0 over X0 Y10 and X-10 Y0 to X0 Y-10. The X increments add up to
    // -1000 and so do the Y increments, so the blocks after it start from the same point as
    // before. The new blocks rely on G3 staying in force and carry no N number, and the CR LF line
    // ends are kept.
    EXPECT_EQ(ReadText(fixed),
              "N1 G17 G1 X1000 F4650\r\nN2 G3 X-1000 Y1000 I1000\r\nX-1000 Y-1000 J1000\r\nX1000 Y-1000 I1000\r\nM30\r\n");
    EXPECT_EQ(err, tape + ":2: info: N2: arc split into 3 arcs at its quadrant boundaries\n");
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", fixed}, &out), 0) << out;

    // To standard output; never over the tape; an existing file only with --yes.
    EXPECT_EQ(Invoke(RunFixCommand, {"fix", tape, "-o", "-"}, &out, &err), 0);
#ifdef _WIN32
    // The capture is read back in text mode: the CR of each CR LF is dropped.
    std::string lines = ReadText(fixed);
    std::erase(lines, '\r');
    EXPECT_EQ(out, lines);
#else
    EXPECT_EQ(out, ReadText(fixed));
#endif
    // Refusing to write gives 1, not the 2 of a usage error. The next call depends on fixed.up
    // being there from the first repair.
    EXPECT_EQ(Invoke(RunFixCommand, {"fix", tape, "-o", tape}, &out, &err), 1);
    EXPECT_NE(err.find("is the input"), std::string::npos) << err;
    EXPECT_EQ(Invoke(RunFixCommand, {"fix", tape, "-o", fixed}, &out, &err), 1);
    EXPECT_NE(err.find("exists already"), std::string::npos) << err;
    EXPECT_EQ(Invoke(RunFixCommand, {"fix", tape, "-o", fixed, "--yes"}, &out, &err), 0);

    // An arc two centres fit is left as it was and told.
    const std::string q = File("q.up", ReadText(kData + "/quadrant.up"));
    // Status 1 tells that an arc remains unrepaired, yet the tape is still written in full and
    // unchanged.
    EXPECT_EQ(Invoke(RunFixCommand, {"fix", q, "-o", "-"}, &out, &err), 1);
    EXPECT_EQ(out, ReadText(q));
    EXPECT_NE(err.find(q + ":4: warning: N3: arc left as it was: 2 centres fit: X20.0000 Y20.0000 for a 90° arc"),
              std::string::npos)
        << err;

    EXPECT_EQ(Invoke(RunFixCommand, {"fix", tape}, &out, &err), 2) << "no -o";
    EXPECT_EQ(Invoke(RunFixCommand, {"fix", (m_dir / "none.up").string(), "-o", "-"}, &out, &err), 2);
    EXPECT_NE(err.find("cannot open the file"), std::string::npos) << err;
}

TEST_F(Commands, PlotWritesTheSameDrawingForTapeAndCls) {
    const std::string fromTape = (m_dir / "tape.svg").string();
    const std::string fromCls = (m_dir / "cls.svg").string();
    std::string err;
    ASSERT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/pocket.up", "-o", fromTape}, nullptr, &err), 0) << err;
    ASSERT_EQ(Invoke(RunPlotCommand, {"plot", kGolden + "/pocket.cls", "-o", fromCls}), 0);
    const std::string a = ReadText(fromTape), b = ReadText(fromCls);
    std::vector<XmlElement> elements;
    std::string error;
    ASSERT_TRUE(ParseXml(a, elements, error)) << error;
    // Only the title (the file's name) differs.
    auto body = [](const std::string& svg) { return svg.substr(svg.find("<text class=\"extents\"")); };
    EXPECT_EQ(body(a), body(b));
    EXPECT_FALSE(fs::exists(fs::path(kExamples) / "pocket.cls")) << "a tape is converted in memory";

    for (const char* view : {"xz", "yz", "iso"}) {
        const std::string out = (m_dir / (std::string(view) + ".svg")).string();
        EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/bracket.up", "--view", view, "-o", out}), 0);
        EXPECT_TRUE(ParseXml(ReadText(out), elements, error)) << view << ": " << error;
    }
}

// Moves before the first feed end away from the origin; the tool header takes the
// tool back there, and the next arc's centre is still taken from before: the arc
// starts off its circle. Every tool sees it, on the tape and on its CLS file.
TEST_F(Commands, AnArcStartingOffItsCircleIsSeenByEveryTool) {
    // The first block leads to X10 Y20, so I1000 puts the centre at X0 Y20 with radius 10. The
    // tool is then back at the origin, 20 mm from that centre, hence 10 mm off. The arc's end
    // stays at X0 Y30.
    const std::string tapeText = "G17 G1 X1000 Y2000\nG3 X-1000 Y1000 I1000 F4650\n";
    const std::string tape = File("start.up", tapeText);
    const std::string cls = File("start.cls", ConvertToClsText(tapeText));
    for (const std::string& input : {tape, cls}) {
        SCOPED_TRACE(input);
        const bool isTape = input == tape;
        std::string out, err;
        EXPECT_EQ(Invoke(RunCheckCommand, {"check", input}, &out, &err), 1) << err;
        const std::string where = input + (isTape ? ":2: error: " : ":11: error: ");
        EXPECT_NE(out.find(where + (isTape ? "arc start X0.0000 Y0.0000 is 10.0000 mm off the circle the CLS gets"
                                           : "arc start 0.0000,0.0000,0.0000 is 10.0000 mm off its circle")),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("[arc-start-off]"), std::string::npos) << out;

        const std::string svg = (m_dir / "start.svg").string();
        ASSERT_EQ(Invoke(RunPlotCommand, {"plot", input, "-o", svg, "-y"}, &out, &err), 0) << err;
        const std::string picture = ReadText(svg);
        EXPECT_NE(picture.find("class=\"flagged\""), std::string::npos) << "drawn red";
        EXPECT_NE(picture.find("arc start 10.0000 mm off its circle"), std::string::npos);

        ASSERT_EQ(Invoke(RunInfoCommand, {"info", "--format", "json", input}, &out, &err), 0) << err;
        EXPECT_EQ(nlohmann::json::parse(out)["files"][0]["arcs_off_circle"], 1) << out;

        // An arc that can't be cut as written doesn't fail the command: it becomes a straight move
        // to the arc's end, with a message on stderr.
        ASSERT_EQ(Invoke(RunGcodeCommand, {"gcode", input, "-o", "-"}, &out, &err), 0) << err;
        EXPECT_NE(err.find("arc start X0 Y0 is 10 mm off its circle about X0 Y20: written as a straight move"),
                  std::string::npos)
            << err;
        EXPECT_NE(out.find("G1 X0 Y30 Z0"), std::string::npos) << out;
    }
}

TEST_F(Commands, PlotFlagsTheArcsCheckReports) {
    const std::string out = (m_dir / "q.svg").string();
    ASSERT_EQ(Invoke(RunPlotCommand, {"plot", kData + "/quadrant.up", "-o", out}), 0);
    const std::string svg = ReadText(out);
    std::size_t flagged = 0;
    for (std::size_t at = svg.find("class=\"flagged\""); at != std::string::npos; at = svg.find("class=\"flagged\"", at + 1))
        ++flagged;
    // Matches the single error check reports for this tape.
    EXPECT_EQ(flagged, 1u);
    // A looser tolerance accepts it.
    ASSERT_EQ(Invoke(RunPlotCommand, {"plot", kData + "/quadrant.up", "--tolerance", "20", "-o", out}), 0);
    EXPECT_EQ(ReadText(out).find("class=\"flagged\""), std::string::npos);
}

// Unlike check and fix, plot returns 1 for an input it can't open and keeps 2 for wrong arguments.
TEST_F(Commands, PlotExitStatus) {
    const std::string out = (m_dir / "o.svg").string();
    std::string err;
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/pocket.up"}, nullptr, &err), 2) << "no -o";
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/pocket.up", "-o", out, "--view", "top"}, nullptr, &err), 2);
    EXPECT_EQ(err.rfind("morvex plot: --view must be xy, xz, yz or iso: 'top'\n", 0), 0u) << err;
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", (m_dir / "none.up").string(), "-o", out}, nullptr, &err), 1);
    // Holds just because no call so far has succeeded; the last one in this test does create the
    // file.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", m_dir.string(), "-o", out}), 1) << "a folder is no file";
    // Missing parent folders aren't created for the output.
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/pocket.up", "-o", (m_dir / "no/such/dir.svg").string()},
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("cannot create the file"), std::string::npos);
    // The conversion's own messages and unreadable CLS records are told on stderr.
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kData + "/malformed.cls", "-o", out}, nullptr, &err), 0);
    EXPECT_EQ(err, kData + "/malformed.cls:6: warning: malformed GOTO/ record skipped: GOTO/10.0000,abc,0.0000\n");
}

}  // namespace
