// The tape of a CLS file, block by block; see tape_writer.h.
#include "tape_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "arc_centres.h"
#include "cls_format.h"
#include "cls_reader.h"
#include "feed_code.h"

namespace {

// How far an end point or a centre of the tape's path may lie from the CLS's
// before a note says so.
constexpr double kRoundingNote = 0.005;
// The largest word the writer makes, in hundredths: its text fits the
// converter's 19 characters.
constexpr float kLargestWord = 1e12f;

// ---- Numbers as the converter reads and writes them -------------------------

// A number as the CLS writes it with "%.4f", for comparing: the sign and the
// ten-thousandths below the fast limit (which is what the text is made of),
// the text itself beyond.
struct Text4 {
    double value;
    bool fast, negative;
    std::uint64_t units = 0;
    [[gnu::always_inline]] explicit Text4(double v) : value(v) {
        const double magnitude = std::fabs(v);
        fast = magnitude < cls_format_detail::kFastLimit;
        negative = std::signbit(v);
        if (fast) units = cls_format_detail::TenThousandths(magnitude);
    }
    [[gnu::always_inline]] bool operator==(const Text4& o) const {
        if (fast && o.fast) [[likely]]
            return negative == o.negative && units == o.units;
        return SlowEqual(o);
    }
    bool SlowEqual(const Text4& o) const { return Str() == o.Str(); }
    std::string Str() const {
        char s[kFixed4MaxChars];
        return std::string(s, FormatFixed4(s, value));
    }
};

// The increment a word gives: the float scaled by 0.01 in double.
inline double Increment(float word) { return static_cast<double>(word) * 0.01; }

// The word's number text: the shortest that reads back as the same float.
std::string WordText(float word) {
    char buf[64];
    if (word == std::nearbyint(word) && std::fabs(word) < 16777216.0f) {
        // Whole hundredths, as nearly every word is.
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long>(word));
        return std::string(buf, r.ptr);
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, word, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s == "-0") s = "0";
    return s;
}

// Appends the word: its letter and number text.
void AppendWord(std::string& out, char letter, float word) {
    char buf[64];
    buf[0] = letter;
    if (word == std::nearbyint(word) && std::fabs(word) < 16777216.0f) {
        const auto r = std::to_chars(buf + 1, buf + sizeof buf, static_cast<long>(word));
        out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    } else {
        out += letter;
        out += WordText(word);
    }
}

// Words that move `from` so that the converter's sum prints as `target` does,
// best first; `sign` +1 for an increment, ±1 for the magnitude of an offset
// (then only words ≥ 0).
void HitWords(double from, double sign, double target, bool magnitude, std::vector<float>& hits, std::size_t most) {
    const Text4 want(target);
    const double nominal = sign * (target - from) * 100;
    auto tryWord = [&](float w) {
        if (!std::isfinite(w) || (magnitude && (w < 0 || std::signbit(w)))) return;
        if (w == 0) w = 0;
        // No word finer than the converter's buffers and a tape's sense hold.
        if (w != 0 && std::fabs(w) < 1e-4f) return;
        if (std::fabs(w) >= 1e9f) return;
        for (float h : hits)
            if (h == w) return;
        if (Text4(from + sign * Increment(w)) == want) hits.push_back(w);
    };
    // Whole hundredths first, then finer, then the floats around.
    for (const double scale : {1.0, 100.0, 10.0, 1000.0, 10000.0}) {
        tryWord(static_cast<float>(std::nearbyint(nominal * scale) / scale));
        if (hits.size() >= most) return;
    }
    if (std::fabs(nominal) < 0.01) {
        // A target that differs from `from` only in the sign of a zero, or by
        // less than the smallest word: the finest words there are.
        for (const float tiny : {0.0001f, -0.0001f, 0.001f, -0.001f}) tryWord(tiny);
        if (hits.size() >= most) return;
    }
    float w = static_cast<float>(nominal);
    tryWord(w);
    float up = w, down = w;
    for (int k = 0; k < 12 && hits.size() < most; ++k) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        tryWord(up);
        tryWord(down);
    }
}

// The word that moves `from` nearest to `target` (exact when a hit exists).
float SolveAxis(double from, double target, bool& exact) {
    const Text4 want(target);
    exact = true;
    // Whole hundredths first: nearly every move. A target half a hundredth or
    // more away never prints as `from` does, so only a zero word asks.
    const float whole = static_cast<float>(std::nearbyint((target - from) * 100));
    if (whole == 0 && Text4(from) == want) return 0;
    if (std::fabs(whole) < 1e9f && Text4(from + Increment(whole)) == want) return whole;
    std::vector<float> hits;
    HitWords(from, 1, target, false, hits, 1);
    exact = !hits.empty();
    if (exact) return hits[0];
    return static_cast<float>(std::nearbyint((target - from) * 10000) / 100);
}

