// The G-code against an interpreter no one here wrote: LinuxCNC's standalone
// `rs274` (Debian's linuxcnc-uspace, unpacked by scripts/fetch-rs274.sh into the
// build folder) runs the G-code of generated tapes (clean ones, ones from start
// points no float holds, hostile ones) with a tool table of their tools. It must
// run every one to its end, and the moves it makes must be the path of the CLS
// file within 1e-3 mm, except where morvex's notes say why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "gcode_writer.h"
#include "path_follower.h"
#include "tape_writer.h"
#include "convert_support.h"
#include "lattice_arcs.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTolerance = 1e-3;  // mm
const fs::path kRs274Dir = MORVEX_RS274_DIR;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---- Tapes -----------------------------------------------------------------------

// A tape of straight moves, feeds, machine functions, compensation and arcs in
// the three planes in both directions (some helical); the converter's centre
// rule puts some arcs' ends off their circle, which the G-code writes about
// another centre or straight.
std::string CleanTape(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string tape = "%\nT" + std::to_string(pick(1, 9)) + "G17G1X" + std::to_string(pick(-3000, 3000)) + "Y" +
                       std::to_string(pick(-3000, 3000)) + "F4650\n";
    const char* const feeds[] = {"F4650", "F4712", "F4550", "F4799"};
    const char* const functions[] = {"M8", "M9", "M0", "M1", "M5", "M3"};
    int plane = 17;
    for (int block = 0, blocks = pick(20, 80); block < blocks; ++block) {
        const int kind = pick(0, 11);
        if (kind == 0) {
            tape += std::string(feeds[pick(0, 3)]) + "\n";
            continue;
        }
        if (kind == 1) {
            tape += std::string(functions[pick(0, 5)]) + "\n";
            continue;
        }
        if (kind == 2) {
            // Compensation in the XY or XZ plane on straight moves, off before anything else.
            plane = pick(0, 1) ? 17 : 18;
            tape += "G" + std::to_string(plane) + (pick(0, 1) ? "G41" : "G42") + "G1X" +
                    std::to_string(pick(-2000, 2000)) + "\n";
            tape += "Y" + std::to_string(pick(-2000, 2000)) + "\nG40X" + std::to_string(pick(-2000, 2000)) + "\n";
            continue;
        }
        if (kind <= 4) {
            tape += "G1X" + std::to_string(pick(-2000, 2000)) + "Y" + std::to_string(pick(-2000, 2000)) + "Z" +
                    std::to_string(pick(-500, 500)) + "\n";
            continue;
        }
        const int newPlane = 17 + pick(0, 2);
        std::string words = newPlane != plane ? "G" + std::to_string(newPlane) : "";
        plane = newPlane;
        const int k = 100 * pick(1, 8);  // hundredths
        const LatticeArc arc = RandomLatticeArc(rng, k);
        const PlaneLetters l = LettersOf(plane);
        words += pick(0, 1) ? "G2" : "G3";
        words += std::string(1, l.axes[0]) + std::to_string(arc.du) + l.axes[1] + std::to_string(arc.dv);
        if (pick(0, 3) == 0) words += std::string(l.normal) + std::to_string(pick(-300, 300));  // helical
        words += std::string(1, l.offsets[0]) + std::to_string(arc.ou) + l.offsets[1] + std::to_string(arc.ov);
        tape += words + "\n";
    }
    tape += "M9\nM5\nM30\n";
    return tape;
}

