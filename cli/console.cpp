#include "console.h"

#include <algorithm>
#include <iostream>
#include <streambuf>

#include "file_io.h"
#include "output_file.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace console {

namespace {

// A line from a stream of bytes: a file, a pipe, a terminal elsewhere than on Windows.
bool ReadStdioLine(std::FILE* stream, std::string& line) {
    int c;
    bool any = false;
    while ((c = std::fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

}  // namespace

#ifdef _WIN32

namespace {

using morvex::Narrow;
using morvex::Widen;

// The console behind a stream, or null when it is a file, a pipe or a device.
HANDLE ConsoleOf(std::FILE* stream) {
    const intptr_t os = _get_osfhandle(_fileno(stream));
    if (os == -1) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // The handler runs on a thread of its own while the conversion goes on. Once
    // the temporary files are removed no thread renames one any more, and the
    // earlier CLS files stay. The process then ends at once, as the default
    // handler would end it, but without the runtime's exit: that would flush
    // streams which may block (a full pipe).
    RemoveTemporaryFilesForExit();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

CUtf8Arguments::CUtf8Arguments(int& argc, char**& argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;
    for (int i = 0; i < count; ++i) m_args.push_back(Narrow(wide[i]));
    LocalFree(wide);
    for (std::string& arg : m_args) m_pointers.push_back(arg.data());
    m_pointers.push_back(nullptr);
    argc = count;
    argv = m_pointers.data();
}

void Write(std::FILE* stream, std::string_view text) {
    std::fflush(stream);
    if (const HANDLE console = ConsoleOf(stream)) {
        const std::wstring wide = Widen(text);
        std::size_t done = 0;
        while (done < wide.size()) {
            // Console writes are best kept short.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            DWORD written = 0;
            if (!WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) break;
            done += written;
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

bool ReadLine(std::FILE* stream, std::string& line) {
    line.clear();
    if (const HANDLE console = ConsoleOf(stream)) {
        std::wstring typed;
        wchar_t buffer[256];
        for (;;) {
            DWORD read = 0;
            if (!ReadConsoleW(console, buffer, 256, &read, nullptr) || read == 0) {
                line = Narrow(typed);
                return !typed.empty();
            }
            typed.append(buffer, read);
            const std::size_t end = typed.find(L'\n');
            if (end != std::wstring::npos) {
                typed.resize(end);
                if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
                line = Narrow(typed);
                return true;
            }
        }
    }
    return ReadStdioLine(stream, line);
}

void RemoveTemporaryOnInterrupt() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

#else

CUtf8Arguments::CUtf8Arguments(int&, char**&) {}

void Write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

bool ReadLine(std::FILE* stream, std::string& line) {
    line.clear();
    return ReadStdioLine(stream, line);
}

void RemoveTemporaryOnInterrupt() { RemoveTemporaryFilesOnSignals(); }

#endif

namespace {

// A stream buffer that hands what it holds to Write.
class CConsoleBuffer final : public std::streambuf {
public:
    explicit CConsoleBuffer(std::FILE* stream) : m_stream(stream) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) m_pending += traits_type::to_char_type(c);
        WriteLines();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        m_pending.append(text, static_cast<std::size_t>(n));
        WriteLines();
        return n;
    }
    int sync() override {
        if (!m_pending.empty()) Write(m_stream, m_pending);
        m_pending.clear();
        return 0;
    }

private:
    // Whole lines go out at once, so that no character is cut in two.
    void WriteLines() {
        const std::size_t end = m_pending.rfind('\n');
        if (end == std::string::npos) return;
        Write(m_stream, std::string_view(m_pending).substr(0, end + 1));
        m_pending.erase(0, end + 1);
    }

    std::FILE* m_stream;
    std::string m_pending;
};

}  // namespace

void UseConsoleStreams() {
#ifdef _WIN32
    // Never destroyed: the standard streams are flushed after static objects go.
    static CConsoleBuffer* const out = new CConsoleBuffer(stdout);
    static CConsoleBuffer* const err = new CConsoleBuffer(stderr);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
#endif
}

}  // namespace console
