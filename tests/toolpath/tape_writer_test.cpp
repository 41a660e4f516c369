// morvex tape: a tape from a CLS file converts back to the same CLS, byte for
// byte but for TOOL PATH/, on the examples and on generated tapes of every kind;
// a CLS file of another system is traced within 0.005 mm, with a warning for
// each rounding beyond that.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cls_reader.h"
#include "job_inputs.h"
#include "lattice_arcs.h"
#include "recoder.h"
#include "tape_check.h"
#include "tape_writer.h"
#include "tool_path.h"

namespace {

struct Conversion {
    std::string cls;
    std::vector<MessageId> messages;
};

Conversion Convert(std::string_view tape, const Vec3& start) {
    class CHost final : public CRecoderHost {
    public:
        std::vector<MessageId>* ids = nullptr;
        void ShowMessage(std::string_view, MessageKind, const CMessageContext& c) override { ids->push_back(c.id); }
        bool AskYesNo(std::string_view) override { return true; }
    } host;
    Conversion c;
    host.ids = &c.messages;
    CRecoder engine(&host);
    engine.SetJob(MakeJob("T.up", {start.x, start.y, start.z}));
    EXPECT_TRUE(engine.ConvertBuffer(tape, c.cls));
    return c;
}

std::string WithoutFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

// The errors `morvex check` reports.
std::uint64_t CheckErrors(const CPathInput& input, const Vec3& start, std::string* what = nullptr) {
    CFindings findings;
    TapeCheckOptions options;
    options.start = start;
    CheckPath(input, options, findings);
    if (what != nullptr) {
        for (const Finding& f : findings.Sorted()) {
            if (f.severity == FindingSeverity::Error) *what += std::to_string(f.line) + ": " + f.message + "\n";
        }
    }
    return findings.Count(FindingSeverity::Error);
}

struct RoundTrip {
    std::string tape2, cls2;
    std::vector<TapeNote> notes;
    std::vector<MessageId> messages2;
    TapeReport report;
};

// tape → CLS → tape′ → CLS′, and what the tape′ is made of.
RoundTrip Trip(const std::string& cls) {
    RoundTrip r;
    r.tape2 = TapeOf(CPathInput::ClsText(cls), {}, &r.report, &r.notes);
    const Conversion back = Convert(r.tape2, ConverterStart(r.report.startOption));
    r.cls2 = back.cls;
    r.messages2 = back.messages;
    return r;
}

// What every tape the writer makes is: a comment with the start point, then
// N-numbered blocks in order, CR LF, no line longer than the converter reads.
void ExpectWellFormed(const std::string& tape) {
    ASSERT_TRUE(tape.starts_with("(morvex: convert with -s ")) << tape.substr(0, 80);
    std::uint64_t n = 0;
    std::size_t at = 0;
    bool first = true;
    while (at < tape.size()) {
        const std::size_t end = tape.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "line without CR LF at byte " << at;
        const std::string line = tape.substr(at, end - at);
        EXPECT_LE(line.size(), kTapeLineLimit) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        if (!first) {
            EXPECT_EQ(line, "N" + std::to_string(++n) + line.substr(line.find(' '))) << line;
        }
        first = false;
        at = end + 2;
    }
}

// Messages of tape′ are only those its path causes: the XZ plane's warning, and
// a bad feed only where the CLS has a feed below zero (which only a bad code gives).
void ExpectOnlyPathMessages(const RoundTrip& r, const std::string& cls) {
    const bool negativeFeed = cls.find("FEDRAT/-") != std::string::npos;
    for (const MessageId id : r.messages2) {
        const bool allowed =
            id == MessageId::Written || id == MessageId::Indramat || (id == MessageId::BadFeed && negativeFeed);
        EXPECT_TRUE(allowed) << "message " << static_cast<int>(id);
    }
}

void ExpectSameCls(const std::string& name, const std::string& tape, const Vec3& start) {
    SCOPED_TRACE(name);
    const Conversion original = Convert(tape, start);
    const RoundTrip r = Trip(original.cls);
    ExpectWellFormed(r.tape2);
    EXPECT_EQ(WithoutFirstLine(r.cls2), WithoutFirstLine(original.cls)) << "tape′:\n" << r.tape2;
    for (const TapeNote& n : r.notes) ADD_FAILURE() << "note on CLS line " << n.line << ": " << n.text;
    ExpectOnlyPathMessages(r, original.cls);
    // The check of tape′ finds no error the original tape does not have (the
    // CLS keeps the converter's wrong centres, and moves before the first F).
    const Vec3 start2 = ConverterStart(r.report.startOption);
    std::string tapeErrors, originalErrors;
    const std::uint64_t ofTape = CheckErrors(CPathInput::TapeText(r.tape2, "T.up", start2), start2, &tapeErrors);
    const std::uint64_t ofOriginal = CheckErrors(CPathInput::TapeText(tape, "T.up", start), start, &originalErrors);
    EXPECT_LE(ofTape, ofOriginal) << "tape′:\n" << tapeErrors << "original:\n" << originalErrors;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TapeWriter, ExamplesComeBackAsTheirCls) {
    for (const char* name : {"bracket", "flange", "pocket"}) {
        const std::string tape = ReadFile(std::string(MORVEX_SOURCE_DIR "/examples/") + name + ".up");
        ASSERT_FALSE(tape.empty()) << name;
        for (const Vec3& start : {Vec3{0, 0, 0}, Vec3{12.3456789, -0.1, 1234.56789}, Vec3{-0.00001, 0.3, -7.77}}) {
            ExpectSameCls(std::string(name) + " from " + std::to_string(start.x), tape, start);
        }
    }
}

// Cases the generated tapes meet only by chance.
TEST(TapeWriter, PendingRulesStartPointsAndSignsComeBack) {
    struct Case {
        const char* name;
        const char* tape;
        Vec3 start;
    };
    const Case cases[] = {
        {"no F word: no tool header", "G17G1X100Y200\nG3X-100Y100I100\nM8\n", {1.5, 2.5, 3.5}},
        {"full circle without a move: the block vanishes", "G17G1X100F4650\nG3X0Y0I1000\nG1Y100\n", {}},
        {"M8 in an arc waits for the straight move", "G17G1X100F4650\nG3X-1000Y1000I1000M8\nG1X100\n", {}},
        {"M1 with a move waits for a line without", "G1X100F4650M1\nY100\nM3\nM1X5\n\n", {}},
        {"M5 alone: the end writes none", "G1X100F4650\nM5\n", {}},
        {"M5 with a move: the end writes another", "G1X100F4650\nM5X100\n", {}},
        {"M5 twice alone", "G1X100F4650\nM5\nX100\nM5\n", {}},
        {"tool after the first feed, compensation with it", "T4G1X100F4650\nT3G41X100\nG40X10\nT0G42X5\n", {}},
        {"G41 G40 in one block", "G1X100F4650\nG41G40X10\nG40\nG1X5\n", {}},
        {"dwell before an arc", "G17G1X100F4650\nG4X50Y300\nG3X100Y-100I100\n", {}},
        {"a move too small to show picks the case",
         "G17G1X100F4650\nG3X0.001Y1000I1000\nG2X-0.001Y-1000J1000\n", {0.00004, 0, 0}},
        {"start just below zero", "G1X0F4650\nG17G2X-1Y1J1\n", {-0.00001, -0.00004, 0}},
        {"feeds no row decodes", "G1X100F300\nF4200\nF-5\nF0.5\nF0\nX1\n", {}},
        {"the XZ plane's sense", "G18G1X100F4650\nG2X1000Z-1000K1000\nG3X-1000Z1000I1000\n", {}},
        {"far from the origin", "G1X99999999Y-99999999F4799\nX-1.5\nG19G3Y-1000Z1000J1000\n", {999999.9, -0.5, 7}},
        {"blocks before the first feed, then the header", "G17G1X100\nG2X100Y-100J100\nT7\nF4712\n", {3, 4, 5}},
    };
    for (const Case& c : cases) ExpectSameCls(c.name, c.tape, c.start);
}

// A move the CLS does not show (a full circle's move along its axis, which the
// converter refuses but follows) cannot come back without that refusal: the
// arc after it is noted, never silently changed.
TEST(TapeWriter, AMoveTheClsDoesNotShowIsNoted) {
    const Conversion original = Convert("G17G1X100F4650\nG3Z-500I1000\nG19G2Y1000Z-1000J1000\n", {});
    const RoundTrip r = Trip(original.cls);
    ASSERT_FALSE(r.notes.empty()) << r.tape2;
    EXPECT_NE(r.notes[0].text.find("CIRCLE/"), std::string::npos) << r.notes[0].text;
    EXPECT_EQ(r.notes[0].line, 11u) << r.notes[0].text;
}

// Values no word of the tape holds (the converter reads 19 characters of a word,
// 11 of a feed code) are left out with a note, never cut into another value.
TEST(TapeWriter, ValuesTooLargeForAWordAreLeftOut) {
    const std::string cls = "TOOL PATH/H\r\nFEDRAT/1e25\r\nGOTO/1e20,0,0\r\nGOTO/10,0,0\r\n"
                            "CIRCLE/1e20,0,0,0,0,1,1e20\r\nGOTO/0,10,0\r\nEND-OF-PATH";
    std::vector<TapeNote> notes;
    TapeReport report;
    const std::string tape = TapeOf(CPathInput::ClsText(cls), {}, &report, &notes);
    ExpectWellFormed(tape);
    EXPECT_EQ(tape, "(morvex: convert with -s 0,0,0)\r\nN1 X1000\r\n");
    std::vector<std::uint64_t> lines;
    for (const TapeNote& n : notes)
        if (n.text.find("left out") != std::string::npos) lines.push_back(n.line);
    EXPECT_EQ(lines, (std::vector<std::uint64_t>{2, 3, 5})) << notes.size();
}

// ---- Generated tapes ----------------------------------------------------------

// Feed codes of every row of both tables, with decimals, at the bases, and
// codes no row decodes.
const char* const kFeeds[] = {"F301",   "F350",   "F399.5", "F400",   "F475",   "F500",   "F550",    "F600",
                              "F650",   "F700",   "F712",   "F800",   "F4000",  "F4301",  "F4350",   "F4400",
                              "F4450",  "F4500",  "F4550",  "F4600",  "F4650",  "F4700",  "F4712",   "F4712.3",
                              "F4712.5", "F4799", "F9999",  "F0",     "F300",   "F4200",  "F-5",     "F0.5",
                              "F4301.7", "F612.25", "F0350", "F+4650"};
const char* const kFunctions[] = {"M0", "M1", "M5", "M7", "M8", "M9", "M3", "M30", "M00"};

std::string GeneratedTape(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto number = [&](int lo, int hi) {
        // Mostly whole hundredths; some with decimals, as some tapes have them.
        const int whole = pick(lo, hi);
        if (pick(0, 9) != 0) return std::to_string(whole);
        return std::to_string(whole) + "." + std::to_string(pick(0, 99));
    };
    std::string tape;
    // Blocks before the first feed, sometimes: they come before the tool header.
    if (pick(0, 2) == 0) tape += "G17G1X" + number(-3000, 3000) + "Y" + number(-3000, 3000) + "\n";
    if (pick(0, 1)) tape += "T" + std::to_string(pick(0, 12)) + "\n";
    tape += "G1X" + number(-3000, 3000) + "Y" + number(-3000, 3000) + kFeeds[pick(0, 35)] + "\n";
    int plane = pick(0, 3) == 0 ? 0 : 17 + pick(0, 2);
    if (plane != 0) tape += "G" + std::to_string(plane) + "\n";
    for (int block = 0, blocks = pick(20, 90); block < blocks; ++block) {
        const int kind = pick(0, 15);
        if (kind == 0) {
            tape += std::string(kFeeds[pick(0, 35)]) + "\n";
        } else if (kind == 1) {
            tape += std::string(kFunctions[pick(0, 8)]) + "\n";
        } else if (kind == 2) {
            // M functions with a move: some are written there, some wait.
            tape += std::string(kFunctions[pick(0, 8)]) + "X" + number(-500, 500) + "Y" + number(-500, 500) + "\n";
        } else if (kind == 3) {
            // Compensation, with a tool number given now and then.
            std::string words = pick(0, 2) == 0 ? "T" + std::to_string(pick(0, 20)) : "";
            words += pick(0, 1) ? "G41" : "G42";
            if (pick(0, 3) == 0) {
                tape += words + "\n";  // waits for the next straight move
            } else {
                tape += words + "G1X" + number(-2000, 2000) + "\n";
            }
            tape += "G1Y" + number(-2000, 2000) + "\n";
            tape += pick(0, 1) ? "G40X" + number(-2000, 2000) + "\n" : "G40\nX" + number(-500, 500) + "\n";
        } else if (kind == 4) {
            tape += "G4X" + number(-300, 300) + "Y" + number(-300, 300) + "\n";  // a dwell keeps X, moves Y
        } else if (kind <= 7) {
            tape += "G1X" + number(-2000, 2000) + "Y" + number(-2000, 2000) + "Z" + number(-500, 500) + "\n";
        } else if (kind == 8) {
            tape += "G1X" + number(-3, 3) + "\n";  // moves of a hundredth or none
        } else {
            // Arcs between lattice points of a circle: within one quadrant the
            // converter's rule gives their centre, over several it does not.
            const int newPlane = 17 + pick(0, 2);
            std::string words = newPlane != plane ? "G" + std::to_string(newPlane) : "";
            plane = newPlane;
            const int k = pick(0, 5) == 0 ? 1 : 100 * pick(1, 8);
            const LatticeArc arc = RandomLatticeArc(rng, k);
            const PlaneLetters l = LettersOf(plane);
            words += pick(0, 1) ? "G2" : "G3";
            // Words of zero may be left out, as tapes do.
            if (arc.du != 0 || pick(0, 1)) words += std::string(1, l.axes[0]) + std::to_string(arc.du);
            if (arc.dv != 0 || pick(0, 1)) words += std::string(1, l.axes[1]) + std::to_string(arc.dv);
            if (pick(0, 2) == 0) words += std::string(l.normal) + number(-300, 300);
            if (arc.ou != 0 || pick(0, 1)) words += std::string(1, l.offsets[0]) + std::to_string(arc.ou);
            if (arc.ov != 0 || pick(0, 1)) words += std::string(1, l.offsets[1]) + std::to_string(arc.ov);
            if (pick(0, 9) == 0) words += kFunctions[pick(0, 8)];  // waits for a later block
            tape += words + "\n";
        }
    }
    if (pick(0, 1)) tape += "M9\nM5\n";
    tape += "M30\n";
    return tape;
}

Vec3 NoFloatStart(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    return {pick(-9999, 9999) * 0.123456789, pick(-9999, 9999) * 0.0101010101, 12345.6789 + pick(0, 9) * 0.1};
}

// 600 tapes: every plane, helices, every feed row, dwells, compensation and
// pending functions, wrong arcs and full circles, start points no float holds.
TEST(TapeWriter, GeneratedTapesComeBackAsTheirCls) {
    int arcs[3] = {}, helices = 0, wrongArcs = 0, failures = 0;
    for (unsigned seed = 1; seed <= 600; ++seed) {
        std::mt19937 rng(seed);
        const Vec3 start = seed % 3 == 0 ? Vec3{} : NoFloatStart(rng);
        const std::string tape = GeneratedTape(rng);
        ExpectSameCls("generated tape " + std::to_string(seed), tape, start);
        if (HasFailure()) {
            ADD_FAILURE() << "tape " << seed << ":\n" << tape;
            if (++failures == 5) break;
        }
        const CToolPath path = ParseCls(Convert(tape, start).cls);
        for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
            const ClsMove& m = path.m_moves[i];
            if (m.arc < 0) continue;
            const ClsArc& a = path.m_arcs[static_cast<std::size_t>(m.arc)];
            const int p = std::fabs(a.axis.z) > 0.5 ? 0 : std::fabs(a.axis.y) > 0.5 ? 1 : 2;
            ++arcs[p];
            const Vec3 s = path.MoveStart(i);
            if (std::fabs(Dot(m.end - s, a.axis)) > 1e-6) ++helices;
            if (ArcDeviation(a, m.end) > 0.01) ++wrongArcs;
        }
    }
    // The tapes reached what they are for.
    EXPECT_GT(arcs[0], 500);
    EXPECT_GT(arcs[1], 500);
    EXPECT_GT(arcs[2], 500);
    EXPECT_GT(helices, 300);
    EXPECT_GT(wrongArcs, 300) << "arcs the converter puts off their circle";
}

