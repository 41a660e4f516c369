// Checks of the tool-path side on arbitrary bytes, read as a CLS file and as a
// tape: checked, fixed, drawn, written as G-code and measured, by the one reader
// and the path follower. Shared by the fuzz target and the replay test of its
// findings.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cls_reader.h"
#include "cls_writer.h"
#include "drawing_path.h"
#include "gcode_writer.h"
#include "job_inputs.h"
#include "path_figures.h"
#include "recoder.h"
#include "svg_plot.h"
#include "tape_check.h"
#include "tape_fix.h"
#include "tape_lines.h"
#include "tape_writer.h"
#include "tool_path.h"

namespace morvex::invariants {

// A number that is not finite, written as text.
inline bool NotFinite(std::string_view text, std::size_t& at) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (std::string_view bad : {std::string_view("nan"), std::string_view("inf")}) {
        at = lower.find(bad);
        if (at != std::string::npos) return true;
    }
    return false;
}

// An SVG drawn with a fixed title holds no text of the input, so "nan" or "inf"
// in it can only come from a number that is not finite.
inline std::string CheckSvg(const CPathInput& input, PathView view) {
    SvgOptions options;
    options.view = view;
    options.title = "FUZZ";
    std::string svg;
    CStringSink sink(svg);
    PlotSvg(input, options, kDefaultArcTolerance, sink);
    std::size_t at = 0;
    if (NotFinite(svg, at)) {
        const std::size_t from = at > 60 ? at - 60 : 0;
        return "a number that is not finite in the SVG: ..." + svg.substr(from, at - from + 20) + "...";
    }
    if (svg.find("</svg>") == std::string::npos) return "the SVG is not closed";
    return {};
}

// The G-code of any path, written with a fixed name, holds only finite numbers,
// one block and one comment a line (or a comment alone), no line as long as
// controls refuse.
inline std::string CheckGcode(const CPathInput& input) {
    GcodeOptions options;
    options.sourceName = "FUZZ";
    const std::string gcode = GcodeOf(input, options);
    std::size_t start = 0;
    while (start < gcode.size()) {
        const std::size_t end = gcode.find('\n', start);
        if (end == std::string::npos) return "the G-code does not end with a line end";
        const std::string_view line(gcode.data() + start, end - start);
        // A comment, if any, from the first '(' to the end of the line, with none inside.
        const std::size_t open = line.find('('), close = line.find(')');
        const bool one = open == std::string_view::npos
                             ? close == std::string_view::npos
                             : close == line.size() - 1 && line.find('(', open + 1) == std::string_view::npos;
        if (line.empty() || !one) return "a G-code line is not one block and one comment: " + std::string(line.substr(0, 80));
        if (line.size() >= kGcodeLineLimit) return "a G-code line as long as controls refuse: " + std::string(line.substr(0, 80));
        std::size_t at = 0;
        if (NotFinite(line.substr(0, open), at)) return "a number that is not finite in the G-code: " + std::string(line.substr(0, 80));
        start = end + 1;
    }
    return {};
}

// The drawing path the trajectory window keeps reads back as the path held
// whole: every move, its CLS line, feed and arc, and the same figures. Both are
// made by the one reader through the follower.
inline std::string CheckDrawingPath(std::string_view cls) {
    CToolPath held;
    ReadHeldPath(CPathInput::ClsText(cls), held);
    CDrawingPath drawing;
    ParseDrawingPath(cls, kDefaultArcTolerance, drawing);
    const auto same = [](const Vec3& a, const Vec3& b) {
        const auto one = [](double u, double v) { return u == v && std::signbit(u) == std::signbit(v); };
        return one(a.x, b.x) && one(a.y, b.y) && one(a.z, b.z);
    };
    if (drawing.Moves() != held.m_moves.size()) return "the drawing path has another number of moves";
    if (!same(drawing.m_start, held.m_start)) return "the drawing path starts elsewhere";
    CDrawingPath::CWalk walk(drawing, 0);
    for (std::size_t i = 0; i < held.m_moves.size(); ++i, walk.Next()) {
        const ClsMove& m = held.m_moves[i];
        const std::string at = "move " + std::to_string(i) + " of the drawing path: ";
        if (!same(walk.End(), m.end)) return at + "another end";
        if (drawing.Line(i) != m.line || walk.Feed() != m.feed) return at + "another line or feed";
        if (walk.IsArc() != (m.arc >= 0)) return at + "arc or not";
        if (m.arc < 0) continue;
        const ClsArc a = drawing.ArcOf(i), &b = held.m_arcs[static_cast<std::size_t>(m.arc)];
        if (!same(a.centre, b.centre) || !same(a.axis, b.axis) || a.radius != b.radius || a.line != b.line ||
            a.flagged != b.flagged || a.trueCentreKnown != b.trueCentreKnown)
            return at + "another arc";
    }
    const PathFigures figures = ComputePathFigures(held);
    if (FiguresLine(drawing.m_figures) != FiguresLine(figures) || drawing.m_figures.length != figures.length)
        return "the drawing path's figures differ";
    std::size_t bad = 0;
    if (NotFinite(FiguresLine(figures), bad)) return "a number that is not finite in the figures: " + FiguresLine(figures);
    PathFileFigures streamed;
    ReadPathFigures(CPathInput::ClsText(cls), streamed);
    if (FiguresLine(streamed.figures) != FiguresLine(figures) || streamed.figures.offArcs != held.FlaggedArcs())
        return "the streamed figures differ from the held path's";
    return {};
}

