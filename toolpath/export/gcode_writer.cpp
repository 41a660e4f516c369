#include "gcode_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "cls_format.h"
#include "text_encoding.h"

namespace {

// The digits "00" to "99", as the CLS file's numbers take them.
using cls_format_detail::DigitsBefore;
using cls_format_detail::kDigitPairs;

// Longest text PutNumber writes.
constexpr std::size_t kNumberChars = kFixed4MaxChars + 1;

// Writes a number as the G-code writes it at `p`: four decimals at most, no
// trailing zeros, no "-0". Returns the end of the text.
char* PutNumber(char* p, double value) {
    // Nearly every number comes as the CLS file holds it, on the grid of four
    // decimals: its digits straight from the scaled integer.
    const double scaled = value * 1e4;
    if (std::fabs(scaled) < 1e17) {
        const auto q = static_cast<long long>(scaled + (scaled < 0 ? -0.5 : 0.5));
        if (std::fabs(scaled - static_cast<double>(q)) < 1e-3 * std::max(1.0, std::fabs(scaled) * 1e-12)) {
            if (q == 0) {
                *p = '0';
                return p + 1;
            }
            const std::uint64_t u = q < 0 ? 0ull - static_cast<std::uint64_t>(q) : static_cast<std::uint64_t>(q);
            if constexpr (std::endian::native == std::endian::little) {
                if (u < 100000000) {
                    // A whole part below 10000 (nearly every coordinate): its digits
                    // and the decimals' four at a time, their zeros (the whole
                    // part's leading, the decimals' trailing) dropped. Up to four
                    // bytes past the end are written; every caller has room.
                    using cls_format_detail::FourDigits;
                    *p = '-';
                    p += q < 0 ? 1 : 0;
                    p = cls_format_detail::PutBelow10000(p, static_cast<std::uint32_t>(u / 10000));
                    const auto fraction = static_cast<std::uint32_t>(u % 10000);
                    if (fraction == 0) return p;
                    *p = '.';
                    const std::uint32_t decimals = FourDigits(fraction);
                    const auto trailing = static_cast<unsigned>(std::countl_zero(decimals - 0x30303030U) / 8);
                    std::memcpy(p + 1, &decimals, 4);
                    return p + 5 - trailing;
                }
            }
            char text[32];
            char* const end = text + sizeof text;
            char* first = DigitsBefore(end - 5, u / 10000);
            unsigned fraction = static_cast<unsigned>(u % 10000);
            std::size_t length = static_cast<std::size_t>(end - 5 - first);
            if (fraction != 0) {
                // The four decimals, trailing zeros left out.
                char* f = end - 5;
                *f = '.';
                std::memcpy(f + 1, kDigitPairs + (fraction / 100) * 2, 2);
                std::memcpy(f + 3, kDigitPairs + (fraction % 100) * 2, 2);
                int decimals = 4;
                while (fraction % 10 == 0) fraction /= 10, --decimals;
                length += 1 + static_cast<std::size_t>(decimals);
            }
            if (q < 0) *--first = '-', ++length;
            std::memcpy(p, first, length);
            return p + length;
        }
    }
    char* end = FormatFixed4(p, value);
    const char* point = static_cast<const char*>(std::memchr(p, '.', static_cast<std::size_t>(end - p)));
    if (point != nullptr) {
        while (end > point + 1 && end[-1] == '0') --end;
        if (end == point + 1) --end;
    }
    if (end - p == 2 && p[0] == '-' && p[1] == '0') {
        *p = '0';
        return p + 1;
    }
    return end;
}

void AppendNumber(std::string& out, double value) {
    char text[kNumberChars];
    out.append(text, static_cast<std::size_t>(PutNumber(text, value) - text));
}

char* PutText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* PutUnsigned(char* p, std::uint64_t value) {
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    const char* first = DigitsBefore(end, value);
    return PutText(p, std::string_view(first, static_cast<std::size_t>(end - first)));
}

}  // namespace

