#include "tape_fix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "block_words.h"
#include "cls_format.h"
#include "messages.h"
#include "path_follower.h"
#include "text_encoding.h"

namespace {

using namespace tapewords;

// An arc of the tape as the fix looks at it: from where the converter took it
// to start, which is where the tape has the tool.
struct TapeArc {
    std::uint64_t line = 0;    // tape line of its block
    std::string_view text;     // the block as read, its line end included
    bool wholeLine = false;    // the block is a whole line of the tape, not a piece of a longer one
    Vec3 start, end;
    ClsArc arc;                // as the CLS writes it
    ArcVerdict verdict;
};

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


// The text of a number of hundredths for a word, exact enough for a float.
std::string HundredthsText(double mm) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.3f", mm * 100);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Collects the arcs a conversion writes after a given tape line.
class CPieceArcs final : public CPathConsumer {
public:
    CPieceArcs(std::uint64_t after, double tolerance) : m_after(after), m_tolerance(tolerance) {}
    void Circle(const CRecordPlace& place, const CCircleRecord& circle) override {
        if (place.tapeLine <= m_after) return;
        ++m_arcs;
        ClsArc arc;
        arc.centre = circle.centre;
        arc.axis = circle.axis;
        arc.radius = circle.radius;
        if (JudgeArc(circle.start, arc, circle.end, m_tolerance).off) m_good = false;
    }
    unsigned Arcs() const { return m_arcs; }
    bool Good() const { return m_good; }

private:
    std::uint64_t m_after;
    double m_tolerance;
    unsigned m_arcs = 0;
    bool m_good = true;
};

// The pieces converted on their own, from where the tape has the tool, in the
// plane and motion in force before the block: every piece an arc whose ends lie
// on its circle.
bool PiecesConvert(const std::string& pieces, unsigned count, const Vec3& start, int plane, int motion,
                   double tolerance) {
    std::string tape = "G1X" + HundredthsText(start.x) + "Y" + HundredthsText(start.y) + "Z" + HundredthsText(start.z) + "\n";
    if (plane != 0) tape += "G" + std::to_string(plane);
    if (motion == 2 || motion == 3) tape += "G" + std::to_string(motion);
    tape += "\n" + pieces;
    CPieceArcs arcs(2, tolerance);
    CPathInput::TapeText(tape, "FIX.up").Read(arcs);
    return arcs.Good() && arcs.Arcs() == count;
}

// The fixer: takes the tape's bytes as they are read, holds them until the
// conversion has done with their lines, and writes them out, a split arc's
// line replaced by its pieces.
class CTapeFixer final : public CPathTool {
public:
    CTapeFixer(double tolerance, CByteSink& out, TapeFixReport& report,
               const std::function<void(const CPathMessage&)>& onMessage)
        : m_tolerance(tolerance), m_out(out), m_report(report), m_onMessage(onMessage) {}

    void Bytes(std::string_view bytes);
    void OnMove(const CPathMove& move) override;
    void Message(const CPathMessage& message) override {
        if (m_onMessage) m_onMessage(message);
    }
    bool WantsBlocks() const override { return true; }
    void Block(const CBlockEvent& block) override;
    void End(const CPathEnd& end) override;
    bool WriteFailed() const { return m_writeFailed; }

private:
    // Writes the lines before `line` that have come whole.
    void Emit(std::uint64_t line, bool all);
    void Write(std::string_view bytes);
    void Flush();
    void Leave(const TapeArc& a, std::string reason);
    // The bytes of tape line `line` (held), its line end apart.
    bool LineOf(std::uint64_t line, std::string_view& content, std::string_view& end) const;

    double m_tolerance;
    CByteSink& m_out;
    TapeFixReport& m_report;
    const std::function<void(const CPathMessage&)>& m_onMessage;
    std::string m_held;           // bytes not written yet, from the start of line m_heldLine
    std::size_t m_heldAt = 0;     // where in m_held they start
    std::uint64_t m_heldLine = 1;
    std::string m_defaultEnd;     // the tape's first line end
    std::vector<std::pair<std::uint64_t, std::string>> m_replaced;  // lines to replace, in order
    std::size_t m_nextReplaced = 0;
    int m_plane = 0, m_motion = 0;  // after the block before the one in hand
    std::string m_outBuffer;
    bool m_writeFailed = false;
};

void CTapeFixer::Bytes(std::string_view bytes) {
    if (m_defaultEnd.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf != std::string_view::npos) {
            const bool crlf = lf > 0 ? bytes[lf - 1] == '\r' : !m_held.empty() && m_held.back() == '\r';
            m_defaultEnd = crlf ? "\r\n" : "\n";
        }
    }
    m_held.append(bytes);
}

bool CTapeFixer::LineOf(std::uint64_t line, std::string_view& content, std::string_view& end) const {
    std::string_view rest = std::string_view(m_held).substr(m_heldAt);
    for (std::uint64_t l = m_heldLine; l < line; ++l) {
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) return false;
        rest.remove_prefix(lf + 1);
    }
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) {
        content = rest;
        end = {};
    } else {
        const bool crlf = lf > 0 && rest[lf - 1] == '\r';
        content = rest.substr(0, lf - (crlf ? 1 : 0));
        end = rest.substr(lf - (crlf ? 1 : 0), crlf ? 2 : 1);
    }
    return true;
}

