// libFuzzer target: arbitrary bytes as a tape through a whole in-memory
// conversion; any broken invariant aborts with its description.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view tape(reinterpret_cast<const char*>(data), size);
    const std::string why = morvex::invariants::CheckTape(tape);
    if (!why.empty()) {
        std::fprintf(stderr, "morvex invariant broken: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