// A tape with what no control takes among sound blocks: moves and arcs before
// the first feed, feeds of zero and below, compensation twice, in the YZ plane
// and across plane and tool changes, tool numbers below zero and past any
// table, huge numbers, arcs without offsets, full circles, long lines and bytes
// of any kind.
std::string HostileTape(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const kBlocks[] = {
        "G17G1X1000Y2000",        "G3X-1000Y1000I1000",  "F0",              "F-4650",        "F4200",
        "G41G1X500",              "G42X100",             "G40",             "G19G41G1Y100",  "G19G2Y1000Z1000J1000",
        "T-5",                    "T999999999",          "T7",              "G41T3X100",     "X999999999999",
        "G3X1000Y1000",           "G17G3Z-500I1000",     "G2X100Y100I100",  "M0",            "M1",
        "G18G3X1000Z1000I1000K0", "G1X1.5Y-2.25Z0.125",  "x100",            "G4X200Y100",    "(X-50 DEEP) Y100",
        "X100X200",               "G90G1X10",            "N5G1X100F4712",   "M8",            "G0X100",
    };
    std::string tape;
    const int start = pick(0, 2);
    if (start == 0) tape += "G17G1X1000Y2000\nG3X-1000Y1000I1000F4650\n";  // the header's origin between
    if (start == 1) tape += "G2X100Y100I100\nG17G1X100F4650\n";            // an arc before any plane or feed
    for (int block = 0, blocks = pick(10, 60); block < blocks; ++block) {
        const int kind = pick(0, 9);
        if (kind <= 5) {
            tape += std::string(kBlocks[pick(0, static_cast<int>(std::size(kBlocks)) - 1)]) + "\n";
        } else if (kind == 6) {
            // Bytes of any kind; a line of them may be longer than 98 characters.
            static const char kBytes[] = "XYZIJKFGMTN0123456789+-. \t()%xS;\x1b\xcf\xcb\xff";
            std::string line;
            for (int i = 0, n = pick(1, 140); i < n; ++i) line += kBytes[pick(0, static_cast<int>(sizeof kBytes) - 2)];
            tape += line + "\n";
        } else if (kind == 7) {
            tape += "G1X" + std::to_string(pick(-2000, 2000)) + "Y" + std::to_string(pick(-2000, 2000)) + "\n";
        } else if (kind == 8) {
            tape += "G1X100" + std::string(static_cast<std::size_t>(pick(90, 200)), ' ') + "Y100\n";
        } else {
            tape += CleanTape(rng).substr(0, 200);
            tape += "\n";
        }
    }
    return tape;
}

// Start points: whole millimetres, or values no float holds.
Vec3 StartPoint(std::mt19937& rng, bool whole) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    if (whole) return {static_cast<double>(pick(-50, 50)), static_cast<double>(pick(-50, 50)), 0};
    return {pick(-9999, 9999) * 0.123456789, pick(-9999, 9999) * 0.0101010101, 12345.6789 + pick(0, 9) * 0.1};
}

// ---- Running rs274 -----------------------------------------------------------------

struct Rs274Run {
    int status = -1;
    std::string out;  // the canonical calls
    std::string err;  // what it said: "executing", then an error and the line it refused
};

// The tool numbers of the G-code's T and D words, for the tool table.
std::set<long long> ToolsOf(const std::string& gcode) {
    std::set<long long> tools{1};
    for (const std::string& line : Lines(gcode)) {
        const std::string words = line.substr(0, line.find('('));
        for (std::size_t i = 0; i < words.size(); ++i) {
            if ((words[i] != 'T' && words[i] != 'D') || (i > 0 && words[i - 1] != ' ')) continue;
            tools.insert(std::atoll(words.c_str() + i + 1));
        }
    }
    return tools;
}

// rs274 of the unpacked package on `program`, in `dir`, with the package's libraries.
Rs274Run RunRs274(const fs::path& dir, const std::string& program) {
    Rs274Run run;
#ifndef _WIN32
    std::ofstream(dir / "prog.ngc", std::ios::binary) << program;
    std::string tools;  // every tool the program loads, of diameter 0: compensation moves nothing
    int pocket = 0;
    for (const long long t : ToolsOf(program)) tools += "T" + std::to_string(t) + " P" + std::to_string(++pocket) + " Z0 D0\n";
    std::ofstream(dir / "tool.tbl", std::ios::binary) << tools;

    std::string libraryPath;
    for (const std::string& folder : Lines(ReadText(kRs274Dir / "LIBRARY_PATH"))) {
        if (!folder.empty()) libraryPath += (libraryPath.empty() ? "" : ":") + (kRs274Dir / folder).string();
    }
    // rs274 keeps its tool table in HOME/.tool.mmap, truncated by each run: a home of
    // its own keeps runs side by side apart and the user's home clean.
    std::vector<std::string> env{"LD_LIBRARY_PATH=" + libraryPath, "HOME=" + dir.string()};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("LD_LIBRARY_PATH=", 0) != 0 && v.rfind("LD_PRELOAD=", 0) != 0 && v.rfind("HOME=", 0) != 0)
            env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    const std::string exe = (kRs274Dir / "root/usr/bin/rs274").string();
    const std::string in = (dir / "prog.ngc").string(), out = (dir / "canon.txt").string();
    const std::string table = (dir / "tool.tbl").string(), err = (dir / "stderr.txt").string();
    std::vector<std::string> args{exe, "-g", "-t", table, in, out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "posix_spawn failed: " + std::string(std::strerror(spawned));
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadText(out);
    run.err = ReadText(err);
#else
    (void)dir;
    (void)program;
#endif
    return run;
}

