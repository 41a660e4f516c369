// Block emitter: which records each kind of block writes, and pending requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Records = std::vector<std::string>;

// These are the records the first block with an F word puts before its own, for tool 1 and a start
// point at the origin. Both FROM and GOTO carry the start point, not the current position: after
// X100 the block X100F4650 still writes zeros here, and only its own GOTO shows 2.0000.
const Records kHeader = {"LOAD/TOOL,1,ADJUST,1", "FROM/0.0000,0.0000,0.0000", "SPINDL/RPM,1260,CLW,RANGE,2",
                         "GOTO/0.0000,0.0000,0.0000"};

// Works on a copy, so the shared kHeader stays as it is for the next case. Records in rest follow
// the header in tape order.
Records WithHeader(const Records& rest, const Records& header = kHeader) {
    Records all = header;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

struct EmitCase {
    const char* name;
    // Blocks end at a line break, so a tape ending in two of them has an empty last block. Cases
    // with a pending M0 or M1 use that block to let the stop out.
    const char* tape;
    Records records;  // between the file header and the trailer
};

// Words are increments in hundredths that add up over the blocks: X100 twice ends at 2.0000. The
// sums are kept in double and not rounded between blocks, so X30, X-10, X-20 leaves about -3e-17,
// which prints as -0.0000.
TEST(EmitBlock, RecordsByBlockKind) {
    // The cases pin down how long a request waits. Coolant and CUTCOM records come out before the
    // GOTO of a linear block, while a G2 block leaves them pending. There is one pending M, so M3
    // after M8 drops the coolant, but a stop asked for by M0 is kept apart and survives M9. G41 is
    // also remembered by itself, whereas G40 lives only as the last G: in G40 then G1X100 the G1
    // overwrites it and no CUTCOM/OFF appears. CUTCOM takes the tool number in force at that
    // block, with T0 written as 1.
    const EmitCase cases[] = {
        {"no F word: no tool header", "G1X100\nY100\n", {"GOTO/1.0000,0.0000,0.0000", "GOTO/1.0000,1.0000,0.0000"}},
        {"blocks before the first F come before the header", "X100\nX100F4650\n",
         {"GOTO/1.0000,0.0000,0.0000", "LOAD/TOOL,1,ADJUST,1", "FROM/0.0000,0.0000,0.0000",
          "SPINDL/RPM,1260,CLW,RANGE,2", "GOTO/0.0000,0.0000,0.0000", "FEDRAT/500.0000",
          "GOTO/2.0000,0.0000,0.0000"}},
        {"tool number in the header", "T12F4650\n",
         {"LOAD/TOOL,12,ADJUST,12", "FROM/0.0000,0.0000,0.0000", "SPINDL/RPM,1260,CLW,RANGE,2",
          "GOTO/0.0000,0.0000,0.0000", "FEDRAT/500.0000"}},
        {"negative tool number", "T-3F4650\nG41X100\n",
         {"LOAD/TOOL,-3,ADJUST,-3", "FROM/0.0000,0.0000,0.0000", "SPINDL/RPM,1260,CLW,RANGE,2",
          "GOTO/0.0000,0.0000,0.0000", "FEDRAT/500.0000", "CUTCOM/LEFT,-3", "GOTO/1.0000,0.0000,0.0000"}},
        {"a later tool number does not change the header, but CUTCOM uses it", "F4650\nT7\nG42X100\nT0\nG41X100\n",
         WithHeader({"FEDRAT/500.0000", "CUTCOM/RIGHT,7", "GOTO/1.0000,0.0000,0.0000", "CUTCOM/LEFT,1",
                     "GOTO/2.0000,0.0000,0.0000"})},
        {"dwell with a feed writes header and feed only; its M stays pending", "G4X500F4650M8\nX100\n",
         WithHeader({"FEDRAT/500.0000", "COOLNT/MIST", "GOTO/1.0000,0.0000,0.0000"})},
        {"M8 with X: coolant then GOTO", "M8X100\n", {"COOLNT/MIST", "GOTO/1.0000,0.0000,0.0000"}},
        {"M7 is mist too", "M7X100\n", {"COOLNT/MIST", "GOTO/1.0000,0.0000,0.0000"}},
        {"M9 in a block without coordinates", "M9\n", {"COOLNT/OFF"}},
        {"M8 in a G2 block waits for the next linear block", "G17\nG2X100Y100I100M8\nG1X100\n",
         {"CIRCLE/1.0000,0.0000,0.0000,0.000000,0.000000,1.000000,1.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/1.0000,1.0000,0.0000", "COOLNT/MIST", "GOTO/2.0000,1.0000,0.0000"}},
        {"M8 in a G2 block replaced by a later M", "G17\nG2X100Y100M8\nM3\nG1X100\n",
         {"CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,1.000000,0.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/1.0000,1.0000,0.0000", "GOTO/2.0000,1.0000,0.0000"}},
        {"M1 with coordinates waits for a block without coordinates", "M1X100\nY100\n\n",
         {"GOTO/1.0000,0.0000,0.0000", "GOTO/1.0000,1.0000,0.0000", "OPSTOP"}},
        {"M1 replaced before a block without coordinates", "M1X100\nM9Y100\n\n",
         {"GOTO/1.0000,0.0000,0.0000", "COOLNT/OFF", "GOTO/1.0000,1.0000,0.0000"}},
        {"M0 with coordinates: STOP at the next empty line", "M0X100\nY100\n\n",
         {"GOTO/1.0000,0.0000,0.0000", "GOTO/1.0000,1.0000,0.0000", "STOP"}},
        {"STOP comes before the block's M record", "M0X100\nM9\n",
         {"GOTO/1.0000,0.0000,0.0000", "STOP", "COOLNT/OFF"}},
        {"M0 on its own line", "M0\n", {"STOP"}},
        {"M3, M6, M30 write nothing and clear the pending M", "M8Z1\nM1X1\nM3\nM6\nM30\n\n",
         {"COOLNT/MIST", "GOTO/0.0000,0.0000,0.0100", "GOTO/0.0100,0.0000,0.0100"}},
        {"M5 in a linear block writes SPINDL/OFF there", "M5X100\n", {"SPINDL/OFF", "GOTO/1.0000,0.0000,0.0000"}},
        {"G41 with X: CUTCOM/LEFT before GOTO", "G41X100\n", {"CUTCOM/LEFT,1", "GOTO/1.0000,0.0000,0.0000"}},
        {"G41 in a block without coordinates waits", "G41\nX100\n", {"CUTCOM/LEFT,1", "GOTO/1.0000,0.0000,0.0000"}},
        {"G41 in a circular block waits", "G17\nG41G2X100Y100\nG1X1\n",
         {"CIRCLE/0.0000,0.0000,0.0000,0.000000,0.000000,1.000000,0.0000,0.0600,0.0500,0.0000,0.0000",
          "GOTO/1.0000,1.0000,0.0000", "CUTCOM/LEFT,1", "GOTO/1.0100,1.0000,0.0000"}},
        {"G40 alone then X: CUTCOM/OFF", "G40\nX100\n", {"CUTCOM/OFF", "GOTO/1.0000,0.0000,0.0000"}},
        {"G40 then G1X100: G1 replaced the 40", "G40\nG1X100\n", {"GOTO/1.0000,0.0000,0.0000"}},
        {"G41G40X10: OFF, then LEFT, then GOTO", "G41G40X10\n",
         {"CUTCOM/OFF", "CUTCOM/LEFT,1", "GOTO/0.1000,0.0000,0.0000"}},
        {"X0 still writes a GOTO", "X0\n", {"GOTO/0.0000,0.0000,0.0000"}},
        {"dwell Y goes into the next GOTO", "G4Y100\nX100\n", {"GOTO/1.0000,1.0000,0.0000"}},
        {"three moves leave -0.0000", "X30\nX-10\nX-20\n",
         {"GOTO/0.3000,0.0000,0.0000", "GOTO/0.2000,0.0000,0.0000", "GOTO/-0.0000,0.0000,0.0000"}},
        {"G0 moves under the mode in force", "G0X100\n", {"GOTO/1.0000,0.0000,0.0000"}},
    };
    for (const EmitCase& c : cases) {
        // Position, tool number, modes and pending requests last from block to block, so each case
        // needs its own converter.
        Converter conv;
        EXPECT_EQ(conv.Body(c.tape), c.records) << c.name;
    }
}

// M5 without coordinates stops the spindle for the trailer; in a linear block it does not.
TEST(EmitBlock, SpindleStopAndTheTrailer) {
    // The opening records for the default file name. Whole files are compared here because the
    // trailer, which Body leaves out, is what differs.
    const Records head = {"TOOL PATH/PROG.UP", "PAINT/PATH", "PAINT/TOOL,FULL,1", "PAINT/COLOR,4"};
    Converter alone;
    Records expected = head;
    // SPINDL/OFF appears once in all: an M5 without coordinates and the trailer do not each add
    // one.
    expected.insert(expected.end(), {"GOTO/1.0000,0.0000,0.0000", "SPINDL/OFF", "PAINT/TOOL,NOMORE", "END-OF-PATH"});
    EXPECT_EQ(ClsLines(alone.Convert("X100\nM5\n")), expected);
    Converter linear;
    // Start again from the opening records, since the insert above has already extended expected.
    expected = head;
    // Here the record written before the GOTO does not count for the trailer, which writes
    // SPINDL/OFF a second time.
    expected.insert(expected.end(),
                    {"SPINDL/OFF", "GOTO/1.0000,0.0000,0.0000", "SPINDL/OFF", "PAINT/TOOL,NOMORE", "END-OF-PATH"});
    EXPECT_EQ(ClsLines(linear.Convert("M5X100\n")), expected);
}

// The start point is held as double in the job but passes through float. Near 12345 floats are
// about 0.001 apart, so 12345.6789 becomes 12345.6787; just below 1000000 they are 0.0625 apart,
// so 999999.9999 becomes 1000000.
TEST(EmitBlock, StartPointInSinglePrecision) {
    struct Start {
        double x;
        const char* from;
        const char* first;
    } starts[] = {
        {12345.6789, "FROM/12345.6787,0.0000,0.0000", "GOTO/12345.6787,0.0000,0.0000"},
        {999999.9999, "FROM/1000000.0000,0.0000,0.0000", "GOTO/1000000.0000,0.0000,0.0000"},
        {-999999.9999, "FROM/-1000000.0000,0.0000,0.0000", "GOTO/-1000000.0000,0.0000,0.0000"},
        {0.1, "FROM/0.1000,0.0000,0.0000", "GOTO/0.1000,0.0000,0.0000"},
    };
    for (const Start& s : starts) {
        Converter conv;
        conv.job.start.x = s.x;
        // The F word brings out the header with its FROM record, and X0 writes a GOTO without
        // moving, so that record shows the start point itself.
        const auto body = conv.Body("F4650\nX0\n");
        // Four header records, FEDRAT and GOTO. This must be an ASSERT, as the lines below index
        // into body.
        ASSERT_EQ(body.size(), 6u);
        EXPECT_EQ(body[1], s.from) << s.x;
        EXPECT_EQ(body[5], s.first) << s.x;
    }
    Converter conv;
    conv.job.start.x = 0.1;
    // An empty program is enough to set the position from the start point. The state is checked
    // because the text cannot show the difference: 0.1 and 0.1f both print as 0.1000.
    conv.Convert("");
    EXPECT_EQ(conv.State().m_posX, static_cast<double>(0.1f));
    EXPECT_NEAR(conv.State().m_posX, 0.100000001490116, 1e-15);
}

// The whole file for PROG.UP holding the single line G1X1000F4650.
TEST(Run, CompleteFileByteForByte) {
    Converter conv;
    // Records are separated by CR LF, with none after END-OF-PATH. F4650 gives 500.0000 and is
    // written before the move, and X1000 gives 10.0000.
    const std::string expected =
        "TOOL PATH/PROG.UP\r\nPAINT/PATH\r\nPAINT/TOOL,FULL,1\r\nPAINT/COLOR,4\r\n"
        "LOAD/TOOL,1,ADJUST,1\r\nFROM/0.0000,0.0000,0.0000\r\nSPINDL/RPM,1260,CLW,RANGE,2\r\n"
        "GOTO/0.0000,0.0000,0.0000\r\nFEDRAT/500.0000\r\nGOTO/10.0000,0.0000,0.0000\r\n"
        "SPINDL/OFF\r\nPAINT/TOOL,NOMORE\r\nEND-OF-PATH";
    EXPECT_EQ(conv.Convert("G1X1000F4650\r\n"), expected);
    EXPECT_TRUE(conv.host.messages.empty());
}

// With no F word there is no tool header, which leaves the four opening records and the three of
// the trailer.
TEST(Run, EmptySourceGivesSevenRecords) {
    Converter conv;
    EXPECT_EQ(conv.Convert(""), "TOOL PATH/PROG.UP\r\nPAINT/PATH\r\nPAINT/TOOL,FULL,1\r\nPAINT/COLOR,4\r\n"
                                "SPINDL/OFF\r\nPAINT/TOOL,NOMORE\r\nEND-OF-PATH");
    Converter ctrlZ;
    // A Ctrl-Z byte ends the source, so the block after it is not read. The escape stops at G,
    // which is no hex digit. Running conv a second time also relies on a converter giving the same
    // file again.
    EXPECT_EQ(ctrlZ.Convert("\x1aG1X1000F4650\r\n"), conv.Convert(""));
}

// TOOL PATH/ names the source in Windows-1251, as CLS files made on Windows do.
TEST(Run, CyrillicFileNameIsWrittenInWindows1251) {
    // The second name is not valid UTF-8, because \xc4 would need a continuation byte and \xc5 is
    // not one; that is how it differs from the first.
    struct Case {
        const char* name;
        const char* record;
    } cases[] = {
        {"деталь.up", "TOOL PATH/\xe4\xe5\xf2\xe0\xeb\xfc.up"},           // UTF-8 name
        {"\xc4\xc5\xd2\xc0\xcb\xdc.UP", "TOOL PATH/\xc4\xc5\xd2\xc0\xcb\xdc.UP"},  // Windows-1251 bytes stay
        {"Plan B.up", "TOOL PATH/Plan B.up"},
        {"部品.up", "TOOL PATH/部品.up"},  // no Windows-1251 form: the bytes stay
    };
    for (const Case& c : cases) {
        Converter conv;
        conv.job.fileName = c.name;
        EXPECT_EQ(ClsLines(conv.Convert(""))[0], c.record) << c.name;
    }
}

// A line break in a file name would split the header record.
TEST(Run, LineBreaksInFileNameKeepTheRecordWhole) {
    Converter conv;
    // Each CR and each LF becomes its own question mark, so the pair \r\n gives two.
    conv.job.fileName = "a\nb\r\nc\r.up";
    const std::string cls = conv.Convert("");
    // Cut at the next record instead of splitting into lines, so that a stray break inside the
    // name would show up in the comparison.
    EXPECT_EQ(cls.substr(0, cls.find("PAINT/PATH")), "TOOL PATH/a?b??c?.up\r\n");
}

}  // namespace
