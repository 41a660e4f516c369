// The tape check: each kind of report on a tape made to show it, nothing on a clean one.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "cls_reader.h"
#include "recoder.h"
#include "tape_check.h"
#include "text_reader.h"

namespace {

struct Expected {
    std::uint64_t line;
    const char* text;  // a part of the warning
};

struct CheckCase {
    const char* name;
    std::string tape;
    std::vector<Expected> warnings;  // exactly these, in this order
};

// Exactly the expected warnings, in order, each on its line and containing its text.
void ExpectWarnings(const std::vector<TapeWarning>& got, const std::vector<Expected>& expected) {
    std::string all;
    for (const TapeWarning& w : got) all += std::to_string(w.line) + ": " + w.text + "\n";
    ASSERT_EQ(got.size(), expected.size()) << all;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].line, expected[i].line) << all;
        EXPECT_NE(got[i].text.find(expected[i].text), std::string::npos) << all;
    }
}

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

std::vector<CheckCase> Cases() {
    return {
        {"a percent sign is no address word", "%\nN1 G17 G1 X1000 F4650\nN2 G3 X-1000 Y1000 I1000\nN3 G1 Y-1000 M8\nM5\n",
         {{1, "\"%\""}}},
        {"clean tape without a percent sign",
         "N1G17G1X1000F4650 T2\nG3X-1000Y1000I-1000\nG2X1000Y-1000J1000\nG1X-500Y+200Z-100\nM9\nG4X100\n", {}},
        {"arc that leaves its quadrant", "G17G1X2707Y1293F4650\nG3Y1414I707J707\nG1X100\n",
         {{2, "arc end X27.0700 Y27.0700 is 12.3588 mm off its circle about X20.0000 Y5.8600 R9.9985; the centres "
              "X20.0000 Y20.0000 or X34.1400 Y20.0000 would put the end on the circle"}}},
        {"arc without offsets", "G17G3X-1000Y1000\n", {{1, "is 14.1421 mm off its circle about X0.0000 Y0.0000 R0.0000"}}},
        {"arc in the XZ plane off its circle", "G18G1X2707Z1293F4650\nG3Z1414I707K707\n",
         {{1, "INDRAMAT"}, {2, "off its circle about X20.0000 Z5.8600"}}},
        {"line longer than 98 characters", "G1X100" + Spaces(200) + "Y100\nX1\n",
         {{1, "line of 211 characters (line end included) is longer than 98: the converter splits it into 3 blocks"}}},
        {"98 characters and the line end make two blocks", "X1" + Spaces(96) + "\nX1\n", {{1, "99 characters"}}},
        {"97 characters and CR LF make one block", "X1" + Spaces(95) + "\r\nX1\r\n", {}},
        {"G0", "G0X100\n", {{1, "G0 has no motion of its own: the block is converted under G1"}}},
        {"G0 in circular mode", "G17G2X100Y100J100\nG0X100Y100\n",
         {{1, "off its circle"}, {2, "under G2"}, {2, "off its circle"}}},
        {"G numbers without effect", "G90G1X100\nG91 G54 X1\n",
         {{1, "\"G90\" has no effect"}, {2, "\"G91\" has no effect"}, {2, "\"G54\" has no effect"}}},
        {"M numbers without effect", "M3\nX100M30\nM08\n", {{1, "\"M3\" has no effect"}, {2, "\"M30\" has no effect"}}},
        {"characters that are not address words", "G1X100S1200(A) ;\nx100\n",
         {{1, "not address words, ignored: \"S1200(A)\", \";\""}, {2, "not an address word, ignored: \"x100\""}}},
        {"sequence numbers and blanks are fine", "N10 X100\tY1\nN0020X1\n", {}},
        {"a Windows-1251 comment reads as Cyrillic", "X100 (\xCF\xCB\xC0\xCD)\n",
         {{1, "not an address word, ignored: \"(ПЛАН)\""}}},
        {"a UTF-8 comment reads as it is", "X100 (ПЛАН)\n", {{1, "not an address word, ignored: \"(ПЛАН)\""}}},
        {"number texts that do not convert", "X-\nY.\nT+\nG17G-\nM.\n",
         {{1, "\"X-\" does not convert: the value is taken as 0"},
          {2, "\"Y.\" does not convert"},
          {3, "\"T+\" does not convert: the tool number stays as it was"},
          {4, "\"G-\" does not convert: the previous G number applies again"},
          {5, "\"M.\" does not convert: the previous M number applies again"}}},
        {"number texts read in part", "X1.2.3\nY1-2\nM1.5\n",
         {{1, "\"X1.2.3\" reads as \"X1.2\""}, {2, "\"Y1-2\" reads as \"Y1\""}, {3, "\"M1.5\" reads as \"M1\""}}},
        {"number text longer than the converter reads", "X123456789012345678901\n",
         {{1, "longer than 19 characters: only \"X1234567890123456789\" is read"}}},
        {"repeated letters", "X100X200\nX Y50 X100\nG1G17X1\n",
         {{1, "repeated X word \"X200\" ignored"},
          {2, "X without a number: the block has no X word"},
          {2, "repeated X word \"X100\" ignored"}}},
        {"a comment's letters are words", "X100 (FREZA) F4650\n",
         {{1, "F without a number: the block has no F word"},
          {1, "Z without a number"},
          {1, "repeated F word \"F4650\" ignored"},
          {1, "not address words, ignored: \"(\", \"RE\", \"A)\""}}},
        {"G40 replaced in its block", "G40G1X100\nG41G40X100\n", {{1, "G40 is replaced by \"G1\" later in the block"}}},
        {"G without a number", "G X100\n", {{1, "G without a number has no effect"}}},
        {"undecodable feed", "G1X100F4200\n", {{1, "Неверно задана подача!"}}},
        {"full circle", "G17G3Z-500I1000\n", {{1, "Полная окружность: G17G3Z-500I1000 Удалите"}}},
        {"undecodable feed in a block without a plane", "G2X100Y100I100F4200\n",
         {{1, "Неверно задана подача!"}, {1, "Неизвестная ошибка !!!!!!! (G2 block without a plane"}}},
        {"no plane", "G2X100Y100I100\n",
         {{1, "Неизвестная ошибка !!!!!!! (G2 block without a plane: no G17, G18 or G19 in force"}}},
        {"INDRAMAT warning for each G18", "G18X100\nG18G18X1\n",
         {{1, "Внимание Перекодировка верна только для INDRAMAT !!!"}, {2, "INDRAMAT"}, {2, "INDRAMAT"}}},
    };
}

