// Block parser: address words of one block into raw words, increments, positions
// and modal settings.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number_scan.h"
#include "recoder.h"

namespace {

constexpr std::size_t kWordBuffer = 20;  // X Y Z I J K T M: 19 characters and the terminator
constexpr std::size_t kShortBuffer = 12; // F G: 11 characters and the terminator

constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

// 1 + the index of each address letter in ParseBlock's table, kEndSlot for the
// end of a block (its line feed, or the terminator of a block without one), 0
// for other characters.
constexpr unsigned kEndSlot = 11;
constexpr auto kLetterSlot = [] {
    std::array<unsigned char, 256> slots{};
    const char letters[] = "XYZIJKTMFG";
    for (unsigned i = 0; i < 10; ++i) slots[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(i + 1);
    slots[0] = kEndSlot;
    slots['\n'] = kEndSlot;
    return slots;
}();

// The characters a number text consists of (IsNumberChar), as a table.
constexpr auto kNumberChar = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = IsNumberChar(static_cast<char>(c));
    return table;
}();

// 1 for the signs, 0 for other characters.
constexpr auto kSignChar = [] {
    std::array<unsigned char, 256> table{};
    table['+'] = 1;
    table['-'] = 1;
    return table;
}();

// The next G at or after `from` before `end`, or null.
inline const char* NextG(const char* from, const char* end) {
    return from < end ? static_cast<const char*>(std::memchr(from, 'G', static_cast<std::size_t>(end - from))) : nullptr;
}

// "%f" of the number text at `p` (zero-terminated), cut to `cut` characters, into
// `out`; returns the end of the digits it took (at least `p`) and sets `converted`
// when it stored a value. Short texts take the exact fast path inline; anything
// else goes through the general conversion. Inline in the block scan: it runs for
// nearly every word of every block.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline const char* ScanWordFloat(const char* p, std::size_t cut, float& out, bool& converted) {
    const char* q = p;
    // Signs come as they will: no branch on them.
    const bool negative = *q == '-';
    q += kSignChar[static_cast<unsigned char>(*q)];
    // The digits are counted from where they start and stop (the mantissa only
    // matters for seven digits or fewer).
    std::uint32_t mantissa = 0;
    const char* const whole = q;
    while (static_cast<unsigned>(*q - '0') <= 9) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
        ++q;
    }
    auto digits = static_cast<unsigned>(q - whole);
    unsigned fraction = 0;
    if (*q == '.') {
        const char* const decimals = ++q;
        while (static_cast<unsigned>(*q - '0') <= 9) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
            ++q;
        }
        fraction = static_cast<unsigned>(q - decimals);
        digits += fraction;
    }
    // One test for the rare cases: no digit, or more than seven.
    if (digits - 1 > 6) {
        if (digits == 0) {
            converted = false;  // only signs and points: the value stays
            return p;
        }
        converted = ScanFloat(p, cut, out);
        return q;
    }
    // Seven digits, a sign and a point fit every word's buffer (F's holds 11
    // characters): only longer texts can be cut, and those went above.
    static_assert(7 + 2 <= kShortBuffer - 1 && kShortBuffer <= kWordBuffer);
    // At most seven digits: the mantissa is an exact float, and so is the power of
    // ten. Whole numbers, which most tapes hold, are spared the division's latency.
    float value = static_cast<float>(mantissa);
    if (fraction != 0) value /= kPow10f[fraction];
    out = std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) ^ (std::uint32_t{negative} << 31));
    converted = true;
    return q;
}

// Slots of the address letters in a block's words: 1 + the index in kLetters.
enum : unsigned { kX = 1, kY, kZ, kI, kJ, kK, kT, kM, kF, kG };

// Length of the number text of a G word, cut to what its buffer holds.
inline std::size_t GNumberLength(const char* p) {
    std::size_t n = 0;
    while (n < kShortBuffer - 1 && IsNumberChar(p[n])) ++n;
    return n;
}

}  // namespace

// The address words of one block as read from its text, before they touch the
// converter's state.
// ScanWords fills in every member; a value is set only where its bit in
// `converted` (g[n]: in gConverted) is.
struct CRecoder::CWords {
    static constexpr int kInlineG = 6;  // G numbers kept here; a block with more is read again
    unsigned present;     // bit 1 << slot: the letter's first occurrence has a number text
    unsigned converted;   // bit 1 << slot: and that text converted into the value below
    float x, y, z, i, j, k, f;
    int t, m;
    const char* end;      // the block's end: its line feed (a CR LF's, when scanned in place) or terminator
    unsigned gCount;      // G words with a number text
    unsigned gConverted;  // bit n: the n-th of them converted into g[n]
    int g[kInlineG];
};

