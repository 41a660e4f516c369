#include "user_language.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "builtin_catalogues.h"
#include "file_io.h"
#else
#include <libintl.h>
#endif

namespace morvex {

namespace {

constexpr const char* kDomain = "morvex";

}  // namespace

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(next - '1');
            if (next >= '1' && next <= '9' && n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

#ifndef _WIN32

namespace {

// share/locale beside the program's folder (the build tree, or an installation
// under any prefix), else the folder the build was configured to install to.
std::string CatalogueFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path().parent_path() / "share" / "locale";
        if (fs::is_directory(beside, ec)) return beside.string();
    }
    return MORVEX_LOCALEDIR;
}

}  // namespace

void UseUserLanguage() {
    std::setlocale(LC_MESSAGES, "");
    bindtextdomain(kDomain, CatalogueFolder().c_str());
    // The texts come as UTF-8 whatever the character type of the locale (which
    // stays "C"): the program's own, and the C library's reasons.
    bind_textdomain_codeset(kDomain, "UTF-8");
    bind_textdomain_codeset("libc", "UTF-8");
}

const char* Tr(const char* english) { return dgettext(kDomain, english); }

std::string ReasonText(const std::error_code& error) { return error.message(); }

#else

namespace {

// The catalogue in use: a GNU .mo file built into the program.
const CBuiltinCatalogue* g_catalogue = nullptr;
// Reasons in the system's own words: for a user whose language is not
// English; in English the C runtime's texts stay as they always were.
bool g_systemReasons = false;

std::uint32_t Word(const unsigned char* mo, std::size_t at) {
    return static_cast<std::uint32_t>(mo[at]) | static_cast<std::uint32_t>(mo[at + 1]) << 8 |
           static_cast<std::uint32_t>(mo[at + 2]) << 16 | static_cast<std::uint32_t>(mo[at + 3]) << 24;
}

// The two-letter code of the user's display language ("ru").
std::string UserLanguage() {
    wchar_t name[16] = {};
    const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoW(lcid, LOCALE_SISO639LANGNAME, name, 16) == 0) return {};
    return Narrow(name);
}

// The text of a Windows error code in the user's language, without its final
// full stop and line end; empty when the system has none.
std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || text == nullptr) return {};
    std::wstring wide(text, n);
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.')) {
        wide.pop_back();
    }
    return Narrow(wide);
}

// The Windows error for a C library error, where Windows has one of its own.
DWORD SystemCodeOf(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC: return ERROR_DISK_FULL;
        case EROFS: return ERROR_WRITE_PROTECT;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return 0;
    }
}

}  // namespace

void UseUserLanguage() {
    const std::string language = UserLanguage();
    for (std::size_t i = 0; i < kBuiltinCatalogueCount; ++i) {
        if (language == kBuiltinCatalogues[i].language) g_catalogue = &kBuiltinCatalogues[i];
    }
    g_systemReasons = !language.empty() && language != "en";
}

const char* Tr(const char* english) {
    const CBuiltinCatalogue* catalogue = g_catalogue;
    if (catalogue == nullptr || catalogue->size < 28) return english;
    const unsigned char* mo = catalogue->bytes;
    if (Word(mo, 0) != 0x950412deu) return english;
    const std::uint32_t count = Word(mo, 8), originals = Word(mo, 12), translations = Word(mo, 16);
    // The original texts are sorted by their bytes.
    std::uint32_t low = 0, high = count;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        const char* original = reinterpret_cast<const char*>(mo + Word(mo, originals + 8 * mid + 4));
        const int order = std::strcmp(original, english);
        if (order == 0) {
            const std::uint32_t length = Word(mo, translations + 8 * mid);
            if (length == 0) return english;
            return reinterpret_cast<const char*>(mo + Word(mo, translations + 8 * mid + 4));
        }
        if (order < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return english;
}

std::string ReasonText(const std::error_code& error) {
    if (!g_systemReasons) return error.message();
    DWORD code = 0;
    if (error.category() == std::system_category()) {
        code = static_cast<DWORD>(error.value());
    } else if (error.category() == std::generic_category()) {
        code = SystemCodeOf(error.value());
    }
    if (code != 0) {
        std::string text = SystemText(code);
        if (!text.empty()) return text;
    }
    return error.message();
}

#endif

}  // namespace morvex
