// The floor for the converter's speed: reads a tape line by line and writes one
// "GOTO/%.4f,%.4f,%.4f" line with CR LF per line, with buffered I/O and the
// fastest correct number formatting. Any converter must at least do this.
//
//   floor [--format=engine|to_chars] IN.up OUT.cls
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cls_format.h"

namespace {

constexpr std::size_t kBuffer = 1 << 16;

enum class Format { Engine, ToChars };

char* Put4(char* out, double v, Format f) {
    if (f == Format::Engine) return FormatFixed4(out, v);
    return std::to_chars(out, out + kFixed4MaxChars, v, std::chars_format::fixed, 4).ptr;
}

}  // namespace

int main(int argc, char** argv) {
    Format format = Format::Engine;
    int arg = 1;
    if (arg < argc && std::string_view(argv[arg]).starts_with("--format=")) {
        const std::string_view f = std::string_view(argv[arg]).substr(9);
        if (f == "to_chars") format = Format::ToChars;
        else if (f != "engine") {
            std::fprintf(stderr, "floor: unknown format %s\n", argv[arg]);
            return 2;
        }
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: floor [--format=engine|to_chars] IN.up OUT.cls\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[arg], "rb");
    std::FILE* out = in ? std::fopen(argv[arg + 1], "wb") : nullptr;
    if (!in || !out) {
        std::fprintf(stderr, "floor: cannot open the files\n");
        return 1;
    }

    static char inBuf[kBuffer];
    static char outBuf[kBuffer];
    std::size_t outUsed = 0;
    bool ok = true;
    std::uint64_t lines = 0;
    std::size_t lineLen = 0;  // characters of the current line seen so far

    auto emit = [&](std::size_t len) {
        // Positions of the magnitude a raster tape reaches, derived cheaply from
        // the line so that nothing is constant-folded.
        const double x = static_cast<double>(lines % 400) * 0.63 - 120.0;
        const double y = static_cast<double>((lines / 400) % 250) * 0.8;
        const double z = static_cast<double>(len % 53) * 0.37 - 25.0;
        ++lines;
        if (kBuffer - outUsed < 3 * kFixed4MaxChars + 16) {
            ok = ok && std::fwrite(outBuf, 1, outUsed, out) == outUsed;
            outUsed = 0;
        }
        char* p = outBuf + outUsed;
        std::memcpy(p, "GOTO/", 5);
        p = Put4(p + 5, x, format);
        *p++ = ',';
        p = Put4(p, y, format);
        *p++ = ',';
        p = Put4(p, z, format);
        *p++ = '\r';
        *p++ = '\n';
        outUsed = static_cast<std::size_t>(p - outBuf);
    };

    for (;;) {
        const std::size_t got = std::fread(inBuf, 1, kBuffer, in);
        if (got == 0) break;
        const char* p = inBuf;
        const char* end = inBuf + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!nl) {
                lineLen += static_cast<std::size_t>(end - p);
                break;
            }
            emit(lineLen + static_cast<std::size_t>(nl - p));
            lineLen = 0;
            p = nl + 1;
        }
    }
    if (lineLen != 0) emit(lineLen);
    ok = ok && !std::ferror(in);
    ok = ok && std::fwrite(outBuf, 1, outUsed, out) == outUsed;
    ok = (std::fclose(out) == 0) && ok;
    std::fclose(in);
    if (!ok) {
        std::fprintf(stderr, "floor: I/O error\n");
        return 1;
    }
    return 0;
}
