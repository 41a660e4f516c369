#include "drawing_path.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cls_reader.h"
#include "figures_builder.h"
#include "file_io.h"
#include "job_inputs.h"
#include "tape_check.h"
#include "text_reader.h"

namespace {

constexpr double kGrid = 1e4;  // grid points per mm

// True when `v` is exactly q / 10⁴ for an int32 q, as the reader gives a number
// with four decimals; −0 stays off the grid, so that it keeps its sign.
bool OnGrid(double v, std::int32_t& q) {
    const double scaled = v * kGrid;
    if (!(std::fabs(scaled) < 2147483647.0)) return false;
    // Any rounding that finds q when there is one will do: the test below is exact.
    q = static_cast<std::int32_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
    return static_cast<double>(q) / kGrid == v && !(q == 0 && std::signbit(v));
}

double FromGrid(std::int32_t q) { return static_cast<double>(q) / kGrid; }

// The unit axes a CIRCLE/ record of the converter carries.
const Vec3 kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

constexpr std::uint8_t kArcExact = 1;    // the whole record is in m_exactArcs
constexpr std::uint8_t kArcFlagged = 2;
constexpr std::uint8_t kArcTrueCentre = 4;

template <typename T>
const T* FindIn(const std::vector<std::pair<std::size_t, T>>& list, std::size_t key) {
    const auto it = std::lower_bound(list.begin(), list.end(), key,
                                     [](const std::pair<std::size_t, T>& e, std::size_t k) { return e.first < k; });
    return it != list.end() && it->first == key ? &it->second : nullptr;
}

// Unsigned LEB128 of a difference, zig-zagged so that small negative ones stay short.
void PutDifference(std::vector<std::uint8_t>& out, std::uint64_t from, std::uint64_t to) {
    const auto d = static_cast<std::int64_t>(to - from);
    std::uint64_t v = (static_cast<std::uint64_t>(d) << 1) ^ static_cast<std::uint64_t>(d >> 63);
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

std::uint64_t TakeDifference(const std::uint8_t*& p, std::uint64_t from) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = *p++;
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    const std::uint64_t d = (v >> 1) ^ (~(v & 1) + 1);
    return from + d;
}

constexpr std::size_t kSpanGroup = 64;

// Where a drawn arc can lie: the sphere about its centre that holds both ends
// at their largest radius and height, whichever way it is drawn.
double ArcReach(const Vec3& start, const ClsArc& arc, const Vec3& end) {
    const ArcGeometry g = MakeArcGeometry(start, arc, end);
    if (g.degenerate) return 0;
    const double r = std::max(g.startRadius, g.endRadius);
    const double h = std::max(std::fabs(g.startHeight), std::fabs(g.endHeight));
    return std::sqrt(r * r + h * h);
}

}  // namespace

Vec3 CDrawingPath::End(std::size_t i) const {
    const Move& m = m_moves[i];
    if ((m.info & kExactBit) != 0) return *FindIn(m_exactEnds, i);
    return {FromGrid(m.x), FromGrid(m.y), FromGrid(m.z)};
}

std::uint64_t CDrawingPath::Line(std::size_t i) const {
    const std::size_t first = i - i % kRun;
    std::uint64_t line = m_lineMarks[i / kRun];
    for (std::size_t j = first + 1; j <= i; ++j) {
        const std::uint32_t d = m_moves[j].info & kLineMask;
        line = d == kLineJump ? *FindIn(m_lineJumps, j) : line + d;
    }
    return line;
}

std::size_t CDrawingPath::ArcIndex(std::size_t i) const {
    std::size_t n = static_cast<std::size_t>(m_arcMarks[i / kRun]);
    for (std::size_t j = i - i % kRun; j < i; ++j) n += (m_moves[j].info & kArcBit) != 0 ? 1 : 0;
    return n;
}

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
    if (m_path.IsArc(m_move)) ++m_arc;
    ++m_move;
    while (m_feedRun + 1 < m_path.m_feedRuns.size() && m_path.m_feedRuns[m_feedRun + 1].first <= m_move) ++m_feedRun;
}

