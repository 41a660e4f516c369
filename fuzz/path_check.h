// Checks of the tool-path side on arbitrary bytes, read as a CLS file and as a
// tape: checked, drawn, written as G-code and measured. Shared by the fuzz target
// and the replay test of its findings.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "cls_reader.h"
#include "drawing_path.h"
#include "gcode_writer.h"
#include "path_figures.h"
#include "job_inputs.h"
#include "recoder.h"
#include "svg_plot.h"
#include "tape_check.h"
#include "tape_fix.h"

namespace morvex::invariants {

class CQuietHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
    bool AskYesNo(std::string_view) override { return true; }
};

// An SVG drawn with a fixed title holds no text of the input, so "nan" or "inf"
// in it can only come from a number that is not finite.
inline std::string CheckSvg(const CToolPath& path, PathView view) {
    SvgOptions options;
    options.view = view;
    options.title = "FUZZ";
    const std::string svg = PlotSvg(path, options);
    std::string lower(svg);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (std::string_view bad : {std::string_view("nan"), std::string_view("inf")}) {
        const std::size_t at = lower.find(bad);
        if (at != std::string::npos) {
            const std::size_t from = at > 60 ? at - 60 : 0;
            return "a number that is not finite in the SVG: ..." + svg.substr(from, at - from + 20) + "...";
        }
    }
    if (svg.find("</svg>") == std::string::npos) return "the SVG is not closed";
    return {};
}

// The G-code of any path, written with a fixed name, holds only finite numbers and
// one block or one comment a line; the figures' line only finite numbers.
inline std::string CheckGcodeAndFigures(const CPathInput& input, const CToolPath& path) {
    GcodeOptions options;
    options.sourceName = "FUZZ";
    const std::string gcode = GcodeOf(input, options);
    std::size_t start = 0;
    while (start < gcode.size()) {
        std::size_t end = gcode.find('\n', start);
        if (end == std::string::npos) return "the G-code does not end with a line end";
        const std::string_view line(gcode.data() + start, end - start);
        // A comment, if any, from the first '(' to the end of the line, with none inside.
        const std::size_t open = line.find('('), close = line.find(')');
        const bool one = open == std::string_view::npos
                             ? close == std::string_view::npos
                             : close == line.size() - 1 && line.find('(', open + 1) == std::string_view::npos;
        if (line.empty() || !one) return "a G-code line is not one block and one comment: " + std::string(line.substr(0, 80));
        if (line.size() >= kGcodeLineLimit) return "a G-code line longer than controls read: " + std::string(line.substr(0, 80));
        for (std::string_view bad : {std::string_view("nan"), std::string_view("inf")}) {
            if (line.find(bad) != std::string_view::npos) return "a number that is not finite in the G-code: " +
                                                                 std::string(line.substr(0, 80));
        }
        start = end + 1;
    }
    const std::string figures = FiguresLine(ComputePathFigures(path));
    for (std::string_view bad : {std::string_view("nan"), std::string_view("inf")}) {
        if (figures.find(bad) != std::string::npos) return "a number that is not finite in the figures: " + figures;
    }
    return {};
}

// The compact path the trajectory window draws reads back as the path held whole:
// every move, its CLS line, feed and arc, and the same figures.
inline std::string CheckDrawingPath(std::string_view cls) {
    CToolPath held = ParseCls(cls);
    FlagArcs(held, kDefaultArcTolerance);
    CDrawingPath drawing;
    ParseDrawingPath(cls, kDefaultArcTolerance, drawing);
    const auto same = [](const Vec3& a, const Vec3& b) {
        const auto one = [](double u, double v) { return u == v && std::signbit(u) == std::signbit(v); };
        return one(a.x, b.x) && one(a.y, b.y) && one(a.z, b.z);
    };
    if (drawing.Moves() != held.m_moves.size()) return "the drawing path has another number of moves";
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
    return {};
}

inline std::size_t CountGotos(std::string_view cls) {
    std::size_t n = 0;
    for (std::size_t at = cls.find("GOTO/"); at != std::string_view::npos; at = cls.find("GOTO/", at + 1))
        if (at == 0 || cls[at - 1] == '\n') ++n;
    return n;
}

// Empty when everything holds, else what broke.
inline std::string CheckPathBytes(std::string_view bytes) {
    const PathView view = bytes.empty() ? PathView::XY : static_cast<PathView>(static_cast<unsigned char>(bytes[0]) % 4);

    // The bytes as a CLS file: anything is read, checked and drawn without harm.
    const CToolPath asCls = ParseCls(bytes);
    CFindings findings;
    CheckPath(CPathInput::ClsText(bytes), TapeCheckOptions{}, findings);
    std::string why = CheckSvg(asCls, view);
    if (why.empty()) why = CheckGcodeAndFigures(CPathInput::ClsText(bytes), asCls);
    if (why.empty()) why = CheckDrawingPath(bytes);
    if (!why.empty()) return "read as CLS: " + why;

    // The bytes as a tape: the engine's own CLS reads back cleanly.
    CQuietHost host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob("FUZZ.UP"));
    std::string cls;
    engine.ConvertBuffer(bytes, cls);
    const CToolPath path = ParseCls(cls);
    if (!path.m_diagnostics.empty()) {
        return "the reader rejects the engine's CLS on line " + std::to_string(path.m_diagnostics[0].line) +
               ": " + path.m_diagnostics[0].text;
    }
    if (!path.m_ended) return "END-OF-PATH not seen in the engine's CLS";
    if (path.m_moves.size() != CountGotos(cls)) return "moves and GOTO/ records differ in number";
    CheckPath(CPathInput::ClsText(cls), TapeCheckOptions{}, findings);
    CheckTapeText(bytes, "FUZZ.UP");
    // A fix that splits no arc changes no byte.
    const TapeFix fix = FixTape(bytes, "FUZZ.UP");
    if (fix.fixed.empty() && fix.text != bytes) return "the fix changed a tape without splitting an arc";
    why = CheckSvg(path, view);
    if (why.empty()) why = CheckGcodeAndFigures(CPathInput::TapeText(bytes, "FUZZ.UP"), path);
    if (why.empty()) why = CheckDrawingPath(cls);
    if (!why.empty()) return "read as a tape: " + why;
    return {};
}

}  // namespace morvex::invariants