// ---- Feeds --------------------------------------------------------------------

TEST(TapeWriter, FeedCodesDecodeToTheFeed) {
    struct Case {
        double feed;
        bool exists;
    };
    const Case cases[] = {{0, true},       {0.01, true},     {0.5, true},        {1, true},      {7.5, true},
                          {10, true},      {99.9999, true},  {100, true},        {1000, true},   {1229.9805, true},
                          {4300, true},    {330000, true},   {529900, true},     {0.0001, true}, {123450, true},
                          {-5, true},      {-0.5, true},     {123456.7891, false}, {123456.78, false}};
    for (const Case& c : cases) {
        std::string code;
        const bool found = FeedCode(c.feed, code);
        EXPECT_EQ(found, c.exists) << c.feed << " " << code;
        if (!c.exists) continue;
        char want[64], got[64];
        std::snprintf(want, sizeof want, "%.4f", c.feed);
        float value = 0;
        std::from_chars(code.data(), code.data() + code.size(), value);
        std::snprintf(got, sizeof got, "%.4f", DecodeFeed(value));
        EXPECT_STREQ(got, want) << "F" << code;
        EXPECT_LE(code.size(), 11u) << code;
    }
}

// ---- CLS files of other systems -----------------------------------------------

// A note names the record on `line` (a GOTO/) or its CIRCLE/ just before it.
bool told_about(const std::vector<TapeNote>& notes, std::uint64_t line) {
    for (const TapeNote& n : notes)
        if (n.line == line || n.line + 1 == line) return true;
    return false;
}