CDrawingPath::CWalk::CWalk(const CDrawingPath& path, std::size_t first)
    : m_path(path), m_move(first), m_arc(first < path.Moves() ? path.ArcIndex(first) : path.Arcs()) {
    const auto it = std::upper_bound(path.m_feedRuns.begin(), path.m_feedRuns.end(), first,
                                     [](std::size_t k, const FeedRun& run) { return k < run.first; });
    m_feedRun = it == path.m_feedRuns.begin() ? 0 : static_cast<std::size_t>(it - path.m_feedRuns.begin() - 1);
}

void CDrawingPath::Clear() { *this = CDrawingPath(); }

void CDrawingPath::Reserve(std::size_t moves) {
    // Pages of the reserve that are never written take no memory.
    m_moves.reserve(moves);
}

void CDrawingPath::AddMove(const Vec3& start, const Vec3& end, std::uint64_t line, std::uint32_t feed,
                           const ClsArc* arc) {
    const std::size_t i = m_moves.size();
    Move m{0, 0, 0, 0};
    if (!(OnGrid(end.x, m.x) && OnGrid(end.y, m.y) && OnGrid(end.z, m.z))) {
        m.info |= kExactBit;
        m_exactEnds.emplace_back(i, end);
    }
    if (i % kRun == 0) {
        m_lineMarks.push_back(line);
        m_arcMarks.push_back(m_arcs.size());
        for (auto& boxes : m_runBoxes) boxes.emplace_back();
    } else if (line - m_lastLine >= kLineJump || line < m_lastLine) {
        m.info |= kLineJump;
        m_lineJumps.emplace_back(i, line);
    } else {
        m.info |= static_cast<std::uint32_t>(line - m_lastLine);
    }
    m_lastLine = line;
    if (m_feedRuns.empty() || m_feedRuns.back().feed != feed) m_feedRuns.push_back({i, feed});
    if (feed == kNoFeed) m_anyNoFeed = true;

    double reach = 0;
    if (arc != nullptr) {
        m.info |= kArcBit;
        const std::size_t k = m_arcs.size();
        CompactArc c{0, 0, 0, 0, 0, 0, 0};
        int axis = 0;
        while (axis < 6 && !(arc->axis.x == kAxes[axis].x && arc->axis.y == kAxes[axis].y && arc->axis.z == kAxes[axis].z))
            ++axis;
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
    for (int v = 0; v < 4; ++v) {
        Box2& box = m_runBoxes[v][run];
        if (i % kRun == 0) box.Add(Project(static_cast<PathView>(v), start));
        box.Add(seen[v]);
        if (arc == nullptr) {
            m_extents[v].Add(seen[v]);
            continue;
        }
        AddMoveExtents(m_extents[v], static_cast<PathView>(v), start, arc, end);
        if (reach > 0) {
            const Vec2 c = Project(static_cast<PathView>(v), arc->centre);
            box.Add({c.x - reach, c.y - reach});
            box.Add({c.x + reach, c.y + reach});
        }
    }
}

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

std::int64_t NextN(std::int64_t n) { return n < 0 ? n : n + 1; }

}  // namespace

