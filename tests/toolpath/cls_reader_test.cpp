// The CLS reader: the records as calls, those of other CAM systems of the same
// meaning among them; arcs the engine writes read back with their start, end,
// centre and rotation; malformed records told with their line; any input
// survives; a tape and its CLS file give the same records.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include "cls_reader.h"
#include "job_inputs.h"
#include "path_input.h"
#include "recoder.h"
#include "tool_path.h"

namespace {

class CSilentHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
    bool AskYesNo(std::string_view) override { return true; }
};

std::string Convert(const std::string& tape) {
    CSilentHost host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob("T.up"));
    std::string cls;
    EXPECT_TRUE(engine.ConvertBuffer(tape, cls));
    return cls;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what, int index) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what << " of arc " << index;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what << " of arc " << index;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << what << " of arc " << index;
}

struct ArcCase {
    const char* block;
    Vec3 start, end, centre;
    Vec3 turn;  // the rotation vector: the move turns counter-clockwise about it
};

// Quarter arcs of the circle about X20 Y20 (R10) in every case of the centre rule,
// and quarter arcs in the XZ and YZ planes. G3 turns from the plane's first axis
// towards its second, G2 the other way.
const ArcCase kArcs[] = {
    {"G3X-1000Y1000I1000", {30, 20, 0}, {20, 30, 0}, {20, 20, 0}, {0, 0, 1}},
    {"G3X-1000Y-1000J1000", {20, 30, 0}, {10, 20, 0}, {20, 20, 0}, {0, 0, 1}},
    {"G3X1000Y-1000I1000", {10, 20, 0}, {20, 10, 0}, {20, 20, 0}, {0, 0, 1}},
    {"G3X1000Y1000J1000", {20, 10, 0}, {30, 20, 0}, {20, 20, 0}, {0, 0, 1}},
    {"G2X-1000Y-1000I1000", {30, 20, 0}, {20, 10, 0}, {20, 20, 0}, {0, 0, -1}},
    {"G2X-1000Y1000J1000", {20, 10, 0}, {10, 20, 0}, {20, 20, 0}, {0, 0, -1}},
    {"G2X1000Y1000I1000", {10, 20, 0}, {20, 30, 0}, {20, 20, 0}, {0, 0, -1}},
    {"G2X1000Y-1000J1000", {20, 30, 0}, {30, 20, 0}, {20, 20, 0}, {0, 0, -1}},
};

TEST(ClsReader, ReadsBackEveryArcTheEngineWrites) {
    std::string tape = "G17G1X3000Y2000F4650\n";
    for (const ArcCase& c : kArcs) tape += std::string(c.block) + "\n";
    // XZ and YZ: from (30, 0, 20) about X20 Z20; then about Y20 Z20 from (4, 30, 20).
    tape += "G1Y-2000Z2000\nG18G3X-1000Z1000I1000\nG2X1000Z-1000K1000\n";
    tape += "G1X-2600Y3000\nG19G3Y-1000Z1000J1000\nG2Y1000Z-1000K1000\n";
    const CToolPath path = ParseCls(Convert(tape));

    std::vector<ArcCase> expected(std::begin(kArcs), std::end(kArcs));
    expected.push_back({"", {30, 0, 20}, {20, 0, 30}, {20, 0, 20}, {0, -1, 0}});  // X towards Z: X × Z = −Y
    expected.push_back({"", {20, 0, 30}, {30, 0, 20}, {20, 0, 20}, {0, 1, 0}});
    expected.push_back({"", {4, 30, 20}, {4, 20, 30}, {4, 20, 20}, {1, 0, 0}});   // Y × Z = +X
    expected.push_back({"", {4, 20, 30}, {4, 30, 20}, {4, 20, 20}, {-1, 0, 0}});

    EXPECT_TRUE(path.m_diagnostics.empty());
    EXPECT_TRUE(path.m_ended);
    ASSERT_EQ(path.m_arcs.size(), expected.size());
    int k = 0;
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        if (move.arc < 0) continue;
        const ClsArc& arc = path.m_arcs[static_cast<std::size_t>(move.arc)];
        const ArcCase& want = expected[static_cast<std::size_t>(k)];
        ExpectNear(path.MoveStart(i), want.start, "start", k);
        ExpectNear(move.end, want.end, "end", k);
        ExpectNear(arc.centre, want.centre, "centre", k);
        EXPECT_NEAR(arc.radius, 10, 1e-4);
        EXPECT_EQ(arc.line + 1, move.line) << "GOTO/ follows its CIRCLE/";

        const ArcGeometry g = MakeArcGeometry(path.MoveStart(i), arc, move.end);
        ASSERT_FALSE(g.degenerate);
        ExpectNear(g.normal, want.turn, "rotation", k);
        EXPECT_NEAR(g.sweep, std::numbers::pi / 2, 1e-6) << "a quarter turn, not three quarters, arc " << k;
        // Halfway the move passes the middle of the quarter on the far side of the chord.
        const Vec3 mid = g.PointAt(g.sweep / 2);
        const Vec3 chordMid = (want.start + want.end) * 0.5;
        const Vec3 outward = chordMid - want.centre;
        const Vec3 expectedMid = want.centre + outward * (10 / Length(outward));
        ExpectNear(mid, expectedMid, "midpoint", k);
        ++k;
    }
    EXPECT_EQ(k, static_cast<int>(expected.size()));
}

