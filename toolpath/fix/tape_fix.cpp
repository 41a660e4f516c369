#include "tape_fix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "block_words.h"
#include "cls_format.h"
#include "text_encoding.h"
#include "text_reader.h"

namespace {

using namespace tapewords;

constexpr double kQuarter = std::numbers::pi / 2;
constexpr long long kLargestWord = 16000000;  // hundredths a float word still holds exactly

struct P2 {
    long long u = 0, v = 0;
};

// A value in hundredths of a millimetre that should be whole: false when it is not.
bool Hundredths(double mm, long long& out) {
    const double units = mm * 100;
    const double whole = std::round(units);
    if (!(std::fabs(units - whole) < 0.05) || std::fabs(whole) > kLargestWord) return false;
    out = static_cast<long long>(whole);
    return true;
}

double Norm(P2 p) { return std::hypot(static_cast<double>(p.u), static_cast<double>(p.v)); }
long long Cross(P2 a, P2 b) { return a.u * b.v - a.v * b.u; }

// One piece from p to q (both relative to the true centre) converts to that
// centre with its end on the circle the converter writes for it.
bool PieceConverts(P2 p, P2 q, bool clockwise, double tolerance) {
    const long long du = q.u - p.u, dv = q.v - p.v;
    const long long cross = Cross(p, q);
    if (clockwise ? cross >= 0 : cross <= 0) return false;  // the short way round, forwards
    long long cu = 0, cv = 0;
    if (!ConverterCentre<long long>(std::llabs(p.u), std::llabs(p.v), du, dv, clockwise, cu, cv)) return false;
    if (cu != -p.u || cv != -p.v) return false;
    // The converter's radius is the start's distance; the end must lie on it.
    return std::fabs(Norm(q) - Norm(p)) * 0.01 <= tolerance;
}

// The points where the arc from p0 to pe (relative to the centre, turning
// `sweep` radians) is split: one near each quadrant boundary it crosses, chosen
// so that every piece converts to the centre. Empty when no choice works.
class CSplitter {
public:
    CSplitter(P2 p0, P2 pe, bool clockwise, double tolerance)
        : m_p0(p0), m_pe(pe), m_clockwise(clockwise), m_tolerance(std::max(0.0, tolerance - 0.0002)) {
        const double theta0 = std::atan2(static_cast<double>(p0.v), static_cast<double>(p0.u));
        const double thetaE = std::atan2(static_cast<double>(pe.v), static_cast<double>(pe.u));
        double sweep = clockwise ? theta0 - thetaE : thetaE - theta0;
        while (sweep <= 0) sweep += 2 * std::numbers::pi;
        const double r0 = Norm(p0), re = Norm(pe);
        // Boundaries strictly inside the sweep, in the direction of travel.
        double k = clockwise ? std::ceil(theta0 / kQuarter) - 1 : std::floor(theta0 / kQuarter) + 1;
        for (;; k += clockwise ? -1 : 1) {
            const double phi = k * kQuarter;
            const double turned = std::fabs(phi - theta0);
            if (turned >= sweep - 1e-9) break;
            Boundary b;
            b.fraction = turned / sweep;
            const long long quadrant = ((static_cast<long long>(k) % 4) + 4) % 4;
            static const P2 kAxis[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            b.axis = kAxis[quadrant];
            b.tangent = clockwise ? P2{b.axis.v, -b.axis.u} : P2{-b.axis.v, b.axis.u};
            b.radius = std::llround(r0 + (re - r0) * b.fraction);
            m_boundaries.push_back(b);
        }
    }

    bool Solve(std::vector<P2>& points) {
        points.assign(1, m_p0);
        return Next(points);
    }
    const std::vector<double>& Fractions() {
        m_fractions.clear();
        for (const Boundary& b : m_boundaries) m_fractions.push_back(b.fraction);
        return m_fractions;
    }

private:
    struct Boundary {
        P2 axis, tangent;
        long long radius = 0;
        double fraction = 0;
    };

    bool Next(std::vector<P2>& points) {
        const std::size_t k = points.size() - 1;
        if (k == m_boundaries.size()) return PieceConverts(points.back(), m_pe, m_clockwise, m_tolerance);
        const Boundary& b = m_boundaries[k];
        // The point on the boundary first, then points a hundredth or two off it.
        static const int kAlong[] = {0, 1, -1, 2, -2};
        static const int kOut[] = {0, -1, 1, -2, 2};
        for (const int t : kAlong) {
            for (const int r : kOut) {
                const long long radius = b.radius + r;
                const P2 q{b.axis.u * radius + b.tangent.u * t, b.axis.v * radius + b.tangent.v * t};
                if (!PieceConverts(points.back(), q, m_clockwise, m_tolerance)) continue;
                points.push_back(q);
                if (Next(points)) return true;
                points.pop_back();
            }
        }
        return false;
    }

    P2 m_p0, m_pe;
    bool m_clockwise;
    double m_tolerance;
    std::vector<Boundary> m_boundaries;
    std::vector<double> m_fractions;
};

std::string Word(char letter, long long value) { return std::string(1, letter) + std::to_string(value); }

struct Line {
    std::size_t begin = 0, length = 0;  // the content, its line end left out
    std::string_view end;               // "\r\n", "\n" or ""
};

std::vector<Line> SplitLines(std::string_view tape) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < tape.size()) {
        const std::size_t lf = tape.find('\n', at);
        Line line;
        line.begin = at;
        if (lf == std::string_view::npos) {
            line.length = tape.size() - at;
            at = tape.size();
        } else {
            const bool crlf = lf > at && tape[lf - 1] == '\r';
            line.length = lf - at - (crlf ? 1 : 0);
            line.end = tape.substr(lf - (crlf ? 1 : 0), crlf ? 2 : 1);
            at = lf + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

// The replacement of one arc's line: its pieces, each with its line end.
bool SplitArc(const TapeArc& a, std::string_view content, std::string_view lineEnd, std::string_view defaultEnd,
              double tolerance, std::string& out, unsigned& pieces, std::string& reason) {
    const ArcPlane& plane = a.verdict.plane;
    const Vec3& centre = a.verdict.fits[0].centre;
    auto coordinate = [](const Vec3& p, int axis) { return Coordinate(p, axis); };
    long long cu = 0, cv = 0, du = 0, dv = 0, dw = 0;
    if (!Hundredths(coordinate(centre, plane.first) - coordinate(a.start, plane.first), cu) ||
        !Hundredths(coordinate(centre, plane.second) - coordinate(a.start, plane.second), cv) ||
        !Hundredths(coordinate(a.end, plane.first) - coordinate(a.start, plane.first), du) ||
        !Hundredths(coordinate(a.end, plane.second) - coordinate(a.start, plane.second), dv) ||
        !Hundredths(coordinate(a.end, plane.normal) - coordinate(a.start, plane.normal), dw)) {
        reason = "its moves or offsets are not whole hundredths of a millimetre";
        return false;
    }

    // The words the split replaces: the three moves and the plane's two offsets.
    if (content.find('\0') != std::string_view::npos || content.find('\x1a') != std::string_view::npos ||
        WithoutLineEnd(a.text) != WithoutLineEnd(content)) {
        reason = "the line holds bytes the converter does not read";
        return false;
    }
    BlockWords words;
    ScanBlock(content, words);
    const char letters[] = {'X', 'Y', 'Z', plane.offsetLetter[0], plane.offsetLetter[1]};
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // words to take out
    for (const char letter : letters) {
        const BlockWords::First& f = words.first[SlotOf(letter)];
        if (f.count == 0) continue;
        if (f.count > 1 || f.inComment || !f.present || f.length > kLongWord ||
            FloatPrefix(content.substr(f.at + 1, f.length)) != f.length) {
            reason = std::string("its ") + letter + " word is written more than once, in a comment or not as a plain number";
            return false;
        }
        spans.emplace_back(f.at, f.length + 1);
    }
    std::sort(spans.begin(), spans.end());

    const P2 p0{-cu, -cv}, pe{du - cu, dv - cv};
    CSplitter splitter(p0, pe, plane.clockwise, tolerance);
    std::vector<P2> points;
    if (!splitter.Solve(points)) {
        reason = "no split at its quadrant boundaries converts to its centre";
        return false;
    }
    points.push_back(pe);
    const std::vector<double>& fractions = splitter.Fractions();

    const bool blanks = content.find(' ') != std::string_view::npos;
    const std::string separator = blanks ? " " : "";
    std::vector<std::string> lines;
    long long wBefore = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const P2 p = points[k], q = points[k + 1];
        const long long w = k + 2 == points.size() ? dw : std::llround(static_cast<double>(dw) * fractions[k]);
        std::vector<std::string> piece;
        if (q.u != p.u) piece.push_back(Word(plane.axisLetter[0], q.u - p.u));
        if (q.v != p.v) piece.push_back(Word(plane.axisLetter[1], q.v - p.v));
        if (w != wBefore) piece.push_back(Word(plane.axisLetter[2], w - wBefore));
        if (p.u != 0) piece.push_back(Word(plane.offsetLetter[0], std::llabs(p.u)));
        if (p.v != 0) piece.push_back(Word(plane.offsetLetter[1], std::llabs(p.v)));
        wBefore = w;
        std::string text;
        for (std::size_t i = 0; i < piece.size(); ++i) text += (i ? separator : "") + piece[i];
        lines.push_back(std::move(text));
    }

    // The first piece is the block itself with its words replaced in place.
    std::string first;
    std::size_t at = 0;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        std::size_t cut = spans[s].first;
        // A word taken out takes the blank before it along.
        if (s > 0 && blanks && cut > at && content[cut - 1] == ' ') --cut;
        first.append(content.substr(at, cut - at));
        if (s == 0) first += lines[0];
        at = spans[s].first + spans[s].second;
    }
    first.append(content.substr(at));
    lines[0] = first;

    const std::string_view between = lineEnd.empty() ? defaultEnd : lineEnd;
    out.clear();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // 97 characters and the line end make the longest line read as one block.
        if (lines[k].size() > 97) {
            reason = "a piece would be longer than 97 characters";
            return false;
        }
        out += lines[k];
        out += k + 1 == lines.size() ? lineEnd : between;
    }
    pieces = static_cast<unsigned>(lines.size());
    return true;
}

