#include "gcode_writer.h"

#include <cmath>
#include <string_view>

#include "cls_format.h"
#include "arc_centres.h"
#include "tool_path.h"
#include "text_encoding.h"

std::string GcodeNumber(double value) {
    char buffer[kFixed4MaxChars];
    std::string text(buffer, FormatFixed4(buffer, value));
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        std::size_t end = text.size();
        while (end > point + 1 && text[end - 1] == '0') --end;
        if (end == point + 1) --end;
        text.resize(end);
    }
    if (text == "-0") text = "0";
    return text;
}

namespace {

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

// The two in-plane centre offsets of an arc from `start`: I J, I K or J K.
std::string Offsets(int plane, const Vec3& start, const Vec3& centre) {
    const Vec3 d = centre - start;
    if (plane == 17) return " I" + GcodeNumber(d.x) + " J" + GcodeNumber(d.y);
    if (plane == 18) return " I" + GcodeNumber(d.x) + " K" + GcodeNumber(d.z);
    return " J" + GcodeNumber(d.y) + " K" + GcodeNumber(d.z);
}

std::string PlanePoint(int plane, const Vec3& p) {
    if (plane == 17) return "X" + GcodeNumber(p.x) + " Y" + GcodeNumber(p.y);
    if (plane == 18) return "X" + GcodeNumber(p.x) + " Z" + GcodeNumber(p.z);
    return "Y" + GcodeNumber(p.y) + " Z" + GcodeNumber(p.z);
}

class CGcodeWriter {
public:
    CGcodeWriter(const CToolPath& path, const GcodeOptions& options, const CSourceLines* lines,
                 std::vector<GcodeNote>* notes)
        : m_path(path), m_options(options), m_lines(lines), m_notes(notes) {}

    std::string Write() {
        m_out.reserve(m_path.m_moves.size() * 48 + 256);
        Header();
        std::size_t event = 0;
        const std::vector<ClsEvent>& events = m_path.m_events;
        for (std::size_t i = 0; i < m_path.m_moves.size(); ++i) {
            for (; event < events.size() && events[event].moveIndex <= i; ++event) Event(events[event]);
            Move(i);
        }
        for (; event < events.size(); ++event) Event(events[event]);
        m_out += "M2\n";
        return std::move(m_out);
    }

private:
    void Header() {
        std::string name = CommentText(m_options.sourceName);
        m_out += kGcodeFirstLine + name + " by morvex";
        if (!m_options.fromTape && !m_path.m_name.empty()) m_out += ": tool path of " + CommentText(m_path.m_name);
        m_out += ")\n(start point " + Point(m_path.m_start) + ")\n";
        m_plane = 17;
        for (const ClsMove& move : m_path.m_moves) {
            if (move.arc < 0) continue;
            const int plane = PlaneOfAxis(m_path.m_arcs[static_cast<std::size_t>(move.arc)].axis);
            if (plane != 0) {
                m_plane = plane;
                break;
            }
        }
        m_out += "G21 G90 G94 G" + std::to_string(m_plane) + "\n";
        m_out += "G0 " + Point(m_path.m_start) + " (start point)\n";
    }

    // One block and the comment naming where it comes from, with `note` after it.
    void Block(const std::string& words, std::uint64_t clsLine, const std::string& note = {}) {
        m_out += words;
        m_out += " (";
        const std::uint64_t line = SourceLine(clsLine);
        if (!m_options.fromTape) m_out += "CLS line " + std::to_string(line);
        else if (line == 0) m_out += "end of tape";
        else m_out += "tape line " + std::to_string(line);
        if (!note.empty()) m_out += ": " + note;
        m_out += ")\n";
    }

    std::uint64_t SourceLine(std::uint64_t clsLine) const {
        if (!m_options.fromTape) return clsLine;
        return m_lines != nullptr ? m_lines->SourceLine(clsLine) : 0;
    }

    void Note(std::uint64_t clsLine, const std::string& text) {
        if (m_notes != nullptr) m_notes->push_back({SourceLine(clsLine), text});
    }

    // Tool and compensation numbers come from the CLS as integers of up to 64 bits.
    static std::string Integer(double value) { return GcodeNumber(std::trunc(value)); }