std::string GcodeNumber(double value) {
    std::string text;
    AppendNumber(text, value);
    return text;
}

namespace {

// How far the ends of an arc may lie from its centre apart before a control
// refuses it: both 0.02·√2 mm and a thousandth of the radius (LinuxCNC's rule).
constexpr double kControlRadiusGap = 0.0282;
constexpr double kControlRadiusShare = 0.00099;
// Arcs farther out than this (mm) lose the digits that tell their ends apart.
constexpr double kLargestArcCoordinate = 1e9;

// Text that goes inside a G-code comment: readable UTF-8 on one line, with no
// parenthesis to end the comment early.
std::string CommentText(std::string_view text) {
    std::string out = TapeTextToUtf8(text);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '(') c = '[';
        else if (c == ')') c = ']';
        else if (u < 32 || u == 127) c = '?';
    }
    return out;
}

// At most `room` bytes of UTF-8 text, cut before a character; "..." marks a cut.
std::string Shortened(std::string text, std::size_t room) {
    if (text.size() <= room) return text;
    std::size_t n = room > 3 ? room - 3 : 0;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text + (room >= 3 ? "..." : "");
}

std::string Point(const Vec3& p) {
    return "X" + GcodeNumber(p.x) + " Y" + GcodeNumber(p.y) + " Z" + GcodeNumber(p.z);
}

// The G-code plane of an arc about `axis`: 17, 18 or 19, or 0 when the axis is
// none of Z, Y and X.
int PlaneOfAxis(const Vec3& axis) {
    constexpr double kOff = 1e-6;
    const double x = std::fabs(axis.x), y = std::fabs(axis.y), z = std::fabs(axis.z);
    if (x < kOff && y < kOff && z > 1 - kOff) return 17;
    if (x < kOff && z < kOff && y > 1 - kOff) return 18;
    if (y < kOff && z < kOff && x > 1 - kOff) return 19;
    return 0;
}

// G3 turns counter-clockwise about +Z in G17, +Y in G18 (from Z towards X) and
// +X in G19 (from Y towards Z).
Vec3 PlaneNormal(int plane) {
    if (plane == 17) return {0, 0, 1};
    if (plane == 18) return {0, 1, 0};
    return {1, 0, 0};
}

// The vector with its component along the plane's normal left out.
Vec3 InPlane(int plane, Vec3 v) {
    if (plane == 17) v.z = 0;
    else if (plane == 18) v.y = 0;
    else v.x = 0;
    return v;
}

std::string PlanePoint(int plane, const Vec3& p) {
    if (plane == 17) return "X" + GcodeNumber(p.x) + " Y" + GcodeNumber(p.y);
    if (plane == 18) return "X" + GcodeNumber(p.x) + " Z" + GcodeNumber(p.z);
    return "Y" + GcodeNumber(p.y) + " Z" + GcodeNumber(p.z);
}

bool Large(const Vec3& p) {
    return !(std::fabs(p.x) < kLargestArcCoordinate && std::fabs(p.y) < kLargestArcCoordinate &&
             std::fabs(p.z) < kLargestArcCoordinate);
}

// A record of the block in hand, held until the block is done: what the G-code
// makes of a record may depend on the plane the block has selected.
struct CAction {
    enum Kind { ToolLoad, SpindleOn, SpindleOff, Feed, Coolant, Cutcom, Stop, Move, Trailer } kind = Move;
    std::uint64_t line = 0;  // the tape (or CLS) line the comment names
    int number = 0;
    double value = 0;
    bool flag = false;
    CutcomSide side = CutcomSide::Off;
    CFeedRecord feed;
    Vec3 start, end;
    bool arc = false;
    ClsArc circle;
    ArcVerdict verdict;
};

class CGcodeTool final : public CPathTool {
public:
    CGcodeTool(const GcodeOptions& options, CByteSink& out, const std::function<void(const GcodeNote&)>& onNote,
               const std::function<void(const CPathMessage&)>& onMessage,
               const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable)
        : m_options(options), m_sink(out), m_onNote(onNote), m_onMessage(onMessage), m_onUnreadable(onUnreadable) {}

