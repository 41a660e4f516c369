// Circular moves: centre, axis vector and radius of CIRCLE/ and its GOTO/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct CircleCase {
    const char* name;
    double x, y, z;     // start point of the run = start of the arc
    const char* block;  // the circular block (plane word included)
    std::vector<std::string> records;
};

std::vector<std::string> Convert(const CircleCase& c, Converter& conv) {
    conv.job.start.x = c.x;
    conv.job.start.y = c.y;
    conv.job.start.z = c.z;
    return conv.Body(std::string(c.block) + "\n");
}

std::string Circle(const char* centre, const char* axis, const char* radius) {
    return std::string("CIRCLE/") + centre + "," + axis + "," + radius + ",0.0600,0.0500,0.0000,0.0000";
}

constexpr const char* kXY2 = "0.000000,0.000000,1.000000";
constexpr const char* kXY3 = "0.000000,0.000000,-1.000000";
constexpr const char* kXZ2 = "0.000000,-1.000000,0.000000";
constexpr const char* kXZ3 = "0.000000,1.000000,0.000000";
constexpr const char* kYZ2 = "1.000000,0.000000,0.000000";
constexpr const char* kYZ3 = "-1.000000,0.000000,0.000000";

TEST(EmitCircle, WorkedExamples) {
    const CircleCase cases[] = {
        {"1 XY G3 quarter", 30, 20, -5, "G17G3X-1000Y1000I1000",
         {Circle("20.0000,20.0000,-5.0000", kXY3, "10.0000"), "GOTO/20.0000,30.0000,-5.0000"}},
        {"2 XY G2 quarter", 20, 30, -5, "G17G2X1000Y-1000J1000",
         {Circle("20.0000,20.0000,-5.0000", kXY2, "10.0000"), "GOTO/30.0000,20.0000,-5.0000"}},
        {"3 XY G3 both offsets", 24, 23, 0, "G17G3X-100Y100I400J300",
         {Circle("20.0000,20.0000,0.0000", kXY3, "5.0000"), "GOTO/23.0000,24.0000,0.0000"}},
        {"4 XY G2 both offsets", 23, 24, 0, "G17G2X100Y-100I300J400",
         {Circle("20.0000,20.0000,0.0000", kXY2, "5.0000"), "GOTO/24.0000,23.0000,0.0000"}},
        {"5 XZ G3", 30, 7, 20, "G18G3X-1000Z1000I1000",
         {Circle("20.0000,7.0000,20.0000", kXZ3, "10.0000"), "GOTO/20.0000,7.0000,30.0000"}},
        {"6 XZ G2", 20, 7, 30, "G18G2X1000Z-1000K1000",
         {Circle("20.0000,7.0000,20.0000", kXZ2, "10.0000"), "GOTO/30.0000,7.0000,20.0000"}},
        {"7 YZ G3", 4, 30, 20, "G19G3Y-1000Z1000J1000",
         {Circle("4.0000,20.0000,20.0000", kYZ3, "10.0000"), "GOTO/4.0000,20.0000,30.0000"}},
        {"8 YZ G2", 4, 20, 30, "G19G2Y1000Z-1000K1000",
         {Circle("4.0000,20.0000,20.0000", kYZ2, "10.0000"), "GOTO/4.0000,30.0000,20.0000"}},
        {"helical move keeps case A, centre Z is the end's", 30, 20, -5, "G17G3X-1000Y1000Z-200I1000",
         {Circle("20.0000,20.0000,-7.0000", kXY3, "10.0000"), "GOTO/20.0000,30.0000,-7.0000"}},
        {"no offsets: radius 0, centre on the start", 30, 20, 0, "G17G3X-1000Y1000",
         {Circle("30.0000,20.0000,0.0000", kXY3, "0.0000"), "GOTO/20.0000,30.0000,0.0000"}},
        {"the offset's sign does not matter", 30, 20, -5, "G17G3X-1000Y1000I-1000",
         {Circle("20.0000,20.0000,-5.0000", kXY3, "10.0000"), "GOTO/20.0000,30.0000,-5.0000"}},
        {"K is no offset of the XY plane", 30, 20, -5, "G17G3X-1000Y1000I1000K700",
         {Circle("20.0000,20.0000,-5.0000", kXY3, "10.0000"), "GOTO/20.0000,30.0000,-5.0000"}},
        {"J is no offset of the XZ plane", 30, 7, 20, "G18G3X-1000Z1000I1000J900",
         {Circle("20.0000,7.0000,20.0000", kXZ3, "10.0000"), "GOTO/20.0000,7.0000,30.0000"}},
        {"I is no offset of the YZ plane", 4, 30, 20, "G19G3Y-1000Z1000J1000I900",
         {Circle("4.0000,20.0000,20.0000", kYZ3, "10.0000"), "GOTO/4.0000,20.0000,30.0000"}},
        {"smallest move selects its sign's row", 30, 20, 0, "G17G3X1Y-1I1000",
         {Circle("40.0000,20.0000,0.0000", kXY3, "10.0000"), "GOTO/30.0100,19.9900,0.0000"}},
    };
    for (const CircleCase& c : cases) {
        Converter conv;
        EXPECT_EQ(Convert(c, conv), c.records) << c.name;
    }
}

