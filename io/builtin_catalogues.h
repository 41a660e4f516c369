// The message catalogues built into the program where the system has no
// gettext (Windows): the GNU .mo files compiled from po/, one per language.
#pragma once

#include <cstddef>

namespace morvex {

struct CBuiltinCatalogue {
    const char* language;  // two-letter code: "ru"
    const unsigned char* bytes;
    std::size_t size;
};

extern const CBuiltinCatalogue kBuiltinCatalogues[];
extern const std::size_t kBuiltinCatalogueCount;

}  // namespace morvex
