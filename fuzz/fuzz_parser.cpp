// libFuzzer target: CRecoder::ParseBlock against a plain reading of the block
// rules, block by block over arbitrary bytes. The reference finds each word as
// ExtractWord below does (first occurrence of the letter, number text cut to its buffer) and
// converts it with ScanFloat or ScanInt, which morvex_fuzz_numbers checks against
// the C library; the G words are visited one by one. Every raw word, flag,
// increment, position and modal setting must come out the same, bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "number_scan.h"
#include "recoder_probe.h"
#include "text_reader.h"

namespace {

class CCountingHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override { ++m_messages; }
    bool AskYesNo(std::string_view) override { return true; }
    int m_messages = 0;
};

// The state ParseBlock reads and writes.
struct State {
    float wordX, wordY, wordZ, wordI, wordJ, wordK, wordF;
    int wordM, toolNumber, mCode, stopPending, lastG, motion, plane, cutcom, dwell;
    int noX, noY, noZ, feedPresent;
    double scale, incX, incY, incZ, incI, incJ, incK, posX, posY, posZ;
};

// The word rule written out plainly: the first occurrence of the letter, a
// plain character search; its number text cut to the destination's buffer.
// Returns the length copied, 0 when the word is absent.
int ExtractWord(const char* text, char letter, char* dest, std::size_t destSize) {
    const char* at = std::strchr(text, letter);
    if (at == nullptr || letter == '\0') return 0;
    std::size_t length = 0;
    while (IsNumberChar(at[1 + length])) ++length;
    if (length == 0) return 0;
    if (length > destSize - 1) length = destSize - 1;
    std::memcpy(dest, at + 1, length);
    dest[length] = '\0';
    return static_cast<int>(length);
}

State Capture(const CRecoderState& e) {
    return {e.m_wordX, e.m_wordY, e.m_wordZ, e.m_wordI, e.m_wordJ, e.m_wordK, e.m_wordF,
            e.m_wordM, e.m_toolNumber, e.m_mCode, e.m_stopPending, e.m_lastG, e.m_motion,
            e.m_plane, e.m_cutcom, e.m_dwell, e.m_noX, e.m_noY, e.m_noZ, e.m_feedPresent,
            e.m_scale, e.m_incX, e.m_incY, e.m_incZ, e.m_incI, e.m_incJ, e.m_incK,
            e.m_posX, e.m_posY, e.m_posZ};
}

// The block rules written out plainly; returns the number of G18 warnings.
int Reference(const char* text, State& s) {
    char word[20];
    s.scale = 0.01;
    auto coordinate = [&](char letter, float& raw, double& inc, double* pos, int* absent) {
        if (ExtractWord(text, letter, word, 20) != 0) {
            ScanFloat(word, raw);
            inc = static_cast<double>(raw) * s.scale;
            if (pos) *pos = *pos + inc;
        } else {
            if (absent) *absent = 1;
            inc = 0;
        }
    };
    coordinate('X', s.wordX, s.incX, &s.posX, &s.noX);
    coordinate('Y', s.wordY, s.incY, &s.posY, &s.noY);
    coordinate('Z', s.wordZ, s.incZ, &s.posZ, &s.noZ);
    coordinate('I', s.wordI, s.incI, nullptr, nullptr);
    coordinate('J', s.wordJ, s.incJ, nullptr, nullptr);
    coordinate('K', s.wordK, s.incK, nullptr, nullptr);
    if (ExtractWord(text, 'T', word, 20) != 0) ScanInt(word, s.toolNumber);
    if (ExtractWord(text, 'M', word, 20) != 0) {
        ScanInt(word, s.wordM);
        s.mCode = s.wordM;
        if (s.mCode == 0) s.stopPending = 1;
    } else {
        s.wordM = 0;
    }
    if (ExtractWord(text, 'F', word, 12) != 0) {
        ScanFloat(word, s.wordF);
        s.feedPresent = 1;
    } else {
        s.feedPresent = 0;
    }
    int warnings = 0;
    for (const char* g = std::strchr(text, 'G'); g != nullptr; g = std::strchr(g + 1, 'G')) {
        std::size_t n = 0;
        while (IsNumberChar(g[1 + n])) ++n;
        if (n == 0) continue;
        if (n > 11) n = 11;
        std::memcpy(word, g + 1, n);
        word[n] = '\0';
        ScanInt(word, s.lastG);
        switch (s.lastG) {
            case 1: case 2: case 3: s.motion = s.lastG; break;
            case 4: s.dwell = 4; s.posX = s.posX - s.incX; break;
            case 17: case 19: s.plane = s.lastG; break;
            case 18: s.plane = 18; ++warnings; break;
            case 41: case 42: s.cutcom = s.lastG; break;
            default: break;
        }
    }
    return warnings;
}

template <typename T>
bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

[[noreturn]] void Fail(const char* field, const char* block) {
    std::string shown;
    for (const char* p = block; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7f) shown += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    std::fprintf(stderr, "morvex parser differs from the block rules in %s for the block '%s'\n", field,
                 shown.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CCountingHost host;
    CRecoder recoder(&host);
    CRecoderProbe engine(recoder);
    CMemorySource bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    CTextReader reader(bytes);
    char line[CRecoder::kLineBuffer];
    while (reader.ReadChunk(line, CRecoder::kLineChunk) != 0) {
        engine.ClearBlock();
        State want = Capture(engine.State());
        const int warnings = Reference(line, want);
        const int before = host.m_messages;
        char text[CRecoder::kLineBuffer];
        std::memcpy(text, line, sizeof text);
        engine.ParseBlock(text);
        const State got = Capture(engine.State());
#define MORVEX_SAME(f) \
    if (!Same(got.f, want.f)) Fail(#f, line);
        MORVEX_SAME(wordX) MORVEX_SAME(wordY) MORVEX_SAME(wordZ) MORVEX_SAME(wordI)
        MORVEX_SAME(wordJ) MORVEX_SAME(wordK) MORVEX_SAME(wordF) MORVEX_SAME(wordM)
        MORVEX_SAME(toolNumber) MORVEX_SAME(mCode) MORVEX_SAME(stopPending) MORVEX_SAME(lastG)
        MORVEX_SAME(motion) MORVEX_SAME(plane) MORVEX_SAME(cutcom) MORVEX_SAME(dwell)
        MORVEX_SAME(noX) MORVEX_SAME(noY) MORVEX_SAME(noZ) MORVEX_SAME(feedPresent)
        MORVEX_SAME(scale) MORVEX_SAME(incX) MORVEX_SAME(incY) MORVEX_SAME(incZ)
        MORVEX_SAME(incI) MORVEX_SAME(incJ) MORVEX_SAME(incK) MORVEX_SAME(posX)
        MORVEX_SAME(posY) MORVEX_SAME(posZ)
#undef MORVEX_SAME
        if (host.m_messages - before != warnings) Fail("the number of G18 warnings", line);
    }
    return 0;
}