// ---- Moves ---------------------------------------------------------------------------

struct CanonMove {
    bool arc = false;
    Vec3 end;
    Vec3 centre;  // in-plane coordinates of an arc's centre; the normal one is 0
    Vec3 normal;  // an arc turns counter-clockwise about it
    std::string text;
};

Vec3 PlaneNormal(int plane) { return plane == 17 ? Vec3{0, 0, 1} : plane == 18 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}; }

int PlaneOf(const Vec3& axis) { return std::fabs(axis.z) > 0.5 ? 17 : std::fabs(axis.y) > 0.5 ? 18 : 19; }

// Keeps the in-plane coordinates of `p`, the normal one set to 0.
Vec3 InPlane(int plane, const Vec3& p) {
    return plane == 17 ? Vec3{p.x, p.y, 0} : plane == 18 ? Vec3{p.x, 0, p.z} : Vec3{0, p.y, p.z};
}

// The moves of rs274's canonical calls. ARC_FEED gives the end and centre in the
// plane's first and second axes (XY: X Y, XZ: Z X, YZ: Y Z), the rotation (+ is
// counter-clockwise about first × second) and the end on the normal axis.
std::vector<CanonMove> ParseCanon(const std::string& text) {
    std::vector<CanonMove> out;
    int plane = 17;
    for (const std::string& line : Lines(text)) {
        if (line.find("SELECT_PLANE(CANON_PLANE_XY)") != std::string::npos) plane = 17;
        if (line.find("SELECT_PLANE(CANON_PLANE_XZ)") != std::string::npos) plane = 18;
        if (line.find("SELECT_PLANE(CANON_PLANE_YZ)") != std::string::npos) plane = 19;
        const bool straight = line.find("STRAIGHT_FEED(") != std::string::npos ||
                              line.find("STRAIGHT_TRAVERSE(") != std::string::npos;
        const bool arc = line.find("ARC_FEED(") != std::string::npos;
        if (!straight && !arc) continue;
        std::string args = line.substr(line.find('(') + 1);
        args = args.substr(0, args.find(')'));
        std::vector<double> v;
        std::istringstream fields(args);
        for (std::string field; std::getline(fields, field, ',');) v.push_back(std::stod(field));
        CanonMove m;
        m.text = line;
        if (straight) {
            if (v.size() < 3) continue;
            m.end = {v[0], v[1], v[2]};
        } else {
            if (v.size() < 6) continue;
            m.arc = true;
            const double first = v[0], second = v[1], c1 = v[2], c2 = v[3], axisEnd = v[5];
            if (plane == 17) m.end = {first, second, axisEnd}, m.centre = {c1, c2, 0};
            if (plane == 18) m.end = {second, axisEnd, first}, m.centre = {c2, 0, c1};
            if (plane == 19) m.end = {axisEnd, first, second}, m.centre = {0, c1, c2};
            m.normal = PlaneNormal(plane) * (v[4] > 0 ? 1.0 : -1.0);
        }
        out.push_back(m);
    }
    return out;
}

// The CLS path's moves, each with its tape line.
struct OwnMove {
    std::uint64_t tapeLine = 0;
    Vec3 end;
    bool arc = false;
    Vec3 centre, normal;
    int plane = 0;
};

class CMoves final : public CPathTool {
public:
    std::vector<OwnMove> moves;
    Vec3 start;
    void Begin(const CPathBegin& begin) override { start = begin.start; }
    void OnMove(const CPathMove& move) override {
        OwnMove m;
        m.tapeLine = move.place->tapeLine;
        m.end = move.end;
        if (move.arc != nullptr) {
            m.arc = true;
            m.plane = PlaneOf(move.arc->arc.axis);
            m.centre = InPlane(m.plane, move.arc->arc.centre);
            m.normal = move.arc->arc.axis * -1.0;
        }
        moves.push_back(m);
    }
};

