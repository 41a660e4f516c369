/*
 * Draws a tool path as an SVG picture in two passes. The first collects the bounds, feeds, counts
 * and start point that the layout and legend need and, for a path read from an input, logs its
 * moves to a temporary file. The second writes the picture from that log, or follows the input
 * again when the log failed. There, lines pass through the thinner into a point buffer, and
 * draining it leaves out pieces already drawn. A path element opens with its first command, so the
 * buffer must be drained and the element closed before the style changes or the picture ends.
 */
#include "svg_plot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "cls_format.h"
#include "tape_blocks.h"
#include "text_encoding.h"

namespace {

constexpr double kTolerancePx = 0.3;  // how far the drawing may stray from the path
constexpr double kMinStepPx = 1.0;    // pieces shorter than this are not drawn on their own
// Pixels. kPad is the blank strip between the plot frame and the drawing on each side; the others
// lie outside the frame.
constexpr double kLeft = 80, kTop = 70, kBottom = 70, kLegendWidth = 260, kPad = 20;

const char* const kPalette[] = {"#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                "#e377c2", "#17becf", "#bcbd22", "#393b79", "#637939"};
// Classes index kPalette modulo this number, not modulo the array's own length, so the array must
// hold at least this many colours.
constexpr int kPaletteSize = kFeedColours;
const char* const kNoFeedColour = kNoFeedColourText;
const char* const kWarningColour = kWarningColourText;

// The special styles are negative so that they never meet a feed class, which counts from 0.
constexpr int kStyleNone = -2;     // no path element open
constexpr int kStyleNoFeed = -1;   // moves before the first feed
constexpr int kStyleFlagged = -3;  // arcs whose end is off the circle
// The marks stay in memory until the path group is closed, so this bounds them however long the
// path is. Arcs beyond it are still drawn and counted.
constexpr std::size_t kMaxFlagMarks = 1000;  // flagged arcs that get a marker and a tooltip


// Longest text PutNum writes.
constexpr std::size_t kNumChars = 400;

// Writes a number with `decimals` (0 to 2 for the screen's coordinates, more
// elsewhere) at `out`; returns the end of the text.
char* PutNum(char* out, double value, int decimals = 1) {
    // NaN and infinity have no spelling in SVG and would spoil the whole attribute, so they become
    // 0.
    if (!std::isfinite(value)) value = 0;
    // Screen coordinates are small: their digits from the scaled integer, the
    // halves to the even neighbour.
    const double scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
    // Below 1e12 the scaled value stays under 1e14, which a double holds exactly as an integer and
    // the buffer takes with ease.
    if (decimals <= 2 && std::fabs(value) < 1e12) {
        // With one decimal, 12.25 scales to 122.5 and rounds to the even 122, written as 12.2.
        const double q = std::nearbyint(value * scale);
        std::uint64_t u = static_cast<std::uint64_t>(std::fabs(q));
        char buffer[32];
        char* p = buffer + sizeof buffer;
        // Digits are written from the right: 1234 with two decimals gives 4, 3 and the point,
        // leaving 12 for the digits before it.
        for (int k = 0; k < decimals; ++k, u /= 10) *--p = static_cast<char>('0' + u % 10);
        if (decimals > 0) *--p = '.';
        p = cls_format_detail::DigitsBefore(p, u);
        // A value such as -0.04 with one decimal rounds to a negative zero, which is not below 0
        // and so gets no sign.
        if (q < 0) *--p = '-';  // "-0.0" reads better as "0.0"
        const auto length = static_cast<std::size_t>(buffer + sizeof buffer - p);
        std::memcpy(out, p, length);
        return out + length;
    }
    // Large values and more than two decimals come here. The largest double has 309 digits before
    // the point, so kNumChars leaves ample room for sign, point and decimals.
    const auto result = std::to_chars(out, out + kNumChars, value, std::chars_format::fixed, decimals);
    std::string_view text(out, static_cast<std::size_t>(result.ptr - out));
    // "-0.0" reads better as "0.0".
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string_view::npos) {
        // The text moves one place left over itself; the ranges overlap, so memcpy would not do.
        std::memmove(out, out + 1, text.size() - 1);
        return out + text.size() - 1;
    }
    return out + text.size();
}

void Num(std::string& out, double value, int decimals = 1) {
    char text[kNumChars];
    out.append(text, static_cast<std::size_t>(PutNum(text, value, decimals) - text));
}

// Appends ` name="value"`: one attribute of an element.
void Attr(std::string& out, const char* name, double value, int decimals = 1) {
    out += ' ';
    out += name;
    out += "=\"";
    Num(out, value, decimals);
    out += '"';
}

std::string Fixed4(double value) {
    char buffer[kFixed4MaxChars];
    return std::string(buffer, FormatFixed4(buffer, value));
}

// A short text for a feed: up to four decimals, trailing zeros dropped.
std::string FeedText(double feed) {
    std::string text = Fixed4(feed);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The point stops the loop above, so zeros of the whole part survive: 100.0000 becomes "100."
    // there and "100" here, while 0.1250 becomes 0.125.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// Gives the smallest of 1, 2, 5 or 10 times a power of ten that is not below `minimum`: 12 gives
// 20, 0.3 gives 0.5. Zero, negative and NaN input gives 1.
double NiceStep(double minimum) {
    if (!(minimum > 0)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(minimum)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * p >= minimum) return m * p;
    }
    // Reached only when rounding in the logarithm or the power leaves 10 · p just short of the
    // minimum.
    return 10 * p;
}

namespace {

// What the drawing needs to know before its first move: a first pass over the path.
struct PlotFacts {
    Box2 view;      // the path, its start point and the origin in the view
    Box3 extents;   // the path's points in space
    // Indexed by a move's feed number; ClassifyFeeds keeps that indexing in classOf.
    std::vector<double> feeds;
    bool usesNoFeed = false;
    // Flagged arcs are counted among the arcs too, and arcs among the moves.
    std::size_t moves = 0, arcs = 0, flagged = 0;
    std::string name;  // TOOL PATH/
    Vec3 start;
};

// The moves of the first pass as the second draws them, in a temporary file: the
// second pass reads them back instead of reading the path again. Ends on the
// CLS file's grid of 0.0001 mm take 12 bytes, others 24; an arc carries its
// record, verdict, lines and N number.
class CMoveLog {
public:
    // tmpfile may return null, which Good() reports; the file disappears when it is closed.
    CMoveLog() : m_file(std::tmpfile()) {}
    ~CMoveLog() {
        if (m_file != nullptr) std::fclose(m_file);
    }
    // A copy would close the same file a second time.
    CMoveLog(const CMoveLog&) = delete;
    CMoveLog& operator=(const CMoveLog&) = delete;