    bool Failed() const { return m_failed; }

    void Begin(const CPathBegin& begin) override { m_tape = begin.isTape; }
    void Header(const CRecordPlace&, std::string_view name) override { m_pathName.assign(name); }
    void ToolLoad(const CRecordPlace& p, int tool) override {
        CAction a = At(p, CAction::ToolLoad);
        a.number = tool;
        Take(std::move(a));
    }
    void SpindleOn(const CRecordPlace& p, double rpm, bool clockwise, int) override {
        CAction a = At(p, CAction::SpindleOn);
        a.value = rpm;
        a.flag = clockwise;
        Take(std::move(a));
    }
    void SpindleOff(const CRecordPlace& p) override { Take(At(p, CAction::SpindleOff)); }
    void Feed(const CRecordPlace& p, const CFeedRecord& feed) override {
        CAction a = At(p, CAction::Feed);
        a.feed = feed;
        Take(std::move(a));
    }
    void Coolant(const CRecordPlace& p, bool on) override {
        CAction a = At(p, CAction::Coolant);
        a.flag = on;
        Take(std::move(a));
    }
    void Cutcom(const CRecordPlace& p, CutcomSide side, int number) override {
        CAction a = At(p, CAction::Cutcom);
        a.side = side;
        a.number = number;
        Take(std::move(a));
    }
    void Stop(const CRecordPlace& p, bool optional) override {
        CAction a = At(p, CAction::Stop);
        a.flag = optional;
        Take(std::move(a));
    }
    void OnMove(const CPathMove& move) override {
        if (!m_deferring && (!m_tape || m_planeSettled) && m_header) {
            // The common case at once.
            const std::uint64_t line = m_tape ? move.place->tapeLine : move.line;
            if (move.arc == nullptr) {
                Straight(move.end, line, move.rapid);
            } else {
                ArcMove(move.start, move.end, line, move.arc->arc, move.arc->verdict);
            }
            return;
        }
        CAction a = At(*move.place, CAction::Move);
        if (!m_tape) a.line = move.line;  // an arc's GOTO/, which ends it
        a.start = move.start;
        a.end = move.end;
        a.flag = move.rapid;
        if (move.arc != nullptr) {
            a.arc = true;
            a.circle = move.arc->arc;
            a.verdict = move.arc->verdict;
        }
        Take(std::move(a));
    }
    void Trailer(const CRecordPlace& p, bool spindleOff) override {
        CAction a = At(p, CAction::Trailer);
        a.flag = spindleOff;
        Take(std::move(a));
    }
    void Unreadable(const CRecordPlace& place, std::string_view reason) override {
        if (m_onUnreadable) m_onUnreadable(place, reason);
    }
    void Message(const CPathMessage& message) override {
        if (m_onMessage) m_onMessage(message);
    }
    bool WantsBlocks() const override { return true; }
    void Block(const CBlockEvent& block) override;
    void End(const CPathEnd& end) override;

private:
    CAction At(const CRecordPlace& place, CAction::Kind kind) const {
        CAction a;
        a.kind = kind;
        a.line = m_tape ? place.tapeLine : place.clsLine;
        return a;
    }
    // What depends on the plane a tape's block selects (compensation switched
    // on, the header's plane at the first move) waits for the block's end, and
    // the block's records after it with it; the rest is written at once.
    void Take(CAction&& a) {
        if (m_tape && !m_deferring) {
            m_deferring = (a.kind == CAction::Cutcom && a.side != CutcomSide::Off) ||
                          (a.kind == CAction::Move && !m_planeSettled);
        }
        if (m_deferring && a.kind != CAction::Trailer) {
            m_block.push_back(std::move(a));
        } else {
            Do(a);
        }
    }
    void Do(const CAction& a);
    void EnsureHeader();
    void SettlePlane(int plane);
    void Straight(const CAction& a, const std::string& note = {}) { Straight(a.end, a.line, a.flag, note); }
    void Straight(const Vec3& end, std::uint64_t line, bool rapid, const std::string& note = {});
    void ArcMove(const CAction& a) { ArcMove(a.start, a.end, a.line, a.circle, a.verdict); }
    void ArcMove(const Vec3& start, const Vec3& end, std::uint64_t line, const ClsArc& circle, const ArcVerdict& verdict);
    void CutcomOn(const CAction& a);
    void CompensationOff(std::uint64_t line, const std::string& why);
    void FeedRecord(const CAction& a);

