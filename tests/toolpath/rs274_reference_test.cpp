// The G-code against an interpreter no one here wrote: LinuxCNC's standalone
// `rs274` (Debian's linuxcnc-uspace, unpacked by scripts/fetch-rs274.sh into the
// build folder) runs the G-code of generated tapes, and the canonical moves it
// prints must be morvex's own path: end points, arc centres and turning sense
// within 2e-4 mm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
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
#include "path_source.h"
#include "recoder.h"
#include "arc_centres.h"
#include "tape_check.h"
#include "text_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTolerance = 2e-4;  // mm
const fs::path kRs274Dir = MORVEX_RS274_DIR;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Tapes with arcs in every plane ------------------------------------------------

// Points of a circle of radius 5k whose coordinates are whole multiples of k:
// arcs between them end exactly on their circle.
const int kLattice[12][2] = {{5, 0}, {4, 3}, {3, 4}, {0, 5}, {-3, 4}, {-4, 3},
                             {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};

// A tape of straight moves, feeds, machine functions and arcs in the three planes
// in both directions (some helical); the converter's centre rule puts some arcs'
// ends off their circle, which the G-code writes about another centre or straight.
std::string GenerateTape(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string tape = "%\nT" + std::to_string(pick(1, 9)) + "G17G1X" + std::to_string(pick(-3000, 3000)) + "Y" +
                       std::to_string(pick(-3000, 3000)) + "F4650\n";
    const char* const feeds[] = {"F4650", "F4712", "F4550", "F4799"};
    const char* const functions[] = {"M8", "M9", "M0", "M1"};
    int plane = 17;
    for (int block = 0; block < 80; ++block) {
        const int kind = pick(0, 9);
        if (kind == 0) {
            tape += std::string(feeds[pick(0, 3)]) + "\n";
            continue;
        }
        if (kind == 1) {
            tape += std::string(functions[pick(0, 3)]) + "\n";
            continue;
        }
        if (kind <= 3) {
            tape += "G1X" + std::to_string(pick(-2000, 2000)) + "Y" + std::to_string(pick(-2000, 2000)) + "Z" +
                    std::to_string(pick(-500, 500)) + "\n";
            continue;
        }
        const int newPlane = 17 + pick(0, 2);
        std::string words = newPlane != plane ? "G" + std::to_string(newPlane) : "";
        plane = newPlane;
        const int k = 100 * pick(1, 8);  // hundredths
        const int from = pick(0, 11);
        int to = pick(0, 11);
        if (to == from) to = (to + pick(1, 11)) % 12;
        const int du = (kLattice[to][0] - kLattice[from][0]) * k;
        const int dv = (kLattice[to][1] - kLattice[from][1]) * k;
        // Offsets from the start to the centre; the converter takes their magnitudes only.
        const int ou = -kLattice[from][0] * k * (pick(0, 1) ? 1 : -1);
        const int ov = -kLattice[from][1] * k * (pick(0, 1) ? 1 : -1);
        const char* axes = plane == 17 ? "XY" : plane == 18 ? "XZ" : "YZ";
        const char* offsets = plane == 17 ? "IJ" : plane == 18 ? "IK" : "JK";
        const char* normal = plane == 17 ? "Z" : plane == 18 ? "Y" : "X";
        words += pick(0, 1) ? "G2" : "G3";
        words += std::string(1, axes[0]) + std::to_string(du) + axes[1] + std::to_string(dv);
        if (pick(0, 3) == 0) words += std::string(normal) + std::to_string(pick(-300, 300));  // helical
        words += std::string(1, offsets[0]) + std::to_string(ou) + offsets[1] + std::to_string(ov);
        tape += words + "\n";
    }
    tape += "M9\nM5\nM30\n";
    return tape;
}

// ---- Running rs274 -----------------------------------------------------------------

struct Rs274Run {
    int status = -1;
    std::string out;  // the canonical calls
    std::string err;
};

// rs274 of the unpacked package on `program`, in `dir`, with the package's libraries.
Rs274Run RunRs274(const fs::path& dir, const std::string& program) {
    Rs274Run run;
#ifndef _WIN32
    std::ofstream(dir / "prog.ngc", std::ios::binary) << program;
    std::string tools;  // every tool the tapes load, of diameter 0: compensation moves nothing
    for (int t = 1; t <= 99; ++t) tools += "T" + std::to_string(t) + " P" + std::to_string(t) + " Z0 D0\n";
    std::ofstream(dir / "tool.tbl", std::ios::binary) << tools;

    std::string libraryPath;
    std::istringstream folders(ReadText(kRs274Dir / "LIBRARY_PATH"));
    for (std::string folder; std::getline(folders, folder);) {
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
    int plane = 0;
    std::string text;  // where it comes from, for failure messages
};

Vec3 PlaneNormal(int plane) { return plane == 17 ? Vec3{0, 0, 1} : plane == 18 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}; }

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
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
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
            m.plane = plane;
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

// morvex's own path as the G-code is to run it: the move to the start point, then
// every move of the path; an arc whose end lies off its circle goes about the one
// centre that puts the end on it, or straight when no single centre does.
std::vector<CanonMove> OwnMoves(const CToolPath& path, int& arcsInPlane17, int& arcsInPlane18, int& arcsInPlane19,
                                int& refitted) {
    std::vector<CanonMove> out;
    CanonMove start;
    start.end = path.m_start;
    start.text = "start point";
    out.push_back(start);
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        CanonMove m;
        m.end = move.end;
        m.text = "CLS line " + std::to_string(move.line);
        if (move.arc >= 0) {
            ClsArc arc = path.m_arcs[static_cast<std::size_t>(move.arc)];
            const Vec3& from = path.MoveStart(i);
            bool straight = false;
            if (ArcDeviation(arc, move.end) > kDefaultArcTolerance) {
                const std::vector<Vec3> fits = FittingCentres(JudgeArc(from, arc, move.end, kDefaultArcTolerance));
                straight = fits.size() != 1;
                if (!straight) arc.centre = fits[0], ++refitted;
            }
            const ArcGeometry g = MakeArcGeometry(from, arc, move.end);
            if (!straight && !g.degenerate) {
                m.arc = true;
                m.plane = std::fabs(arc.axis.z) > 0.5 ? 17 : std::fabs(arc.axis.y) > 0.5 ? 18 : 19;
                m.centre = InPlane(m.plane, arc.centre);
                m.normal = g.normal;
                (m.plane == 17 ? arcsInPlane17 : m.plane == 18 ? arcsInPlane18 : arcsInPlane19) += 1;
            }
        }
        out.push_back(m);
    }
    return out;
}