TEST(ClsReader, ReadsEventsWithTheirLines) {
    const CToolPath path = ParseCls(ReadText(MORVEX_SOURCE_DIR "/tests/data/golden/pocket.cls"));
    EXPECT_TRUE(path.m_diagnostics.empty());
    EXPECT_EQ(path.m_name, "pocket.up");
    EXPECT_TRUE(path.m_hasStart);
    EXPECT_EQ(path.m_arcs.size(), 4u);
    EXPECT_EQ(path.m_lineCount, 43u);

    struct Want {
        ClsEventKind kind;
        std::uint64_t line;
        double value;
    };
    const Want want[] = {
        {ClsEventKind::ToolLoad, 5, 12},    {ClsEventKind::Start, 6, 0},       {ClsEventKind::SpindleOn, 7, 1260},
        {ClsEventKind::Feed, 9, 9900},      {ClsEventKind::Feed, 11, 300},     {ClsEventKind::CoolantOn, 12, 0},
        {ClsEventKind::Feed, 14, 400},      {ClsEventKind::CutcomRight, 15, 12}, {ClsEventKind::Feed, 28, 1200},
        {ClsEventKind::CutcomOff, 29, 0},   {ClsEventKind::Stop, 32, 0},       {ClsEventKind::Feed, 33, 9900},
        {ClsEventKind::Feed, 35, 300},      {ClsEventKind::Feed, 37, 1200},    {ClsEventKind::OptionalStop, 39, 0},
        {ClsEventKind::CoolantOff, 40, 0},  {ClsEventKind::SpindleOff, 41, 0},
    };
    ASSERT_EQ(path.m_events.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(path.m_events[i].kind, want[i].kind) << i;
        EXPECT_EQ(path.m_events[i].line, want[i].line) << i;
        EXPECT_EQ(path.m_events[i].value, want[i].value) << i;
    }
    // Feeds go with the moves that follow them; the origin move of the header has none.
    EXPECT_EQ(path.m_moves[0].feed, kNoFeed);
    EXPECT_EQ(path.m_feeds[path.m_moves[1].feed], 9900);
    EXPECT_EQ(path.m_feeds[path.m_moves.back().feed], 1200);
}

TEST(ClsReader, SkipsMalformedRecordsAndNamesTheirLines) {
    const char* const bad[] = {
        "GOTO/1.0000",                        // too few numbers
        "GOTO/1,2,3,4",                       // too many
        "GOTO/a,b,c",
        "GOTO/nan,0,0",
        "GOTO/1e999,0,0",
        "GOTO/1,,3",
        "CIRCLE/1,2,3",
        "CIRCLE/0,0,0,0,0,2,1,0.06,0.05,0,0",   // axis not a unit vector
        "CIRCLE/0,0,0,0,0,1,-1,0.06,0.05,0,0",  // negative radius
        "FEDRAT/",
        "FEDRAT/inf",
        "LOAD/TOOL,x,ADJUST,x",
        "LOAD/TOOL,9223372036854775807",      // no tool number a record holds
        "SPINDL/RPM,fast",
        "COOLNT/FOG",
        "CUTCOM/LEFT,a",
        "BOGUS/1,2,3",
        "goto/1,2,3",
        "\x01\x02\xff",
    };
    std::string cls = "TOOL PATH/T.up\r\nFROM/0.0000,0.0000,0.0000\r\n";
    std::uint64_t line = 2;
    std::vector<std::uint64_t> badLines;
    for (const char* record : bad) {
        cls += record;
        cls += "\r\nGOTO/1.0000,0.0000,0.0000\r\n";
        badLines.push_back(++line);
        ++line;
    }
    cls += "END-OF-PATH";
    const CToolPath path = ParseCls(cls);
    ASSERT_EQ(path.m_diagnostics.size(), std::size(bad));
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_EQ(path.m_diagnostics[i].line, badLines[i]) << bad[i];
        EXPECT_EQ(path.m_diagnostics[i].text.find('\x01'), std::string::npos) << "shown on one line";
    }
    // Every good record after a bad one is still read.
    ASSERT_EQ(path.m_moves.size(), std::size(bad));
    EXPECT_EQ(path.m_moves[3].line, badLines[3] + 1);
    EXPECT_TRUE(path.m_arcs.empty());
    EXPECT_TRUE(path.m_ended);
}