    // False when no temporary file could be made or written: the path is read again.
    bool Good() const { return m_file != nullptr && !m_failed; }

    // Appends one record: the kind byte, the feed if it changed, the end and, for an arc, its
    // fields. Replay reads the same types in the same order, so both must change together. The
    // start is not stored, because each move starts where the one before ended.
    void Add(const CPathMove& move, std::int64_t tapeN) {
        if (!Good()) return;
        std::uint8_t kind = move.arc != nullptr ? kArc : 0;
        std::int32_t q[3];
        // The chain stops at the first coordinate off the grid and leaves the rest of `q` unset,
        // so `q` is used only when `grid` holds.
        const bool grid = OnGrid(move.end.x, q[0]) && OnGrid(move.end.y, q[1]) && OnGrid(move.end.z, q[2]);
        if (!grid) kind |= kExact;
        if (move.feed != m_feed) kind |= kNewFeed;
        Put(kind);
        // Writer and reader both begin at kNoFeed and remember the last feed, so a long run at one
        // feed stores it once.
        if ((kind & kNewFeed) != 0) Put(move.feed), m_feed = move.feed;
        if (grid) {
            Put(q);
        } else {
            Put(move.end);
        }
        // The painter does not use the line numbers of straight moves, so these end here.
        if (move.arc == nullptr) return;
        const ClsArc& arc = move.arc->arc;
        const ArcVerdict& v = move.arc->verdict;
        const std::uint8_t flags = (arc.flagged ? 1 : 0) | (arc.trueCentreKnown ? 2 : 0) | (v.startOff ? 4 : 0);
        Put(arc.centre), Put(arc.axis), Put(arc.radius), Put(arc.line), Put(move.line), Put(flags);
        // Only a flagged arc's tooltip and true centre need these, so an ordinary arc's record
        // stays shorter.
        if (arc.flagged) {
            Put(arc.trueCentre), Put(v.startDeviation), Put(v.deviation), Put(move.place->tapeLine), Put(tapeN);
        }
    }

    // Hands the moves to `painter`, from `start`; false when reading them back failed.
    bool Replay(CPathTool& painter, const Vec3& start) {
        // Needs Good() to hold beforehand. What is still buffered goes to the file first, because
        // the same buffer then serves for reading; no move may be added after this.
        if (!Flush() || std::fflush(m_file) != 0) return false;
        std::rewind(m_file);
        m_used = m_size = 0;
        // The painter is handed pointers to these locals, reused for each move, so it must not
        // keep them after OnMove returns.
        CPathMove move;
        CPathArc arc;
        CCircleRecord record;
        CRecordPlace place;
        std::string text;
        move.place = &place;
        Vec3 at = start;
        std::uint32_t feed = kNoFeed;
        // Running out of data before a kind byte is the normal end; running out within a record is
        // a failure.
        for (std::uint8_t kind = 0; Get(kind);) {
            if ((kind & kNewFeed) != 0 && !Get(feed)) return false;
            Vec3 end;
            if ((kind & kExact) != 0) {
                if (!Get(end)) return false;
            } else {
                std::int32_t q[3];
                if (!Get(q)) return false;
                // The same division as in OnGrid's check, so the coordinates come back exactly as
                // they were.
                end = {static_cast<double>(q[0]) / kGrid, static_cast<double>(q[1]) / kGrid,
                       static_cast<double>(q[2]) / kGrid};
            }
            move.start = at;
            move.end = end;
            move.feed = feed;
            move.arc = nullptr;
            // Clears the tape line and text that an earlier flagged arc may have left.
            place = CRecordPlace{};
            if ((kind & kArc) != 0) {
                std::uint8_t flags = 0;
                arc = CPathArc{};
                ClsArc& a = arc.arc;
                if (!Get(a.centre) || !Get(a.axis) || !Get(a.radius) || !Get(a.line) || !Get(move.line) || !Get(flags))
                    return false;
                a.flagged = (flags & 1) != 0;
                a.trueCentreKnown = (flags & 2) != 0;
                arc.verdict.startOff = (flags & 4) != 0;
                // Stays -1, meaning no N number, unless the record of a flagged arc brings one.
                std::int64_t n = -1;
                if (a.flagged && (!Get(a.trueCentre) || !Get(arc.verdict.startDeviation) || !Get(arc.verdict.deviation) ||
                                  !Get(place.tapeLine) || !Get(n)))
                    return false;
                // The N number as the block's text gives it.
                text = n >= 0 ? "N" + std::to_string(n) : std::string();
                place.text = text;
                place.clsLine = a.line;
                // Worked out again rather than stored. `at` equals the first pass's start exactly,
                // so the log can leave the geometry out.
                arc.geometry = MakeArcGeometry(at, a, end);
                record.start = at;
                record.end = end;
                arc.record = &record;
                move.arc = &arc;
            }
            painter.OnMove(move);
            at = end;
        }
        // Get fails alike at the end of the file and on a read error; this tells them apart.
        return !std::ferror(m_file);
    }

private:
    static constexpr std::uint8_t kArc = 1, kExact = 2, kNewFeed = 4;
    static constexpr double kGrid = 1e4;

    // True when `v` is exactly q / 10⁴ for an int32 q; −0 stays apart, keeping its sign.
    static bool OnGrid(double v, std::int32_t& q) {
        const double scaled = v * kGrid;
        // Written as a negation so that NaN fails too. The limit is about 214748 mm either way,
        // and the rounded value still fits an int32.
        if (!(std::fabs(scaled) < 2147483647.0)) return false;
        q = static_cast<std::int32_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
        // Rounding alone proves nothing, so the value must come back unchanged: 12.5 gives 125000
        // and passes, while 0.00005 rounds to 1, comes back as 0.0001 and is stored exactly
        // instead.
        return static_cast<double>(q) / kGrid == v && !(q == 0 && std::signbit(v));
    }