std::string LeftReason(const TapeArc& a) {
    if (!a.verdict.planeKnown) return "its plane is not known";
    if (a.verdict.fits.empty()) return "no choice of the offsets' signs puts its end on a circle";
    if (a.verdict.fits.size() > 1) {
        std::string text = std::to_string(a.verdict.fits.size()) + " centres fit: ";
        const ArcPlane& p = a.verdict.plane;
        for (std::size_t k = 0; k < a.verdict.fits.size(); ++k) {
            const Vec3& c = a.verdict.fits[k].centre;
            char u[kFixed4MaxChars], v[kFixed4MaxChars];
            const std::string us(u, FormatFixed4(u, Coordinate(c, p.first)));
            const std::string vs(v, FormatFixed4(v, Coordinate(c, p.second)));
            text += (k ? " or " : "") + std::string(1, p.axisLetter[0]) + us + " " + std::string(1, p.axisLetter[1]) + vs +
                    " for a " + SweepText(a.verdict.fits[k].sweep) + " arc";
        }
        return text;
    }
    if (!a.wholeLine) return "it is a piece of a line longer than 98 characters";
    return {};
}

struct Replacement {
    std::size_t line = 0;  // index into the lines
    std::string text;
    FixedArc arc;
};

// Lines of the fixed tape where each original line starts.
std::string Build(std::string_view tape, const std::vector<Line>& lines, const std::vector<Replacement>& replaced,
                  std::vector<std::uint64_t>& newLineOf) {
    std::string out;
    out.reserve(tape.size() + replaced.size() * 64);
    newLineOf.assign(lines.size() + 1, 0);
    std::uint64_t newLine = 1;
    std::size_t r = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        newLineOf[i] = newLine;
        if (r < replaced.size() && replaced[r].line == i) {
            out += replaced[r].text;
            newLine += replaced[r].arc.pieces;
            ++r;
            continue;
        }
        out.append(tape.substr(lines[i].begin, lines[i].length));
        out.append(lines[i].end);
        ++newLine;
    }
    // Bytes behind the last line end (none) and a tape without lines.
    newLineOf[lines.size()] = newLine;
    return out;
}

}  // namespace