// A word's number text read back (locale independent).
double ReadWord(const std::string& text) {
    float v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

double Distance(const Vec3& a, const Vec3& b) { return Length(a - b); }

// Whether two points print alike in the CLS file.
bool SamePrinted(const Vec3& a, const Vec3& b) {
    return Text4(a.x) == Text4(b.x) && Text4(a.y) == Text4(b.y) && Text4(a.z) == Text4(b.z);
}

std::string Point(const Vec3& p) {
    return Text4(p.x).Str() + "," + Text4(p.y).Str() + "," + Text4(p.z).Str();
}

// The plane of an arc by its axis vector, as the converter writes it.
bool ArcPlaneOf(const Vec3& axis, int& plane, bool& clockwise) {
    const double ax = std::fabs(axis.x), ay = std::fabs(axis.y), az = std::fabs(axis.z);
    constexpr double kAlong = 1 - 1e-6;
    if (az >= kAlong) {
        plane = 17, clockwise = axis.z > 0;
    } else if (ay >= kAlong) {
        plane = 18, clockwise = axis.y < 0;
    } else if (ax >= kAlong) {
        plane = 19, clockwise = axis.x > 0;
    } else {
        return false;
    }
    return true;
}

struct PlaneAxes {
    int u, v, w;
    char letters[3];
    char offsets[2];
};
PlaneAxes AxesOf(int plane) {
    if (plane == 17) return {0, 1, 2, {'X', 'Y', 'Z'}, {'I', 'J'}};
    if (plane == 18) return {0, 2, 1, {'X', 'Z', 'Y'}, {'I', 'K'}};
    return {1, 2, 0, {'Y', 'Z', 'X'}, {'J', 'K'}};
}

// The signs the converter gives the offsets' magnitudes for a chord, by its case.
bool CentreSigns(double du, double dv, bool clockwise, double& su, double& sv) {
    return ConverterCentre(1.0, 1.0, du, dv, clockwise, su, sv);
}

// One arc block: the words and what the converter makes of them.
struct ArcBlock {
    float du = 0, dv = 0, dw = 0;  // increments along the plane's axes and its normal
    float mu = 0, mv = 0;          // offsets' magnitudes
    Vec3 centre, end;
    double radius = 0;
};

// What the converter writes for the block from `start`; false for a full circle.
bool ConvertArc(const Vec3& start, int plane, bool clockwise, ArcBlock& b) {
    const PlaneAxes ax = AxesOf(plane);
    const double iu = Increment(b.du), iv = Increment(b.dv), iw = Increment(b.dw);
    double a = Increment(b.mu), c = Increment(b.mv);
    b.radius = std::sqrt(a * a + c * c);
    double su = 0, sv = 0;
    if (!CentreSigns(iu, iv, clockwise, su, sv)) return false;
    b.end = start;
    SetCoordinate(b.end, ax.u, Coordinate(start, ax.u) + iu);
    SetCoordinate(b.end, ax.v, Coordinate(start, ax.v) + iv);
    SetCoordinate(b.end, ax.w, Coordinate(start, ax.w) + iw);
    b.centre = b.end;
    SetCoordinate(b.centre, ax.u, Coordinate(start, ax.u) + su * a);
    SetCoordinate(b.centre, ax.v, Coordinate(start, ax.v) + sv * c);
    return true;
}

// An increment of one axis that reaches `target` exactly, with the dwell
// block before the arc that it may need: a dwell moves Y and Z (not X) without
// moving the start the converter takes for the arc, so that the chord's signs,
// which pick the centre's side, need not be those of the move from the start.
struct AxisChoice {
    float inc = 0;
    float dwell = 0;
};

// The choices of each sign the chord's case could need: the natural one first.
std::vector<AxisChoice> AxisChoices(int axis, double from, double target, bool dwells) {
    std::vector<AxisChoice> choices;
    bool exact = false;
    const float natural = SolveAxis(from, target, exact);
    if (exact) choices.push_back({natural, 0});
    if (exact && natural == 0) {
        // A move too small to show in the CLS: its sign may still pick the case.
        for (const float tiny : {0.001f, -0.001f, 0.01f, -0.01f}) {
            if (Text4(from + Increment(tiny)) == Text4(target)) choices.push_back({tiny, 0});
        }
    }
    if (dwells && axis != 0) {
        for (const float inc : {1.0f, -1.0f}) {
            // The dwell's word, then the arc's: pos = (from + dwell) + inc.
            const double nominal = (target - from) * 100 - inc;
            for (const double scale : {1.0, 100.0, 10000.0}) {
                const float d = static_cast<float>(std::nearbyint(nominal * scale) / scale);
                if (Text4((from + Increment(d)) + Increment(inc)) == Text4(target)) {
                    choices.push_back({inc, d});
                    break;
                }
            }
        }
    }
    return choices;
}

// One block (and perhaps a dwell before it) that the converter turns into
// exactly the CLS's CIRCLE/ and GOTO/.
bool ExactArc(const Vec3& start, const CCircleRecord& c, int plane, bool clockwise, bool dwells, ArcBlock& out,
              Vec3& dwell) {
    const PlaneAxes ax = AxesOf(plane);
    bool exactW = false;
    const float dw = SolveAxis(Coordinate(start, ax.w), Coordinate(c.end, ax.w), exactW);
    if (!exactW) return false;
    if (!(Text4(Coordinate(start, ax.w) + Increment(dw)) == Text4(Coordinate(c.centre, ax.w)))) return false;
    const std::vector<AxisChoice> us = AxisChoices(ax.u, Coordinate(start, ax.u), Coordinate(c.end, ax.u), dwells);
    const std::vector<AxisChoice> vs = AxisChoices(ax.v, Coordinate(start, ax.v), Coordinate(c.end, ax.v), dwells);
    const Text4 radius(c.radius);
    for (const AxisChoice& u : us) {
        for (const AxisChoice& v : vs) {
            double su = 0, sv = 0;
            if (!CentreSigns(Increment(u.inc), Increment(v.inc), clockwise, su, sv)) continue;
            std::vector<float> mus, mvs;
            if (Text4(Coordinate(start, ax.u)) == Text4(Coordinate(c.centre, ax.u))) mus.push_back(0.0f);
            if (Text4(Coordinate(start, ax.v)) == Text4(Coordinate(c.centre, ax.v))) mvs.push_back(0.0f);
            HitWords(Coordinate(start, ax.u), su, Coordinate(c.centre, ax.u), true, mus, 6);
            HitWords(Coordinate(start, ax.v), sv, Coordinate(c.centre, ax.v), true, mvs, 6);
            for (const float mu : mus) {
                for (const float mv : mvs) {
                    // The dwell moves the position the arc's increments add to.
                    Vec3 from = start;
                    SetCoordinate(from, ax.u, Coordinate(start, ax.u) + Increment(u.dwell));
                    SetCoordinate(from, ax.v, Coordinate(start, ax.v) + Increment(v.dwell));
                    ArcBlock b;
                    b.du = u.inc, b.dv = v.inc, b.dw = dw, b.mu = mu, b.mv = mv;
                    if (!ConvertArc(start, plane, clockwise, b)) continue;
                    SetCoordinate(b.end, ax.u, Coordinate(from, ax.u) + Increment(u.inc));
                    SetCoordinate(b.end, ax.v, Coordinate(from, ax.v) + Increment(v.inc));
                    if (Text4(b.radius) == radius) {
                        out = b;
                        dwell = Vec3{};
                        SetCoordinate(dwell, ax.u, u.dwell);
                        SetCoordinate(dwell, ax.v, v.dwell);
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// The block nearest to an arc from `start` about `centre` to `end`, for a piece
// that lies within one quadrant of its circle.
ArcBlock NearestArc(const Vec3& start, const Vec3& centre, const Vec3& end, int plane, bool clockwise) {
    const PlaneAxes ax = AxesOf(plane);
    bool exact = false;
    ArcBlock b;
    b.du = SolveAxis(Coordinate(start, ax.u), Coordinate(end, ax.u), exact);
    b.dv = SolveAxis(Coordinate(start, ax.v), Coordinate(end, ax.v), exact);
    b.dw = SolveAxis(Coordinate(start, ax.w), Coordinate(end, ax.w), exact);
    if (b.du == 0 && b.dv == 0) {
        // The converter takes a chord of zero for a full circle: the smallest
        // move along the first axis keeps the arc.
        b.du = Coordinate(end, ax.u) >= Coordinate(centre, ax.u) ? 0.001f : -0.001f;
    }
    double su = 0, sv = 0;
    CentreSigns(Increment(b.du), Increment(b.dv), clockwise, su, sv);
    auto magnitude = [](double offset) {
        return offset <= 0 ? 0.0f : static_cast<float>(std::nearbyint(offset * 10000) / 100);
    };
    b.mu = magnitude(su * (Coordinate(centre, ax.u) - Coordinate(start, ax.u)));
    b.mv = magnitude(sv * (Coordinate(centre, ax.v) - Coordinate(start, ax.v)));
    // A magnitude that the rounding makes reach the centre exactly is better.
    std::vector<float> hits;
    if (!(Text4(Coordinate(start, ax.u) + su * Increment(b.mu)) == Text4(Coordinate(centre, ax.u)))) {
        HitWords(Coordinate(start, ax.u), su, Coordinate(centre, ax.u), true, hits, 1);
        if (!hits.empty()) b.mu = hits[0];
    }
    hits.clear();
    if (!(Text4(Coordinate(start, ax.v) + sv * Increment(b.mv)) == Text4(Coordinate(centre, ax.v)))) {
        HitWords(Coordinate(start, ax.v), sv, Coordinate(centre, ax.v), true, hits, 1);
        if (!hits.empty()) b.mv = hits[0];
    }
    ConvertArc(start, plane, clockwise, b);
    return b;
}

// ---- The writer -------------------------------------------------------------

class CTapeWriter final : public CPathConsumer {
public:
    CTapeWriter(const TapeOptions& options, CByteSink& out, TapeReport& report,
                const std::function<void(const TapeNote&)>& onNote)
        : m_options(options), m_out(out), m_report(report), m_onNote(onNote) {}

    bool WriteFailed() const { return m_writeFailed; }

    void Begin(const CPathBegin& begin) override {
        Vec3 start = begin.start;
        m_report.startFromCls = !(start.x == 0 && start.y == 0 && start.z == 0);
        if (m_options.startGiven) {
            if (m_report.startFromCls && !Agrees(m_options.start, begin.start)) return;
            if (!m_report.startFromCls) start = m_options.start;
        }
        if (m_options.startGiven && !m_report.startFromCls) {
            // The point as the converter holds it.
            start = Vec3{static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z)};
        }
        m_report.startOption = StartOptionText(start);
        m_pos = ConverterStart(m_report.startOption);
        m_report.start = m_pos;
        m_from = start;
        // The start point, in a comment the converter reads past: no address
        // letter in it.
        Line("(morvex: convert with -s " + m_report.startOption + ")");
        const Vec3 from{static_cast<float>(m_pos.x), static_cast<float>(m_pos.y), static_cast<float>(m_pos.z)};
        if (m_report.startFromCls && !(Text4(from.x) == Text4(start.x) && Text4(from.y) == Text4(start.y) &&
                                       Text4(from.z) == Text4(start.z))) {
            Note(0, "the start point FROM/" + Point(start) + " is held as a float: the tape's FROM/ is " + Point(from));
        }
    }

    void Header(const CRecordPlace&, std::string_view) override { ++m_report.records; }

    void ToolLoad(const CRecordPlace& place, int tool) override {
        Took(place);
        if (m_headerWritten || m_headerStage != 0) {
            Note(place.clsLine, "a second LOAD/TOOL left out: the tape has one tool header; its tool number " +
                                    std::to_string(tool) + " is kept for CUTCOM/");
            SetTool(tool);
            return;
        }
        m_headerStage = 1;
        m_headerTool = tool;
        m_headerLine = place.clsLine;
        if (tool == 0) Note(place.clsLine, "LOAD/TOOL,0 cannot be written: the converter loads tool 1 for T0");
    }

    void From(const CRecordPlace& place, const Vec3& point) override {
        Took(place);
        if (m_failed) return;
        if (!m_fromSeen && m_options.startGiven && !Agrees(m_options.start, point)) return;
        const bool first = !m_fromSeen;
        m_fromSeen = true;
        if (first && m_headerStage == 1) {
            m_headerStage = 2;
            return;
        }
        if (first && !m_headerWritten) {
            BreakHeader(place);
            Note(place.clsLine, "FROM/ is written with the tool header at the first F word");
            return;
        }
        Note(place.clsLine, "FROM/" + Point(point) + " left out: the tape has one start point, FROM/" + Point(m_from));
    }

    void SpindleOn(const CRecordPlace& place, double rpm, bool clockwise, int range) override {
        Took(place);
        if (m_headerStage == 2 && rpm == 1260 && clockwise && range == 2) {
            m_headerStage = 3;
            return;
        }
        Note(place.clsLine, "SPINDL/RPM left out: the tape's only spindle start is the tool header's "
                            "SPINDL/RPM,1260,CLW,RANGE,2 at the first F word");
    }

    void SpindleOff(const CRecordPlace& place) override {
        Took(place);
        FlushHeld();
        // Held until the next record: before the end the trailer may write it.
        m_spindleOffHeld = true;
    }

    void Feed(const CRecordPlace& place, const CFeedRecord& feed) override {
        Took(place);
        FlushHeld();
        PendingCutcomBefore(place, "FEDRAT/");
        if (!feed.perMinute) {
            Note(place.clsLine, "FEDRAT/ per revolution left out: the tape's feeds are per minute");
            return;
        }
        std::string code;
        const bool exact = FeedCode(feed.feed, code);
        if (code.size() > 11) {
            Note(place.clsLine, "FEDRAT/" + Text4(feed.feed).Str() + " left out: no F word holds a code for it");
            return;
        }
        if (!exact) {
            Note(place.clsLine, "no feed code gives FEDRAT/" + Text4(feed.feed).Str() + ": F" + code + " gives " +
                                    Text4(DecodeFeed(ReadWord(code))).Str());
        }
        std::string words;
        if (!m_headerWritten) {
            if (m_headerStage != 4) {
                Note(place.clsLine, "the first F word writes the tool header (LOAD/TOOL, FROM/, SPINDL/RPM, GOTO/ "
                                    "to the origin) here, which the CLS file has otherwise");
            }
            const int tool = m_headerStage == 0 ? m_tool : m_headerTool;
            if (Effective(tool) != Effective(m_tool)) words += "T" + std::to_string(tool) + " ";
            m_tool = tool;
            m_headerWritten = true;
            m_headerStage = 4;
        }
        Block(words + "F" + code);
    }

    void Coolant(const CRecordPlace& place, bool on) override {
        Took(place);
        Plain(place, on ? "M8" : "M9", on ? "COOLNT/MIST" : "COOLNT/OFF");
    }

    void Stop(const CRecordPlace& place, bool optional) override {
        Took(place);
        Plain(place, optional ? "M1" : "M0", optional ? "OPSTOP" : "STOP");
    }

    void Cutcom(const CRecordPlace& place, CutcomSide side, int number) override {
        Took(place);
        FlushHeld();
        if (side == CutcomSide::Off) {
            if (m_cutcomSide != 0 || m_cutcomOff) {
                Note(place.clsLine, "CUTCOM/OFF after a CUTCOM/ that waits for its straight move: written before it");
            }
            m_cutcomOff = true;
        } else {
            if (m_cutcomSide != 0) Note(place.clsLine, "CUTCOM/ replaces one that waits for its straight move");
            m_cutcomSide = side == CutcomSide::Left ? 41 : 42;
            m_cutcomNumber = number;
        }
        m_cutcomLine = place.clsLine;
    }

    void Move(const CRecordPlace& place, const CMoveRecord& move) override {
        Took(place);
        if (m_headerStage == 3 && move.end.x == 0 && move.end.y == 0 && move.end.z == 0 && !move.rapid) {
            m_headerStage = 4;  // the tool header's move to the origin
            return;
        }
        BreakHeader(place);
        FlushHeld();
        if (move.rapid) Note(place.clsLine, "RAPID: the tape has no rapid move; written at the feed in force");
        Linear(place, move.end);
    }

    void Circle(const CRecordPlace& place, const CCircleRecord& c) override {
        Took(place);
        BreakHeader(place);
        FlushHeld();
        PendingCutcomBefore(place, "CIRCLE/");
        int plane = 0;
        bool clockwise = false;
        if (!ArcPlaneOf(c.axis, plane, clockwise)) {
            Note(place.clsLine, "CIRCLE/ about an axis along none of X, Y, Z: written as a straight move to its end");
            Linear(place, c.end);
            return;
        }
        if (!(Distance(m_pos, c.end) * 100 < kLargestWord && Distance(m_pos, c.centre) * 100 < kLargestWord)) {
            Note(place.clsLine, "CIRCLE/ left out: the arc is too large for the words of the tape");
            return;
        }
        ArcBlock b;
        Vec3 dwell;
        // An arc in this converter's own form comes back as it is, with a dwell
        // before it where the converter's tape had one; another system's arc
        // that one block cannot give (over several quadrants, a full circle) is
        // split, so that the tape runs on a control as the CLS means.
        const bool ownForm = place.text.ends_with(",0.0600,0.0500,0.0000,0.0000");
        const PlaneAxes axes = AxesOf(plane);
        const bool closed = Text4(Coordinate(m_pos, axes.u)) == Text4(Coordinate(c.end, axes.u)) &&
                            Text4(Coordinate(m_pos, axes.v)) == Text4(Coordinate(c.end, axes.v));
        if ((ownForm || !closed) && (ExactArc(m_pos, c, plane, clockwise, false, b, dwell) ||
                                     (ownForm && ExactArc(m_pos, c, plane, clockwise, true, b, dwell)))) {
            if (dwell.y != 0 || dwell.z != 0) {
                std::string words = "G4";
                if (dwell.y != 0) words += " Y" + WordText(static_cast<float>(dwell.y));
                if (dwell.z != 0) words += " Z" + WordText(static_cast<float>(dwell.z));
                Block(words);
            }
            WriteArc(plane, clockwise, b);
            return;
        }
        // One block within the rounding, or pieces at the quadrant boundaries.
        b = NearestArc(m_pos, c.centre, c.end, plane, clockwise);
        const PlaneAxes ax = AxesOf(plane);
        const bool fullCircle = Text4(Coordinate(m_pos, ax.u)) == Text4(Coordinate(c.end, ax.u)) &&
                                Text4(Coordinate(m_pos, ax.v)) == Text4(Coordinate(c.end, ax.v));
        if (!fullCircle && Distance(b.centre, c.centre) <= kRoundingNote && Distance(b.end, c.end) <= kRoundingNote) {
            CheckRadius(place, c, b);
            WriteArc(plane, clockwise, b);
            return;
        }
        SplitArc(place, c, plane, clockwise);
    }

    void Trailer(const CRecordPlace& place, bool) override {
        Took(place);
        BreakHeader(place);
        if (m_cutcomSide != 0 || m_cutcomOff) {
            Note(m_cutcomLine, "CUTCOM/ without a straight move after it left out");
            m_cutcomSide = 0, m_cutcomOff = false;
        }
        if (m_spindleOffHeld) {
            // The trailer writes SPINDL/OFF unless a block has stopped the spindle.
            m_spindleOffHeld = false;
            if (m_spindleStopped) Block("M5");
        } else if (!m_spindleStopped) {
            Note(place.clsLine, "the tape's end writes SPINDL/OFF, which the CLS file does not have");
        }
        m_trailer = true;
    }

    void Unreadable(const CRecordPlace& place, std::string_view reason) override {
        ++m_report.records;
        Note(place.clsLine, std::string(reason) + " (left out of the tape)");
    }

    void End(const CPathEnd&) override {
        if (!m_trailer && !m_failed) {
            FlushHeld();
            Note(0, "the CLS file has no END-OF-PATH: the tape ends all the same");
        }
        Flush();
    }

private:
    static int Effective(int tool) { return tool == 0 ? 1 : tool; }

    bool Agrees(const Vec3& given, const Vec3& from) {
        const Vec3 held{static_cast<float>(given.x), static_cast<float>(given.y), static_cast<float>(given.z)};
        if (Distance(RoundToCls(held), RoundToCls(from)) <= 1e-9 ||
            (Text4(held.x) == Text4(from.x) && Text4(held.y) == Text4(from.y) && Text4(held.z) == Text4(from.z))) {
            return true;
        }
        m_failed = true;
        m_report.failed = true;
        m_report.failure = "-s " + StartOptionText(held) + " disagrees with the start point of the CLS file, FROM/" +
                           Point(from) + " (leave -s out, or give -s " + StartOptionText(from) + ")";
        return false;
    }

    void Took(const CRecordPlace&) { ++m_report.records; }

    void Note(std::uint64_t line, std::string text, Severity severity = Severity::Warning) {
        if (severity == Severity::Warning) ++m_report.warnings;
        if (severity == Severity::Error) ++m_report.errors;
        if (m_onNote) m_onNote(TapeNote{line, severity, std::move(text)});
    }

    // A record among the tool header's records that is none of them: the header
    // comes with the first F word all the same.
    void BreakHeader(const CRecordPlace& place) {
        if (m_headerStage >= 1 && m_headerStage <= 3) {
            Note(place.clsLine, "the tool header of line " + std::to_string(m_headerLine) +
                                    " is written with the first F word, before its FEDRAT/");
            m_headerStage = 5;
        }
    }

    void SetTool(int tool) {
        if (Effective(tool) == Effective(m_tool)) return;
        m_tool = tool;
        Block("T" + std::to_string(tool));
    }

    void FlushHeld() {
        if (!m_spindleOffHeld) return;
        m_spindleOffHeld = false;
        // On a line of its own: the spindle is then stopped for the trailer.
        Block("M5");
        m_spindleStopped = true;
    }

    void PendingCutcomBefore(const CRecordPlace& place, const char* what) {
        if (m_cutcomSide != 0 || m_cutcomOff) {
            Note(place.clsLine, std::string("CUTCOM/ of line ") + std::to_string(m_cutcomLine) +
                                    " is written with the next straight move, after this " + what);
            m_cutcomLine = place.clsLine;
        }
    }

    void Plain(const CRecordPlace& place, const char* words, const char* what) {
        FlushHeld();
        PendingCutcomBefore(place, what);
        Block(words);
    }

    void Linear(const CRecordPlace& place, const Vec3& target) {
        float w[3];
        Vec3 reached = m_pos;
        bool allExact = true;  // every axis prints as the target's
        for (int axis = 0; axis < 3; ++axis) {
            bool exact = false;
            w[axis] = SolveAxis(Coordinate(m_pos, axis), Coordinate(target, axis), exact);
            allExact = allExact && exact;
            if (!(std::fabs(w[axis]) < kLargestWord)) {
                Note(place.clsLine, "GOTO/" + Point(target) + " left out: the move is too long for a word of the tape");
                return;
            }
            if (w[axis] != 0) SetCoordinate(reached, axis, Coordinate(m_pos, axis) + Increment(w[axis]));
        }
        std::string& words = m_words;
        words.clear();
        if (m_motion != 1) words += "G1 ";
        m_motion = 1;
        if (m_cutcomSide != 0) {
            const int number = m_cutcomNumber;
            if (number != 0 && Effective(number) != Effective(m_tool)) SetTool(number);
            words += m_cutcomSide == 41 ? "G41 " : "G42 ";
        }
        if (m_cutcomOff) words += "G40 ";  // the last G word: the converter asks it of m_lastG
        m_cutcomSide = 0, m_cutcomOff = false;
        const char letters[3] = {'X', 'Y', 'Z'};
        bool any = false;
        for (int axis = 0; axis < 3; ++axis) {
            if (w[axis] == 0) continue;
            AppendWord(words, letters[axis], w[axis]);
            words += ' ';
            any = true;
        }
        // A move to where the tool is: a zero that keeps the sign of a zero position.
        if (!any) words += "X-0 ";
        words.pop_back();
        // Any difference is told, also one within the rounding: a CLS file of
        // this converter's would otherwise come back changed without a word.
        if (!allExact && !SamePrinted(reached, target)) {
            Note(place.clsLine, "GOTO/" + Point(target) + " is reached as " + Point(reached));
        }
        m_pos = reached;
        Block(words);
    }

    void WriteArc(int plane, bool clockwise, const ArcBlock& b) {
        const PlaneAxes ax = AxesOf(plane);
        std::string words;
        if (plane != m_plane) words += "G" + std::to_string(plane) + " ";
        m_plane = plane;
        const int motion = clockwise ? 2 : 3;
        if (motion != m_motion) words += clockwise ? "G2 " : "G3 ";
        m_motion = motion;
        // In the axes' order X, Y, Z, as the tapes write them.
        const float inc[3] = {b.du, b.dv, b.dw};
        const int axisOf[3] = {ax.u, ax.v, ax.w};
        for (int axis = 0; axis < 3; ++axis) {
            for (int k = 0; k < 3; ++k) {
                if (axisOf[k] == axis && inc[k] != 0) words += std::string(1, "XYZ"[axis]) + WordText(inc[k]) + " ";
            }
        }
        if (b.mu != 0) words += std::string(1, ax.offsets[0]) + WordText(b.mu) + " ";
        if (b.mv != 0) words += std::string(1, ax.offsets[1]) + WordText(b.mv) + " ";
        words.pop_back();
        m_pos = b.end;
        Block(words);
    }

    void CheckRadius(const CRecordPlace& place, const CCircleRecord& c, const ArcBlock& b) {
        if (std::fabs(b.radius - c.radius) > kRoundingNote) {
            Note(place.clsLine, "CIRCLE/ radius " + Text4(c.radius).Str() + " is written as " +
                                    Text4(b.radius).Str() + ", the distance of the arc's start from its centre");
        } else if (!SamePrinted(b.centre, c.centre) || !SamePrinted(b.end, c.end) ||
                   !(Text4(b.radius) == Text4(c.radius))) {
            Note(place.clsLine, "CIRCLE/ centre " + Point(c.centre) + ", radius " + Text4(c.radius).Str() + ", end " +
                                    Point(c.end) + " is written as centre " + Point(b.centre) + ", radius " +
                                    Text4(b.radius).Str() + ", end " + Point(b.end) +
                                    ", the nearest the tape's words give");
        }
    }

    // An arc no one block gives: pieces that each lie within one quadrant of the
    // circle, where the converter's centre rule gives the true centre.
    void SplitArc(const CRecordPlace& place, const CCircleRecord& c, int plane, bool clockwise) {
        const PlaneAxes ax = AxesOf(plane);
        const double cu = Coordinate(c.centre, ax.u), cv = Coordinate(c.centre, ax.v);
        const double su = Coordinate(m_pos, ax.u) - cu, sv = Coordinate(m_pos, ax.v) - cv;
        const double eu = Coordinate(c.end, ax.u) - cu, ev = Coordinate(c.end, ax.v) - cv;
        const double rs = std::hypot(su, sv), re = std::hypot(eu, ev);
        if (rs < 1e-6 || re < 1e-6) {
            Note(place.clsLine, "CIRCLE/ whose move starts or ends on its centre: written as a straight move");
            Linear(place, c.end);
            return;
        }
        const double dir = clockwise ? -1 : 1;
        const double t0 = std::atan2(sv, su);
        double sweep = dir * (std::atan2(ev, eu) - t0);
        constexpr double kTwoPi = 2 * std::numbers::pi;
        while (sweep <= 1e-9) sweep += kTwoPi;
        while (sweep > kTwoPi + 1e-9) sweep -= kTwoPi;
        const double w0 = Coordinate(m_pos, ax.w), w1 = Coordinate(c.end, ax.w);
        // The quadrant boundaries the sweep crosses, in its direction.
        std::vector<double> cuts;
        const double quarter = std::numbers::pi / 2;
        for (int k = -8; k <= 16; ++k) {
            const double t = k * quarter;
            const double along = dir * (t - t0);
            if (along > 1e-7 && along < sweep - 1e-7) cuts.push_back(along);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(sweep);
        double worst = 0;
        for (const double along : cuts) {
            Vec3 end = c.end;
            if (along != sweep) {
                const double f = along / sweep;
                const double r = rs + (re - rs) * f;
                const double t = t0 + dir * along;
                SetCoordinate(end, ax.u, RoundToCls(cu + r * std::cos(t)));
                SetCoordinate(end, ax.v, RoundToCls(cv + r * std::sin(t)));
                SetCoordinate(end, ax.w, RoundToCls(w0 + (w1 - w0) * f));
                // On the axis through the centre exactly, as the boundary is.
                if (std::fabs(std::cos(t)) < 0.5) SetCoordinate(end, ax.u, cu);
                else SetCoordinate(end, ax.v, cv);
            }
            Vec3 centre = c.centre;
            SetCoordinate(centre, ax.w, Coordinate(end, ax.w));
            const ArcBlock b = NearestArc(m_pos, centre, end, plane, clockwise);
            worst = std::max({worst, Distance(b.centre, centre), Distance(b.end, end)});
            WriteArc(plane, clockwise, b);
        }
        Note(place.clsLine, "CIRCLE/ over more than one quadrant of its circle: written as " +
                                std::to_string(cuts.size()) + " arcs split at its quadrant boundaries");
        if (std::fabs(Coordinate(c.centre, ax.w) - w1) > kRoundingNote) {
            Note(place.clsLine, "CIRCLE/ centre " + Point(c.centre) +
                                    ": the tape's arcs have their centre at the height of their end");
        }
        if (worst > kRoundingNote) {
            Note(place.clsLine, "CIRCLE/ is traced " + Text4(worst).Str() + " mm off its centre or end");
        }
    }

    void Block(std::string_view words) {
        char number[24] = {'N'};
        const auto r = std::to_chars(number + 1, number + sizeof number, ++m_n);
        m_buffer.append(number, static_cast<std::size_t>(r.ptr - number));
        m_buffer += ' ';
        m_buffer.append(words);
        m_buffer += "\r\n";
        ++m_report.blocks;
        if (m_buffer.size() >= (1 << 16)) Flush();
    }

    void Line(std::string_view line) {
        m_buffer.append(line);
        m_buffer += "\r\n";
        if (m_buffer.size() >= (1 << 16)) Flush();
    }

    void Flush() {
        if (m_buffer.empty()) return;
        if (!m_failed && !m_out.Write(m_buffer.data(), m_buffer.size())) m_writeFailed = true;
        m_buffer.clear();
    }

    const TapeOptions& m_options;
    CByteSink& m_out;
    TapeReport& m_report;
    const std::function<void(const TapeNote&)>& m_onNote;
    std::string m_buffer, m_words;
    std::uint64_t m_n = 0;
    bool m_failed = false, m_writeFailed = false;
    // The converter's state as the tape leaves it.
    Vec3 m_pos, m_from;
    int m_motion = 1;
    int m_plane = 0;  // none written yet
    int m_tool = 0;
    bool m_spindleStopped = false;
    bool m_headerWritten = false;
    // 1 LOAD/TOOL, 2 FROM/, 3 SPINDL/RPM, 4 the move to the origin seen; 5 broken.
    int m_headerStage = 0;
    int m_headerTool = 0;
    std::uint64_t m_headerLine = 0;
    bool m_fromSeen = false;
    bool m_spindleOffHeld = false;
    int m_cutcomSide = 0;  // 41, 42: waits for a straight move
    int m_cutcomNumber = 0;
    bool m_cutcomOff = false;
    std::uint64_t m_cutcomLine = 0;
    bool m_trailer = false;
};

}  // namespace

std::string StartOptionText(const Vec3& point) {
    auto one = [](double v) {
        std::string s = Text4(v).Str();
        // FROM/-0.0000: a start just below zero, not zero itself, so that sums
        // with it keep their sign as the CLS's do.
        if (s == "-0.0000") return std::string("-0.00001");
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    return one(point.x) + "," + one(point.y) + "," + one(point.z);
}

Vec3 ConverterStart(const std::string& startOption) {
    double v[3] = {0, 0, 0};
    ParseNumberList(startOption, v, 3);
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

double DecodeFeed(double code) {
    double feed = 0;
    DecodeFeedCode(code, feed);
    return feed;
}

bool FeedCode(double feed, std::string& code) {
    const Text4 want(feed);
    if (feed == 0 && !std::signbit(feed)) {
        code = "0";
        return true;
    }
    // The rows of the lower table first (their codes have the finer steps), then
    // the upper; within a row, codes with fewer decimals first.
    static constexpr double kRows[10][2] = {{300, 0.01}, {400, 0.1},  {500, 1},    {600, 10},    {700, 100},
                                            {4300, 0.01}, {4400, 0.1}, {4500, 1}, {4600, 10}, {4700, 100}};
    float nearest = 0;
    double nearestError = INFINITY;
    auto tryCode = [&](float c) {
        if (!std::isfinite(c)) return false;
        const double got = DecodeFeed(static_cast<double>(c));
        if (Text4(got) == want) {
            code = WordText(c);
            return code.size() <= 11;
        }
        if (std::fabs(got - feed) < nearestError) nearestError = std::fabs(got - feed), nearest = c;
        return false;
    };
    if (feed > 0) {
        for (const auto& row : kRows) {
            const double c0 = row[0] + feed / row[1];
            for (const double scale : {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0}) {
                if (tryCode(static_cast<float>(std::nearbyint(c0 * scale) / scale))) return true;
            }
            float up = static_cast<float>(c0), down = up;
            if (tryCode(up)) return true;
            for (int k = 0; k < 16; ++k) {
                up = std::nextafter(up, INFINITY), down = std::nextafter(down, -INFINITY);
                if (tryCode(up) || tryCode(down)) return true;
            }
        }
    } else {
        // Only an undecodable code gives a feed below zero: the code itself.
        if (tryCode(static_cast<float>(feed))) return true;
        float up = static_cast<float>(feed), down = up;
        for (int k = 0; k < 16; ++k) {
            up = std::nextafter(up, INFINITY), down = std::nextafter(down, -INFINITY);
            if (tryCode(up) || tryCode(down)) return true;
        }
    }
    code = WordText(nearest);
    return false;
}

PathRead WriteTape(const CPathInput& cls, const TapeOptions& options, CByteSink& out, TapeReport& report,
                   const std::function<void(const TapeNote&)>& onNote) {
    report = TapeReport{};
    CTapeWriter writer(options, out, report, onNote);
    const PathRead read = cls.Read(writer);
    if (writer.WriteFailed() && !report.failed) {
        report.failed = true;
        report.failure = "writing the tape failed";
    }
    return read;
}

std::string TapeOf(const CPathInput& cls, const TapeOptions& options, TapeReport* report,
                   std::vector<TapeNote>* notes) {
    std::string text;
    CStringSink sink(text);
    TapeReport own;
    WriteTape(cls, options, sink, report != nullptr ? *report : own, [&](const TapeNote& n) {
        if (notes != nullptr) notes->push_back(n);
    });
    return text;
}
