// Values stored into and read back from byte buffers (queued records, packed
// block words), without alignment and in the machine's own byte order.
#pragma once

#include <cstring>

namespace morvex {

template <typename T>
char* StoreBytes(char* p, const T& value) {
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

template <typename T>
const char* LoadBytes(const char* p, T& value) {
    std::memcpy(&value, p, sizeof value);
    return p + sizeof value;
}

}  // namespace morvex