// The eight quarter arcs of the circle about (20, 20) with radius 10 reach every case.
TEST(EmitCircle, QuarterArcsOfOneCircle) {
    struct Quarter {
        const char* g;
        double sx, sy;
        const char* move;
    } quarters[] = {
        {"G3", 30, 20, "X-1000Y1000I1000"}, {"G3", 20, 30, "X-1000Y-1000J1000"},
        {"G3", 10, 20, "X1000Y-1000I1000"}, {"G3", 20, 10, "X1000Y1000J1000"},
        {"G2", 20, 30, "X1000Y-1000J1000"}, {"G2", 30, 20, "X-1000Y-1000I1000"},
        {"G2", 20, 10, "X-1000Y1000J1000"}, {"G2", 10, 20, "X1000Y1000I1000"},
    };
    for (const Quarter& q : quarters) {
        Converter conv;
        conv.job.start.x = q.sx;
        conv.job.start.y = q.sy;
        const auto body = conv.Body(std::string("G17") + q.g + q.move + "\n");
        ASSERT_EQ(body.size(), 2u) << q.g << q.move;
        EXPECT_EQ(body[0], Circle("20.0000,20.0000,0.0000", q.g[1] == '3' ? kXY3 : kXY2, "10.0000"))
            << q.g << " from " << q.sx << "," << q.sy;
    }
}

// Chords along an axis follow the case table exactly, whatever the true centre.
TEST(EmitCircle, HalfCircles) {
    struct Half {
        double sx, sy;
        const char* move;
        const char* centreG3;
        const char* centreG2;
    } halves[] = {
        {30, 20, "X-2000I1000", "20.0000,20.0000", "40.0000,20.0000"},
        {20, 10, "Y2000J1000", "20.0000,0.0000", "20.0000,20.0000"},
        {20, 30, "Y-2000J1000", "20.0000,20.0000", "20.0000,40.0000"},
        {10, 20, "X2000I1000", "20.0000,20.0000", "0.0000,20.0000"},
    };
    for (const Half& h : halves) {
        for (const char* g : {"G3", "G2"}) {
            Converter conv;
            conv.job.start.x = h.sx;
            conv.job.start.y = h.sy;
            const auto body = conv.Body(std::string("G17") + g + h.move + "\n");
            ASSERT_EQ(body.size(), 2u);
            const std::string centre = std::string(g[1] == '3' ? h.centreG3 : h.centreG2) + ",0.0000";
            EXPECT_EQ(body[0], Circle(centre.c_str(), g[1] == '3' ? kXY3 : kXY2, "10.0000")) << g << h.move;
        }
    }
}