    // Copies the raw bytes, so T must be trivially copyable. Byte order and padding do not matter,
    // as the same process reads them back.
    template <typename T>
    void Put(const T& value) {
        // After a failed write the value is dropped; m_failed then makes Good() false and later
        // moves are skipped.
        if (m_used + sizeof(T) > sizeof m_buffer && !Flush()) return;
        std::memcpy(m_buffer + m_used, &value, sizeof(T));
        m_used += sizeof(T);
    }
    bool Flush() {
        if (m_used > 0 && std::fwrite(m_buffer, 1, m_used, m_file) != m_used) m_failed = true;
        m_used = 0;
        return !m_failed;
    }
    // Reads one value, refilling when too few bytes are left. The unread tail first moves to the
    // front, so a value split by the buffer's edge becomes whole: with 5 bytes left and 24 wanted,
    // the 5 move down and up to 65531 more are read behind them.
    template <typename T>
    bool Get(T& value) {
        if (m_size - m_used < sizeof(T)) {
            std::memmove(m_buffer, m_buffer + m_used, m_size - m_used);
            m_size -= m_used;
            m_used = 0;
            m_size += std::fread(m_buffer + m_size, 1, sizeof m_buffer - m_size, m_file);
            if (m_size < sizeof(T)) return false;
        }
        std::memcpy(&value, m_buffer + m_used, sizeof(T));
        m_used += sizeof(T);
        return true;
    }

    std::FILE* m_file;
    bool m_failed = false;
    std::uint32_t m_feed = kNoFeed;
    unsigned char m_buffer[1 << 16];
    // m_used is the write position while logging and the read position in Replay; m_size counts
    // the bytes read into the buffer and matters only in Replay.
    std::size_t m_used = 0, m_size = 0;
};

// The first pass: it draws nothing, fills PlotFacts and passes messages on. The facts are complete
// only after End. It keeps references to the two callbacks, which must therefore outlive it.
class CPlotScan final : public CPathTool {
public:
    CPlotScan(PlotFacts& facts, PathView view, const std::function<void(const CPathMessage&)>& onMessage,
              const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable, CMoveLog* log = nullptr)
        : m_facts(facts), m_view(view), m_onMessage(onMessage), m_onUnreadable(onUnreadable), m_log(log) {}

    void Header(const CRecordPlace&, std::string_view name) override { m_facts.name.assign(name); }
    void OnMove(const CPathMove& move) override {
        const ClsArc* arc = move.arc != nullptr ? &move.arc->arc : nullptr;
        const ArcGeometry* geometry = move.arc != nullptr ? &move.arc->geometry : nullptr;
        AddMoveExtents(m_facts.extents, m_facts.view, m_view, move.start, arc, move.end, geometry);
        ++m_facts.moves;
        if (arc != nullptr) ++m_facts.arcs, m_facts.flagged += arc->flagged ? 1 : 0;
        if (move.feed == kNoFeed) m_facts.usesNoFeed = true;
        if (m_log != nullptr) {
            // Only a flagged arc's tooltip shows the N number. A later piece of a longer tape line
            // does not carry the number itself, so the one Block kept from the line's first piece
            // is used.
            const std::int64_t n = arc != nullptr && arc->flagged && move.place->tapeLine != 0
                                       ? (move.place->continuesLine ? m_lineN : BlockNValue(move.place->text))
                                       : -1;
            m_log->Add(move, n);
        }
    }
    // Blocks serve only to find N numbers for the log; without a log they are not asked for.
    bool WantsBlocks() const override { return m_log != nullptr; }
    void Block(const CBlockEvent& block) override {
        // The N number of a longer line, for the arcs of its later pieces.
        if (!block.continuesLine && block.lineGoesOn) m_lineN = BlockNValue(block.text);
    }
    void Message(const CPathMessage& message) override {
        // Calling an empty std::function would throw, so a caller may leave the callback unset.
        if (m_onMessage) m_onMessage(message);
    }
    void Unreadable(const CRecordPlace& place, std::string_view reason) override {
        if (m_onUnreadable) m_onUnreadable(place, reason);
    }
    void End(const CPathEnd&) override {
        m_facts.start = Follower().Start();
        m_facts.feeds = Follower().Feeds();
        m_facts.view.Add(Project(m_view, m_facts.start));
        // The start and the origin widen the view so that their markers fall inside the frame. The
        // extents in space take the start but not the origin, because they are printed as the
        // path's own.
        m_facts.view.Add({0, 0});
        m_facts.extents.Add(m_facts.start);
    }

private:
    PlotFacts& m_facts;
    PathView m_view;
    const std::function<void(const CPathMessage&)>& m_onMessage;
    const std::function<void(const CRecordPlace&, std::string_view)>& m_onUnreadable;
    CMoveLog* m_log;
    std::int64_t m_lineN = -1;
};

// The second pass: the picture, written as the moves come.
class CSvgPainter final : public CPathTool {
public:
    // Keeps references to all three. The facts must be filled by a finished scan before Begin is
    // called.
    CSvgPainter(const PlotFacts& facts, const SvgOptions& options, CByteSink& sink)
        : m_facts(facts), m_options(options), m_sink(sink) {}

    void Begin(const CPathBegin& begin) override;
    void OnMove(const CPathMove& move) override;
    bool WantsBlocks() const override { return true; }
    void Block(const CBlockEvent& block) override {
        // The N number of a longer line, for the arcs of its later pieces.
        if (!block.continuesLine && block.lineGoesOn) m_lineN = BlockNValue(block.text);
    }
    void End(const CPathEnd& end) override;

    const SvgStats& Stats() const { return m_stats; }
    bool Failed() const { return m_failed; }

private:
    // From view millimetres to pixels, with y turned over because SVG counts downwards. At 5 px
    // per mm and a view from X 10 to Y 50 at the top, the point (25, 40) lands at (100 + 75, 90 +
    // 50) = (175, 140).
    Vec2 Screen(Vec2 p) const {
        return {m_x0 + (p.x - m_view.minX) * m_scale, m_y0 + (m_view.maxY - p.y) * m_scale};
    }
    Vec2 Screen(const Vec3& p) const { return Screen(Project(m_options.view, p)); }