    // One block and the comment naming where it comes from, with `note` after it.
    void Block(const std::string& words, std::uint64_t line, const std::string& note = {});
    void Words(std::string_view words, std::uint64_t line, const std::string& note = {});
    void Note(std::uint64_t line, const std::string& text) {
        if (m_onNote) m_onNote({line, text});
    }
    void Put(std::string_view text);
    void Flush();

    const GcodeOptions& m_options;
    CByteSink& m_sink;
    const std::function<void(const GcodeNote&)>& m_onNote;
    const std::function<void(const CPathMessage&)>& m_onMessage;
    const std::function<void(const CRecordPlace&, std::string_view)>& m_onUnreadable;
    bool m_tape = false;
    std::string m_pathName;
    std::vector<CAction> m_block;  // records of the tape's block in hand that wait for its end
    bool m_deferring = false;
    int m_tapePlane = 0;           // the plane the block in hand selects (17, 18, 19; 0 none)

    std::string m_out;
    std::uint64_t m_flushed = 0;   // bytes sent to the sink so far
    bool m_failed = false;
    bool m_header = false;
    std::size_t m_planeAt = 0;     // where the header's plane digits are in m_out, while not flushed
    bool m_planeSettled = false;

    // The state of the G-code as written.
    Vec3 m_pos;                    // where the written moves have taken the tool
    int m_plane = 17;
    bool m_validFeed = false;      // a feed a control takes is in force
    bool m_perRevolution = false;  // G95 in force
    double m_spindleSpeed = 0;     // the last S written
    CutcomSide m_comp = CutcomSide::Off;
    int m_compNumber = 0;
};

void CGcodeTool::Put(std::string_view text) {
    m_out.append(text);
    if (m_out.size() >= (1u << 18)) Flush();
}

void CGcodeTool::Flush() {
    if (!m_out.empty() && !m_sink.Write(m_out.data(), m_out.size())) m_failed = true;
    m_flushed += m_out.size();
    m_out.clear();
}

void CGcodeTool::Block(const std::string& words, std::uint64_t line, const std::string& note) { Words(words, line, note); }

void CGcodeTool::Words(std::string_view words, std::uint64_t line, const std::string& note) {
    char text[kGcodeLineLimit + 64];
    char* p = text;
    if (words.size() + 40 < kGcodeLineLimit) {
        p = PutText(p, words);
        if (!words.empty()) *p++ = ' ';
    } else {
        // Longer than a control reads with its comment: the words alone.
        m_out.append(words);
        m_out += '\n';
        return;
    }
    *p++ = '(';
    if (!m_tape) {
        p = PutText(p, "CLS line ");
        p = PutUnsigned(p, line);
    } else if (line == 0) {
        p = PutText(p, "end of tape");
    } else {
        p = PutText(p, "tape line ");
        p = PutUnsigned(p, line);
    }
    if (!note.empty()) {
        // The note is shortened to keep the line within what controls read.
        p = PutText(p, ": ");
        const std::size_t used = static_cast<std::size_t>(p - text) + 1;  // and ")"
        const std::size_t room = kGcodeLineLimit - 1 > used ? kGcodeLineLimit - 1 - used : 0;
        p = PutText(p, Shortened(CommentText(note), room));
    }
    p = PutText(p, ")\n");
    m_out.append(text, static_cast<std::size_t>(p - text));
    if (m_out.size() >= (1u << 18)) Flush();
}