TEST(EmitCircle, FullCircleIsReportedAndSkipped) {
    Converter conv;
    conv.job.start.x = 30;
    const auto body = conv.Body("G17G3Z-500I1000\r\nG1X100\r\nG3X0Y0I5\n");
    // The next block starts from the full circle's end point.
    EXPECT_EQ(body, (std::vector<std::string>{"GOTO/31.0000,0.0000,-5.0000"}));
    ASSERT_EQ(conv.host.messages.size(), 2u);
    EXPECT_EQ(conv.host.messages[0].text,
              "\nОшибка\nПолная окружность:\n G17G3Z-500I1000\n \nУдалите данный кадр из UP-программы!!!\n");
    EXPECT_EQ(conv.host.messages[0].line, 1u);
    EXPECT_EQ(conv.host.messages[1].text,
              "\nОшибка\nПолная окружность:\n G3X0Y0I5\n \nУдалите данный кадр из UP-программы!!!\n");
    EXPECT_EQ(conv.host.messages[1].line, 3u);
}

// The run starts from the start point rounded to single precision, in every
// coordinate: -1384.7768 becomes -1384.77685546875 (printed -1384.7769), and
// -0.00005 becomes -0.0000499999999 (printed -0.0000, not -0.0001). Optimisers
// that pack the roundings of Y and Z into vector code have dropped them.
TEST(EmitCircle, FirstArcFromAStartPointThatIsNoFloat) {
    const CircleCase cases[] = {
        {"XY G2 with I", 0, -1384.7768, 0, "G17G2X-2700Y-2700I2700",
         {Circle("-27.0000,-1384.7769,0.0000", kXY2, "27.0000"), "GOTO/-27.0000,-1411.7769,0.0000"}},
        {"XY G3 with J", 0, -1384.7768, 0, "G17G3X2700Y2700J2700",
         {Circle("0.0000,-1357.7769,0.0000", kXY3, "27.0000"), "GOTO/27.0000,-1357.7769,0.0000"}},
        {"XY G3 with I, Z too", 0, -1384.7768, -1384.7768, "G17G3X-2700Y2700I2700",
         {Circle("-27.0000,-1384.7769,-1384.7769", kXY3, "27.0000"), "GOTO/-27.0000,-1357.7769,-1384.7769"}},
        {"XZ G2", 0, 0, -1384.7768, "G18G2X-2700Z-2700I2700",
         {Circle("-27.0000,0.0000,-1384.7769", kXZ2, "27.0000"), "GOTO/-27.0000,0.0000,-1411.7769"}},
        {"XZ G3, Y too", 0, -1384.7768, -1384.7768, "G18G3X2700Z2700K2700",
         {Circle("0.0000,-1384.7769,-1357.7769", kXZ3, "27.0000"), "GOTO/27.0000,-1384.7769,-1357.7769"}},
        {"YZ G3", 0, -1384.7768, -1384.7768, "G19G3Y2700Z2700K2700",
         {Circle("0.0000,-1384.7769,-1357.7769", kYZ3, "27.0000"), "GOTO/0.0000,-1357.7769,-1357.7769"}},
        {"YZ G2", 0, -1384.7768, -1384.7768, "G19G2Y-2700Z-2700J2700",
         {Circle("0.0000,-1411.7769,-1384.7769", kYZ2, "27.0000"), "GOTO/0.0000,-1411.7769,-1411.7769"}},
        {"start Y -0.00005", 0, -0.00005, 0, "G17G2X-2700Y-2700I2700",
         {Circle("-27.0000,-0.0000,0.0000", kXY2, "27.0000"), "GOTO/-27.0000,-27.0000,0.0000"}},
    };
    for (const CircleCase& c : cases) {
        Converter conv;
        EXPECT_EQ(Convert(c, conv), c.records) << c.name;
    }
}