// The records of a reading as text, one a line, for comparing two readings: a
// tape's records and its CLS file's are the same on the same lines. An arc's
// start is left out (the converter's is where the tape had the tool, a CLS
// file's where its path has it), and a conversion's trailer is told as a CLS
// file has it.
class CRecordText final : public CPathConsumer {
public:
    std::string text;
    std::uint64_t unreadable = 0;
    std::uint64_t moves = 0;

    void Begin(const CPathBegin& begin) override { m_tape = begin.isTape; }
    void Header(const CRecordPlace& p, std::string_view name) override { Add(p, "TOOL PATH/" + std::string(name)); }
    void ToolLoad(const CRecordPlace& p, int tool) override { Add(p, "LOAD " + std::to_string(tool)); }
    void From(const CRecordPlace& p, const Vec3& v) override { Add(p, "FROM " + Point(v)); }
    void SpindleOn(const CRecordPlace& p, double rpm, bool cw, int range) override {
        Add(p, "SPINDL " + Number(rpm) + (cw ? " CLW " : " CCLW ") + std::to_string(range));
    }
    void SpindleOff(const CRecordPlace& p) override { Add(p, "SPINDL/OFF"); }
    void Feed(const CRecordPlace& p, const CFeedRecord& f) override { Add(p, "FEDRAT " + Number(f.feed)); }
    void Coolant(const CRecordPlace& p, bool on) override { Add(p, on ? "COOLNT ON" : "COOLNT OFF"); }
    void Cutcom(const CRecordPlace& p, CutcomSide side, int n) override {
        Add(p, "CUTCOM " + std::to_string(static_cast<int>(side)) + " " + std::to_string(n));
    }
    void Stop(const CRecordPlace& p, bool optional) override { Add(p, optional ? "OPSTOP" : "STOP"); }
    void Move(const CRecordPlace& p, const CMoveRecord& m) override {
        ++moves;
        Add(p, "GOTO " + Point(m.end));
    }
    void Circle(const CRecordPlace& p, const CCircleRecord& c) override {
        ++moves;
        Add(p, "CIRCLE " + Point(c.centre) + " " + Point(c.axis) + " " + Number(c.radius) + " " + Point(c.end) + " " +
                   std::to_string(c.endLine));
    }
    void Trailer(const CRecordPlace& p, bool spindleOff) override {
        if (spindleOff) Add(p, "SPINDL/OFF");
        CRecordPlace end = p;
        if (m_tape) end.clsLine += cls_lines::Trailer(spindleOff) - 1;
        Add(end, "END-OF-PATH");
    }
    void Unreadable(const CRecordPlace& p, std::string_view reason) override {
        ++unreadable;
        Add(p, "UNREADABLE " + std::string(reason));
    }

private:
    // Exact: the values as the CLS file holds them.
    static std::string Number(double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%a", v);
        return b;
    }
    static std::string Point(const Vec3& v) { return Number(v.x) + "," + Number(v.y) + "," + Number(v.z); }
    void Add(const CRecordPlace& p, const std::string& record) {
        text += std::to_string(p.clsLine) + ": " + record + "\n";
    }
    bool m_tape = false;
};