namespace {

// One pass over the block, up to its line feed or terminator. Only the first
// occurrence of each letter counts (G words are visited one by one afterwards);
// its number text is converted on the spot, cut to the characters its buffer
// holds.
template <typename Words>
void ScanWords(const char* text, Words& words) {
    unsigned seen = 0;
    unsigned present = 0;
    unsigned converted = 0;
    const char* firstG = nullptr;
    for (const char* p = text;; ++p) {
        while (kLetterSlot[static_cast<unsigned char>(*p)] == 0) ++p;
        const unsigned slot = kLetterSlot[static_cast<unsigned char>(*p)];
        if (slot == kEndSlot) {
            words.end = p;
            break;
        }
        if (slot == kG) {
            if (firstG == nullptr) firstG = p;
            continue;
        }
        const unsigned bit = 1u << slot;
        if ((seen & bit) != 0) continue;
        seen |= bit;
        const char* number = p + 1;
        if (!kNumberChar[static_cast<unsigned char>(*number)]) continue;  // no number text: the word is absent
        present |= bit;
        constexpr std::size_t kCut = kWordBuffer - 1;
        const char* after = number;  // where the converted prefix ends
        bool ok = false;
        switch (slot) {
            case kX: after = ScanWordFloat(number, kCut, words.x, ok); break;
            case kY: after = ScanWordFloat(number, kCut, words.y, ok); break;
            case kZ: after = ScanWordFloat(number, kCut, words.z, ok); break;
            case kI: after = ScanWordFloat(number, kCut, words.i, ok); break;
            case kJ: after = ScanWordFloat(number, kCut, words.j, ok); break;
            case kK: after = ScanWordFloat(number, kCut, words.k, ok); break;
            case kT: ok = ScanInt(number, kCut, words.t); break;
            case kM: ok = ScanInt(number, kCut, words.m); break;
            default: after = ScanWordFloat(number, kShortBuffer - 1, words.f, ok); break;
        }
        if (ok) converted |= bit;
        // The characters of a number are no address letters: go on behind them.
        p = after - 1;
    }
    words.present = present;
    words.converted = converted;
    words.gCount = 0;
    words.gConverted = 0;
    // Every G word with a number text, left to right.
    for (const char* g = firstG; g != nullptr; g = NextG(g + 1, words.end)) {
        const std::size_t length = GNumberLength(g + 1);
        if (length == 0) continue;
        const unsigned n = words.gCount;
        if (n < Words::kInlineG) {
            if (ScanInt(g + 1, length, words.g[n])) words.gConverted |= 1u << n;
        }
        words.gCount = n + 1;
    }
}

}  // namespace

void CRecoder::ParseBlock(const char* text) {
    CWords words;
    ScanWords(text, words);
    ApplyWords(words, text);
}

std::size_t CRecoder::NextBlock(bool first) {
    const bool continues = m_readAhead;  // only the rest of a line is read ahead
    if (continues && m_aheadLength == 0) return 0;
    // Most lines are scanned where they lie in the reader's buffer, and the scan
    // finds where they end: no search for the line feed first. The scan only
    // fills in `words`, so a line the reader must give otherwise (longer than a
    // chunk, across the buffer's end, with a '\0' in it) is simply scanned again
    // as the reader gives it.
    const char* text = continues ? m_aheadText : m_in->Ahead();
    CWords words;
    ScanWords(text, words);
    std::size_t length = 0;
    std::uint64_t line = 0;
    if (continues) {
        m_readAhead = false;
        length = m_aheadLength;
        line = m_aheadLine;
    } else {
        if (*words.end == '\n') length = m_in->TakeLine(static_cast<std::size_t>(words.end - text), kLineChunk);
        if (length != 0) {
            line = m_readerLine++;
        } else {
            length = ReadLine(text, line);
            if (length != 0) ScanWords(text, words);
        }
    }
    if (length == 0) return 0;
    if (!first) ClearBlock();
    m_sourceLine = line;
    const bool endsLine = text[length - 1] == '\n';
    // Only a block that does not end its line needs to know whether the line
    // goes on: only then is the next chunk read before the block is converted.
    if (!endsLine) {
        m_aheadLength = ReadLine(m_aheadText, m_aheadLine);
        m_readAhead = true;
    }
    m_hasNext = !endsLine && m_aheadLength != 0;
    m_nextKnown = !endsLine;
    m_place.tapeLine = line;
    m_place.text = std::string_view(text, length);
    m_place.continuesLine = continues;
    m_place.lineGoesOn = m_hasNext;
    ApplyWords(words, text);
    return length;
}