TEST(ClsReader, CircleWithoutItsGotoIsDropped) {
    const CToolPath path = ParseCls(
        "FROM/0,0,0\nCIRCLE/0,0,0,0,0,1,1,0.06,0.05,0,0\nFEDRAT/100\nGOTO/1,0,0\n"
        "CIRCLE/0,0,0,0,0,1,1,0.06,0.05,0,0\nEND-OF-PATH\nGOTO/5,5,5\n");
    ASSERT_EQ(path.m_diagnostics.size(), 3u);
    EXPECT_EQ(path.m_diagnostics[0].line, 2u);
    EXPECT_EQ(path.m_diagnostics[1].line, 5u);
    EXPECT_EQ(path.m_diagnostics[2].line, 7u);  // after END-OF-PATH
    ASSERT_EQ(path.m_moves.size(), 1u);
    EXPECT_EQ(path.m_moves[0].arc, -1);
    EXPECT_EQ(path.m_feeds[path.m_moves[0].feed], 100);
}

// The records a reading makes, one line of text each, with their CLS lines.
class CRecorder final : public CPathConsumer {
public:
    std::vector<std::string> records;

    void Header(const CRecordPlace& p, std::string_view name) override { Add(p, "HEADER " + std::string(name)); }
    void ToolLoad(const CRecordPlace& p, int tool) override { Add(p, "TOOL " + std::to_string(tool)); }
    void From(const CRecordPlace& p, const Vec3& v) override { Add(p, "FROM " + Point(v)); }
    void SpindleOn(const CRecordPlace& p, double rpm, bool cw, int range) override {
        Add(p, "SPINDLE " + Number(rpm) + (cw ? " CLW " : " CCLW ") + std::to_string(range));
    }
    void SpindleOff(const CRecordPlace& p) override { Add(p, "SPINDLE OFF"); }
    void Feed(const CRecordPlace& p, const CFeedRecord& f) override {
        Add(p, "FEED " + Number(f.feed) + (f.perMinute ? "" : " per revolution"));
    }
    void Coolant(const CRecordPlace& p, bool on) override { Add(p, on ? "COOLANT ON" : "COOLANT OFF"); }
    void Cutcom(const CRecordPlace& p, CutcomSide side, int n) override {
        Add(p, std::string("CUTCOM ") + (side == CutcomSide::Left ? "LEFT " : side == CutcomSide::Right ? "RIGHT " : "OFF ") +
                   std::to_string(n));
    }
    void Stop(const CRecordPlace& p, bool optional) override { Add(p, optional ? "OPSTOP" : "STOP"); }
    void Move(const CRecordPlace& p, const CMoveRecord& m) override {
        Add(p, std::string(m.rapid ? "RAPID " : "") + "MOVE " + Point(m.end));
    }
    void Circle(const CRecordPlace& p, const CCircleRecord& c) override {
        Add(p, "CIRCLE " + Point(c.centre) + " " + Point(c.axis) + " " + Number(c.radius) + " from " + Point(c.start) +
                   " to " + Point(c.end) + " line " + std::to_string(c.endLine));
    }
    void Begin(const CPathBegin& begin) override { m_tape = begin.isTape; }
    void Trailer(const CRecordPlace& p, bool spindleOff) override {
        // The trailer's own SPINDL/OFF, and its END-OF-PATH, on their lines as a
        // CLS file has them: a conversion's trailer starts with its first line.
        if (spindleOff) Add(p, "SPINDLE OFF");
        CRecordPlace end = p;
        if (m_tape) end.clsLine += cls_lines::Trailer(spindleOff) - 1;
        Add(end, "END");
    }
    void Unreadable(const CRecordPlace& p, std::string_view reason) override { Add(p, "UNREADABLE " + std::string(reason)); }

