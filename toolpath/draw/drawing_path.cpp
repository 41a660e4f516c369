/*
 * Packs a followed tool path into 16-byte moves with side lists for what does not fit, and unpacks
 * it again by move or arc number. FollowPath drives the builder, which hands each move to AddMove
 * and to the figures builder; its End then takes the start point and feeds and closes the extents.
 * Moves must come in file order, since lines are kept as differences and the side lists are
 * searched by bisection. A bit in the compact entry says when the value lies in a side list. Tape
 * lines are packed apart, in groups that can each be decoded alone.
 */
#include "drawing_path.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "figures_builder.h"
#include "file_io.h"
#include "job_inputs.h"
#include "tape_lines.h"
#include "text_reader.h"

namespace {

constexpr double kGrid = 1e4;  // grid points per mm

// True when `v` is exactly q / 10⁴ for an int32 q, as the reader gives a number
// with four decimals; −0 stays off the grid, so that it keeps its sign.
bool OnGrid(double v, std::int32_t& q) {
    const double scaled = v * kGrid;
    // Written as a negated comparison so that NaN is refused too; the bound keeps the cast below
    // within int32 after the half is added.
    if (!(std::fabs(scaled) < 2147483647.0)) return false;
    // Any rounding that finds q when there is one will do: the test below is exact.
    q = static_cast<std::int32_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
    // Divides just as FromGrid does, so an accepted number reads back exactly: 12.3456 gives q =
    // 123456 and passes, while 1.00001 gives q = 10000, which reads back as 1, and is refused.
    return static_cast<double>(q) / kGrid == v && !(q == 0 && std::signbit(v));
}

double FromGrid(std::int32_t q) { return static_cast<double>(q) / kGrid; }

// Equal and of one sign: an axis written with a negative zero is kept as written.
bool SameNumber(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// The unit axes a CIRCLE/ record of the converter carries.
const Vec3 kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

constexpr std::uint8_t kArcExact = 1;    // the whole record is in m_exactArcs
constexpr std::uint8_t kArcFlagged = 2;
// The true centre is in m_trueCentres; set only together with kArcFlagged.
constexpr std::uint8_t kArcTrueCentre = 4;

// Bisects, so the list must be in ascending key order, which AddMove ensures by appending with
// growing indices. The callers dereference the result at once: a flag or jump mark may be set only
// when its entry is added too.
template <typename T>
const T* FindIn(const std::vector<std::pair<std::size_t, T>>& list, std::size_t key) {
    const auto it = std::lower_bound(list.begin(), list.end(), key,
                                     [](const std::pair<std::size_t, T>& e, std::size_t k) { return e.first < k; });
    return it != list.end() && it->first == key ? &it->second : nullptr;
}

// Unsigned LEB128 of a difference, zig-zagged so that small negative ones stay short.
void PutDifference(std::vector<std::uint8_t>& out, std::uint64_t from, std::uint64_t to) {
    // The subtraction wraps in 64 bits, so a step back becomes a negative difference. A step of −1
    // is written as 1, and one of +100 as 200, in the two bytes C8 01.
    const auto d = static_cast<std::int64_t>(to - from);
    std::uint64_t v = (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// Undoes PutDifference and leaves `p` just behind the number, so numbers must be taken in the
// order they were put. Nothing bounds the loop but the byte without its top bit.
std::uint64_t TakeDifference(const std::uint8_t*& p, std::uint64_t from) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = *p++;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    // The low bit is the sign: when it is 1 the mask is all ones, so v = 1 gives −1, and v = 200
    // gives 100. The sum then wraps back to the number put in.
    const std::uint64_t d = (v >> 1) ^ (~(v & 1) + 1);
    return from + d;
}

// Spans to a mark: Find decodes at most 63 packed spans, and Add must cut the groups at the same
// count.
constexpr std::size_t kSpanGroup = 64;

// Where a drawn arc can lie: the sphere about its centre that holds both ends
// at their largest radius and height, whichever way it is drawn.
double ArcReach(const Vec3& start, const ClsArc& arc, const Vec3& end) {
    const ArcGeometry g = MakeArcGeometry(start, arc, end);
    // Zero makes AddMove leave the sphere out of the run's box, which then gets only the end
    // points.
    if (g.degenerate) return 0;
    const double r = std::max(g.startRadius, g.endRadius);
    const double h = std::max(std::fabs(g.startHeight), std::fabs(g.endHeight));
    // The largest radius and the largest height are joined even when they belong to different
    // ends, so the reach errs on the large side: 3 and 4 give 5.
    return std::sqrt(r * r + h * h);
}

}  // namespace

Vec3 CDrawingPath::End(std::size_t i) const {
    const Move& m = m_moves[i];
    if ((m.info & kExactBit) != 0) return *FindIn(m_exactEnds, i);
    return {FromGrid(m.x), FromGrid(m.y), FromGrid(m.z)};
}

// Sums the differences from the run's mark on, at most 255 of them: move 300 starts at the mark of
// move 256 and adds those of moves 257 to 300. A jump holds the line in full and so replaces the
// sum.
std::uint64_t CDrawingPath::Line(std::size_t i) const {
    const std::size_t first = i - i % kRun;
    std::uint64_t line = m_lineMarks[i / kRun];
    for (std::size_t j = first + 1; j <= i; ++j) {
        const std::uint32_t d = m_moves[j].info & kLineMask;
        line = d == kLineJump ? *FindIn(m_lineJumps, j) : line + d;
    }
    return line;
}

// Counts on from the run's mark and stops short of move i itself; CWalk keeps the count as it
// goes, which spares this for moves taken in order.
std::size_t CDrawingPath::ArcIndex(std::size_t i) const {
    std::size_t n = static_cast<std::size_t>(m_arcMarks[i / kRun]);
    for (std::size_t j = i - i % kRun; j < i; ++j) n += (m_moves[j].info & kArcBit) != 0 ? 1 : 0;
    return n;
}

// Takes the last feed run that begins at or before move i: with runs from moves 0 and 10, move 9
// has the first feed and move 10 the second.
std::uint32_t CDrawingPath::Feed(std::size_t i) const {
    const auto it = std::upper_bound(m_feedRuns.begin(), m_feedRuns.end(), i,
                                     [](std::size_t k, const FeedRun& run) { return k < run.first; });
    return it == m_feedRuns.begin() ? kNoFeed : std::prev(it)->feed;
}

ClsArc CDrawingPath::Arc(std::size_t k) const {
    const CompactArc& c = m_arcs[k];
    ClsArc arc;
    if ((c.flags & kArcExact) != 0) {
        arc = *FindIn(m_exactArcs, k);
    } else {
        arc.centre = {FromGrid(c.cx), FromGrid(c.cy), FromGrid(c.cz)};
        arc.axis = kAxes[c.axis];
        arc.radius = FromGrid(c.radius);
    }
    // The flags are taken from the compact entry for an exact arc as well, over what its copy
    // holds.
    arc.flagged = (c.flags & kArcFlagged) != 0;
    arc.trueCentreKnown = (c.flags & kArcTrueCentre) != 0;
    if (arc.trueCentreKnown) arc.trueCentre = *FindIn(m_trueCentres, k);
    return arc;
}

ClsArc CDrawingPath::ArcOf(std::size_t i) const {
    const std::size_t k = ArcIndex(i);
    ClsArc arc = Arc(k);
    if ((m_arcs[k].flags & kArcExact) == 0) arc.line = Line(i) - m_arcs[k].lineGap;
    return arc;
}

void CDrawingPath::CWalk::Next() {
    // Must look at the move being left, before m_move goes on, so that m_arc stays the number of
    // arcs before the current move. Not to be called once Done.
    if (m_path.IsArc(m_move)) ++m_arc;
    ++m_move;
    while (m_feedRun + 1 < m_path.m_feedRuns.size() && m_path.m_feedRuns[m_feedRun + 1].first <= m_move) ++m_feedRun;
}

CDrawingPath::CWalk::CWalk(const CDrawingPath& path, std::size_t first)
    : m_path(path), m_move(first), m_arc(first < path.Moves() ? path.ArcIndex(first) : path.Arcs()) {
    const auto it = std::upper_bound(path.m_feedRuns.begin(), path.m_feedRuns.end(), first,
                                     [](std::size_t k, const FeedRun& run) { return k < run.first; });
    // The zero also stands in for a path without moves, which has no feed runs: Done is true from
    // the start there, and Feed must not be asked.
    m_feedRun = it == path.m_feedRuns.begin() ? 0 : static_cast<std::size_t>(it - path.m_feedRuns.begin() - 1);
}

void CDrawingPath::Clear() { *this = CDrawingPath(); }

void CDrawingPath::Reserve(std::size_t moves) {
    // Pages of the reserve that are never written take no memory.
    m_moves.reserve(moves);
}

void CDrawingPath::AddMove(const Vec3& start, const Vec3& end, std::uint64_t line, std::uint32_t feed,
                           const ClsArc* arc) {
    // This index keys the lists below, so m_moves may grow only after they are filled.
    const std::size_t i = m_moves.size();
    Move m{0, 0, 0, 0};
    // A refused end may leave some grid values in `m`; they are not read, as End looks at
    // kExactBit first.
    if (!(OnGrid(end.x, m.x) && OnGrid(end.y, m.y) && OnGrid(end.z, m.z))) {
        m.info |= kExactBit;
        m_exactEnds.emplace_back(i, end);
    }
    if (i % kRun == 0) {
        // A run's first move has its line here in full and zero in its line bits. The arc mark is
        // taken before the move's own arc is added, so it counts only those before the run.
        m_lineMarks.push_back(line);
        m_arcMarks.push_back(m_arcs.size());
        for (auto& boxes : m_runBoxes) boxes.emplace_back();
    } else if (line - m_lastLine >= kLineJump || line < m_lastLine) {
        // The largest line difference is itself the mark of a jump, so differences up to
        // 1073741822 are held in place. A line that goes back is always a jump.
        m.info |= kLineJump;
        m_lineJumps.emplace_back(i, line);
    } else {
        m.info |= static_cast<std::uint32_t>(line - m_lastLine);
    }
    m_lastLine = line;
    // The first move opens a run even without a feed, so a path with moves has a feed run from
    // move 0.
    if (m_feedRuns.empty() || m_feedRuns.back().feed != feed) m_feedRuns.push_back({i, feed});
    if (feed == kNoFeed) m_anyNoFeed = true;

    double reach = 0;
    if (arc != nullptr) {
        m.info |= kArcBit;
        const std::size_t k = m_arcs.size();
        CompactArc c{0, 0, 0, 0, 0, 0, 0};
        int axis = 0;
        // Signs count here: an axis with a negative zero matches none of the six, leaves `axis` at
        // 6 and sends the arc to the exact list.
        while (axis < 6 && !(SameNumber(arc->axis.x, kAxes[axis].x) && SameNumber(arc->axis.y, kAxes[axis].y) &&
                             SameNumber(arc->axis.z, kAxes[axis].z)))
            ++axis;
        // One misfit sends the whole arc to the exact list. The CIRCLE/ line must lie 1 to 65534
        // lines before the GOTO/ line for the gap to be held in 16 bits.
        const bool compact = axis < 6 && OnGrid(arc->centre.x, c.cx) && OnGrid(arc->centre.y, c.cy) &&
                             OnGrid(arc->centre.z, c.cz) && OnGrid(arc->radius, c.radius) && line > arc->line &&
                             line - arc->line < 0xFFFF;
        if (compact) {
            c.axis = static_cast<std::uint8_t>(axis);
            c.lineGap = static_cast<std::uint16_t>(line - arc->line);
        } else {
            c.flags |= kArcExact;
            m_exactArcs.emplace_back(k, *arc);
        }
        if (arc->flagged) {
            c.flags |= kArcFlagged;
            ++m_flaggedArcs;
        }
        // A true centre is kept for flagged arcs only; for others Arc gives trueCentreKnown as
        // false, even from an exact copy.
        if (arc->flagged && arc->trueCentreKnown) {
            c.flags |= kArcTrueCentre;
            m_trueCentres.emplace_back(k, arc->trueCentre);
        }
        m_arcs.push_back(c);
        reach = ArcReach(start, *arc, end);
    }
    m_moves.push_back(m);

    // The end in each view; a run's box starts with its first move's start.
    const Vec2 seen[4] = {{end.x, end.y}, {end.x, end.z}, {end.y, end.z}, Project(PathView::Iso, end)};
    const std::size_t run = i / kRun;
    // `v` indexes `seen` and is cast to PathView as well, so the views in `seen` must stand in the
    // order of the enum's values.
    for (int v = 0; v < 4; ++v) {
        Box2& box = m_runBoxes[v][run];
        // Later moves of the run need not add their start: it is the end of the move before,
        // already in the box.
        if (i % kRun == 0) box.Add(Project(static_cast<PathView>(v), start));
        box.Add(seen[v]);
        // The end is enough for a straight move's extents, as its start is an earlier end or the
        // start point, which FinishExtents adds.
        if (arc == nullptr) {
            m_extents[v].Add(seen[v]);
            continue;
        }
        AddMoveExtents(m_extents[v], static_cast<PathView>(v), start, arc, end);
        // The square about the projected centre covers the sphere as long as Project does not
        // lengthen distances in any view.
        if (reach > 0) {
            const Vec2 c = Project(static_cast<PathView>(v), arc->centre);
            box.Add({c.x - reach, c.y - reach});
            box.Add({c.x + reach, c.y + reach});
        }
    }
}

// Needs m_start to be set already, as CDrawingBuilder::End does before the call.
void CDrawingPath::FinishExtents() {
    for (int v = 0; v < 4; ++v) {
        m_extents[v].Add(Project(static_cast<PathView>(v), m_start));
        m_extents[v].Add({0, 0});
    }
}

namespace {

constexpr std::uint8_t kNextTapeLine = 0x40;  // the tape line after the last one
constexpr std::uint8_t kNextN = 0x80;         // the N number after the last one (none after none)
constexpr std::uint8_t kClsMask = 0x3F;       // CLS lines on, when 1 to 63

// A negative N means none and stays as it is, so blocks without numbers following each other still
// get kNextN.
std::int64_t NextN(std::int64_t n) { return n < 0 ? n : n + 1; }

}  // namespace

void CTapeLines::Add(const TapeSpan& span) {
    if (m_count % kSpanGroup == 0) {
        m_marks.push_back({span, m_bytes.size()});
    } else {
        const std::uint64_t lines = span.clsLine - m_last.clsLine;
        // No step, a step back (which wraps to a huge number) or one over 63 leaves the low bits
        // 0, and a packed difference follows. A block 3 CLS lines on with the next tape line and
        // next N takes the single byte C3.
        std::uint8_t head = lines >= 1 && lines <= kClsMask ? static_cast<std::uint8_t>(lines) : 0;
        if (span.tapeLine == m_last.tapeLine + 1) head |= kNextTapeLine;
        if (span.tapeN == NextN(m_last.tapeN)) head |= kNextN;
        m_bytes.push_back(head);
        // Find must take these in the same order: CLS line, tape line, N number.
        if ((head & kClsMask) == 0) PutDifference(m_bytes, m_last.clsLine, span.clsLine);
        if ((head & kNextTapeLine) == 0) PutDifference(m_bytes, m_last.tapeLine, span.tapeLine);
        if ((head & kNextN) == 0)
            PutDifference(m_bytes, static_cast<std::uint64_t>(m_last.tapeN), static_cast<std::uint64_t>(span.tapeN));
    }
    m_last = span;
    ++m_count;
}

bool CTapeLines::Find(std::uint64_t clsLine, TapeSpan& out) const {
    // The first span whose last CLS line is not before `clsLine`: in the group
    // before the first mark at or past it, else that mark's own span.
    const auto it = std::lower_bound(m_marks.begin(), m_marks.end(), clsLine,
                                     [](const Mark& m, std::uint64_t line) { return m.span.clsLine < line; });
    if (it != m_marks.begin()) {
        const std::size_t group = static_cast<std::size_t>(it - m_marks.begin()) - 1;
        TapeSpan span = m_marks[group].span;
        const std::uint8_t* p = m_bytes.data() + m_marks[group].byte;
        // The last group may be short: of 130 spans, group 2 holds 2.
        const std::size_t count = std::min(kSpanGroup, m_count - group * kSpanGroup);
        for (std::size_t k = 1; k < count; ++k) {
            const std::uint8_t head = *p++;
            span.clsLine = (head & kClsMask) != 0 ? span.clsLine + (head & kClsMask) : TakeDifference(p, span.clsLine);
            span.tapeLine = (head & kNextTapeLine) != 0 ? span.tapeLine + 1 : TakeDifference(p, span.tapeLine);
            span.tapeN = (head & kNextN) != 0
                             ? NextN(span.tapeN)
                             : static_cast<std::int64_t>(TakeDifference(p, static_cast<std::uint64_t>(span.tapeN)));
            if (span.clsLine >= clsLine) {
                out = span;
                return true;
            }
        }
    }
    // The line lies after the last span, or there are no spans.
    if (it == m_marks.end()) return false;
    out = it->span;
    return true;
}

std::size_t CDrawingPath::MemoryBytes() const {
    // Counts the entries in use, not the capacity reserved. Taking sizeof of element 0 evaluates
    // nothing, so empty lists do no harm.
    std::size_t n = m_moves.size() * sizeof(Move) + (m_lineMarks.size() + m_arcMarks.size()) * 8 +
                    m_exactEnds.size() * sizeof(m_exactEnds[0]) + m_lineJumps.size() * sizeof(m_lineJumps[0]) +
                    m_arcs.size() * sizeof(CompactArc) + m_exactArcs.size() * sizeof(m_exactArcs[0]) +
                    m_trueCentres.size() * sizeof(m_trueCentres[0]) + m_feedRuns.size() * sizeof(FeedRun);
    for (const auto& boxes : m_runBoxes) n += boxes.size() * sizeof(Box2);
    return n;
}

namespace {

// Builds the drawing path, and its figures, from the moves a follower hands on.
class CDrawingBuilder final : public CPathTool {
public:
    explicit CDrawingBuilder(CDrawingPath& out) : m_out(out) {}

    void Begin(const CPathBegin& begin) override {
        m_out.Clear();
        // At least 27 bytes a GOTO/ record; pages of the reserve never written take no memory.
        m_out.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(begin.size / 27 + 16, std::uint64_t{1} << 32)));
        // Made here because it needs the follower's feeds; the callbacks that use m_figures may
        // only come after Begin.
        m_figures.emplace(Follower().Feeds());
    }
    void Header(const CRecordPlace&, std::string_view name) override { m_out.m_name.assign(name); }
    void ToolLoad(const CRecordPlace&, int tool) override { m_figures->AddEvent(ClsEventKind::ToolLoad, tool); }
    void Cutcom(const CRecordPlace&, CutcomSide side, int number) override {
        if (side == CutcomSide::Left) m_figures->AddEvent(ClsEventKind::CutcomLeft, number);
        if (side == CutcomSide::Right) m_figures->AddEvent(ClsEventKind::CutcomRight, number);
    }
    void OnMove(const CPathMove& move) override {
        const ClsArc* arc = move.arc != nullptr ? &move.arc->arc : nullptr;
        m_out.AddMove(move.start, move.end, move.line, move.feed, arc);
        m_figures->AddMove(move.start, arc, move.end, move.feed);
    }
    void Unreadable(const CRecordPlace& place, std::string_view reason) override {
        m_out.m_diagnostics.push_back({place.clsLine, std::string(reason)});
    }
    void End(const CPathEnd& end) override {
        // The start point comes first, as both the figures and FinishExtents work from it.
        m_out.m_start = Follower().Start();
        m_out.m_feeds = Follower().Feeds();
        m_out.m_lineCount = end.clsLines;
        m_out.m_figures = m_figures->Finish(m_out.m_start);
        m_out.FinishExtents();
    }

private:
    CDrawingPath& m_out;
    std::optional<CFiguresBuilder> m_figures;
};

// The function returned refers to `progress`, which must outlive the read; an empty one stays
// empty.
PathProgress BytesProgress(const DrawingProgress& progress) {
    if (!progress) return {};
    return [&progress](std::uint64_t bytes, std::uint64_t total) {
        return progress(total > 0 ? std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total)) : -1.0);
    };
}