bool Near(const Vec3& a, const Vec3& b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

std::string Text(const Vec3& p) {
    return "(" + GcodeNumber(p.x) + ", " + GcodeNumber(p.y) + ", " + GcodeNumber(p.z) + ")";
}

struct ReferenceCase {
    std::string name;
    std::string tape;
    Vec3 start;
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

    // Converts the tape, writes its G-code, runs rs274 on it and compares every move.
    void Compare(const ReferenceCase& c, int& arcs17, int& arcs18, int& arcs19, int& refitted) {
        SCOPED_TRACE(c.name);
        CToolPath path;
        CSourceLines lines;
        ReadHeldPath(CPathInput::TapeText(c.tape, "деталь.up", c.start), path, kDefaultArcTolerance, nullptr,
                     [&](const CBlockEvent& b) { lines.NoteBlock(b.sourceLine, b.recordsWritten); });
        GcodeOptions options;
        options.sourceName = "деталь.up";
        const std::string gcode = WriteGcode(path, options, &lines, nullptr);

        const Rs274Run run = RunRs274(m_dir, gcode);
        ASSERT_EQ(run.status, 0) << run.err << "\n" << gcode;
        std::string complaints;
        std::istringstream err(run.err);
        for (std::string line; std::getline(err, line);) {
            if (line != "executing") complaints += line + "\n";
        }
        EXPECT_TRUE(complaints.empty()) << complaints;
        ASSERT_NE(run.out.find("PROGRAM_END()"), std::string::npos) << run.out;

        const std::vector<CanonMove> theirs = ParseCanon(run.out);
        const std::vector<CanonMove> ours = OwnMoves(path, arcs17, arcs18, arcs19, refitted);
        ASSERT_EQ(theirs.size(), ours.size()) << gcode << run.out;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const CanonMove& a = theirs[i];
            const CanonMove& b = ours[i];
            const std::string where = "move " + std::to_string(i) + " (" + b.text + "): rs274 " + a.text;
            ASSERT_EQ(a.arc, b.arc) << where;
            EXPECT_TRUE(Near(a.end, b.end, kTolerance)) << where << " ends at " << Text(a.end) << ", morvex at "
                                                       << Text(b.end);
            if (!b.arc) continue;
            EXPECT_EQ(a.plane, b.plane) << where;
            EXPECT_TRUE(Near(a.centre, b.centre, kTolerance))
                << where << " centre " << Text(a.centre) << ", morvex " << Text(b.centre);
            EXPECT_TRUE(Near(a.normal, b.normal, 1e-9))
                << where << " turns about " << Text(a.normal) << ", morvex about " << Text(b.normal);
        }
    }

    fs::path m_dir;
};

TEST_F(Rs274Reference, GeneratedTapesWithArcsInEveryPlane) {
    std::vector<ReferenceCase> cases;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        cases.push_back({"seed " + std::to_string(seed), GenerateTape(seed),
                         seed % 3 == 0 ? Vec3{12.5, -7.25, 30} : Vec3{}});
    }
    int arcs17 = 0, arcs18 = 0, arcs19 = 0, refitted = 0;
    for (const ReferenceCase& c : cases) Compare(c, arcs17, arcs18, arcs19, refitted);
    // The tapes reached what they are for.
    EXPECT_GT(arcs17, 20);
    EXPECT_GT(arcs18, 20);
    EXPECT_GT(arcs19, 20);
    EXPECT_GT(refitted, 5) << "arcs written about another centre";
}

TEST_F(Rs274Reference, CompensationToolsAndStops) {
    const ReferenceCase c{"bracket-like tape with compensation",
                          "T4G17G1X1000F4712\nZ-500F4650\nG41X6000\nG3X1000Y1000J1000\nG1Y3000\nM0\n"
                          "G3X-1000Y1000I1000\nG1X-6000\nG40Z500\nG42X-1000\nG2X-1000Y-1000J1000\nM1\nG1Y-1000\n"
                          "G40X1000\nM9\nM5\n",
                          {5, 5, 5}};
    int arcs17 = 0, arcs18 = 0, arcs19 = 0, refitted = 0;
    Compare(c, arcs17, arcs18, arcs19, refitted);
    EXPECT_EQ(arcs17, 3);
}

}  // namespace
