// libFuzzer target: the tool-path side on arbitrary bytes. The bytes are read as a
// CLS file and as a tape; both paths are checked and drawn. The CLS the engine
// writes for the tape must read back without a single diagnostic, with one move
// per GOTO/ record and the SVG of any path must hold only finite numbers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cls_reader.h"
#include "recoder.h"
#include "svg_plot.h"
#include "tape_check.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "morvex path check failed: %s\n", why.c_str());
    std::abort();
}

class CQuietHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view, MessageKind) override {}
    bool AskYesNo(std::string_view) override { return true; }
};

// An SVG drawn with a fixed title holds no text of the input, so "nan" or "inf"
// in it can only come from a number that is not finite.
void CheckSvg(const CToolPath& path, PathView view) {
    SvgOptions options;
    options.view = view;
    options.title = "FUZZ";
    const std::string svg = PlotSvg(path, options);
    std::string lower(svg);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos)
        Fail("a number that is not finite in the SVG");
    if (svg.find("</svg>") == std::string::npos) Fail("the SVG is not closed");
}

std::size_t CountGotos(std::string_view cls) {
    std::size_t n = 0;
    for (std::size_t at = cls.find("GOTO/"); at != std::string_view::npos; at = cls.find("GOTO/", at + 1))
        if (at == 0 || cls[at - 1] == '\n') ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const PathView view = size > 0 ? static_cast<PathView>(data[0] % 4) : PathView::XY;

    // The bytes as a CLS file: anything is read, checked and drawn without harm.
    const CToolPath asCls = ParseCls(bytes);
    CheckClsPath(asCls, kDefaultArcTolerance);
    CheckSvg(asCls, view);

    // The bytes as a tape: the engine's own CLS reads back cleanly.
    CQuietHost host;
    CRecoder engine(&host);
    engine.m_fileName = "FUZZ.UP";
    std::string cls;
    engine.ConvertBuffer(bytes, cls);
    const CToolPath path = ParseCls(cls);
    if (!path.m_diagnostics.empty()) {
        Fail("the reader rejects the engine's CLS on line " + std::to_string(path.m_diagnostics[0].line) +
             ": " + path.m_diagnostics[0].text);
    }
    if (!path.m_ended) Fail("END-OF-PATH not seen in the engine's CLS");
    if (path.m_moves.size() != CountGotos(cls)) Fail("moves and GOTO/ records differ in number");
    CheckClsPath(path, kDefaultArcTolerance);
    CheckTapeText(bytes, "FUZZ.UP");
    CheckSvg(path, view);
    return 0;
}
