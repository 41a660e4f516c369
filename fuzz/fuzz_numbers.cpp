// libFuzzer target: the engine's number conversions against the C library.
// FormatFixed4 must print what "%.4f" prints; ScanFloat and ScanInt must read a
// number text as strtof and a clamped strtol do, also when given its length.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cls_format.h"
#include "number_scan.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& input, const std::string& got,
                       const std::string& want) {
    std::fprintf(stderr, "morvex number check failed: %s of '%s': got '%s', expected '%s'\n", what,
                 input.c_str(), got.c_str(), want.c_str());
    std::abort();
}

void CheckFormat(double value) {
    if (!std::isfinite(value)) return;
    char got[kFixed4MaxChars + 1];
    char* end = FormatFixed4(got, value);
    *end = '\0';
    char want[kFixed4MaxChars + 8];
    std::snprintf(want, sizeof want, "%.4f", value);
    if (std::strcmp(got, want) != 0) {
        char repr[64];
        std::snprintf(repr, sizeof repr, "%a", value);
        Fail("FormatFixed4", repr, got, want);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The raw bytes as doubles, and values near four-decimal ties.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        double v;
        std::memcpy(&v, data + i, 8);
        CheckFormat(v);
        CheckFormat(std::nearbyint(v) / 10000.0);
        CheckFormat((std::nearbyint(std::fmod(v, 1e12)) + 0.5) / 10000.0);
    }

    // The bytes as a number text as a word buffer holds it: at most 19 of the
    // characters a number text consists of.
    std::string text;
    for (std::size_t i = 0; i < size && text.size() < 19; ++i) {
        const char c = static_cast<char>(data[i]);
        if (IsNumberChar(c)) text += c;
    }
    float f = 12.5f;
    const bool fOk = ScanFloat(text.c_str(), f);
    char* endF = nullptr;
    errno = 0;
    const float wantF = std::strtof(text.c_str(), &endF);
    const bool wantFOk = endF != text.c_str();
    if (fOk != wantFOk || (fOk && std::memcmp(&f, &wantF, sizeof f) != 0)) {
        Fail("ScanFloat", text, fOk ? std::to_string(f) : "none", wantFOk ? std::to_string(wantF) : "none");
    }
    if (!fOk && f != 12.5f) Fail("ScanFloat", text, "changed its target", "target kept");

    int n = 7;
    const bool iOk = ScanInt(text.c_str(), n);
    char* endI = nullptr;
    long long wantI = std::strtoll(text.c_str(), &endI, 10);
    const bool wantIOk = endI != text.c_str();
    if (wantI > INT_MAX) wantI = INT_MAX;
    if (wantI < INT_MIN) wantI = INT_MIN;
    if (iOk != wantIOk || (iOk && n != wantI)) {
        Fail("ScanInt", text, iOk ? std::to_string(n) : "none", wantIOk ? std::to_string(wantI) : "none");
    }
    if (!iOk && n != 7) Fail("ScanInt", text, "changed its target", "target kept");

    // The forms that take a length read only that prefix, here followed by digits
    // that must not be taken.
    const std::size_t length = size == 0 ? 0 : data[0] % (text.size() + 1);
    const std::string prefix = text.substr(0, length);
    const std::string padded = prefix + "987";
    float pf = 12.5f, pfWant = 12.5f;
    const bool pOk = ScanFloat(padded.c_str(), length, pf);
    const bool pWantOk = ScanFloat(prefix.c_str(), pfWant);
    if (pOk != pWantOk || std::memcmp(&pf, &pfWant, sizeof pf) != 0) {
        Fail("ScanFloat with a length", prefix, std::to_string(pf), std::to_string(pfWant));
    }
    int pn = 7, pnWant = 7;
    const bool qOk = ScanInt(padded.c_str(), length, pn);
    const bool qWantOk = ScanInt(prefix.c_str(), pnWant);
    if (qOk != qWantOk || pn != pnWant) {
        Fail("ScanInt with a length", prefix, std::to_string(pn), std::to_string(pnWant));
    }
    return 0;
}