TEST(TapeCheck, ReportsEachKindOnItsLine) {
    for (const CheckCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<TapeWarning> got = CheckTapeText(c.tape, "T.up");
        ExpectWarnings(got, c.warnings);
        for (const TapeWarning& w : got) EXPECT_EQ(w.text.find('\n'), std::string::npos) << "one line";
    }
}

// Long tapes: the records of many blocks are read back while later blocks are
// converted, and each arc warning must still name its own block's line.
struct LongTapeCase {
    const char* name;
    std::string fileName;
    std::map<std::size_t, std::string> lines;  // line number -> text, in a tape of clean moves
    std::vector<Expected> warnings;             // exactly these, in this order
};

constexpr std::size_t kLongTapeLines = 30000;  // about 40000 records: many batches of the writer
constexpr const char* kOffArc = "is 14.1421 mm off its circle";

std::string LongTape(const std::map<std::size_t, std::string>& lines) {
    // Straight moves and arcs that end on their circle, in incremental coordinates.
    static const char* const kClean[] = {"G3X-1000Y1000I-1000", "G2X1000Y-1000J1000", "G1X100", "G1X-100"};
    std::string tape = "G17G1X1000F4650\n";
    for (std::size_t line = 2; line <= kLongTapeLines; ++line) {
        const auto it = lines.find(line);
        tape += it != lines.end() ? it->second : kClean[line % 4];
        tape += '\n';
    }
    return tape;
}

std::vector<LongTapeCase> LongTapeCases() {
    const std::string offArc = "G3X-1000Y1000";   // no offsets: the centre is the start point
    const std::string offArc2 = "G2X1000Y-1000";
    const std::string cleanArc = "G2X1000Y-1000J1000";
    const std::string chunk = "G1X100" + Spaces(92);  // 98 characters: one block of a longer line
    const std::map<std::size_t, std::string> nextToCircular = {
        {2, offArc},    {3, cleanArc},                  // another circular block on the next line
        {1500, offArc}, {1501, "F4712"},                // ... that writes a feed and no arc
        {2750, offArc}, {2751, offArc2},                // two in a row
        {9000, "G3X-1000Y1000I-1000"}, {9001, offArc2},  // after a circular block
        {29999, offArc}, {30000, cleanArc},             // at the end of the tape
    };
    const std::vector<Expected> nextToCircularWarnings = {
        {2, kOffArc}, {1500, kOffArc}, {2750, kOffArc}, {2751, kOffArc}, {9001, kOffArc}, {29999, kOffArc}};
    return {
        {"arcs next to other circular blocks", "T.up", nextToCircular, nextToCircularWarnings},
        {"a file name with a line feed adds a CLS line", "a\nb.up", nextToCircular, nextToCircularWarnings},
        {"arcs in continuation blocks of long lines",
         "T.up",
         {{7001, chunk + offArc},
          {7002, cleanArc},
          {20000, chunk + offArc + Spaces(98 - offArc.size()) + cleanArc},
          {20001, "G3X-1000Y1000I-1000"},
          {25000, chunk + chunk + offArc2},
          {25001, offArc}},
         {{7001, "line of 112 characters"}, {7001, kOffArc},
          {20000, "line of 215 characters"}, {20000, kOffArc},
          {25000, "line of 210 characters"}, {25000, kOffArc}, {25001, kOffArc}}},
    };
}