void CGcodeTool::EnsureHeader() {
    if (m_header) return;
    m_header = true;
    std::string first = kGcodeFirstLine + CommentText(m_options.sourceName) + " by morvex";
    if (!m_tape && !m_pathName.empty()) first += ": tool path of " + CommentText(m_pathName);
    Put(Shortened(first, kGcodeLineLimit - 3) + ")\n");
    m_pos = Follower().Start();
    Put(Shortened("(start point " + Point(m_pos), kGcodeLineLimit - 3) + ")\n");
    Put("G21 G90 G94 G");
    m_planeAt = m_out.size();
    Put("17\n");
    // The plane of a CLS file is the default until an arc selects its own.
    if (!m_tape) m_planeSettled = true;
    Put("G0 " + Point(m_pos) + " (start point)\n");
}

// The plane in force at the first move, in the header where it still can be.
void CGcodeTool::SettlePlane(int plane) {
    m_planeSettled = true;
    if (plane == 0 || plane == 17) return;
    if (m_flushed == 0 && m_planeAt + 2 <= m_out.size()) {
        m_out[m_planeAt + 1] = static_cast<char>('0' + plane % 10);
    } else {
        Put("G" + std::to_string(plane) + "\n");
    }
    m_plane = plane;
}

void CGcodeTool::Block(const CBlockEvent& block) {
    m_tapePlane = block.plane;
    if (!m_planeSettled) {
        for (const CAction& a : m_block) {
            if (a.kind == CAction::Move) {
                EnsureHeader();
                SettlePlane(block.plane);
                break;
            }
        }
    }
    for (const CAction& a : m_block) Do(a);
    m_block.clear();
    m_deferring = false;
}

void CGcodeTool::End(const CPathEnd&) {
    for (const CAction& a : m_block) Do(a);
    m_block.clear();
    EnsureHeader();
    Put("M2\n");
    Flush();
}

void CGcodeTool::CompensationOff(std::uint64_t line, const std::string& why) {
    if (m_comp == CutcomSide::Off) return;
    const std::string text = "cutter compensation switched off " + why;
    Note(line, text);
    Block("G40", line, text);
    m_comp = CutcomSide::Off;
}

void CGcodeTool::Do(const CAction& a) {
    EnsureHeader();
    switch (a.kind) {
        case CAction::ToolLoad:
            CompensationOff(a.line, "before the tool change: no control changes tools with it on");
            if (a.number < 0 || a.number > kGcodeLargestTool) {
                const std::string text = "tool " + std::to_string(a.number) + ": no control takes a tool number below 0 or above " +
                                         std::to_string(kGcodeLargestTool) + "; the tool change is not written";
                Note(a.line, text);
                Block({}, a.line, text);
            } else {
                Block("T" + std::to_string(a.number) + " M6", a.line);
            }
            break;
        case CAction::SpindleOn: {
            const char* turn = a.flag ? "M3" : "M4";
            if (!(a.value >= 0)) {
                const std::string text = "spindle speed " + GcodeNumber(a.value) + ": no control turns at it; written without S";
                Note(a.line, text);
                Block(turn, a.line, text);
            } else {
                m_spindleSpeed = a.value;
                Block("S" + GcodeNumber(a.value) + " " + turn, a.line);
            }
            break;
        }
        case CAction::SpindleOff: Block("M5", a.line); break;
        case CAction::Feed: FeedRecord(a); break;
        case CAction::Coolant: Block(a.flag ? "M7" : "M9", a.line); break;
        case CAction::Cutcom:
            if (a.side == CutcomSide::Off) {
                Block("G40", a.line);
                m_comp = CutcomSide::Off;
            } else {
                CutcomOn(a);
            }
            break;
        case CAction::Stop: Block(a.flag ? "M1" : "M0", a.line); break;
        case CAction::Move:
            if (a.arc) {
                ArcMove(a);
            } else {
                Straight(a);
            }
            break;
        case CAction::Trailer:
            if (a.flag) Block("M5", a.line);
            break;
    }
}