void CTapeLines::Add(const TapeSpan& span) {
    if (m_count % kSpanGroup == 0) {
        m_marks.push_back({span, m_bytes.size()});
    } else {
        const std::uint64_t lines = span.clsLine - m_last.clsLine;
        std::uint8_t head = lines >= 1 && lines <= kClsMask ? static_cast<std::uint8_t>(lines) : 0;
        if (span.tapeLine == m_last.tapeLine + 1) head |= kNextTapeLine;
        if (span.tapeN == NextN(m_last.tapeN)) head |= kNextN;
        m_bytes.push_back(head);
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
    if (it == m_marks.end()) return false;
    out = it->span;
    return true;
}

std::size_t CDrawingPath::MemoryBytes() const {
    std::size_t n = m_moves.size() * sizeof(Move) + (m_lineMarks.size() + m_arcMarks.size()) * 8 +
                    m_exactEnds.size() * sizeof(m_exactEnds[0]) + m_lineJumps.size() * sizeof(m_lineJumps[0]) +
                    m_arcs.size() * sizeof(CompactArc) + m_exactArcs.size() * sizeof(m_exactArcs[0]) +
                    m_trueCentres.size() * sizeof(m_trueCentres[0]) + m_feedRuns.size() * sizeof(FeedRun);
    for (const auto& boxes : m_runBoxes) n += boxes.size() * sizeof(Box2);
    return n;
}

namespace {

// A file read in pieces, telling the load how far it has come; a stopped load
// reads as a failed one.
class CWatchedSource final : public CByteSource {
public:
    CWatchedSource(std::FILE* file, std::uint64_t size, const std::function<bool(std::uint64_t)>& onRead)
        : m_file(file, size), m_onRead(onRead) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        if (m_stopped) return -1;
        const std::ptrdiff_t n = m_file.Read(buffer, size);
        if (n > 0) m_read += static_cast<std::uint64_t>(n);
        if (m_onRead && !m_onRead(m_read)) {
            m_stopped = true;
            return -1;
        }
        return n;
    }
    std::uint64_t Size() const override { return m_file.Size(); }
    bool Stopped() const { return m_stopped; }
    int Error() const { return m_file.Error(); }

private:
    CFileSource m_file;
    const std::function<bool(std::uint64_t)>& m_onRead;
    std::uint64_t m_read = 0;
    bool m_stopped = false;
};

std::uint64_t SizeOf(const std::string& fileName) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(morvex::ToFsPath(fileName), ec);
    return ec ? 0 : size;
}

// One pass over the CLS file with the moves starting at `origin` until a FROM/.
// `fromAfterMoves` tells whether a FROM/ came after the first move, which then
// starts from the FROM/ point, not from where the reader had it.
// `feed` gives the reader the whole text, false when it has been stopped or has failed.
using FeedText = std::function<DrawingLoad(CClsReader& reader)>;

DrawingLoad ReadPass(const FeedText& feed, std::uint64_t size, const Vec3* origin, double tolerance,
                     CDrawingPath& out, bool& fromAfterMoves) {
    out.Clear();
    CToolPath header;  // name, start, feeds and diagnostics; no moves
    CClsReader reader(header);
    reader.m_store = false;
    if (origin != nullptr) reader.SetOrigin(*origin);
    CFiguresBuilder figures(header.m_feeds);
    fromAfterMoves = false;
    reader.m_onMove = [&](const ClsMoveRead& move) {
        const ClsArc* arc = nullptr;
        ClsArc flagged;
        if (move.arc != nullptr) {
            flagged = *move.arc;
            FlagArc(flagged, move.start, move.end, tolerance);
            arc = &flagged;
        }
        out.AddMove(move.start, move.end, move.line, move.feed, arc);
        figures.AddMove(move.start, arc, move.end, move.feed);
    };
    reader.m_onEvent = [&](const ClsEvent& event) {
        figures.AddEvent(event.kind, event.value);
        if (event.kind == ClsEventKind::Start && event.moveIndex > 0) fromAfterMoves = true;
    };
    // At least 27 bytes a GOTO/ record.
    out.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size / 27 + 16, std::uint64_t{1} << 32)));

    if (const DrawingLoad fed = feed(reader); fed != DrawingLoad::Loaded) return fed;
    reader.Finish();
    out.m_name = header.m_name;
    out.m_start = header.m_start;
    out.m_feeds = header.m_feeds;
    out.m_diagnostics = std::move(header.m_diagnostics);
    out.m_lineCount = header.m_lineCount;
    out.m_figures = figures.Finish(header.m_start);
    out.FinishExtents();
    return DrawingLoad::Loaded;
}

