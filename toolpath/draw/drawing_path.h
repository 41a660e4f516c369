// A tool path held for drawing in about 16 bytes a move, for CLS files of tens of
// millions of moves: end points on the 0.0001 mm grid the converter writes them
// on (other values kept exactly apart), CLS lines as differences, arcs and feeds
// in their own compact lists, and the tape lines apart in about a byte a block.
// Loading it works out, in the same pass, the figures ComputePathFigures gives,
// the extents in each view and a box for every run of moves, so that drawing and
// hit-testing skip what is out of sight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "path_figures.h"
#include "path_view.h"
#include "tool_path.h"

// What a file was when it was read: written anew since (even with the same
// bytes), it is another.
struct CFileStamp {
    std::uint64_t device = 0, file = 0, size = 0;
    std::int64_t modified = 0;  // the file system's time of the last write
    bool known = false;
    bool operator==(const CFileStamp& other) const {
        return known && other.known && device == other.device && file == other.file && size == other.size &&
               modified == other.modified;
    }
};
CFileStamp StampOf(const std::string& file);

class CDrawingPath {
public:
    static constexpr std::size_t kRun = 256;  // moves in a run: one box and one mark each

    std::size_t Moves() const { return m_moves.size(); }
    Vec3 End(std::size_t i) const;
    // The end of the move before, or the start point.
    Vec3 Start(std::size_t i) const { return i == 0 ? m_start : End(i - 1); }
    bool IsArc(std::size_t i) const { return (m_moves[i].info & kArcBit) != 0; }
    std::uint64_t Line(std::size_t i) const;  // CLS line of the GOTO/ record
    std::uint32_t Feed(std::size_t i) const;  // index into m_feeds, kNoFeed before any
    // Number of arc moves before move i: the index of its arc when it is one.
    std::size_t ArcIndex(std::size_t i) const;
    // The CIRCLE/ record of arc number k as drawn: centre, axis, radius and
    // flags as FlagArcs marks them (its line is ArcOf's).
    ClsArc Arc(std::size_t k) const;
    // The CIRCLE/ record of arc move i, with its line (no tape line: CTapeLines).
    ClsArc ArcOf(std::size_t i) const;
    std::size_t Arcs() const { return m_arcs.size(); }

    // Runs of kRun moves: run r holds moves r·kRun up to kRun of them. Its box in
    // a view holds every point a move of the run is drawn through, the start of
    // its first move included.
    std::size_t Runs() const { return m_runBoxes[0].size(); }
    const Box2& RunBox(PathView view, std::size_t run) const { return m_runBoxes[static_cast<int>(view)][run]; }

    // Moves in order from `first`, with their feed and arc number at hand.
    class CWalk {
    public:
        CWalk(const CDrawingPath& path, std::size_t first);
        std::size_t Index() const { return m_move; }
        bool Done() const { return m_move >= m_path.Moves(); }
        Vec3 End() const { return m_path.End(m_move); }
        bool IsArc() const { return m_path.IsArc(m_move); }
        std::size_t ArcIndex() const { return m_arc; }  // of an arc move
        std::uint32_t Feed() const { return m_path.m_feedRuns[m_feedRun].feed; }
        void Next();

    private:
        const CDrawingPath& m_path;
        std::size_t m_move, m_arc, m_feedRun = 0;
    };

    std::string m_name;  // TOOL PATH/ name
    CFileStamp m_source;  // the CLS file as it was read
    Vec3 m_start;        // FROM/ point (origin when the file has none)
    std::vector<double> m_feeds;  // distinct feeds in order of appearance
    std::vector<ClsDiagnostic> m_diagnostics;
    std::uint64_t m_lineCount = 0;
    std::size_t m_flaggedArcs = 0;
    bool m_anyNoFeed = false;  // some move comes before the first FEDRAT/
    PathFigures m_figures;     // as ComputePathFigures gives them
    Box2 m_extents[4];         // ViewExtents of each view, the origin included

    // Bytes held, for the benchmark's figures.
    std::size_t MemoryBytes() const;