void CGcodeTool::FeedRecord(const CAction& a) {
    const double f = a.feed.feed;
    const char* unit = a.feed.perMinute ? " mm/min" : " mm/rev";
    const std::string keep = m_validFeed ? "the feed before it stays in force" : "moves stay rapid until a feed";
    if (!(f > 0) || !std::isfinite(f)) {
        const std::string text = "feed " + GcodeNumber(f) + unit + ": no control moves at it; " + keep;
        Note(a.line, text);
        Block({}, a.line, text);
        return;
    }
    if (!a.feed.perMinute && !(m_spindleSpeed > 0)) {
        const std::string text = "feed " + GcodeNumber(f) + unit + " with no spindle speed: no control feeds per "
                                 "revolution without one; " + keep;
        Note(a.line, text);
        Block({}, a.line, text);
        return;
    }
    std::string words;
    if (a.feed.perMinute == m_perRevolution) words = a.feed.perMinute ? "G94 " : "G95 ";
    m_perRevolution = !a.feed.perMinute;
    m_validFeed = true;
    Block(words + "F" + GcodeNumber(f), a.line);
}

void CGcodeTool::CutcomOn(const CAction& a) {
    const bool left = a.side == CutcomSide::Left;
    const char* word = left ? "G41" : "G42";
    // The plane: a tape's as its block selects it. A CLS file has none but its
    // arcs', which the moves it compensates need not keep: XY after a YZ arc.
    const int plane = m_tape ? (m_tapePlane == 0 ? 17 : m_tapePlane) : m_plane == 19 ? 17 : m_plane;
    if (plane == 19) {
        const std::string text = std::string(word) + " in the YZ plane: no control compensates there; compensation is "
                                 "not switched on";
        Note(a.line, text);
        Block({}, a.line, text);
        return;
    }
    if (m_comp != CutcomSide::Off) {
        if (m_comp == a.side && m_compNumber == a.number) {
            const std::string text = std::string(word) + " while it is on: no control switches it on twice; it stays on";
            Note(a.line, text);
            Block({}, a.line, text);
            return;
        }
        CompensationOff(a.line, "first: no control switches compensation on while it is on");
    }
    if (m_plane == 19) {
        // The plane only arcs and compensation heed: the block's own for compensation.
        Block("G" + std::to_string(plane), a.line);
        m_plane = plane;
    }
    std::string words = word;
    if (a.number < 0 || a.number > kGcodeLargestTool) {
        const std::string text = "compensation number " + std::to_string(a.number) +
                                 ": no control takes it; written without D (the tool's own)";
        Note(a.line, text);
        Block(words, a.line, text);
    } else {
        if (a.number != 0) words += " D" + std::to_string(a.number);
        Block(words, a.line);
    }
    m_comp = a.side;
    m_compNumber = a.number;
}

void CGcodeTool::Straight(const Vec3& end, std::uint64_t line, bool rapid, const std::string& note) {
    char text[3 * kNumberChars + 16];
    char* p = PutText(text, rapid || !m_validFeed ? "G0 X" : "G1 X");
    p = PutNumber(p, end.x);
    p = PutText(p, " Y");
    p = PutNumber(p, end.y);
    p = PutText(p, " Z");
    p = PutNumber(p, end.z);
    Words(std::string_view(text, static_cast<std::size_t>(p - text)), line, note);
    m_pos = end;
}

