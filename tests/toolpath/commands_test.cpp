// morvex check and morvex plot as the command line calls them: output lines,
// exit status, tape or CLS input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cls_reader.h"
#include "command_test_support.h"
#include "xml_check.h"

int RunCheckCommand(int argc, char** argv);
int RunPlotCommand(int argc, char** argv);

namespace {

using namespace command_test;

TEST_F(Commands, CheckPrintsOneWarningLinePerFinding) {
    const std::string tape = File("q.up", ReadText(kData + "/quadrant.up"));
    std::string out, err;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", tape}, &out, &err), 1);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0], tape + ":1: warning: not an address word, ignored: \"%\"");
    EXPECT_EQ(lines[1], tape + ":2: warning: \"M6\" has no effect");
    EXPECT_EQ(lines[2].rfind(tape + ":4: warning: arc end X27.0700 Y27.0700 is 12.3588 mm off its circle", 0), 0u);
    EXPECT_EQ(lines[3], tape + ":10: warning: \"M30\" has no effect");
    EXPECT_TRUE(err.empty()) << err;
    EXPECT_FALSE(fs::exists(m_dir / "q.cls")) << "check writes no file";
}

TEST_F(Commands, CheckExitStatus) {
    const std::string clean = File("clean.up", "G17G1X1000F4650\nG3X-1000Y1000I1000\n");
    const std::string warned = File("warned.up", "G0X100\n");
    std::string out, err;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", clean}, &out), 0);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", clean, warned}, &out), 1);
    EXPECT_EQ(out, warned + ":1: warning: G0 has no motion of its own: the block is converted under G1\n");

    // Usage errors: a one-line reason, then the usage.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, {"check", clean, "--tolerance", "abc"},
          {"check", clean, "--tolerance", "-1"}, {"check", clean, "--start", "1,2"}, {"check", "--bogus", clean}}) {
        EXPECT_EQ(Invoke(RunCheckCommand, args, &out, &err), 2) << args.back();
        EXPECT_EQ(err.rfind("morvex check: ", 0), 0u) << err;
        EXPECT_NE(err.find("Usage"), std::string::npos) << err;
    }
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", (m_dir / "missing.up").string()}, &out, &err), 2);
    EXPECT_NE(err.find("missing.up: error: cannot open the file"), std::string::npos) << err;

    // A tighter tolerance finds the arc that ends 0.01 mm outside its circle.
    const std::string near = File("near.up", "G17G1X1000F4650\nG3X-1000Y1001I1000\n");
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", near}), 0);
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", "--tolerance", "0.005", near}, &out), 1);
    EXPECT_NE(out.find(":2: warning: arc end"), std::string::npos);
}

TEST_F(Commands, CheckReadsClsFilesAsCls) {
    std::string out;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", kGolden + "/pocket.cls"}, &out), 0) << out;
    EXPECT_EQ(Invoke(RunCheckCommand, {"check", kData + "/malformed.cls"}, &out), 1);
    EXPECT_EQ(out, kData + "/malformed.cls:6: warning: malformed GOTO/ record skipped: GOTO/10.0000,abc,0.0000\n");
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

TEST_F(Commands, PlotFlagsTheArcsCheckReports) {
    const std::string out = (m_dir / "q.svg").string();
    ASSERT_EQ(Invoke(RunPlotCommand, {"plot", kData + "/quadrant.up", "-o", out}), 0);
    const std::string svg = ReadText(out);
    std::size_t flagged = 0;
    for (std::size_t at = svg.find("class=\"flagged\""); at != std::string::npos; at = svg.find("class=\"flagged\"", at + 1))
        ++flagged;
    EXPECT_EQ(flagged, 1u);
    // A looser tolerance accepts it.
    ASSERT_EQ(Invoke(RunPlotCommand, {"plot", kData + "/quadrant.up", "--tolerance", "20", "-o", out}), 0);
    EXPECT_EQ(ReadText(out).find("class=\"flagged\""), std::string::npos);
}

TEST_F(Commands, PlotExitStatus) {
    const std::string out = (m_dir / "o.svg").string();
    std::string err;
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/pocket.up"}, nullptr, &err), 2) << "no -o";
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/pocket.up", "-o", out, "--view", "top"}, nullptr, &err), 2);
    EXPECT_EQ(err.rfind("morvex plot: --view must be xy, xz, yz or iso: 'top'\n", 0), 0u) << err;
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", (m_dir / "none.up").string(), "-o", out}, nullptr, &err), 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", m_dir.string(), "-o", out}), 1) << "a folder is no file";
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kExamples + "/pocket.up", "-o", (m_dir / "no/such/dir.svg").string()},
                  nullptr, &err),
              1);
    EXPECT_NE(err.find("cannot create the file"), std::string::npos);
    // The conversion's own messages and unreadable CLS records are told on stderr.
    EXPECT_EQ(Invoke(RunPlotCommand, {"plot", kData + "/malformed.cls", "-o", out}, nullptr, &err), 0);
    EXPECT_EQ(err, kData + "/malformed.cls:6: warning: malformed GOTO/ record skipped: GOTO/10.0000,abc,0.0000\n");
}

}  // namespace