// Within 1e-3 mm, or a billionth of the value for numbers far out.
bool Near(double a, double b) { return std::fabs(a - b) <= std::max(kTolerance, 1e-9 * std::fabs(b)); }
bool Near(const Vec3& a, const Vec3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

std::string Text(const Vec3& p) {
    return "(" + GcodeNumber(p.x) + ", " + GcodeNumber(p.y) + ", " + GcodeNumber(p.z) + ")";
}

struct ReferenceCase {
    std::string name;
    std::string tape;
    Vec3 start;
    bool clean = true;
};

// What the tapes reached, so that a generator that stops making a case is noticed.
struct Reached {
    int arcs[3] = {};
    int refitted = 0, straight = 0, notes = 0, compensated = 0;
};

class Rs274Reference : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "rs274 runs on Linux only";
#else
        if (!fs::exists(kRs274Dir / "root/usr/bin/rs274") || !fs::exists(kRs274Dir / "LIBRARY_PATH")) {
            const std::string reason = ReadText(kRs274Dir / "REASON");
            GTEST_SKIP() << "LinuxCNC's rs274 is not in " << kRs274Dir.string() << ": "
                         << (reason.empty() ? "scripts/fetch-rs274.sh has not fetched it\n" : reason);
        }
#endif
        m_dir = fs::temp_directory_path() /
                ("morvex-rs274-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    // Writes the tape's G-code, runs rs274 on it and compares every move.
    void Compare(const ReferenceCase& c, Reached& reached) {
        SCOPED_TRACE(c.name);
        const CPathInput input = CPathInput::TapeText(c.tape, "деталь.up", c.start);
        GcodeOptions options;
        options.sourceName = "деталь.up";
        std::vector<GcodeNote> notes;
        const std::string gcode = GcodeOf(input, options, &notes);
        std::map<std::uint64_t, std::string> noted;  // by tape line
        for (const GcodeNote& n : notes) noted[n.line] += n.text + "; ";
        reached.notes += static_cast<int>(notes.size());
        if (gcode.find("\nG41") != std::string::npos || gcode.find("\nG42") != std::string::npos) ++reached.compensated;
        for (const std::string& line : Lines(gcode)) EXPECT_LT(line.size(), kGcodeLineLimit) << line;

        const Rs274Run run = RunRs274(m_dir, gcode);
        // Every refusal, and whether a note told of its tape line.
        std::string refusals;
        for (const std::string& line : Lines(run.err)) {
            if (line == "executing") continue;
            const std::size_t at = line.find("(tape line ");
            const std::uint64_t tapeLine = at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + 11, nullptr, 10);
            refusals += line + (tapeLine != 0 ? noted.count(tapeLine) ? "  [noted]" : "  [NOT NOTED]" : "") + "\n";
        }
        ASSERT_EQ(run.status, 0) << refusals << "\n" << gcode;
        EXPECT_TRUE(refusals.empty()) << refusals;
        ASSERT_NE(run.out.find("PROGRAM_END()"), std::string::npos) << run.out;

        CMoves own;
        FollowPath(input, own);
        const std::vector<CanonMove> theirs = ParseCanon(run.out);
        ASSERT_EQ(theirs.size(), own.moves.size() + 1) << gcode << run.out;
        EXPECT_TRUE(Near(theirs[0].end, own.start)) << "the start point " << Text(theirs[0].end);
        for (std::size_t i = 0; i < own.moves.size(); ++i) {
            const CanonMove& a = theirs[i + 1];
            const OwnMove& b = own.moves[i];
            const std::string note = noted.count(b.tapeLine) ? noted[b.tapeLine] : std::string();
            const std::string where = "move " + std::to_string(i) + " (tape line " + std::to_string(b.tapeLine) +
                                      (note.empty() ? "" : ": " + note) + "): rs274 " + a.text;
            EXPECT_TRUE(Near(a.end, b.end)) << where << " ends at " << Text(a.end) << ", the CLS at " << Text(b.end);
            if (!b.arc) {
                EXPECT_FALSE(a.arc) << where;
                continue;
            }
            if (!a.arc) {
                // Only where a note says so.
                EXPECT_NE(note.find("straight move"), std::string::npos) << where;
                ++reached.straight;
                continue;
            }
            ++reached.arcs[b.plane - 17];
            EXPECT_TRUE(Near(a.normal, b.normal)) << where << " turns about " << Text(a.normal) << ", the CLS about "
                                                  << Text(b.normal);
            if (note.find("written about the centre") != std::string::npos) {
                ++reached.refitted;
                continue;
            }
            EXPECT_TRUE(Near(a.centre, b.centre)) << where << " centre " << Text(a.centre) << ", the CLS's "
                                                  << Text(b.centre);
        }
        if (c.clean) {
            // A clean tape's notes are only about arcs off their circle.
            for (const GcodeNote& n : notes) {
                EXPECT_NE(n.text.find("off its circle"), std::string::npos) << "tape line " << n.line << ": " << n.text;
            }
        }
    }

    fs::path m_dir;
};

