#include "path_figures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

double MoveLength(const CToolPath& path, std::size_t i) {
    const ClsMove& move = path.m_moves[i];
    const Vec3& start = path.MoveStart(i);
    if (move.arc < 0) return Length(move.end - start);
    const ArcGeometry g = MakeArcGeometry(start, path.m_arcs[static_cast<std::size_t>(move.arc)], move.end);
    if (g.degenerate) return Length(move.end - start);
    // p(t) = centre + normal·h(t) + r(t)·(e1 cos t + e2 sin t), r and h linear in t:
    // |p'(t)|² = r(t)² + r'² + h'².
    const double dr = (g.endRadius - g.startRadius) / g.sweep;
    const double dh = (g.endHeight - g.startHeight) / g.sweep;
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
    const double root = std::sqrt(a);
    auto f = [&](double r) { return 0.5 * (r * std::sqrt(a + r * r) + a * std::asinh(r / root)); };
    return (f(g.endRadius) - f(g.startRadius)) / dr;
}

namespace {

// A record's number as an integer; numbers beyond the range of long long (a CLS
// may hold any) at its ends.
long long RecordNumber(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(value < kLimit)) return value > 0 ? std::numeric_limits<long long>::max() : 0;
    if (!(value > -kLimit)) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

}  // namespace

PathFigures ComputePathFigures(const CToolPath& path) {
    PathFigures out;
    out.feeds.resize(path.m_feeds.size());
    for (std::size_t k = 0; k < path.m_feeds.size(); ++k) out.feeds[k].feed = path.m_feeds[k];
    std::vector<std::size_t> order;  // feed indices in the order of first use
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        const double length = MoveLength(path, i);
        ++out.moves;
        if (move.arc >= 0) ++out.arcs;
        out.length += length;
        if (move.feed == kNoFeed || move.feed >= out.feeds.size()) {
            ++out.movesBeforeFeed;
            out.lengthBeforeFeed += length;
            continue;
        }
        FeedFigures& at = out.feeds[move.feed];
        if (at.moves == 0) order.push_back(move.feed);
        ++at.moves;
        at.length += length;
    }
    std::vector<FeedFigures> used;
    used.reserve(order.size());
    for (const std::size_t k : order) {
        FeedFigures f = out.feeds[k];
        if (f.feed > 0) {
            f.minutes = f.length / f.feed;
            out.minutes += f.minutes;
        } else if (f.length > 0) {
            out.timeComplete = false;
        }
        used.push_back(f);
    }
    out.feeds = std::move(used);
    if (out.lengthBeforeFeed > 0) out.timeComplete = false;
    out.extents = PathExtents(path);
    for (const ClsEvent& e : path.m_events) {
        if (e.kind == ClsEventKind::ToolLoad) {
            const long long tool = RecordNumber(e.value);
            if (std::find(out.tools.begin(), out.tools.end(), tool) == out.tools.end()) out.tools.push_back(tool);
        } else if (e.kind == ClsEventKind::CutcomLeft || e.kind == ClsEventKind::CutcomRight) {
            const CutterCompensation c{e.kind == ClsEventKind::CutcomLeft, RecordNumber(e.value)};
            if (std::find(out.compensations.begin(), out.compensations.end(), c) == out.compensations.end())
                out.compensations.push_back(c);
        }
    }
    return out;
}

std::string FormatDuration(double minutes) {
    if (!std::isfinite(minutes)) return "-";
    // Up to about a million years: a CLS may hold any length.
    const long long seconds = std::llround(std::clamp(minutes, 0.0, 5e11) * 60.0);
    const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", h, m, s);
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string FormatMillimetres(double value) {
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