std::function<bool(std::uint64_t)> BytesProgress(const DrawingProgress& progress, std::uint64_t size) {
    const double total = static_cast<double>(size);
    return [&progress, total](std::uint64_t bytes) {
        return !progress || progress(total > 0 ? std::min(1.0, static_cast<double>(bytes) / total) : -1.0);
    };
}

}  // namespace

namespace {

// Reads the text twice when moves come before the FROM/: the first move starts
// there, as a path held whole has it.
DrawingLoad ReadPath(const FeedText& feed, std::uint64_t size, double tolerance, CDrawingPath& out) {
    bool fromAfterMoves = false;
    DrawingLoad result = ReadPass(feed, size, nullptr, tolerance, out, fromAfterMoves);
    if (result == DrawingLoad::Loaded && fromAfterMoves) {
        const Vec3 start = out.m_start;
        result = ReadPass(feed, size, &start, tolerance, out, fromAfterMoves);
    }
    if (result != DrawingLoad::Loaded) out.Clear();
    return result;
}

}  // namespace

DrawingLoad LoadDrawingPath(const std::string& clsFile, double tolerance, const DrawingProgress& progress,
                            CDrawingPath& out, std::string& error) {
    out.Clear();
    std::error_code ec;
    if (std::filesystem::is_directory(morvex::ToFsPath(clsFile), ec)) {
        error = std::strerror(EISDIR);
        return DrawingLoad::CannotOpen;
    }
    std::FILE* file = morvex::OpenFile(clsFile, "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return DrawingLoad::CannotOpen;
    }
    const std::uint64_t size = SizeOf(clsFile);
    const auto onRead = BytesProgress(progress, size);
    constexpr std::size_t kBuffer = 1 << 16;
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    const FeedText feed = [&](CClsReader& reader) {
        std::rewind(file);
        std::uint64_t read = 0;
        for (;;) {
            const std::size_t n = std::fread(buffer.get(), 1, kBuffer, file);
            if (n > 0) reader.Feed(std::string_view(buffer.get(), n));
            read += n;
            if (onRead && !onRead(read)) return DrawingLoad::Stopped;
            if (n < kBuffer) break;
        }
        if (std::ferror(file)) {
            error = "read error";
            return DrawingLoad::ReadFailed;
        }
        return DrawingLoad::Loaded;
    };
    const DrawingLoad result = ReadPath(feed, size, tolerance, out);
    std::fclose(file);
    if (result == DrawingLoad::Loaded && progress) progress(1.0);
    return result;
}

void ParseDrawingPath(std::string_view cls, double tolerance, CDrawingPath& out) {
    ReadPath(
        [cls](CClsReader& reader) {
            reader.Feed(cls);
            return DrawingLoad::Loaded;
        },
        cls.size(), tolerance, out);
}

DrawingLoad MapDrawingTapeLines(const std::string& tapeFile, const CDrawingPath& path, const DrawingProgress& progress,
                                CTapeLines& out) {
    out = CTapeLines();
    std::FILE* tape = morvex::OpenFile(tapeFile, "rb");
    if (tape == nullptr) return DrawingLoad::Loaded;
    const auto onRead = BytesProgress(progress, SizeOf(tapeFile));
    CWatchedSource bytes(tape, SizeOf(tapeFile), onRead);
    const bool mapped = MapTapeLines(bytes, FileNameOf(tapeFile), path.m_start, path.m_lineCount,
                                     [&out](const TapeSpan& span) { out.Add(span); });
    std::fclose(tape);
    if (!mapped) out = CTapeLines();
    if (bytes.Stopped()) return DrawingLoad::Stopped;
    if (progress) progress(1.0);
    return DrawingLoad::Loaded;
}