// Empty when everything holds, else what broke.
// The tape written from a CLS file: lines that end in CR LF and fit the tape's
// limit; and where the writer says nothing of a difference (no note at all),
// a tape that converts, from the start it names, into the CLS file again, but
// for TOOL PATH/.
inline std::string CheckTapeOf(std::string_view cls, bool ownCls) {
    TapeReport report;
    std::vector<TapeNote> notes;
    const std::string tape = TapeOf(CPathInput::ClsText(cls), TapeOptions{}, &report, &notes);
    if (report.failed) return {};
    for (std::size_t pos = 0; pos < tape.size();) {
        const std::size_t end = tape.find("\r\n", pos);
        if (end == std::string::npos) return "the tape's last line has no CR LF";
        const std::string_view line(tape.data() + pos, end - pos);
        if (line.size() > kTapeLineLimit) return "a tape line of " + std::to_string(line.size()) + " characters";
        if (line.find_first_of("\r\n") != std::string_view::npos) return "a lone CR or LF in the tape";
        pos = end + 2;
    }
    if (!ownCls || !notes.empty()) return {};
    class CQuietHost final : public CRecoderHost {
        void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
        bool AskYesNo(std::string_view) override { return true; }
    } host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob("FUZZ.UP", ConverterStart(report.startOption)));
    std::string again;
    engine.ConvertBuffer(tape, again);
    const auto body = [](std::string_view text) {
        const std::size_t eol = text.find("\r\n");
        return eol == std::string_view::npos ? std::string_view() : text.substr(eol);
    };
    if (body(again) != body(cls)) {
        std::size_t at = 0;
        const std::string_view a = body(again), b = body(cls);
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        const std::size_t from = at > 120 ? at - 120 : 0;
        return "the tape written without a note converts into another CLS file, from: " +
               std::string(b.substr(from, 240)) + " / " + std::string(a.substr(from, 240)) + "\ntape:\n" +
               tape.substr(0, 4000);
    }
    return {};
}

inline std::string CheckPathBytes(std::string_view bytes) {
    const PathView view = bytes.empty() ? PathView::XY : static_cast<PathView>(static_cast<unsigned char>(bytes[0]) % 4);

    // The bytes as a CLS file: anything is read, checked and drawn without harm.
    const CPathInput asCls = CPathInput::ClsText(bytes);
    CFindings findings;
    CheckPath(asCls, TapeCheckOptions{}, findings);
    std::string why = CheckSvg(asCls, view);
    if (why.empty()) why = CheckGcode(asCls);
    if (why.empty()) why = CheckDrawingPath(bytes);
    if (why.empty()) why = CheckTapeOf(bytes, false);
    if (!why.empty()) return "read as CLS: " + why;

    // The bytes as a tape: the engine's own CLS reads back cleanly, as the
    // records the conversion made.
    class CQuietHost final : public CRecoderHost {
        void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
        bool AskYesNo(std::string_view) override { return true; }
    } host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob("FUZZ.UP"));
    std::string cls;
    engine.ConvertBuffer(bytes, cls);
    const CPathInput asTape = CPathInput::TapeText(bytes, "FUZZ.UP");
    CRecordText fromTape, fromCls;
    asTape.Read(fromTape);
    CPathInput::ClsText(cls).Read(fromCls);
    if (fromCls.unreadable != 0) return "the reader rejects the engine's CLS:\n" + fromCls.text.substr(0, 2000);
    if (fromTape.text != fromCls.text) {
        std::size_t at = 0;
        while (at < fromTape.text.size() && at < fromCls.text.size() && fromTape.text[at] == fromCls.text[at]) ++at;
        const std::size_t from = fromTape.text.rfind('\n', at) == std::string::npos ? 0 : fromTape.text.rfind('\n', at) + 1;
        return "the tape's records and its CLS file's differ from: " + fromTape.text.substr(from, 200) + " / " +
               fromCls.text.substr(from, 200);
    }
    // Every CLS line of the conversion belongs to a tape line or to the trailer.
    std::uint64_t lines = 1;
    for (const char c : cls) lines += c == '\n' ? 1 : 0;
    std::uint64_t last = 0;
    bool ordered = true;
    if (!MapTapeLines(asTape, lines, [&](const TapeSpan& span) {
            ordered = ordered && span.clsLine > last && span.clsLine <= lines;
            last = span.clsLine;
        }))
        return "the tape's lines do not map onto the CLS file it converts into";
    if (!ordered) return "the tape's spans are not in order of their CLS lines";

    CheckPath(asTape, TapeCheckOptions{}, findings);
    // A fix that splits no arc changes no byte.
    const TapeFix fix = FixTape(bytes, "FUZZ.UP");
    if (fix.fixed.empty() && fix.text != bytes) return "the fix changed a tape without splitting an arc";
    why = CheckSvg(asTape, view);
    if (why.empty()) why = CheckGcode(asTape);
    if (why.empty()) why = CheckDrawingPath(cls);
    if (why.empty()) why = CheckTapeOf(cls, true);
    if (!why.empty()) return "read as a tape: " + why;
    return {};
}

}  // namespace morvex::invariants
