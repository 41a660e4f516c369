// libFuzzer target: the tool-path side on arbitrary bytes. The bytes are read as a
// CLS file and as a tape; both paths are checked, drawn, written as G-code and as
// a tape, and measured. The CLS the engine writes for the tape must read back
// without a single diagnostic, with one move per GOTO/ record; the SVG, the G-code
// and the figures of any path must hold only finite numbers; a tape written from
// the engine's CLS without a note must convert into that CLS again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "path_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string why =
        morvex::invariants::CheckPathBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!why.empty()) {
        std::fprintf(stderr, "morvex path check failed: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