void CRecoder::ApplyWords(const CWords& words, const char* text) {
    m_scale = 0.01;
    const unsigned present = words.present;
    const unsigned converted = words.converted;
    auto has = [present](unsigned slot) { return (present & (1u << slot)) != 0; };
    auto took = [converted](unsigned slot) { return (converted & (1u << slot)) != 0; };

    // A number text that does not convert leaves the word as it was (only a
    // word that is present can have converted).
    if (has(kX)) {
        if (took(kX)) m_wordX = words.x;
        m_incX = static_cast<double>(m_wordX) * m_scale;
        m_posX = m_posX + m_incX;
    } else {
        m_noX = true;
        m_incX = 0;
    }
    if (has(kY)) {
        if (took(kY)) m_wordY = words.y;
        m_incY = static_cast<double>(m_wordY) * m_scale;
        m_posY = m_posY + m_incY;
    } else {
        m_noY = true;
        m_incY = 0;
    }
    if (has(kZ)) {
        if (took(kZ)) m_wordZ = words.z;
        m_incZ = static_cast<double>(m_wordZ) * m_scale;
        m_posZ = m_posZ + m_incZ;
    } else {
        m_noZ = true;
        m_incZ = 0;
    }
    if ((converted & ((1u << kI) | (1u << kJ) | (1u << kK) | (1u << kT) | (1u << kM) | (1u << kF))) != 0) {
        if (took(kI)) m_wordI = words.i;
        if (took(kJ)) m_wordJ = words.j;
        if (took(kK)) m_wordK = words.k;
        if (took(kT)) m_toolNumber = words.t;
        if (took(kM)) m_wordM = words.m;
        if (took(kF)) m_wordF = words.f;
    }
    constexpr unsigned kOthers = (1u << kI) | (1u << kJ) | (1u << kK) | (1u << kM) | (1u << kF);
    if ((present & kOthers) == 0) {
        // Most blocks are moves only.
        m_incI = 0;
        m_incJ = 0;
        m_incK = 0;
        m_wordM = 0;
        m_feedPresent = false;
    } else {
        m_incI = has(kI) ? static_cast<double>(m_wordI) * m_scale : 0;
        m_incJ = has(kJ) ? static_cast<double>(m_wordJ) * m_scale : 0;
        m_incK = has(kK) ? static_cast<double>(m_wordK) * m_scale : 0;
        if (has(kM)) {
            m_mCode = m_wordM;
            if (m_mCode == 0) m_stopPending = true;
        } else {
            m_wordM = 0;
        }
        m_feedPresent = has(kF);
    }

    if (words.gCount == 0) return;
    // Every G word, left to right; a G without a number text has no effect. A number
    // text that does not convert leaves m_lastG, whose effect then applies again.
    auto apply = [this] {
        switch (m_lastG) {
            case 1:
            case 2:
            case 3:
                m_motion = m_lastG;
                break;
            case 4:
                m_dwell = 4;
                m_posX = m_posX - m_incX;
                break;
            case 17:
            case 19:
                m_plane = m_lastG;
                break;
            case 18:
                m_plane = 18;
                ShowMessage(MessageId::Indramat, msg::kIndramat);
                break;
            case 41:
            case 42:
                m_cutcom = m_lastG;
                break;
            default:
                break;
        }
    };
    if (words.gCount <= CWords::kInlineG) {
        for (unsigned n = 0; n < words.gCount; ++n) {
            if ((words.gConverted & (1u << n)) != 0) m_lastG = words.g[n];
            apply();
        }
        return;
    }
    // More G words than the words hold: read them from the text again.
    for (const char* g = NextG(text, words.end); g != nullptr; g = NextG(g + 1, words.end)) {
        const std::size_t length = GNumberLength(g + 1);
        if (length == 0) continue;
        ScanInt(g + 1, length, m_lastG);
        apply();
    }
}
