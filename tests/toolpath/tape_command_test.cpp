// morvex tape as the command line calls it: the tape written and converted back,
// to standard output, the start point, refusals, the JSON report, exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_test_support.h"

int RunTapeCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);

namespace {

using namespace command_test;

std::string WithoutFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

// What the command wrote to standard output as the test captured it: on Windows
// the capture reads it back in text mode, which drops the CR of each CR LF.
std::string Written(std::string text) {
#ifdef _WIN32
    std::erase(text, '\r');
#endif
    return text;
}

TEST_F(Commands, TapeOfAClsConvertsBackToIt) {
    const std::string cls = kGolden + "/flange-start.cls";
    const std::string tape = (m_dir / "flange.up").string();
    std::string out, err;
    ASSERT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", tape}, &out, &err), 0) << err;
    EXPECT_EQ(out, "");
    // The start point it needs, printed and at the top of the tape.
    const std::string text = ReadText(tape);
    const std::string first = text.substr(0, text.find("\r\n"));
    ASSERT_TRUE(first.starts_with("(morvex: convert with -s ")) << first;
    const std::string start = first.substr(25, first.size() - 26);
    EXPECT_EQ(err, tape + ": info: convert the tape with -s " + start + "\n");

    ASSERT_EQ(Invoke(RunConvertCommand, {"morvex", tape, "-s", start, "-y"}, &out, &err), 0) << err;
    EXPECT_EQ(WithoutFirstLine(ReadText((m_dir / "flange.cls").string())), WithoutFirstLine(ReadText(cls)));

    // To standard output, the same bytes.
    ASSERT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", "-"}, &out, &err), 0) << err;
    EXPECT_EQ(out, Written(text));
}

TEST_F(Commands, TapeStartPointAgreesWithFromOrIsGiven) {
    const std::string cls = File("p.cls",
                                 "TOOL PATH/P\r\nLOAD/TOOL,1,ADJUST,1\r\nFROM/1.5000,2.0000,-3.2500\r\n"
                                 "SPINDL/RPM,1260,CLW,RANGE,2\r\nGOTO/0.0000,0.0000,0.0000\r\nFEDRAT/500.0000\r\n"
                                 "GOTO/2.5000,2.0000,-3.2500\r\nSPINDL/OFF\r\nPAINT/TOOL,NOMORE\r\nEND-OF-PATH");
    std::string out, err;
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", "-", "-s", "1.5,2,-3.25"}, &out, &err), 0) << err;
    EXPECT_EQ(out, Written("(morvex: convert with -s 1.5,2,-3.25)\r\nN1 F650\r\nN2 X100\r\n"));
    // A start point that disagrees with FROM/: nothing written.
    const std::string tape = (m_dir / "p.up").string();
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", tape, "-s", "1,2,3"}, &out, &err), 1);
    EXPECT_NE(err.find("-s 1,2,3 disagrees with the start point of the CLS file, FROM/1.5000,2.0000,-3.2500"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(tape));

    // Without FROM/ (and without a feed: no tool header), -s gives the start.
    const std::string bare = File("bare.cls", "TOOL PATH/B\r\nGOTO/10,0,0\r\nCOOLNT/MIST\r\nEND-OF-PATH\r\n");
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", bare, "-o", "-", "-s", "7,0,0"}, &out, &err), 0) << err;
    EXPECT_EQ(out, Written("(morvex: convert with -s 7,0,0)\r\nN1 X300\r\nN2 M8\r\n"));
    EXPECT_EQ(err, bare + ":4: warning: the tape's end writes SPINDL/OFF, which the CLS file does not have\n"
                   + bare + ": info: convert the tape on standard output with -s 7,0,0\n");
}

TEST_F(Commands, TapeReportsWhatItCannotWriteWithItsClsLine) {
    const std::string cls = File("o.cls", "TOOL PATH/O\r\nPPRINT/HELLO\r\nFEDRAT/250\r\nRAPID\r\nGOTO/1,2,3\r\n"
                                          "SPINDL/OFF\r\nEND-OF-PATH\r\n");
    std::string out, err;
    ASSERT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", "-"}, &out, &err), 0) << err;
    EXPECT_NE(err.find(cls + ":2: warning: unknown record skipped: PPRINT/HELLO (left out of the tape)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(cls + ":5: warning: RAPID: the tape has no rapid move; written at the feed in force\n"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find(Written("N2 X100 Y200 Z300\r\n")), std::string::npos) << out;

    // The same as one JSON object.
    const std::string tape = (m_dir / "o.up").string();
    ASSERT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", tape, "--format", "json"}, &out, &err), 0) << err;
    EXPECT_EQ(err, "");
    const nlohmann::json j = nlohmann::json::parse(out);
    EXPECT_EQ(j["written"], true);
    EXPECT_EQ(j["startOption"], "-s 0,0,0");
    EXPECT_EQ(j["blocks"], 2);
    ASSERT_EQ(j["notes"].size(), 3u) << out;
    EXPECT_EQ(j["notes"][0]["line"], 2);
    EXPECT_EQ(j["notes"][0]["severity"], "warning");
}

TEST_F(Commands, TapeNeverWritesOverItsInput) {
    const std::string text = "TOOL PATH/T\r\nGOTO/1,0,0\r\nEND-OF-PATH";
    const std::string cls = File("t.cls", text);
    std::string err;
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", cls, "--yes"}, nullptr, &err), 1);
    EXPECT_EQ(err, cls + ": error: is the input " + cls + "; not overwritten\n");
    EXPECT_EQ(ReadText(cls), text);
    // Under another name of it.
    const std::string link = (m_dir / "link.up").string();
    std::error_code linked;
    fs::create_hard_link(cls, link, linked);
    if (!linked) {
        EXPECT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", link, "--yes"}, nullptr, &err), 1);
        EXPECT_EQ(ReadText(cls), text);
    }

    // A foreign file only with --yes; its own tape without asking.
    const std::string other = File("other.up", "G1X1\n");
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", other}, nullptr, &err), 1);
    EXPECT_EQ(ReadText(other), "G1X1\n");
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", other, "-y"}, nullptr, &err), 0) << err;
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", cls, "-o", other}, nullptr, &err), 0) << err;

    for (const std::vector<std::string>& args : {std::vector<std::string>{"tape", cls},
                                                 {"tape", cls, "-o", other, "-s", "1,2"},
                                                 {"tape", cls, "-o", other, "--format", "xml"},
                                                 {"tape", cls, "-o", "-", "--format", "json"}}) {
        EXPECT_EQ(Invoke(RunTapeCommand, args, nullptr, &err), 2) << args.back();
        EXPECT_EQ(err.rfind("morvex tape: ", 0), 0u) << err;
    }
    EXPECT_EQ(Invoke(RunTapeCommand, {"tape", (m_dir / "none.cls").string(), "-o", "-"}, nullptr, &err), 1);
    EXPECT_EQ(err, (m_dir / "none.cls").string() + ": error: cannot open the file (No such file or directory)\n");
}

}  // namespace