    std::string Joined() const {
        std::string out;
        for (const std::string& r : records) out += r + "\n";
        return out;
    }

private:
    bool m_tape = false;

    static std::string Number(double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.4f", v);
        return b;
    }
    static std::string Point(const Vec3& v) { return Number(v.x) + "," + Number(v.y) + "," + Number(v.z); }
    void Add(const CRecordPlace& p, std::string text) { records.push_back(std::to_string(p.clsLine) + ": " + text); }
};

std::vector<std::string> Records(std::string_view cls) {
    CRecorder recorder;
    CClsRecordReader reader(recorder);
    reader.Feed(cls);
    reader.Finish();
    return recorder.records;
}

// The records of other CAM systems that mean what this system's mean, and the
// forms that are no record of any: each line read on its own after a move to
// (1, 2, 3).
TEST(ClsReader, RecordsOfOtherSystems) {
    const struct {
        const char* line;
        const char* records;  // what the line gives; several joined by " | "
    } cases[] = {
        {"GOTO/4,5", "MOVE 4.0000,5.0000,3.0000"},
        {"GOTO/4,5,6", "MOVE 4.0000,5.0000,6.0000"},
        {"FROM/7,8,9", "FROM 7.0000,8.0000,9.0000"},
        {"CIRCLE/1,0,3,0,0,1,1", ""},  // waits for its GOTO/, then: see below
        {"FEDRAT/500", "FEED 500.0000"},
        {"FEDRAT/500,MMPM", "FEED 500.0000"},
        {"FEDRAT/MMPM,500", "FEED 500.0000"},
        {"FEDRAT/20,IPM", "FEED 20.0000"},
        {"FEDRAT/0.2,IPR", "FEED 0.2000 per revolution"},
        {"FEDRAT/MMPR,0.15", "FEED 0.1500 per revolution"},
        {"LOAD/TOOL,12", "TOOL 12"},
        {"LOAD/TOOL,12,ADJUST,12", "TOOL 12"},
        {"SPINDL/RPM,1260,CLW,RANGE,2", "SPINDLE 1260.0000 CLW 2"},
        {"SPINDL/RPM,800", "SPINDLE 800.0000 CLW 0"},
        {"SPINDL/RPM,800,CCLW", "SPINDLE 800.0000 CCLW 0"},
        {"SPINDL/OFF", "SPINDLE OFF"},
        {"COOLNT/ON", "COOLANT ON"},
        {"COOLNT/FLOOD", "COOLANT ON"},
        {"COOLNT/MIST", "COOLANT ON"},
        {"COOLNT/OFF", "COOLANT OFF"},
        {"CUTCOM/LEFT", "CUTCOM LEFT 0"},
        {"CUTCOM/LEFT,3", "CUTCOM LEFT 3"},
        {"CUTCOM/RIGHT,4", "CUTCOM RIGHT 4"},
        {"CUTCOM/OFF", "CUTCOM OFF 0"},
        {"STOP", "STOP"},
        {"OPSTOP", "OPSTOP"},
        {"PAINT/COLOR,7", ""},
        {"  GOTO/4,5,6  ", "MOVE 4.0000,5.0000,6.0000"},
        // No record of any system here: told, never guessed.
        {"GOTO/4", "UNREADABLE malformed GOTO/ record skipped: GOTO/4"},
        {"FEDRAT/500,FAST", "UNREADABLE malformed FEDRAT/ record skipped: FEDRAT/500,FAST"},
        {"FEDRAT/MMPM,IPR", "UNREADABLE malformed FEDRAT/ record skipped: FEDRAT/MMPM,IPR"},
        {"LOAD/TOOL,12,DIAMETER,5", "UNREADABLE malformed LOAD/TOOL record skipped: LOAD/TOOL,12,DIAMETER,5"},
        {"SPINDL/RPM,800,CLW,RANGE", "UNREADABLE malformed SPINDL/ record skipped: SPINDL/RPM,800,CLW,RANGE"},
        {"SPINDL/800", "UNREADABLE malformed SPINDL/ record skipped: SPINDL/800"},
        {"CUTCOM/LEFT,3,4", "UNREADABLE malformed CUTCOM/ record skipped: CUTCOM/LEFT,3,4"},
        {"COOLNT/THRU", "UNREADABLE unknown COOLNT/ mode skipped: COOLNT/THRU"},
        {"MACHIN/MILL,1", "UNREADABLE unknown record skipped: MACHIN/MILL,1"},
        {"TOOL PATH/SECOND", "UNREADABLE second TOOL PATH/ ignored: TOOL PATH/SECOND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<std::string> got = Records(std::string("TOOL PATH/P\nGOTO/1,2,3\n") + c.line + "\n");
        ASSERT_GE(got.size(), 2u);
        std::string rest;
        for (std::size_t i = 2; i < got.size(); ++i) rest += (rest.empty() ? "" : " | ") + got[i].substr(got[i].find(' ') + 1);
        if (std::string(c.line) == "CIRCLE/1,0,3,0,0,1,1") {
            EXPECT_EQ(rest, "UNREADABLE CIRCLE/ is not followed by its GOTO/; the arc is ignored");
        } else {
            EXPECT_EQ(rest, c.records);
        }
    }
    // RAPID marks the next straight move; a CIRCLE/ of any sweep with fields of
    // other systems behind its radius takes the GOTO/ that ends it, which may
    // give two values.
    const std::vector<std::string> got =
        Records("TOOL PATH/P\nGOTO/1,0,3\nRAPID\nGOTO/2,0,3\nGOTO/1,0,3\nCIRCLE/0,0,3,0,0,1,1,TOL,0.01\nGOTO/1,0\n"
                "CIRCLE/0,0,3,0,0,-1,1\nGOTO/-1,0\nEND-OF-PATH\n");
    const std::vector<std::string> want = {
        "1: HEADER P",
        "2: MOVE 1.0000,0.0000,3.0000",
        "4: RAPID MOVE 2.0000,0.0000,3.0000",
        "5: MOVE 1.0000,0.0000,3.0000",
        "6: CIRCLE 0.0000,0.0000,3.0000 0.0000,0.0000,1.0000 1.0000 from 1.0000,0.0000,3.0000 to 1.0000,0.0000,3.0000 line 7",
        "8: CIRCLE 0.0000,0.0000,3.0000 0.0000,0.0000,-1.0000 1.0000 from 1.0000,0.0000,3.0000 to -1.0000,0.0000,3.0000 line 9",
        "10: END",
    };
    EXPECT_EQ(got, want);
}

TEST(ClsReader, PiecesOfAnySizeReadLikeTheWhole) {
    const std::string cls = ReadText(MORVEX_SOURCE_DIR "/tests/data/golden/bracket.cls");
    ASSERT_FALSE(cls.empty());
    const std::vector<std::string> whole = Records(cls);
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        CRecorder recorder;
        CClsRecordReader reader(recorder);
        for (std::size_t pos = 0; pos < cls.size();) {
            const std::size_t n = std::min<std::size_t>(cls.size() - pos, 1 + random() % 40);
            reader.Feed(std::string_view(cls).substr(pos, n));
            pos += n;
        }
        reader.Finish();
        EXPECT_EQ(recorder.records, whole) << "round " << round;
    }
}