DrawingLoad LoadOutcome(PathRead read) {
    switch (read) {
        case PathRead::Read: return DrawingLoad::Loaded;
        case PathRead::CannotOpen: return DrawingLoad::CannotOpen;
        case PathRead::ReadFailed: return DrawingLoad::ReadFailed;
        case PathRead::Stopped: return DrawingLoad::Stopped;
    }
    return DrawingLoad::ReadFailed;
}

DrawingLoad ReadDrawingPath(const CPathInput& input, double tolerance, const DrawingProgress& progress,
                            CDrawingPath& out) {
    CDrawingBuilder builder(out);
    const DrawingLoad result = LoadOutcome(FollowPath(input, builder, tolerance, BytesProgress(progress)));
    // A partly read path is not kept: any outcome but Loaded leaves `out` empty.
    if (result != DrawingLoad::Loaded) out.Clear();
    return result;
}

}  // namespace

CFileStamp StampOf(const std::string& file) {
    CFileStamp stamp;
    const morvex::CFileIdentity identity = morvex::IdentityOf(file);
    std::error_code ec, timeError;
    const auto size = std::filesystem::file_size(morvex::ToFsPath(file), ec);
    const auto modified = std::filesystem::last_write_time(morvex::ToFsPath(file), timeError);
    // If any of the three queries fails the stamp stays unknown, and an unknown stamp equals none,
    // not even another unknown one.
    if (!identity.known || ec || timeError) return stamp;
    stamp.device = identity.device;
    stamp.file = identity.file;
    stamp.size = size;
    stamp.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    stamp.known = true;
    return stamp;
}

