// UTF-8 sequences in texts that may hold bytes of other encodings.
#pragma once

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence that starts at text[i] (1 for ASCII),
// or 0 when the bytes there are not one.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    if (c >= 0x80) {
        if ((c & 0xE0) == 0xC0) n = 1;
        else if ((c & 0xF0) == 0xE0) n = 2;
        else if ((c & 0xF8) == 0xF0) n = 3;
        else return 0;
    }
    for (std::size_t k = 1; k <= n; ++k) {
        if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    }
    return n + 1;
}
