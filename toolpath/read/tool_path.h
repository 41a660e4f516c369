// A tool path held whole: start point, moves, arcs and machine events, each
// tied to the CLS line it came from, built from the records of a tape or a CLS
// file as a follower hands them on. For tests, the small paths of the dialogs
// and anything that must look at a path more than once; the commands stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "path_follower.h"
#include "path_geometry.h"
#include "path_input.h"


struct ClsMove {
    Vec3 end;
    std::uint64_t line = 0;       // CLS line of the GOTO/ record
    std::uint32_t feed = kNoFeed; // index into CToolPath::m_feeds; kNoFeed before any FEDRAT/
    std::int32_t arc = -1;        // index into CToolPath::m_arcs; -1 for a straight move
};

enum class ClsEventKind {
    ToolLoad,     // LOAD/TOOL,n,ADJUST,n: value = n
    Start,        // FROM/: the start point
    Feed,         // FEDRAT/: value = feed
    SpindleOn,    // SPINDL/RPM,...: value = speed
    SpindleOff,
    CoolantOn,    // COOLNT/MIST (or another coolant mode)
    CoolantOff,
    Stop,         // STOP
    OptionalStop, // OPSTOP
    CutcomLeft,   // CUTCOM/LEFT,n: value = n
    CutcomRight,  // CUTCOM/RIGHT,n
    CutcomOff,
};

struct ClsEvent {
    ClsEventKind kind;
    std::uint64_t line;   // CLS line of the record
    std::size_t moveIndex; // number of moves before it
    double value;
};

// A record that was not understood and was skipped.
struct ClsDiagnostic {
    std::uint64_t line;
    std::string text;
};

// The tape block that wrote CLS lines up to `clsLine` (after the block before it).
struct TapeSpan {
    std::uint64_t clsLine;
    std::uint64_t tapeLine;
    std::int64_t tapeN;  // -1: no N number
};

class CToolPath {
public:
    std::string m_name;        // TOOL PATH/ name
    Vec3 m_start;              // FROM/ point (origin when the file has none)
    bool m_hasStart = false;
    std::vector<ClsMove> m_moves;
    std::vector<ClsArc> m_arcs;
    std::vector<double> m_feeds; // distinct feeds in order of appearance
    std::vector<ClsEvent> m_events;
    std::vector<ClsDiagnostic> m_diagnostics;
    bool m_ended = false;         // END-OF-PATH seen
    std::uint64_t m_lineCount = 0;
    // For a CLS file whose tape has been mapped (MapTapeLines): in order of clsLine.
    std::vector<TapeSpan> m_tapeSpans;

    void Clear() { *this = CToolPath(); }
    // The tape block that wrote CLS line `clsLine`; null when unknown.
    const TapeSpan* TapeSpanOf(std::uint64_t clsLine) const;
    // Start point of move i: the end of the move before it, or the start point.
    const Vec3& MoveStart(std::size_t i) const { return i == 0 ? m_start : m_moves[i - 1].end; }
    std::size_t FlaggedArcs() const;
};

// Flags every arc whose start or end lies off its circle by more than
// `tolerance` (FlagArc).
void FlagArcs(CToolPath& path, double tolerance);

// A message of the conversion, on the tape line it comes from.
struct TapeWarning {
    std::uint64_t line;  // 1-based source line
    std::string text;    // one line
};

// Builds a held path from what a follower hands on. The path's feeds are the
// follower's, its arcs flagged as the follower's tolerance has them.
class CHeldPathBuilder final : public CPathTool {
public:
    explicit CHeldPathBuilder(CToolPath& path) : m_path(path) {}

    void Begin(const CPathBegin& begin) override;
    void Header(const CRecordPlace& place, std::string_view name) override;
    void ToolLoad(const CRecordPlace& place, int tool) override { Event(ClsEventKind::ToolLoad, place, tool); }
    void From(const CRecordPlace& place, const Vec3& point) override;
    void SpindleOn(const CRecordPlace& place, double rpm, bool, int) override {
        Event(ClsEventKind::SpindleOn, place, rpm);
    }
    void SpindleOff(const CRecordPlace& place) override { Event(ClsEventKind::SpindleOff, place, 0); }
    void Feed(const CRecordPlace& place, const CFeedRecord& feed) override;
    void Coolant(const CRecordPlace& place, bool on) override {
        Event(on ? ClsEventKind::CoolantOn : ClsEventKind::CoolantOff, place, 0);
    }
    void Cutcom(const CRecordPlace& place, CutcomSide side, int number) override;
    void Stop(const CRecordPlace& place, bool optional) override {
        Event(optional ? ClsEventKind::OptionalStop : ClsEventKind::Stop, place, 0);
    }
    void OnMove(const CPathMove& move) override;
    void Trailer(const CRecordPlace& place, bool spindleOff) override;
    void Unreadable(const CRecordPlace& place, std::string_view reason) override;
    void Message(const CPathMessage& message) override;
    void End(const CPathEnd& end) override;

    bool WantsBlocks() const override { return static_cast<bool>(m_onBlock); }
    void Block(const CBlockEvent& block) override { m_onBlock(block); }

    // The converter's messages, by tape line.
    std::vector<TapeWarning> m_messages;
    // Told of every block of a tape, when set.
    std::function<void(const CBlockEvent&)> m_onBlock;

private:
    void Event(ClsEventKind kind, const CRecordPlace& place, double value);

    CToolPath& m_path;
    std::int64_t m_lineN = -1;  // N number of the tape line in hand
};

// Reads a tape or a CLS file into `path`, its arcs flagged when they lie off
// their circle by more than `tolerance`; `messages` (may be null) gets what the
// conversion of a tape said.
PathRead ReadHeldPath(const CPathInput& input, CToolPath& path, double tolerance = kDefaultArcTolerance,
                      std::vector<TapeWarning>* messages = nullptr,
                      const std::function<void(const CBlockEvent&)>& onBlock = {});

// A CLS text read whole (whatever its first line), arcs flagged at the default tolerance.
CToolPath ParseCls(std::string_view text);

enum class LoadResult { Loaded, CannotOpen, ReadFailed };

// Loads a CLS file, or converts a tape in memory, into `path` and flags its arcs
// whose start or end lies off the circle by more than `tolerance`. `isTape`
// tells which it was.
LoadResult LoadToolPath(const std::string& fileName, const Vec3& start, double tolerance, CToolPath& path,
                        bool& isTape, std::vector<TapeWarning>* messages,
                        const std::function<void(const CBlockEvent&)>& onBlock = {});

// Hands a held path's records to `tool` through a follower, in the order a
// reader made them: the path drawn or measured again without its file. Lines
// the reader could not read are left out; an arc of a tape keeps its tape line
// and N number.
void ReplayHeldPath(const CToolPath& path, CPathTool& tool, double tolerance = kDefaultArcTolerance);