    void Layout();
    void Grid();
    void Markers();
    void Cross(Vec2 c);
    void StartDot(Vec2 c, std::string_view attributes);
    void Legend();
    void Extents();

    // The path element being written, by style (feed class; -1 no feed).
    void UseStyle(int style, Vec2 start);
    void FinishPath();
    void Drain();
    // Draining past 1024 points keeps memory bounded on a long run. The thinner goes on writing to
    // the same vector, in which Drain leaves one point. UseStyle must have started the thinner
    // first.
    void LineTo(Vec2 p) { m_thinner.Add(p); if (m_points.size() > 1024) Drain(); }
    void ArcTo(const ArcGeometry& g, Vec2 end);
    void FlaggedArc(const CPathMove& move);
    // Opens the style's path element before its first command.
    void Command();
    void Point(char command, Vec2 p);
    void Flush();

    const PlotFacts& m_facts;
    const SvgOptions& m_options;
    CByteSink& m_sink;
    std::string m_out;
    bool m_failed = false;
    Box2 m_view;
    double m_scale = 1;
    double m_x0 = 0, m_y0 = 0, m_plotW = 0, m_plotH = 0, m_width = 0, m_height = 0;
    FeedClasses m_classes;
    std::int64_t m_lineN = -1;  // N number of the longer tape line read last

    int m_style = kStyleNone;
    bool m_open = false;  // the style's path element has been opened
    std::string m_marks;  // markers and tooltips of flagged arcs
    std::size_t m_flagMarks = 0;
    CPieceSet m_drawn;
    Vec2 m_last;       // where the path stands (drawn or not)
    bool m_gap = false; // pieces were left out since the last one drawn
    std::vector<Vec2> m_points;
    std::vector<std::uint8_t> m_fresh;  // which pieces of m_points are new
    CPolylineThinner m_thinner{kTolerancePx, kMinStepPx};
    SvgStats m_stats;
};

// A failed write is remembered and the text is dropped all the same, so the buffer does not grow
// while the rest of the path is followed.
void CSvgPainter::Flush() {
    if (!m_out.empty() && !m_sink.Write(m_out.data(), m_out.size())) m_failed = true;
    m_out.clear();
}

// Fits the view into the picture: the longer side gets `size` pixels and both axes share one
// scale. A 200 by 100 mm path at size 1000 gives 5 px per mm and a frame of 1040 by 540. The feed
// classes must be known already, since the legend's height counts their labels.
void CSvgPainter::Layout() {
    m_view = m_facts.view;
    double w = m_view.Width(), h = m_view.Height();
    const double span = std::max(w, h);
    // Also true of NaN. A path along a single axis passes, because only the longer side has to be
    // more than zero.
    if (!(span > 1e-9)) {
        // A single point: show 10 mm around it.
        m_view.minX -= 5, m_view.maxX += 5, m_view.minY -= 5, m_view.maxY += 5;
        w = h = 10;
    }
    const double size = m_options.size > 50 ? m_options.size : 1000;
    m_scale = size / std::max(w, h);
    m_plotW = w * m_scale + 2 * kPad;
    m_plotH = std::max(h * m_scale, 0.0) + 2 * kPad;
    m_x0 = kLeft + kPad;
    m_y0 = kTop + kPad;
    m_width = kLeft + m_plotW + 30 + kLegendWidth;
    // Legend steps 22 px per row and has up to four rows besides the labels; the fifth row and the
    // 60 px cover its heading and gaps.
    const double legendHeight = 60 + 22.0 * (m_classes.labels.size() + 5);
    m_height = kTop + std::max(m_plotH, legendHeight) + kBottom;
}

void CSvgPainter::Grid() {
    // Lines lie at least 60 px apart: at 5 px per mm that asks for 12 mm, and NiceStep makes it 20
    // mm, or 100 px.
    const double step = NiceStep(60 / m_scale);
    const double left = kLeft, top = kTop, right = kLeft + m_plotW, bottom = kTop + m_plotH;
    // The frame reaches kPad pixels beyond the drawing, so the grid's range is widened by the same
    // distance in mm.
    const double minX = m_view.minX - kPad / m_scale, maxX = m_view.maxX + kPad / m_scale;
    const double minY = m_view.minY - kPad / m_scale, maxY = m_view.maxY + kPad / m_scale;
    // Iso coordinates mix X, Y and Z, so numbers along the frame would not be positions on an
    // axis.
    const bool labelled = m_options.view != PathView::Iso;

    m_out += "<g class=\"grid\" stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
    // Collected apart while the lines are written, because the labels go into a group of their own
    // after the grid's is closed.
    std::string labels;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        m_out += "<line";
        Attr(m_out, "x1", x1);
        Attr(m_out, "y1", y1);
        Attr(m_out, "x2", x2);
        Attr(m_out, "y2", y2);
        m_out += "/>\n";
    };
    const auto label = [&](double x, double y, const char* anchor, double v) {
        if (!labelled) return;
        labels += "<text";
        Attr(labels, "x", x);
        Attr(labels, "y", y);
        labels += " text-anchor=\"";
        labels += anchor;
        labels += "\">";
        // Repeated adding of the step may leave a tiny remainder where the line for 0 should be;
        // it is shown as plain 0.
        labels += FeedText(std::fabs(v) < step * 1e-9 ? 0 : v);
        labels += "</text>\n";
    };
    // Starts at the first multiple of the step inside the frame: with a left edge at -34 and a
    // step of 20 that is -20.
    for (double v = std::ceil(minX / step) * step; v <= maxX; v += step) {
        const double x = Screen(Vec2{v, 0}).x;
        line(x, top, x, bottom);
        label(x, bottom + 16, "middle", v);
    }
    for (double v = std::ceil(minY / step) * step; v <= maxY; v += step) {
        const double y = Screen(Vec2{0, v}).y;
        line(left, y, right, y);
        label(left - 6, y + 4, "end", v);
    }
    m_out += "</g>\n<rect";
    Attr(m_out, "x", left);
    Attr(m_out, "y", top);
    Attr(m_out, "width", m_plotW);
    Attr(m_out, "height", m_plotH);
    m_out += " fill=\"none\" stroke=\"#b0b0b0\"/>\n";
    if (labelled) {
        m_out += "<g class=\"axis-labels\" fill=\"#707070\" font-size=\"11\">\n" + labels;
        m_out += "<text";
        Attr(m_out, "x", right);
        Attr(m_out, "y", bottom + 32);
        m_out += " text-anchor=\"end\">";
        m_out += ViewAxisName(m_options.view, 0);
        m_out += ", mm</text>\n<text";
        Attr(m_out, "x", left - 6);
        Attr(m_out, "y", top - 6);
        m_out += " text-anchor=\"end\">";
        m_out += ViewAxisName(m_options.view, 1);
        m_out += ", mm</text>\n</g>\n";
    }

