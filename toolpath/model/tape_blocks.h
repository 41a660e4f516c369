// What the tools read of a tape's block besides its records.
#pragma once

#include <cstdint>
#include <string_view>

// The block's text as the converter reads it: up to a NUL, as a C string ends.
std::string_view ConverterText(std::string_view block);
// The block's N number as a value (its first 18 digits); -1 when it has none.
std::int64_t BlockNValue(std::string_view block);