// A tape read through the converter and its CLS file read back give the same
// records on the same lines, the values as the CLS file holds them.
TEST(ClsReader, ATapeAndItsClsGiveTheSameRecords) {
    for (const char* name : {"bracket", "pocket", "flange"}) {
        SCOPED_TRACE(name);
        const std::string tape = ReadText(std::string(MORVEX_SOURCE_DIR "/examples/") + name + ".up");
        const std::string cls = ReadText(std::string(MORVEX_SOURCE_DIR "/tests/data/golden/") + name + ".cls");
        ASSERT_FALSE(tape.empty());
        ASSERT_FALSE(cls.empty());
        CRecorder fromTape, fromCls;
        ASSERT_EQ(CPathInput::TapeText(tape, std::string(name) + ".up").Read(fromTape), PathRead::Read);
        ASSERT_EQ(CPathInput::Text(cls, "x").Read(fromCls), PathRead::Read);
        EXPECT_EQ(fromTape.Joined(), fromCls.Joined());
    }
}

TEST(ClsReader, SurvivesArbitraryBytes) {
    const std::string base = ReadText(MORVEX_SOURCE_DIR "/tests/data/golden/bracket.cls");
    std::mt19937 random(11);
    const char alphabet[] = "0123456789.,-+/eE\n\r CIRCLEGOTO";
    for (int round = 0; round < 300; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 30);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % text.size();
            text[at] = round % 3 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % (sizeof alphabet - 1)];
        }
        if (round % 50 == 0) text.assign(100000, '9');  // one endless line
        const CToolPath path = ParseCls(text);
        for (const ClsDiagnostic& d : path.m_diagnostics) EXPECT_LE(d.line, path.m_lineCount);
        for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
            const ClsMove& move = path.m_moves[i];
            ASSERT_TRUE(std::isfinite(move.end.x) && std::isfinite(move.end.y) && std::isfinite(move.end.z));
            if (move.arc >= 0) {
                const ArcGeometry g = MakeArcGeometry(path.MoveStart(i), path.m_arcs[move.arc], move.end);
                EXPECT_TRUE(g.degenerate || (g.sweep > 0 && g.sweep <= 2 * std::numbers::pi + 1e-12));
            }
        }
    }
}