bool DrawingPathIsCurrent(const CDrawingPath& path, const std::string& clsFile) {
    // A path parsed from text has no known stamp, so it is never current.
    return path.m_source == StampOf(clsFile);
}

DrawingLoad LoadDrawingPath(const std::string& clsFile, double tolerance, const DrawingProgress& progress,
                            CDrawingPath& out, std::string& error) {
    // Taken before the read: if the file is written meanwhile, the stamp no longer matches, and
    // the path does not pass for current.
    const CFileStamp stamp = StampOf(clsFile);
    const CPathInput input = CPathInput::ClsFile(clsFile);
    const DrawingLoad result = ReadDrawingPath(input, tolerance, progress, out);
    error = input.Error();
    // Has to follow the read, since Begin clears `out` and its stamp with it.
    if (result == DrawingLoad::Loaded) out.m_source = stamp;
    if (result == DrawingLoad::Loaded && progress) progress(1.0);
    return result;
}

void ParseDrawingPath(std::string_view cls, double tolerance, CDrawingPath& out) {
    ReadDrawingPath(CPathInput::ClsText(cls), tolerance, {}, out);
}

DrawingLoad MapDrawingTapeLines(const std::string& tapeFile, const CDrawingPath& path, const DrawingProgress& progress,
                                CTapeLines& out) {
    out = CTapeLines();
    bool stopped = false;
    // Notes a stop by the caller, because a false from MapTapeLines alone does not tell it from a
    // tape that cannot be read or does not match.
    const DrawingProgress watched = [&](double done) {
        stopped = progress && !progress(done);
        return !stopped;
    };
    const CPathInput tape = CPathInput::File(tapeFile, path.m_start);
    if (!MapTapeLines(tape, path.m_lineCount, [&out](const TapeSpan& span) { out.Add(span); }, BytesProgress(watched)))
        out = CTapeLines();
    // Checked after the clearing above, so a stopped mapping leaves no partial spans.
    if (stopped) return DrawingLoad::Stopped;
    if (progress) progress(1.0);
    return DrawingLoad::Loaded;
}