TapeFix FixTape(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options) {
    TapeFix fix;
    std::vector<TapeArc> arcs;
    CFindings ignored;
    {
        CMemorySource bytes(tape);
        fix.readOk = CheckTape(bytes, fileName, options, ignored, [&](const TapeArc& a) { arcs.push_back(a); });
    }
    const std::vector<Line> lines = SplitLines(tape);
    const std::string_view defaultEnd = [&]() -> std::string_view {
        for (const Line& l : lines) {
            if (!l.end.empty()) return l.end;
        }
        return "\n";
    }();

    std::vector<Replacement> replaced;
    auto leave = [&](const TapeArc& a, std::string reason) {
        const std::string block = WithoutLineEnd(TapeTextToUtf8(a.text, !a.wholeLine, !a.wholeLine));
        fix.left.push_back({a.line, NNumberOf(a.text), block, std::move(reason)});
    };
    std::set<std::uint64_t> seen;
    for (const TapeArc& a : arcs) {
        std::string reason = LeftReason(a);
        if (reason.empty() && !seen.insert(a.line).second) reason = "its line holds another arc";
        if (reason.empty() && (a.line == 0 || a.line > lines.size())) reason = "its line is not one of the tape's";
        if (!reason.empty()) {
            leave(a, std::move(reason));
            continue;
        }
        const Line& line = lines[static_cast<std::size_t>(a.line - 1)];
        Replacement r;
        r.line = static_cast<std::size_t>(a.line - 1);
        r.arc.line = a.line;
        r.arc.n = NNumberOf(a.text);
        if (!SplitArc(a, tape.substr(line.begin, line.length), line.end, defaultEnd, options.tolerance, r.text,
                      r.arc.pieces, reason)) {
            leave(a, std::move(reason));
            continue;
        }
        replaced.push_back(std::move(r));
    }

    // The fixed tape converted: a replaced line whose pieces still have an arc
    // off its circle goes back as it was.
    std::vector<std::uint64_t> newLineOf;
    for (int round = 0; round < 3 && !replaced.empty(); ++round) {
        fix.text = Build(tape, lines, replaced, newLineOf);
        std::vector<std::uint64_t> offLines;
        CFindings again;
        CMemorySource bytes(fix.text);
        CheckTape(bytes, fileName, options, again, [&](const TapeArc& a) { offLines.push_back(a.line); });
        std::vector<Replacement> kept;
        bool reverted = false;
        for (Replacement& r : replaced) {
            const std::uint64_t from = newLineOf[r.line], to = from + r.arc.pieces;
            const bool bad = std::any_of(offLines.begin(), offLines.end(),
                                         [&](std::uint64_t l) { return l >= from && l < to; });
            if (!bad) {
                kept.push_back(std::move(r));
                continue;
            }
            reverted = true;
            const Line& line = lines[r.line];
            fix.left.push_back({r.arc.line, r.arc.n, WithoutLineEnd(TapeTextToUtf8(tape.substr(line.begin, line.length))),
                                "its pieces did not convert to its centre"});
        }
        replaced = std::move(kept);
        if (!reverted) break;
    }
    fix.text = Build(tape, lines, replaced, newLineOf);
    for (const Replacement& r : replaced) fix.fixed.push_back(r.arc);
    std::sort(fix.left.begin(), fix.left.end(), [](const LeftArc& x, const LeftArc& y) { return x.line < y.line; });
    return fix;
}