    // Scale bar under the drawing.
    const double bar = step * m_scale;
    const double y = bottom + 50;
    m_out += "<g class=\"scale\" stroke=\"#000\" stroke-width=\"2\"><path d=\"M";
    Num(m_out, left);
    m_out += ' ';
    Num(m_out, y - 5);
    m_out += 'V';
    Num(m_out, y);
    m_out += 'H';
    Num(m_out, left + bar);
    m_out += 'V';
    Num(m_out, y - 5);
    m_out += "\" fill=\"none\"/></g>\n<text";
    Attr(m_out, "x", left + bar + 8);
    Attr(m_out, "y", y + 1);
    m_out += ">";
    m_out += FeedText(step);
    m_out += " mm (grid)</text>\n";
}

// Opens the element only when something is drawn, so a style whose pieces are all left out leaves
// no empty element. The d attribute stays open for the commands that follow, and FinishPath closes
// it.
void CSvgPainter::Command() {
    if (m_open) return;
    m_open = true;
    m_out += m_style == kStyleFlagged ? "<path class=\"flagged\" stroke=\"" : "<path class=\"moves\" stroke=\"";
    if (m_style == kStyleFlagged) {
        m_out += kWarningColour;
        m_out += "\" stroke-width=\"2.5\" stroke-dasharray=\"6 4";
    } else if (m_style == kStyleNoFeed) {
        m_out += kNoFeedColour;
        m_out += "\" stroke-dasharray=\"4 3";
    } else {
        // The two special styles are dealt with above, so the style is a feed class from 0 up
        // here.
        m_out += kPalette[m_style % kPaletteSize];
    }
    m_out += "\" d=\"";
}

void CSvgPainter::Point(char command, Vec2 p) {
    // Must come first, since it may write the opening tag that the command belongs in.
    Command();
    // The command and its two numbers into the output at once.
    char text[2 * kNumChars + 2];
    char* end = text;
    *end++ = command;
    end = PutNum(end, p.x);
    *end++ = ' ';
    end = PutNum(end, p.y);
    m_out.append(text, static_cast<std::size_t>(end - text));
}

// Moves of one style in a row share an element and one thinner run, so nothing happens when the
// style stays. Otherwise the old element is finished first, because starting the thinner clears
// m_points.
void CSvgPainter::UseStyle(int style, Vec2 start) {
    if (style == m_style) return;
    FinishPath();
    m_style = style;
    m_last = start;
    // A new element has no current point, so its first drawn piece must begin with an M command.
    m_gap = true;
    m_thinner.Begin(start, m_points);
}

// Writes the buffered polyline, leaving out pieces already drawn in this style. If A-B is new, B-C
// is known and C-D is new, the text is M A L B, then M C L D. m_points must hold at least one
// point, which the thinner's Begin provides.
void CSvgPainter::Drain() {
    // The first piece starts where the path stands.
    m_points[0] = m_last;
    m_drawn.AddLines(m_points, m_style, m_fresh);
    for (std::size_t k = 1; k < m_points.size(); ++k) {
        const Vec2 p = m_points[k];
        if (m_fresh[k]) {
            if (m_gap) Point('M', m_last);
            m_gap = false;
            Point('L', p);
            ++m_stats.lineCommands;
        } else {
            m_gap = true;
        }
        // Moves on over pieces left out as well, so the next M starts at the right place.
        m_last = p;
    }
    // The last point stays as the first of the next batch; the thinner still appends to this
    // vector.
    const Vec2 last = m_points.back();
    m_points.clear();
    m_points.push_back(last);
    if (m_out.size() >= (1u << 18)) Flush();
}

// The order matters: End hands over the thinner's pending point, Drain writes it, and only then
// may the element be closed. With no style open the thinner may never have begun and m_points may
// be empty, hence the early return.
void CSvgPainter::FinishPath() {
    if (m_style == kStyleNone) return;
    m_thinner.End();
    Drain();
    if (m_open) m_out += "\"/>\n";
    m_open = false;
    m_style = kStyleNone;
}

// Draws an arc in the cheapest form that stays within the tolerance: its chord, a polyline, or
// elliptical arc commands. `end` is in pixels and serves as the last point in each form, so that
// the next move joins without a rounding gap.
void CSvgPainter::ArcTo(const ArcGeometry& g, Vec2 end) {
    if (g.degenerate) {
        LineTo(end);
        return;
    }
    const ViewArc a = ProjectArc(m_options.view, g);
    if (a.ellipse) {
        // No ellipse of the view reaches farther than the circle: an arc that
        // strays less than the tolerance from its chord at its full radius does
        // in every view, and is its chord.
        const double reach = std::max(g.startRadius, g.endRadius) * m_scale;
        // The second test is the height of the arc over its chord, r · (1 − cos(sweep / 2)). At
        // 100 px and 0.1 rad that is about 0.12 px, so the chord will do. The cap at a full turn
        // keeps the cosine from swinging back.
        if (reach * g.sweep < kMinStepPx || reach * (1 - std::cos(std::min(g.sweep, 2 * std::numbers::pi) / 2)) < kTolerancePx) {
            LineTo(end);
            return;
        }
    }
    // In mm for ArcChords: 0.3 px at 5 px per mm is 0.06 mm.
    const double tolerance = kTolerancePx / m_scale;
    if (!a.ellipse) {
        const int n = ArcChords(g, tolerance);
        for (int k = 1; k < n; ++k) LineTo(Screen(g.PointAt(g.sweep * k / n)));
        LineTo(end);
        return;
    }
    // The ellipse in screen coordinates (y downwards).
    const Vec2 u{a.u.x * m_scale, -a.u.y * m_scale}, v{a.v.x * m_scale, -a.v.y * m_scale};
    // u and v need not be the ellipse's main axes. These are the entries of the symmetric matrix
    // u·uᵀ + v·vᵀ, whose eigenvalues mid ± dev are the squared half-axes: u = (10, 0) and v = (0,
    // -5) give p = 100, q = 0, r = 25, so rx = 10 and ry = 5.
    const double p = u.x * u.x + v.x * v.x, q = u.x * u.y + v.x * v.y, r = u.y * u.y + v.y * v.y;
    const double mid = (p + r) / 2, dev = std::hypot((p - r) / 2, q);
    // For a flat ellipse rounding may put mid − dev just below 0, and its root would be NaN.
    const double rx = std::sqrt(mid + dev), ry = std::sqrt(std::max(mid - dev, 0.0));
    const double half = std::min(a.sweep, std::numbers::pi) / 2;
    const double sagitta = rx * (1 - std::cos(half));
    if (rx * a.sweep < kMinStepPx || sagitta < kTolerancePx) {
        LineTo(end);
        return;
    }
    if (ry < 0.5) {
        // Seen edge-on: the ellipse is flat; draw it through its points.
        const int n = ArcChords(g, tolerance);
        for (int k = 1; k < n; ++k) LineTo(Screen(g.PointAt(g.sweep * k / n)));
        LineTo(end);
        return;
    }
    // Lines still waiting must be written before the arc command. Drain also brings m_last and
    // m_gap up to date for the loop below.
    m_thinner.End();
    Drain();
    // The direction of the longer half-axis, in degrees as SVG's arc command expects; a circle
    // gives 0.
    const double angle = 0.5 * std::atan2(2 * q, p - r) * 180 / std::numbers::pi;
    // With y downwards, a turn from u to v with a positive cross product runs in SVG's
    // positive-angle direction, which is sweep flag 1.
    const bool sweepFlag = u.x * v.y - u.y * v.x > 0;
    const Vec2 c = Screen(a.c);
    // SVG cannot draw a full circle in one command, as its start and end coincide. Pieces of at
    // most 162° also keep the large-arc flag at 0: a full circle takes three of 120°.
    const int pieces = static_cast<int>(std::ceil(a.sweep / (0.9 * std::numbers::pi)));
    for (int k = 1; k <= pieces; ++k) {
        const double t = a.sweep * k / pieces;
        const Vec2 to = k == pieces ? end : c + u * std::cos(t) + v * std::sin(t);
        const Vec2 from = m_last;
        m_last = to;
        if (m_gap) Point('M', from);
        m_gap = false;
        Command();
        m_out += 'A';
        Num(m_out, rx, 2);
        m_out += ' ';
        Num(m_out, ry, 2);
        m_out += ' ';
        Num(m_out, angle, 2);
        m_out += sweepFlag ? " 0 1 " : " 0 0 ";
        Num(m_out, to.x);
        m_out += ' ';
        Num(m_out, to.y);
        ++m_stats.arcCommands;
    }
    // The arc bypassed the thinner, so it starts afresh from the arc's end.
    m_thinner.Begin(end, m_points);
}

// Draws a flagged arc in its own style and notes a marker with a tooltip for End to write.
void CSvgPainter::FlaggedArc(const CPathMove& move) {
    // What the CLS says: its circle from the start to the end's angle, dashed;
    // the tape's end point gets a mark.
    const ClsArc& arc = move.arc->arc;
    UseStyle(kStyleFlagged, Screen(move.start));
    Vec3 drawnEnd;
    const ArcGeometry written = WrittenArc(move.start, arc, move.end, &drawnEnd);
    ArcTo(written, Screen(drawnEnd));
    const Vec2 end = Screen(move.end);
    // The arc stops at drawnEnd, but the next move starts at the tape's end. The gap makes that
    // move begin with M, so no line joins the two points.
    m_thinner.End();
    Drain();
    m_last = end;
    m_gap = true;
    m_thinner.Begin(end, m_points);
    ++m_stats.flaggedArcs;
    if (m_flagMarks++ >= kMaxFlagMarks) return;
    m_marks += "<circle";
    Attr(m_marks, "cx", end.x);
    Attr(m_marks, "cy", end.y);
    std::string where;
    const CRecordPlace& place = *move.place;
    if (place.tapeLine > 0) {
        const std::int64_t n = place.continuesLine ? m_lineN : BlockNValue(place.text);
        where = "tape line " + std::to_string(place.tapeLine);
        if (n >= 0) where += " (N" + std::to_string(n) + ")";
        where += ", ";
    }
    where += "CLS lines " + std::to_string(arc.line) + "–" + std::to_string(move.line);
    const ArcVerdict& verdict = move.arc->verdict;
    // One verdict holds both deviations; startOff tells which of them the tooltip names.
    std::string text = where + (verdict.startOff ? ": arc start " + Fixed4(verdict.startDeviation)
                                                 : ": arc end " + Fixed4(verdict.deviation)) +
                       " mm off its circle";
    if (arc.trueCentreKnown) {
        text += "; the tape's centre is " + Fixed4(arc.trueCentre.x) + "," + Fixed4(arc.trueCentre.y) + "," +
                Fixed4(arc.trueCentre.z);
    }
    m_marks += " r=\"4\"><title>" + XmlEscape(text) + "</title></circle>\n";
}

// Moves must come in path order after Begin. Each one ends with the thinner or m_last at its end
// point, which the next move relies on.
void CSvgPainter::OnMove(const CPathMove& move) {
    const Vec2 end = Screen(move.end);
    // kNoFeed is not an index into classOf, so it must be tested first.
    const int style = move.feed == kNoFeed ? kStyleNoFeed : m_classes.classOf[move.feed];
    if (move.arc == nullptr) {
        UseStyle(style, Screen(move.start));
        LineTo(end);
        return;
    }
    const ClsArc& arc = move.arc->arc;
    // Ahead of the check for repeated arcs, so each flagged arc is drawn and counted even where
    // another lies on the same pixels.
    if (arc.flagged) return FlaggedArc(move);
    UseStyle(style, Screen(move.start));
    // A circle strays from its chords by at most its diameter.
    const double radius = arc.radius * m_scale;
    if (2 * radius < kTolerancePx) {
        LineTo(end);
        return;
    }
    // An arc drawn already on the same pixels, as repeated passes give.
    if (!m_drawn.AddArc(Screen(move.start), end, radius, arc.axis, style)) {
        // Leaves the repeated arc out: waiting lines are written first, because Drain starts from
        // m_last, and only then does the position jump to the arc's end.
        m_thinner.End();
        Drain();
        m_last = end;
        m_gap = true;
        m_thinner.Begin(end, m_points);
        return;
    }
    ArcTo(move.arc->geometry, end);
}

// The origin's cross about `c`, as path commands.
void CSvgPainter::Cross(Vec2 c) {
    m_out += 'M';
    Num(m_out, c.x - 8);
    m_out += ' ';
    Num(m_out, c.y);
    // h and v are relative commands, so each arm runs 16 px with `c` in its middle.
    m_out += "h16M";
    Num(m_out, c.x);
    m_out += ' ';
    Num(m_out, c.y - 8);
    m_out += "v16";
}

// The start point's green dot at `c`.
void CSvgPainter::StartDot(Vec2 c, std::string_view attributes) {
    // `attributes` goes in directly after the tag name, so it must be empty or begin with a space.
    m_out += "<circle";
    m_out += attributes;
    Attr(m_out, "cx", c.x);
    Attr(m_out, "cy", c.y);
    m_out += " r=\"5\" fill=\"#00a000\" fill-opacity=\"0.6\" stroke=\"#006000\"/>";
}

// Called after the path group is closed, so the origin and start marks lie on top of the lines.
void CSvgPainter::Markers() {
    const Vec2 o = Screen(Vec2{0, 0});
    m_out += "<g class=\"origin\" stroke=\"#000\" stroke-width=\"1.5\"><path d=\"";
    Cross(o);
    m_out += "\"/></g>\n<text";
    Attr(m_out, "x", o.x + 6);
    Attr(m_out, "y", o.y + 16);
    m_out += ">0</text>\n";
    const Vec2 s = Screen(m_facts.start);
    StartDot(s, " class=\"start\"");
    m_out += "\n<text";
    Attr(m_out, "x", s.x + 7);
    Attr(m_out, "y", s.y - 7);
    m_out += " fill=\"#006000\">S</text>\n";
}

void CSvgPainter::Legend() {
    const double x = kLeft + m_plotW + 30;
    double y = kTop + 10;
    m_out += "<g class=\"legend\">\n<text";
    Attr(m_out, "x", x);
    Attr(m_out, "y", y);
    m_out += " font-weight=\"bold\">Feed, mm/min</text>\n";
    // Moves down one row before drawing, so `y` is always the baseline of the last row written.
    auto entry = [&](const char* colour, const std::string& label, const char* extra) {
        y += 22;
        m_out += "<path d=\"M";
        Num(m_out, x);
        m_out += ' ';
        Num(m_out, y - 4);
        m_out += "h28\" stroke=\"";
        m_out += colour;
        m_out += "\" stroke-width=\"3\"";
        m_out += extra;
        m_out += "/><text";
        Attr(m_out, "x", x + 36);
        Attr(m_out, "y", y);
        m_out += ">";
        m_out += XmlEscape(label);
        m_out += "</text>\n";
    };
    if (m_facts.usesNoFeed) entry(kNoFeedColour, "no feed yet", " stroke-dasharray=\"4 3\"");
    // The same palette index as in Command, which keeps the legend's colours those of the lines.
    for (std::size_t c = 0; c < m_classes.labels.size(); ++c) entry(kPalette[c % kPaletteSize], m_classes.labels[c], "");
    y += 12;
    entry(kWarningColour, "arc end off its circle (as the CLS says it)", " stroke-dasharray=\"6 4\"");
    y += 22;
    StartDot({x + 14, y - 4}, "");
    m_out += "<text";
    Attr(m_out, "x", x + 36);
    Attr(m_out, "y", y);
    m_out += ">S start point</text>\n";
    y += 22;
    m_out += "<path d=\"";
    Cross({x + 14, y - 4});
    m_out += "\" stroke=\"#000\" stroke-width=\"1.5\"/><text";
    Attr(m_out, "x", x + 36);
    Attr(m_out, "y", y);
    m_out += ">0 origin</text>\n</g>\n";
}

void CSvgPainter::Extents() {
    // Bounds in space, so all three axes are printed whichever view is drawn.
    const Box3& box = m_facts.extents;
    std::string text = "X " + Fixed4(box.min.x) + " … " + Fixed4(box.max.x) + "   Y " + Fixed4(box.min.y) + " … " +
                       Fixed4(box.max.y) + "   Z " + Fixed4(box.min.z) + " … " + Fixed4(box.max.z) + " mm";
    std::string counts = std::to_string(m_facts.moves) + " moves, " + std::to_string(m_facts.arcs) + " arcs, " +
                         std::to_string(m_facts.flagged) + " flagged";
    // A title in the options takes precedence over the path's own name.
    const std::string title = m_options.title.empty() ? m_facts.name : m_options.title;
    m_out += "<text class=\"title\"";
    Attr(m_out, "x", kLeft);
    m_out += " y=\"22\" font-size=\"15\" font-weight=\"bold\">";
    m_out += XmlEscape(title);
    m_out += " — ";
    m_out += ViewName(m_options.view);
    m_out += "</text>\n<text class=\"extents\" xml:space=\"preserve\" style=\"white-space:pre\"";
    Attr(m_out, "x", kLeft);
    m_out += " y=\"42\">";
    m_out += XmlEscape(text);
    m_out += "</text>\n<text class=\"counts\"";
    Attr(m_out, "x", kLeft);
    m_out += " y=\"58\" fill=\"#606060\">";
    m_out += XmlEscape(counts);
    m_out += "</text>\n";
}

// The order is fixed: Layout needs the classes for its height, and the header, texts and grid need
// Layout's sizes. The parameter is unused, so a replay may pass an empty one.
void CSvgPainter::Begin(const CPathBegin&) {
    m_classes = ClassifyFeeds(m_facts.feeds);
    Layout();
    // Twice the size at which Drain flushes. Clearing keeps the capacity, so the buffer seldom has
    // to grow.
    m_out.reserve(1 << 19);
    m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
    Attr(m_out, "width", m_width, 0);
    Attr(m_out, "height", m_height, 0);
    m_out += " viewBox=\"0 0 ";
    Num(m_out, m_width, 0);
    m_out += ' ';
    Num(m_out, m_height, 0);
    m_out += "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    Extents();
    Grid();
    m_out += "<g class=\"path\" fill=\"none\" stroke-width=\"1.2\" stroke-linejoin=\"round\" "
             "stroke-linecap=\"round\">\n";
    m_last = Screen(m_facts.start);  // each move starts where the one before ended
}

// The last path element is closed before its group. The marks follow in a group of their own, so
// they lie above the path and escape its fill="none".
void CSvgPainter::End(const CPathEnd&) {
    FinishPath();
    m_out += "</g>\n";
    if (!m_marks.empty()) {
        m_out += "<g class=\"flag-marks\" fill=\"";
        m_out += kWarningColour;
        m_out += "\" stroke=\"";
        m_out += kWarningColour;
        m_out += "\">\n" + m_marks + "</g>\n";
    }
    Markers();
    Legend();
    m_out += "</svg>\n";
    Flush();
}

}  // namespace

