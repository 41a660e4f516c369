/*
 * Cuts a tape block's text at its first NUL and reads the N number from it.
 */
#include "tape_blocks.h"

#include <cstring>
#include <string>

#include "messages.h"

std::string_view ConverterText(std::string_view block) {
    return block.substr(0, strnlen(block.data(), block.size()));
}

std::int64_t BlockNValue(std::string_view block) {
    const std::string digits = BlockNumber(ConverterText(block));
    if (digits.empty()) return -1;
    std::int64_t v = 0;
    // Eighteen digits stay below 10^18, which fits in 64 bits.
    for (const char c : std::string_view(digits).substr(0, 18)) v = v * 10 + (c - '0');
    return v;
}