// 240 tapes: half of them from start points no float holds, a quarter hostile.
TEST_F(Rs274Reference, GeneratedTapesRunToTheirEnd) {
    std::vector<ReferenceCase> cases;
    for (unsigned seed = 1; seed <= 240; ++seed) {
        std::mt19937 rng(seed);
        const bool hostile = seed % 4 == 0;
        ReferenceCase c;
        c.name = std::string(hostile ? "hostile" : "clean") + " tape " + std::to_string(seed);
        c.start = StartPoint(rng, seed % 2 == 1);
        c.tape = hostile ? HostileTape(rng) : CleanTape(rng);
        c.clean = !hostile;
        cases.push_back(std::move(c));
    }
    Reached reached;
    for (const ReferenceCase& c : cases) Compare(c, reached);
    // The tapes reached what they are for.
    EXPECT_GT(reached.arcs[0], 200);
    EXPECT_GT(reached.arcs[1], 200);
    EXPECT_GT(reached.arcs[2], 200);
    EXPECT_GT(reached.refitted, 50) << "arcs written about another centre";
    EXPECT_GT(reached.straight, 50) << "arcs written as straight moves";
    EXPECT_GT(reached.compensated, 100) << "tapes with compensation";
}

TEST_F(Rs274Reference, CompensationToolsAndStops) {
    const ReferenceCase c{"bracket-like tape with compensation",
                          "T4G17G1X1000F4712\nZ-500F4650\nG41X6000\nG3X1000Y1000J1000\nG1Y3000\nM0\n"
                          "G3X-1000Y1000I1000\nG1X-6000\nG40Z500\nG42X-1000\nG2X-1000Y-1000J1000\nM1\nG1Y-1000\n"
                          "G40X1000\nM9\nM5\n",
                          {5, 5, 5}};
    Reached reached;
    Compare(c, reached);
    EXPECT_EQ(reached.arcs[0], 3);
    EXPECT_EQ(reached.refitted, 1) << "line 11 turns about another centre";
}

// The way back: the tape morvex tape writes from a tape's CLS file runs, as
// G-code, to the same moves as the original tape, move for move.
TEST_F(Rs274Reference, TapeOfTheClsRunsAsTheOriginal) {
    int moves = 0, arcs = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const Vec3 start = StartPoint(rng, seed % 2 == 1);
        const std::string tape = CleanTape(rng);
        SCOPED_TRACE("tape " + std::to_string(seed));
        const CPathInput original = CPathInput::TapeText(tape, "деталь.up", start);
        // The CLS file of the tape, then the tape of that CLS file.
        const std::string cls = ConvertToCls(tape, start);
        ASSERT_FALSE(cls.empty());
        TapeReport report;
        std::vector<TapeNote> notes;
        const std::string tape2 = TapeOf(CPathInput::ClsText(cls), {}, &report, &notes);
        EXPECT_TRUE(notes.empty()) << notes.front().text;
        const CPathInput back = CPathInput::TapeText(tape2, "деталь.up", ConverterStart(report.startOption));

        GcodeOptions options;
        options.sourceName = "деталь.up";
        const Rs274Run a = RunRs274(m_dir, GcodeOf(original, options));
        const Rs274Run b = RunRs274(m_dir, GcodeOf(back, options));
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        const std::vector<CanonMove> theirs = ParseCanon(a.out), ours = ParseCanon(b.out);
        ASSERT_EQ(ours.size(), theirs.size()) << tape2;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].arc, theirs[i].arc) << "move " << i << ": " << ours[i].text << " / " << theirs[i].text;
            EXPECT_TRUE(Near(ours[i].end, theirs[i].end)) << "move " << i << ": " << ours[i].text << " / " << theirs[i].text;
            if (ours[i].arc && theirs[i].arc) {
                EXPECT_TRUE(Near(ours[i].centre, theirs[i].centre)) << "move " << i << ": " << ours[i].text;
                EXPECT_TRUE(Near(ours[i].normal, theirs[i].normal)) << "move " << i << ": " << ours[i].text;
                ++arcs;
            }
            ++moves;
        }
    }
    EXPECT_GT(moves, 1000);
    EXPECT_GT(arcs, 300);
}

}  // namespace