// Gives each feed a colour class by its rank. Up to kPaletteSize feeds get a class each: 500, 100,
// 300 become classes 2, 0, 1 with the labels F 100, F 300, F 500. More feeds share classes by
// ranges, and each label shows the range's lowest and highest feed.
FeedClasses ClassifyFeeds(const std::vector<double>& feeds) {
    FeedClasses out;
    std::vector<std::size_t> order(feeds.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than the feeds themselves, so classOf can still be looked up by a
    // move's feed number.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return feeds[a] < feeds[b]; });
    out.classOf.assign(feeds.size(), 0);
    if (feeds.size() <= static_cast<std::size_t>(kPaletteSize)) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            out.classOf[order[k]] = static_cast<int>(k);
            out.labels.push_back("F " + FeedText(feeds[order[k]]));
        }
        return out;
    }
    // Equal numbers of distinct feeds per range.
    const std::size_t n = order.size();
    for (int c = 0; c < kPaletteSize; ++c) {
        // Integer division spreads the remainder: 23 feeds in 10 classes give the ranges 0-2, 2-4,
        // 4-6, 6-9 and so on, the upper end excluded. There are more feeds than classes here, so
        // no range is empty and last - 1 is valid.
        const std::size_t first = n * c / kPaletteSize, last = n * (c + 1) / kPaletteSize;
        for (std::size_t k = first; k < last; ++k) out.classOf[order[k]] = c;
        out.labels.push_back("F " + FeedText(feeds[order[first]]) + " – " + FeedText(feeds[order[last - 1]]));
    }
    return out;
}

