// The floor for the converter's speed: what any converter of these tapes must
// do at least. It reads the tape in large blocks, finds the X, Y and Z words of
// every line, converts their numbers (hundredths of a millimetre) and adds them
// up into the position, and writes one "GOTO/x,y,z" line with CR LF per line,
// with the fastest correct number conversions it has.
//
//   floor [--format=engine|to_chars] IN.up OUT.cls
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cls_format.h"
#include "number_scan.h"

namespace {

constexpr std::size_t kBuffer = 1 << 20;

enum class Format { Engine, ToChars };

char* Put4(char* out, double v, Format f) {
    if (f == Format::Engine) return FormatFixed4(out, v);
    return std::to_chars(out, out + kFixed4MaxChars, v, std::chars_format::fixed, 4).ptr;
}

bool IsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The number text behind the first occurrence of `letter` in [p, end), or 0.
double Word(const char* p, const char* end, char letter) {
    const char* at = static_cast<const char*>(std::memchr(p, letter, static_cast<std::size_t>(end - p)));
    if (at == nullptr) return 0;
    const char* number = at + 1;
    const char* stop = number;
    while (stop < end && IsNumber(*stop)) ++stop;
    float value = 0;
    ScanFloat(number, static_cast<std::size_t>(stop - number), value);
    return static_cast<double>(value);
}

}  // namespace

int main(int argc, char** argv) {
    Format format = Format::Engine;
    int arg = 1;
    if (arg < argc && std::string_view(argv[arg]).starts_with("--format=")) {
        const std::string_view f = std::string_view(argv[arg]).substr(9);
        if (f == "to_chars") {
            format = Format::ToChars;
        } else if (f != "engine") {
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
    std::size_t kept = 0;  // bytes of an unfinished line moved to the front
    bool ok = true;
    double x = 0, y = 0, z = 0;

    auto emit = [&](const char* line, const char* end) {
        x += Word(line, end, 'X') * 0.01;
        y += Word(line, end, 'Y') * 0.01;
        z += Word(line, end, 'Z') * 0.01;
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
        const std::size_t got = std::fread(inBuf + kept, 1, kBuffer - kept, in);
        if (got == 0) break;
        const char* p = inBuf;
        const char* end = inBuf + kept + got;
        while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) {
            emit(p, nl);
            p = nl + 1;
        }
        kept = static_cast<std::size_t>(end - p);
        if (kept == kBuffer) kept = 0;  // a line longer than the buffer: dropped
        std::memmove(inBuf, p, kept);
    }
    if (kept != 0) emit(inBuf, inBuf + kept);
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