void CGcodeTool::ArcMove(const Vec3& start, const Vec3& end, std::uint64_t line, const ClsArc& circle,
                         const ArcVerdict& verdict) {
    const auto straight = [&](const std::string& why) {
        const std::string text = why + ": written as a straight move";
        Note(line, text);
        Straight(end, line, false, text);
    };
    const int plane = PlaneOfAxis(circle.axis);
    if (plane == 0) return straight("arc about an axis that is not X, Y or Z");
    if (!m_validFeed) return straight("arc at no feed (before the first feed a control takes): controls make no arc without one");
    if (Large(end) || Large(circle.centre) || Large(m_pos)) return straight("arc too far out for a control's digits");

    Vec3 centre = circle.centre;
    std::string note;
    if (verdict.off) {
        std::string off = verdict.startOff ? "arc start " + PlanePoint(plane, start) + " is " +
                                                 GcodeNumber(verdict.startDeviation) + " mm"
                                           : "arc end " + PlanePoint(plane, end) + " is " +
                                                 GcodeNumber(verdict.deviation) + " mm";
        off += " off its circle about " + PlanePoint(plane, circle.centre);
        if (m_options.asWritten) {
            note = off;
        } else if (verdict.fits.size() == 1) {
            centre = verdict.fits[0].centre;
            note = off + "; written about the centre " + PlanePoint(plane, centre) + ", which puts both ends on a circle";
        } else {
            if (verdict.fits.size() > 1) {
                off += "; the centres " + PlanePoint(plane, verdict.fits[0].centre) + " and " +
                       PlanePoint(plane, verdict.fits[1].centre) + " both fit";
            }
            return straight(off);
        }
    }
    // The arc as the control reads it: offsets of four decimals from where the
    // tool is, both ends the same distance from the centre within its rule.
    const Vec3 offsets = InPlane(plane, RoundToCls(centre - m_pos));
    const Vec3 control = m_pos + offsets;
    const double r1 = Length(offsets), r2 = Length(InPlane(plane, end - control));
    if (!(r1 > 1e-4)) return straight("arc starting on its centre");
    const double gap = std::fabs(r1 - r2);
    if (gap > kControlRadiusGap && gap > kControlRadiusShare * r1) {
        return straight((note.empty() ? std::string("arc") : note) + "; its ends lie " + GcodeNumber(r1) + " and " +
                        GcodeNumber(r2) + " mm from the centre, which no control takes");
    }
    char text[6 * kNumberChars + 32];
    char* p = text;
    if (plane != m_plane) {
        CompensationOff(line, "before the plane change: no control changes the plane with it on");
        p = PutText(p, plane == 17 ? "G17 " : plane == 18 ? "G18 " : "G19 ");
    }
    p = PutText(p, Dot(circle.axis * -1.0, PlaneNormal(plane)) > 0 ? "G3 X" : "G2 X");
    p = PutNumber(p, end.x);
    p = PutText(p, " Y");
    p = PutNumber(p, end.y);
    p = PutText(p, " Z");
    p = PutNumber(p, end.z);
    p = PutText(p, plane == 19 ? " J" : " I");
    p = PutNumber(p, plane == 19 ? offsets.y : offsets.x);
    p = PutText(p, plane == 17 ? " J" : " K");
    p = PutNumber(p, plane == 17 ? offsets.y : offsets.z);
    const std::string_view words(text, static_cast<std::size_t>(p - text));
    if (words.size() + 24 > kGcodeLineLimit) return straight("arc whose block would be longer than a control reads");
    m_plane = plane;
    if (!note.empty()) Note(line, note);
    Words(words, line, note);
    m_pos = end;
}

}  // namespace

PathRead WriteGcode(const CPathInput& input, const GcodeOptions& options, CByteSink& out,
                    const std::function<void(const GcodeNote&)>& onNote,
                    const std::function<void(const CPathMessage&)>& onMessage,
                    const std::function<void(const CRecordPlace&, std::string_view)>& onUnreadable) {
    CGcodeTool tool(options, out, onNote, onMessage, onUnreadable);
    return FollowPath(input, tool, options.tolerance);
}

std::string GcodeOf(const CPathInput& input, const GcodeOptions& options, std::vector<GcodeNote>* notes) {
    std::string text;
    CStringSink sink(text);
    WriteGcode(input, options, sink, [notes](const GcodeNote& n) {
        if (notes != nullptr) notes->push_back(n);
    });
    return text;
}