// C++ gives a negative remainder for a negative number, so the size is added back: with 10
// colours, -1 gives index 9.
const char* FeedColour(int feedClass) { return kPalette[((feedClass % kPaletteSize) + kPaletteSize) % kPaletteSize]; }

// Makes text fit for element content and for attributes in either kind of quotes. Valid UTF-8
// sequences are copied whole.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A byte that starts no valid sequence becomes one question mark, and reading resumes
            // at the very next byte, so a damaged character does not swallow the text behind it.
            const std::size_t n = Utf8SequenceLength(text, i);
            if (n == 0) {
                out += '?';
                ++i;
                continue;
            }
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // XML 1.0 allows no control characters but tab, line feed and carriage return.
                out += (c < 32 && c != '\t' && c != '\n' && c != '\r') ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

// Writes nothing to `out` unless the first pass read the whole input. Messages reach the callbacks
// from that pass only, so none is passed on twice.
PathRead PlotSvg(const CPathInput& input, const SvgOptions& options, double tolerance, CByteSink& out, SvgStats* stats,
                 const std::function<void(const CPathMessage&)>& onMessage,
                 const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable) {
    PlotFacts facts;
    // On the heap because the log holds a 64 KiB buffer.
    const auto log = std::make_unique<CMoveLog>();
    CPlotScan scan(facts, options.view, onMessage, onUnreadable, log.get());
    const PathRead first = FollowPath(input, scan, tolerance);
    if (first != PathRead::Read) return first;
    CSvgPainter painter(facts, options, out);
    PathRead second = PathRead::Read;
    if (log->Good()) {
        // The moves as the first pass has them.
        painter.Begin(CPathBegin{});
        // End still runs after a failed replay, so the elements already opened are closed; the
        // result tells the caller that moves are missing.
        if (!log->Replay(painter, facts.start)) second = PathRead::ReadFailed;
        painter.End(CPathEnd{});
    } else {
        second = FollowPath(input, painter, tolerance);
    }
    if (stats != nullptr) *stats = painter.Stats();
    return second;
}

std::string PlotSvg(const CToolPath& path, const SvgOptions& options, SvgStats* stats) {
    std::string svg;
    CStringSink sink(svg);
    PlotFacts facts;
    // The scan keeps references to these, so they need names and must live as long as it does.
    const std::function<void(const CPathMessage&)> noMessage;
    const std::function<void(const CRecordPlace&, std::string_view)> noUnreadable;
    // No log here: the path is held in memory and can simply be replayed for the second pass.
    CPlotScan scan(facts, options.view, noMessage, noUnreadable);
    ReplayHeldPath(path, scan);
    CSvgPainter painter(facts, options, sink);
    ReplayHeldPath(path, painter);
    if (stats != nullptr) *stats = painter.Stats();
    return svg;
}