TEST(TapeCheck, ArcWarningsOfLongTapesNameTheirOwnLines) {
    for (const LongTapeCase& c : LongTapeCases()) {
        SCOPED_TRACE(c.name);
        ExpectWarnings(CheckTapeText(LongTape(c.lines), c.fileName), c.warnings);
    }
}

TEST(TapeCheck, OnlyThePlaneMessageGetsItsCause) {
    const std::vector<TapeWarning> got = CheckTapeText("G2X100Y100I100F4200\n", "T.up");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "Неверно задана подача!");
    EXPECT_NE(got[1].text.find("without a plane"), std::string::npos);
}

TEST(TapeCheck, ToleranceDecidesWhichArcsAreOff) {
    // From X10 the arc about the origin ends 0.01 mm outside its circle.
    const std::string tape = "G17G1X1000F4650\nG3X-1000Y1001I1000\n";
    EXPECT_TRUE(CheckTapeText(tape, "T.up").empty());
    TapeCheckOptions tight;
    tight.tolerance = 0.005;
    const std::vector<TapeWarning> got = CheckTapeText(tape, "T.up", tight);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, 2u);
    EXPECT_NE(got[0].text.find("is 0.0100 mm off its circle"), std::string::npos) << got[0].text;
}

TEST(TapeCheck, StartPointDoesNotChangeTheVerdict) {
    TapeCheckOptions moved;
    moved.start = {12345.6789, -250, 3};
    EXPECT_TRUE(CheckTapeText("G17G1X1000F4650\nG3X-1000Y1000I1000\n", "T.up", moved).empty());
    EXPECT_EQ(CheckTapeText("G17G1X2707Y1293F4650\nG3Y1414I707J707\n", "T.up", moved).size(), 1u);
}

// The path drawn from a tape is the path of the CLS file its conversion writes,
// from a start point that no float holds too.
TEST(TapeCheck, PathOfATapeIsThePathOfItsCls) {
    const std::string tape = "G17G3X-1000Y1000I1000F4712\nG3X-1000Y-1000J1000\nG1Z-200\nG18G2X1000Z-1000K1000\n"
                             "G19G3Y-1000Z1000J1000\nG17G1X-2000\n";
    const Vec3 start{110.5, -1384.7768, 20.00005};
    CMemorySource bytes(tape);
    CTextReader reader(bytes);
    CToolPath fromTape;
    ConvertTapeToPath(reader, "T.up", start, fromTape, nullptr);

    class CQuiet final : public CRecoderHost {
        void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
        bool AskYesNo(std::string_view) override { return true; }
    } quiet;
    CRecoder engine(&quiet);
    engine.m_fileName = "T.up";
    engine.m_startX = start.x;
    engine.m_startY = start.y;
    engine.m_startZ = start.z;
    std::string cls;
    ASSERT_TRUE(engine.ConvertBuffer(tape, cls));
    const CToolPath fromCls = ParseCls(cls);

    ASSERT_EQ(fromTape.m_moves.size(), fromCls.m_moves.size());
    ASSERT_EQ(fromTape.m_arcs.size(), 4u);
    for (std::size_t i = 0; i < fromCls.m_moves.size(); ++i) {
        EXPECT_NEAR(fromTape.m_moves[i].end.x, fromCls.m_moves[i].end.x, 1e-9) << i;
        EXPECT_NEAR(fromTape.m_moves[i].end.y, fromCls.m_moves[i].end.y, 1e-9) << i;
        EXPECT_NEAR(fromTape.m_moves[i].end.z, fromCls.m_moves[i].end.z, 1e-9) << i;
    }
    for (std::size_t i = 0; i < fromCls.m_arcs.size(); ++i) {
        EXPECT_NEAR(fromTape.m_arcs[i].centre.y, fromCls.m_arcs[i].centre.y, 1e-9) << i;
    }
    EXPECT_NEAR(fromCls.m_arcs[0].centre.y, -1384.7769, 1e-9);
}

TEST(TapeCheck, CtrlZEndsTheTapeAsInTheConversion) {
    EXPECT_TRUE(CheckTapeText("X100\n\x1aG0 garbage\n", "T.up").empty());
}

TEST(TapeCheck, AnyBytesGiveOneLineWarningsOnLinesOfTheTape) {
    std::mt19937 random(5);
    const char alphabet[] = "XYZIJKFGMTN0123456789+-. \n\r\t%()xS\x1a";
    for (int round = 0; round < 300; ++round) {
        std::string tape;
        const std::size_t length = random() % 600;
        for (std::size_t i = 0; i < length; ++i)
            tape += round % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % (sizeof alphabet - 1)];
        std::uint64_t lines = 1;
        for (const char c : tape) lines += c == '\n' ? 1 : 0;
        for (const TapeWarning& w : CheckTapeText(tape, "T.up")) {
            EXPECT_GE(w.line, 1u);
            EXPECT_LE(w.line, lines);
            EXPECT_EQ(w.text.find_first_of("\n\r"), std::string::npos) << w.text;
        }
    }
}

}  // namespace