// The full-circle message quotes the block readably whatever the tape's encoding.
TEST(EmitCircle, FullCircleMessageQuotesTheBlockReadably) {
    std::string kMoves;
    for (int i = 0; i < 40; ++i) kMoves += "G1X1Y1\r\n";
    const std::string longFullCircle =
        std::string("G17G3Z-500I1000 \xD0\0\xA4", 19) + std::string(97 - 19, ' ') + "\r\n";
    std::string atBufferEnd;
    while (atBufferEnd.size() + 8 + longFullCircle.size() < CTextReader::kBufferSize) atBufferEnd += "G1X1Y1\r\n";
    atBufferEnd += std::string(CTextReader::kBufferSize - atBufferEnd.size() - longFullCircle.size() - 2, ' ') + "\r\n";
    atBufferEnd += longFullCircle;
    while (atBufferEnd.size() < 2 * CTextReader::kBufferSize + 100) atBufferEnd += "G1X1Y1\r\n";
    struct Case {
        const char* name;
        std::string tape;
        std::string quoted;
    } cases[] = {
        {"Windows-1251 comment", "G17G3Z-500I1000 (\xCE\xCA\xD0)\n", "G17G3Z-500I1000 (ОКР)\n"},
        {"UTF-8 comment", "G17G3Z-500I1000 (ОКР)\n", "G17G3Z-500I1000 (ОКР)\n"},
        // A line cut at 98 characters inside a UTF-8 letter: the first piece is the
        // full circle; it still reads as UTF-8.
        {"cut UTF-8 letter", "G17G3Z-500I1000" + std::string(82, ' ') + "Ф\n",
         "G17G3Z-500I1000" + std::string(82, ' ') + "\xEF\xBF\xBD"},
        // A NUL ends the quoted text. Ending inside a UTF-8 letter, it reads as a
        // cut piece when more of the tape follows, else as Windows-1251: the
        // first block is read in place among the lines behind it, the last one
        // is copied.
        {"NUL inside a letter, more lines follow", std::string("G17G3Z-500I1000 \xD0\0\xA4\r\n", 21) + kMoves,
         "G17G3Z-500I1000 \xEF\xBF\xBD"},
        {"NUL inside a letter, last line", kMoves + std::string("G17G3Z-500I1000 \xD0\0\xA4\n", 20),
         "G17G3Z-500I1000 Р"},
        // Read in place as the last line of the reader's buffer: finding out
        // whether more follows refills the buffer under the block.
        {"NUL inside a letter, the block ends the reader's buffer", atBufferEnd, "G17G3Z-500I1000 \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Converter conv;
        conv.Convert(c.tape);
        ASSERT_EQ(conv.host.messages.size(), 1u) << c.name;
        EXPECT_EQ(conv.host.messages[0].text,
                  "\nОшибка\nПолная окружность:\n " + c.quoted + " \nУдалите данный кадр из UP-программы!!!\n")
            << c.name;
    }
}

TEST(EmitCircle, NoPlaneSelected) {
    Converter conv;  // first run of a new engine: no plane
    const auto body = conv.Body("G2X1000Y1000I500\nG1X100\n");
    EXPECT_EQ(body, (std::vector<std::string>{"GOTO/11.0000,10.0000,0.0000"}));
    EXPECT_EQ(conv.MessageTexts(), std::vector<std::string>{"Неизвестная ошибка\n!!!!!!!\n"});
    // The arc's end was not taken as the start of the next move.
    EXPECT_EQ(conv.State().m_prevX, 11.0);
}

// A circular block without X, Y and Z is a block without coordinates.
TEST(EmitCircle, OffsetsAloneAreNoMove) {
    Converter conv;
    const auto body = conv.Body("G17G2I1000J1000M9\n");
    EXPECT_EQ(body, (std::vector<std::string>{"COOLNT/OFF"}));
}

}  // namespace