void CTapeFixer::Leave(const TapeArc& a, std::string reason) {
    if (m_report.left.size() >= TapeFixReport::kKept) {
        ++m_report.moreLeft;
        return;
    }
    const std::string block = WithoutLineEnd(TapeTextToUtf8(a.text, !a.wholeLine, !a.wholeLine));
    m_report.left.push_back({a.line, BlockNumber(a.text), block, std::move(reason)});
}

void CTapeFixer::OnMove(const CPathMove& move) {
    if (move.arc == nullptr || move.place->tapeLine == 0) return;
    const CRecordPlace& place = *move.place;
    TapeArc a;
    a.line = place.tapeLine;
    a.text = place.text;
    a.wholeLine = !place.continuesLine && !place.lineGoesOn;
    a.start = move.arc->record->start;
    a.end = move.end;
    a.arc = move.arc->arc;
    a.verdict = JudgeArc(a.start, a.arc, a.end, m_tolerance);
    if (!a.verdict.off) {
        // The tape's arc is sound, but the CLS's path reaches it elsewhere.
        if (move.arc->verdict.startOff) {
            Leave(a, "it starts where the tool header's move to the origin has taken the tool, off its circle: give "
                     "the first move its F word");
        }
        return;
    }
    std::string reason = LeftReason(a);
    std::string_view content, end;
    if (reason.empty() && !LineOf(a.line, content, end)) reason = "its line is not held";
    std::string text;
    unsigned pieces = 0;
    if (reason.empty() && SplitArc(a, content, end, m_defaultEnd.empty() ? "\n" : m_defaultEnd, m_tolerance, text,
                                   pieces, reason)) {
        std::string plain = text;  // the pieces with plain line ends, as the converter reads them
        std::erase(plain, '\r');
        if (!plain.empty() && plain.back() != '\n') plain += '\n';
        if (!PiecesConvert(plain, pieces, a.start, m_plane, m_motion, m_tolerance)) {
            reason = "its pieces did not convert to its centre";
        } else {
            m_replaced.emplace_back(a.line, std::move(text));
            if (m_report.fixed.size() < TapeFixReport::kKept) {
                m_report.fixed.push_back({a.line, BlockNumber(a.text), pieces});
            } else {
                ++m_report.moreFixed;
            }
            return;
        }
    }
    Leave(a, std::move(reason));
}

void CTapeFixer::Block(const CBlockEvent& block) {
    m_plane = block.plane;
    m_motion = block.motion;
    Emit(block.sourceLine, false);
}

void CTapeFixer::Emit(std::uint64_t line, bool all) {
    std::string_view rest = std::string_view(m_held).substr(m_heldAt);
    while (all || m_heldLine < line) {
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) {
            if (!all) break;
            // The last line, without a line end, and what follows a Ctrl-Z.
            if (m_nextReplaced < m_replaced.size() && m_replaced[m_nextReplaced].first == m_heldLine) {
                Write(m_replaced[m_nextReplaced++].second);
            } else {
                Write(rest);
            }
            rest = {};
            break;
        }
        if (m_nextReplaced < m_replaced.size() && m_replaced[m_nextReplaced].first == m_heldLine) {
            Write(m_replaced[m_nextReplaced++].second);
        } else {
            Write(rest.substr(0, lf + 1));
        }
        rest.remove_prefix(lf + 1);
        ++m_heldLine;
    }
    m_heldAt = m_held.size() - rest.size();
    // What has been written goes once it is most of what is held.
    if (m_heldAt > (1u << 16) && m_heldAt * 2 > m_held.size()) {
        m_held.erase(0, m_heldAt);
        m_heldAt = 0;
    }
    if (m_nextReplaced == m_replaced.size()) {
        m_replaced.clear();
        m_nextReplaced = 0;
    }
}

void CTapeFixer::Write(std::string_view bytes) {
    m_outBuffer.append(bytes);
    if (m_outBuffer.size() >= (1u << 16)) Flush();
}

void CTapeFixer::Flush() {
    if (!m_outBuffer.empty() && !m_out.Write(m_outBuffer.data(), m_outBuffer.size())) m_writeFailed = true;
    m_outBuffer.clear();
}

void CTapeFixer::End(const CPathEnd& end) {
    if (end.complete) Emit(0, true);
    Flush();
}

}  // namespace

PathRead FixTape(const CPathInput& tape, const TapeCheckOptions& options, CByteSink& out, TapeFixReport& report,
                 const std::function<void(const CPathMessage&)>& onMessage) {
    report = TapeFixReport();
    CTapeFixer fixer(options.tolerance, out, report, onMessage);
    CPathFollower follower(fixer, options.tolerance);
    const PathRead result = tape.Read(follower, {}, [&fixer](std::string_view bytes) { fixer.Bytes(bytes); });
    report.readOk = result == PathRead::Read && !fixer.WriteFailed();
    std::sort(report.left.begin(), report.left.end(), [](const LeftArc& x, const LeftArc& y) { return x.line < y.line; });
    return result;
}

TapeFix FixTape(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options) {
    TapeFix fix;
    CStringSink sink(fix.text);
    TapeFixReport report;
    FixTape(CPathInput::TapeText(tape, fileName, options.start), options, sink, report);
    fix.fixed = std::move(report.fixed);
    fix.left = std::move(report.left);
    fix.readOk = report.readOk;
    return fix;
}
