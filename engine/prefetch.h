// Hints that fetch a cache line before it is needed: for buffers that another
// thread wrote or read last. No-ops where the compiler has no such builtin.
#pragma once

namespace morvex {

inline void PrefetchForRead(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

inline void PrefetchForWrite(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

}  // namespace morvex