// Number lists convert to the nearest double of their decimal text, whether they
// come as the converter writes them ("-12.3400", read on a fast path) or in any
// other plain decimal form; anything else is refused as a whole.
TEST(ClsReader, NumberListsConvertExactly) {
    struct ListCase {
        const char* text;
        bool ok;
        double values[3];
    };
    const ListCase kCases[] = {
        {"0.0000,-0.0000,12.3400", true, {0, -0.0, 12.34}},
        {"99999999999.9999,-1.0001,0.5000", true, {99999999999.9999, -1.0001, 0.5}},
        {"999999999999.9999,0.0000,0.0000", true, {999999999999.9999, 0, 0}},  // 16 digits: general path
        {" 1.5000 , +2.2500,3.0000\r", true, {1.5, 2.25, 3}},                   // blanks, plus, CR
        {"1.500,2.25000,3", true, {1.5, 2.25, 3}},
        {"1e2,2.5E-1,-3.", true, {100, 0.25, -3}},
        {"1.0000,2.0000", false, {}},
        {"1.0000,2.0000,3.0000,4.0000", false, {}},
        {"1.0000,2.0000,3.000a", false, {}},
        {"1.0000,2.00/0,3.0000", false, {}},
        {"1.0000,2.0:00,3.0000", false, {}},
        {"1.0000,,3.0000", false, {}},
        {"-.0000,1.0000,inf", false, {}},
        {"nan,1.0000,2.0000", false, {}},
        {"0x1p3,1.0000,2.0000", false, {}},
        {"--1.0000,1.0000,2.0000", false, {}},
        {"1.0000,2.0000,1e31", false, {}},
    };
    for (const ListCase& c : kCases) {
        double v[3] = {-7, -7, -7};
        ASSERT_EQ(ParseNumberList(c.text, v, 3), c.ok) << c.text;
        if (!c.ok) continue;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v[i], c.values[i]) << c.text << " field " << i;
            EXPECT_EQ(std::signbit(v[i]), std::signbit(c.values[i])) << c.text << " field " << i;
        }
    }

    // Random numbers as "%.4f" writes them, against the correctly rounded reading.
    std::mt19937_64 random(5);
    for (int round = 0; round < 200000; ++round) {
        const int digits = 1 + static_cast<int>(random() % 11);
        const double scale = std::pow(10.0, digits - 1);
        double expected[3];
        char text[96];
        int used = 0;
        for (int i = 0; i < 3; ++i) {
            const double magnitude = static_cast<double>(random() % 10000000000000000ull) / 1e4;
            const double value = std::fmod(magnitude, scale * 10) * ((random() & 1) ? -1 : 1);
            char field[40];
            const int n = std::snprintf(field, sizeof field, "%.4f", value);
            std::from_chars(field, field + n, expected[i]);
            used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), i ? ",%s" : "%s", field);
        }
        double v[3];
        ASSERT_TRUE(ParseNumberList(std::string_view(text, static_cast<std::size_t>(used)), v, 3)) << text;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(v[i], expected[i]) << text << " field " << i;
    }
}

}  // namespace