    // Building, in the order of the file: each move with its start (the end of
    // the move before it, or the start point) and its arc flagged.
    void Clear();
    void Reserve(std::size_t moves);
    void AddMove(const Vec3& start, const Vec3& end, std::uint64_t line, std::uint32_t feed, const ClsArc* arc);
    // The bounds of the start point and the origin, once the start is known.
    void FinishExtents();

private:
    static constexpr std::uint32_t kArcBit = 1u << 31;
    static constexpr std::uint32_t kExactBit = 1u << 30;  // the end is in m_exactEnds
    static constexpr std::uint32_t kLineMask = kExactBit - 1;  // difference to the last move's line
    static constexpr std::uint32_t kLineJump = kLineMask;      // ... too large: in m_lineJumps

    struct Move {
        std::int32_t x, y, z;  // units of 0.0001 mm
        std::uint32_t info;
    };
    struct CompactArc {
        std::int32_t cx, cy, cz, radius;  // units of 0.0001 mm
        std::uint16_t lineGap;  // GOTO/ line less CIRCLE/ line
        std::uint8_t axis;      // kAxes index
        std::uint8_t flags;
    };
    struct FeedRun {
        std::size_t first;  // first move at this feed
        std::uint32_t feed;
    };

    std::vector<Move> m_moves;
    std::vector<std::uint64_t> m_lineMarks;  // line of the first move of each run
    std::vector<std::uint64_t> m_arcMarks;   // arcs before each run
    std::vector<std::pair<std::size_t, Vec3>> m_exactEnds;
    std::vector<std::pair<std::size_t, std::uint64_t>> m_lineJumps;
    std::vector<CompactArc> m_arcs;
    std::vector<std::pair<std::size_t, ClsArc>> m_exactArcs;   // arcs off the grid or with an odd axis
    std::vector<std::pair<std::size_t, Vec3>> m_trueCentres;  // flagged arcs with one true centre
    std::vector<FeedRun> m_feedRuns;
    std::vector<Box2> m_runBoxes[4];
    std::uint64_t m_lastLine = 0;
};

// Which tape line and N number wrote each CLS line, as CToolPath::m_tapeSpans
// holds it: spans in groups, the first of each in full, the others as a byte
// when they follow the one before as blocks mostly do (next tape line, next N
// number, a few CLS lines on), else as packed differences.
class CTapeLines {
public:
    void Add(const TapeSpan& span);
    // The tape block that wrote CLS line `clsLine`, as CToolPath::TapeSpanOf.
    bool Find(std::uint64_t clsLine, TapeSpan& span) const;
    bool Empty() const { return m_count == 0; }
    std::size_t MemoryBytes() const { return m_marks.size() * sizeof(Mark) + m_bytes.size(); }

private:
    struct Mark {
        TapeSpan span;     // the first span of the group
        std::size_t byte;  // where the others begin in m_bytes
    };
    std::vector<Mark> m_marks;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_count = 0;
    TapeSpan m_last{};
};

// Reports how much of the work is done, 0 to 1, or −1 while that is not known (a
// pipe has no size); false stops the load.
using DrawingProgress = std::function<bool(double done)>;

enum class DrawingLoad { Loaded, CannotOpen, ReadFailed, Stopped };

// Reads the CLS file into `out`, flagging arcs whose end lies off the circle by
// more than `tolerance`; `error` says why the file could not be read.
DrawingLoad LoadDrawingPath(const std::string& clsFile, double tolerance, const DrawingProgress& progress,
                            CDrawingPath& out, std::string& error);

// The same for a CLS text in memory.
void ParseDrawingPath(std::string_view cls, double tolerance, CDrawingPath& out);

// True while `clsFile` is the file `path` was read from, unchanged since: a
// window showing the path need not read it again, and must not hold two copies.
bool DrawingPathIsCurrent(const CDrawingPath& path, const std::string& clsFile);

// Converts the tape that `path` was converted from in memory and notes which
// tape line wrote each of its CLS lines. A tape that cannot be read or does not
// match the path leaves `out` empty and is Loaded all the same.
DrawingLoad MapDrawingTapeLines(const std::string& tapeFile, const CDrawingPath& path, const DrawingProgress& progress,
                                CTapeLines& out);
