/*
 * Measures a tool path: length, time, extents, tools and compensations, with the text that shows
 * them. A path held in memory is walked by ComputePathFigures, while ReadPathFigures has
 * FollowPath drive a CFiguresTool, so a file's moves needn't be kept. Both routes feed a
 * CFiguresBuilder, which gives the result when Finish is called with the start point. Arc lengths
 * come from closed forms, not from summed chords.
 */
#include "path_figures.h"

#include "figures_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

// A negative move.arc marks a straight move; otherwise it indexes m_arcs.
double MoveLength(const CToolPath& path, std::size_t i) {
    const ClsMove& move = path.m_moves[i];
    return MoveLength(path.MoveStart(i), move.arc < 0 ? nullptr : &path.m_arcs[static_cast<std::size_t>(move.arc)],
                      move.end);
}

double MoveLength(const Vec3& start, const ClsArc* arc, const Vec3& end) {
    if (arc == nullptr) return Length(end - start);
    return ArcLength(MakeArcGeometry(start, *arc, end), start, end);
}

double ArcLength(const ArcGeometry& g, const Vec3& start, const Vec3& end) {
    if (g.degenerate) return Length(end - start);
    // p(t) = centre + normal·h(t) + r(t)·(e1 cos t + e2 sin t), r and h linear in t:
    // |p'(t)|² = r(t)² + r'² + h'².
    const double dr = (g.endRadius - g.startRadius) / g.sweep;
    const double dh = (g.endHeight - g.startHeight) / g.sweep;
    // Picks the formula by relative change of radius: from 10 to 10.0005 the change 0.0005 is
    // below about 0.001, so the middle radius serves; from 10 to 10.01 it is not, and the integral
    // is used.
    const double change = std::fabs(g.endRadius - g.startRadius);
    if (change < 1e-4 * std::max(g.startRadius, g.endRadius)) {
        // Nearly round: the closed form below would lose its digits to cancellation;
        // the integrand at the middle radius is exact for a circle or a helix and off
        // by less than 1e-9 of the length here.
        const double r = 0.5 * (g.startRadius + g.endRadius);
        return g.sweep * std::sqrt(r * r + dr * dr + dh * dh);
    }
    // ∫ sqrt(A + r²) dr / r' with A = r'² + h'².
    const double a = dr * dr + dh * dh;
    // The radius changes on this branch, so dr is not 0 and root is above 0, as the division in f
    // needs.
    const double root = std::sqrt(a);
    auto f = [&](double r) { return 0.5 * (r * std::sqrt(a + r * r) + a * std::asinh(r / root)); };
    // On a spiral that shrinks over a positive sweep, the difference and dr are both negative, so
    // the length stays positive.
    return (f(g.endRadius) - f(g.startRadius)) / dr;
}

PathFigures ComputePathFigures(const CToolPath& path) {
    CFiguresBuilder builder(path.m_feeds);
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        builder.AddMove(path.MoveStart(i), move.arc < 0 ? nullptr : &path.m_arcs[static_cast<std::size_t>(move.arc)],
                        move.end, move.feed);
    }
    // Events go in after all the moves here, but between them in CFiguresTool: the two routes
    // agree only while the builder's figures don't depend on that interleaving.
    for (const ClsEvent& e : path.m_events) builder.AddEvent(e.kind, e.value);
    return builder.Finish(path.m_start);
}

std::string FormatDuration(double minutes) {
    if (!std::isfinite(minutes)) return "-";
    // Up to about a million years: a CLS may hold any length.
    const long long seconds = std::llround(std::clamp(minutes, 0.0, 5e11) * 60.0);
    // Splitting after rounding keeps a 60 out of the seconds: 59.995 minutes is 3599.7 s, rounded
    // to 3600, and gives 1:00:00. Negative minutes were clamped to 0:00:00.
    const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", h, m, s);
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string FormatMillimetres(double value) {
    // Fixed notation writes out every digit: the largest double takes 309 before the point, so 400
    // characters leave room for the sign and decimals.
    char buffer[400];
    if (std::fabs(value) < 0.0005) value = 0;  // no "-0.000"
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

std::string FiguresLine(const PathFigures& f) {
    std::string text = "длина " + FormatMillimetres(f.length) + " мм";
    if (f.lengthBeforeFeed > 0) text += " (до первой подачи " + FormatMillimetres(f.lengthBeforeFeed) + ")";
    text += ", время " + FormatDuration(f.minutes);
    if (!f.timeComplete) text += " (ходы без подачи не в счёт)";
    if (!f.extents.empty) {
        const Box3& b = f.extents;
        text += ", X " + FormatMillimetres(b.min.x) + "…" + FormatMillimetres(b.max.x) + ", Y " +
                FormatMillimetres(b.min.y) + "…" + FormatMillimetres(b.max.y) + ", Z " + FormatMillimetres(b.min.z) +
                "…" + FormatMillimetres(b.max.z) + " мм";
    }
    return text;
}

namespace {

// The figures as the follower hands the moves on.
class CFiguresTool final : public CPathTool {
public:
    CFiguresTool(PathFileFigures& out, const std::function<void(const CPathMessage&)>& onMessage,
                 const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable)
        : m_out(out), m_onMessage(onMessage), m_onUnreadable(onUnreadable) {}

    // Has to run before any move, event or End, since those dereference m_builder.
    void Begin(const CPathBegin& begin) override {
        m_out.isTape = begin.isTape;
        m_builder.emplace(Follower().Feeds());
    }
    void ToolLoad(const CRecordPlace&, int tool) override { m_builder->AddEvent(ClsEventKind::ToolLoad, tool); }
    void Cutcom(const CRecordPlace&, CutcomSide side, int number) override {
        // CUTCOM/OFF matches neither side and adds no event.
        if (side == CutcomSide::Left) m_builder->AddEvent(ClsEventKind::CutcomLeft, number);
        if (side == CutcomSide::Right) m_builder->AddEvent(ClsEventKind::CutcomRight, number);
    }
    void OnMove(const CPathMove& move) override {
        if (move.arc == nullptr) {
            m_builder->AddMove(move.start, nullptr, move.end, move.feed);
        } else {
            m_builder->AddMove(move.start, &move.arc->arc, move.end, move.feed, &move.arc->geometry);
        }
    }
    void Message(const CPathMessage& message) override {
        // Calling an empty std::function throws, hence the test.
        if (m_onMessage) m_onMessage(message);
    }
    void Unreadable(const CRecordPlace& place, std::string_view reason) override {
        if (m_onUnreadable) m_onUnreadable(place, reason);
    }
    void End(const CPathEnd& end) override {
        m_out.blocks = end.blocks;
        m_out.records = end.clsLines;
        // Until this runs, the caller's figures keep their defaults.
        m_out.figures = m_builder->Finish(Follower().Start());
    }

private:
    PathFileFigures& m_out;
    // References, not copies: the caller's functions must outlive the tool.
    const std::function<void(const CPathMessage&)>& m_onMessage;
    const std::function<void(const CRecordPlace&, std::string_view)>& m_onUnreadable;
    std::optional<CFiguresBuilder> m_builder;
};

}  // namespace

PathRead ReadPathFigures(const CPathInput& input, PathFileFigures& out,
                         const std::function<void(const CPathMessage&)>& onMessage,
                         const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable) {
    // Clears what an earlier read left in a reused `out`.
    out = PathFileFigures();
    CFiguresTool tool(out, onMessage, onUnreadable);
    return FollowPath(input, tool);
}