    void Event(const ClsEvent& e) {
        switch (e.kind) {
            case ClsEventKind::ToolLoad: Block("T" + Integer(e.value) + " M6", e.line); break;
            case ClsEventKind::Start: break;  // the start point is in the header
            case ClsEventKind::Feed:
                if (!(e.value > 0)) {
                    Note(e.line, "feed " + GcodeNumber(e.value) + " mm/min: controls refuse to move at it");
                }
                Block("F" + GcodeNumber(e.value), e.line);
                break;
            case ClsEventKind::SpindleOn: Block("S" + GcodeNumber(e.value) + " M3", e.line); break;
            case ClsEventKind::SpindleOff: Block("M5", e.line); break;
            case ClsEventKind::CoolantOn: Block("M7", e.line); break;
            case ClsEventKind::CoolantOff: Block("M9", e.line); break;
            case ClsEventKind::Stop: Block("M0", e.line); break;
            case ClsEventKind::OptionalStop: Block("M1", e.line); break;
            case ClsEventKind::CutcomLeft: Block("G41 D" + Integer(e.value), e.line); break;
            case ClsEventKind::CutcomRight: Block("G42 D" + Integer(e.value), e.line); break;
            case ClsEventKind::CutcomOff: Block("G40", e.line); break;
        }
    }

    void Straight(const ClsMove& move, const std::string& note = {}) {
        Block((move.feed == kNoFeed ? "G0 " : "G1 ") + Point(move.end), move.line, note);
    }

    // An arc that cannot be written as one: a straight move, said in its comment and in a note.
    void ArcAsStraight(const ClsMove& move, const std::string& why) {
        const std::string text = why + ": written as a straight move";
        Note(move.line, text);
        Straight(move, text);
    }

    void Move(std::size_t i) {
        const ClsMove& move = m_path.m_moves[i];
        if (move.arc < 0) {
            Straight(move);
            return;
        }
        const Vec3& start = m_path.MoveStart(i);
        ClsArc arc = m_path.m_arcs[static_cast<std::size_t>(move.arc)];
        const int plane = PlaneOfAxis(arc.axis);
        if (plane == 0) {
            ArcAsStraight(move, "arc about an axis that is not X, Y or Z");
            return;
        }
        std::string note;
        const double deviation = ArcDeviation(arc, move.end);
        if (deviation > m_options.tolerance) {
            const std::string off = "arc end " + PlanePoint(plane, move.end) + " is " + GcodeNumber(deviation) +
                                    " mm off its circle about " + PlanePoint(plane, arc.centre);
            if (m_options.asWritten) {
                note = off;
            } else {
                const std::vector<Vec3> fits = FittingCentres(JudgeArc(start, arc, move.end, m_options.tolerance));
                if (fits.size() != 1) {
                    std::string why = off;
                    if (fits.size() > 1) {
                        why += "; the centres " + PlanePoint(plane, fits[0]) + " and " + PlanePoint(plane, fits[1]) +
                               " both put it on the circle";
                    }
                    ArcAsStraight(move, why);
                    return;
                }
                arc.centre = fits[0];
                note = off + "; written about the centre " + PlanePoint(plane, arc.centre) +
                       ", which puts it on the circle";
                Note(move.line, note);
            }
        }
        const ArcGeometry g = MakeArcGeometry(start, arc, move.end);
        if (g.degenerate) {
            ArcAsStraight(move, "arc starting on its centre");
            return;
        }
        if (move.feed == kNoFeed) Note(move.line, "arc before the first feed: controls refuse it without one");
        std::string words;
        if (plane != m_plane) {
            words = "G" + std::to_string(plane) + " ";
            m_plane = plane;
        }
        words += Dot(g.normal, PlaneNormal(plane)) > 0 ? "G3 " : "G2 ";
        words += Point(move.end) + Offsets(plane, start, arc.centre);
        Block(words, move.line, note);
    }

    const CToolPath& m_path;
    const GcodeOptions& m_options;
    const CSourceLines* m_lines;
    std::vector<GcodeNote>* m_notes;
    std::string m_out;
    int m_plane = 17;
};

}  // namespace

std::string WriteGcode(const CToolPath& path, const GcodeOptions& options, const CSourceLines* lines,
                       std::vector<GcodeNote>* notes) {
    return CGcodeWriter(path, options, lines, notes).Write();
}
