// Checks of the tool-path side on arbitrary bytes, read as a CLS file and as a
// tape. Shared by the fuzz target and the replay test of its findings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cls_reader.h"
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
    CheckClsPath(asCls, kDefaultArcTolerance, findings);
    std::string why = CheckSvg(asCls, view);
    if (!why.empty()) return "read as CLS: " + why;

    // The bytes as a tape: the engine's own CLS reads back cleanly.
    CQuietHost host;
    CRecoder engine(&host);
    engine.m_fileName = "FUZZ.UP";
    std::string cls;
    engine.ConvertBuffer(bytes, cls);
    const CToolPath path = ParseCls(cls);
    if (!path.m_diagnostics.empty()) {
        return "the reader rejects the engine's CLS on line " + std::to_string(path.m_diagnostics[0].line) +
               ": " + path.m_diagnostics[0].text;
    }
    if (!path.m_ended) return "END-OF-PATH not seen in the engine's CLS";
    if (path.m_moves.size() != CountGotos(cls)) return "moves and GOTO/ records differ in number";
    CheckClsPath(path, kDefaultArcTolerance, findings);
    CheckTapeText(bytes, "FUZZ.UP");
    // A fix that splits no arc changes no byte.
    const TapeFix fix = FixTape(bytes, "FUZZ.UP");
    if (fix.fixed.empty() && fix.text != bytes) return "the fix changed a tape without splitting an arc";
    why = CheckSvg(path, view);
    if (!why.empty()) return "read as a tape: " + why;
    return {};
}

}  // namespace morvex::invariants
