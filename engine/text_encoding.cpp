/*
 * Checks UTF-8 and converts between it and Windows-1251, one character at a time by way of its
 * code point. Code that walks UTF-8 steps by the length Utf8SequenceLength returns and takes 0 as
 * malformed; the decoder relies on that check and makes none itself. One table serves both
 * directions, looked up by byte one way and searched the other. The two functions for tape text
 * and file names try UTF-8 first and fall back when the bytes do not fit. Nothing is kept between
 * calls.
 */
#include "text_encoding.h"

#include <cstdint>

namespace {

// Unicode of the Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t Cp1251ToUnicode(unsigned char c) {
    if (c < 0x80) return c;
    if (c >= 0xC0) return 0x0410 + (c - 0xC0);
    return kCp1251High[c - 0x80];
}

// The Windows-1251 byte of a character, 0 when it has none (NUL maps to itself
// and is handled by the caller).
unsigned char UnicodeToCp1251(char32_t u) {
    if (u < 0x80) return static_cast<unsigned char>(u);
    if (u >= 0x0410 && u <= 0x044F) return static_cast<unsigned char>(0xC0 + (u - 0x0410));
    // The table holds U+FFFD as the filler for 0x98; without this test the search would find it
    // there and return 0x98 as a real character.
    if (u == 0xFFFD) return 0;
    for (unsigned i = 0; i < 64; ++i) {
        if (kCp1251High[i] == u) return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

// Writes the shortest form. U+0416 takes two bytes: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// `n` must be the nonzero length Utf8SequenceLength gave for `i`: a 0 would land in the default
// case and read four bytes. The masks strip the marker bits, so D0 96 gives 0x10 << 6 | 0x16 =
// U+0416.
char32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t n) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    switch (n) {
        case 1: return b(0);
        case 2: return (char32_t{b(0)} & 0x1F) << 6 | (b(1) & 0x3F);
        case 3: return (char32_t{b(0)} & 0x0F) << 12 | (char32_t{b(1)} & 0x3F) << 6 | (b(2) & 0x3F);
        default:
            return (char32_t{b(0)} & 0x07) << 18 | (char32_t{b(1)} & 0x3F) << 12 | (char32_t{b(2)} & 0x3F) << 6 |
                   (b(3) & 0x3F);
    }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The number of bytes a sequence that starts with `lead` takes, 0 for a byte no
// sequence starts with.
std::size_t SequenceSize(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    // Continuation bytes, 0xC0 and 0xC1 (which could only begin overlong ASCII) and 0xF5 upwards
    // (past U+10FFFF) end here.
    return 0;
}

}  // namespace

// `i` must lie inside the text; the lead byte is read unchecked.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = SequenceSize(lead);
    if (n <= 1) return n;
    // Tested before the later bytes are read. A sequence cut off by the end of the text thus
    // counts as malformed.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 0;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    // Overlong forms, surrogates and values past U+10FFFF.
    if (lead == 0xE0 && second < 0xA0) return 0;
    // ED 9F BF is U+D7FF; ED A0 80 would be the first surrogate, U+D800.
    if (lead == 0xED && second > 0x9F) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4 && second > 0x8F) return 0;
    return n;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Room for two bytes each, as Cyrillic letters need; the string grows if many three-byte
    // characters such as U+2116 occur.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) AppendUtf8(out, Cp1251ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

// `text` must not view the contents of `out`, which are cleared before reading starts.
bool Utf8ToCp1251(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        const char32_t u = DecodeUtf8(text, i, n);
        const unsigned char c = UnicodeToCp1251(u);
        // A 0 is a failure unless the character itself was NUL.
        if (c == 0 && u != 0) return false;
        out += static_cast<char>(c);
        i += n;
    }
    return true;
}

std::string TapeTextToUtf8(std::string_view bytes, bool cutAtStart, bool cutAtEnd) {
    // Continuation bytes at the start: the end of a sequence the piece before took.
    std::size_t begin = 0;
    if (cutAtStart) {
        while (begin < bytes.size() && begin < 3 && IsContinuation(static_cast<unsigned char>(bytes[begin]))) ++begin;
    }
    // A sequence near the end that the next piece completes.
    std::size_t end = bytes.size();
    if (cutAtEnd) {
        // Steps back to the last lead byte, never into the bytes skipped at the start. For a piece
        // ending in E2 82, back = 2 finds a lead that needs 3 bytes, so both are dropped; a
        // complete D0 96 needs just 2 and stays.
        for (std::size_t back = 1; back <= 3 && back <= end - begin; ++back) {
            const auto c = static_cast<unsigned char>(bytes[end - back]);
            if (IsContinuation(c)) continue;
            if (SequenceSize(c) > back) end -= back;
            break;
        }
    }
    const std::string_view middle = bytes.substr(begin, end - begin);
    // The fallback converts all the bytes, trimmed ends included: in Windows-1251 those are
    // characters of their own.
    if (!IsValidUtf8(middle)) return Cp1251ToUtf8(bytes);
    std::string out;
    // The 6 covers two three-byte U+FFFD marks, one for each end.
    out.reserve(bytes.size() + 6);
    if (begin > 0) out += "\xEF\xBF\xBD";
    out.append(middle);
    if (end < bytes.size()) out += "\xEF\xBF\xBD";
    return out;
}

std::string ClsFileName(std::string_view name) {
    std::string cp1251;
    if (Utf8ToCp1251(name, cp1251)) return cp1251;
    return std::string(name);
}