TEST(TapeWriter, ClsOfAnotherSystemIsTracedWithinTheRounding) {
    const std::string cls = ReadFile(MORVEX_TOOLPATH_TEST_DATA "/other-system.cls");
    ASSERT_FALSE(cls.empty());
    std::vector<TapeNote> notes;
    TapeReport report;
    const std::string tape = TapeOf(CPathInput::ClsText(cls), {}, &report, &notes);
    ExpectWellFormed(tape);
    std::string told;
    for (const TapeNote& n : notes) told += std::to_string(n.line) + ": " + n.text + "\n";
    SCOPED_TRACE(told + tape);
    const Conversion back = Convert(tape, ConverterStart(report.startOption));
    std::string errors;
    EXPECT_EQ(CheckErrors(CPathInput::TapeText(tape, "T.up", ConverterStart(report.startOption)),
                          ConverterStart(report.startOption), &errors),
              0u)
        << errors;
    for (const MessageId id : back.messages) {
        EXPECT_TRUE(id == MessageId::Written || id == MessageId::Indramat) << static_cast<int>(id);
    }

    // Every end point and centre of the CLS is on the tape's path within 0.005 mm,
    // except where a note tells of it.
    const CToolPath theirs = ParseCls(cls);
    const CToolPath ours = ParseCls(back.cls);
    auto near = [](const Vec3& a, const Vec3& b) { return Length(a - b) <= 0.005; };
    std::size_t j = 0;
    for (std::size_t i = 0; i < theirs.m_moves.size(); ++i) {
        const ClsMove& m = theirs.m_moves[i];
        // Pieces of a split arc end on the way; the arc's end is among ours.
        std::size_t k = j;
        while (k < ours.m_moves.size() && !near(ours.m_moves[k].end, m.end)) ++k;
        const bool told = told_about(notes, m.line);
        if (k == ours.m_moves.size()) {
            EXPECT_TRUE(told) << "CLS line " << m.line << ": end " << m.end.x << "," << m.end.y << "," << m.end.z
                              << " not reached";
            continue;
        }
        if (m.arc >= 0) {
            const ClsArc& a = theirs.m_arcs[static_cast<std::size_t>(m.arc)];
            for (std::size_t p = j; p <= k && !told; ++p) {
                ASSERT_GE(ours.m_moves[p].arc, 0) << "CLS line " << m.line;
                const ClsArc& b = ours.m_arcs[static_cast<std::size_t>(ours.m_moves[p].arc)];
                EXPECT_TRUE(near(a.centre, b.centre)) << "CLS line " << m.line << " piece " << p - j;
                EXPECT_NEAR(Dot(a.axis, b.axis), 1, 1e-9) << "CLS line " << m.line;
            }
        }
        j = k + 1;
    }
    EXPECT_EQ(j, ours.m_moves.size());
}

}  // namespace
