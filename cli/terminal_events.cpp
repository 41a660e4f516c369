#include "terminal_events.h"

#include <algorithm>
#include <string>

#include "console.h"

namespace {

constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

}  // namespace

void CTerminalEvents::Print(std::string_view text) {
    ClearProgress();
    console::Write(m_err, text);
}

std::string CTerminalEvents::Ask(std::string_view prompt) {
    Print(prompt);
    std::string answer;
    console::ReadLine(stdin, answer);
    return answer;
}

std::chrono::milliseconds CTerminalEvents::TickEvery() const {
    return m_progress ? kProgressEvery : std::chrono::milliseconds(0);
}

void CTerminalEvents::Tick(const batch::CProgress& progress) {
    const auto now = progress.elapsed;
    if (now < kProgressAfter || (m_shown != 0 && now - m_lastDrawn < kProgressEvery)) return;
    m_lastDrawn = now;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // Tenths of a megabyte in integers: no locale puts a comma in.
    const unsigned long long tenths = progress.bytesDone / 100000;
    char line[160];
    std::snprintf(line, sizeof line, "morvex: %zu/%zu tapes, %llu.%llu MB, %lld:%02lld", progress.tapesDone,
                  progress.tapesTotal, tenths / 10, tenths % 10, static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    std::string text = "\r";
    text += line;
    const std::size_t width = text.size() - 1;
    if (width < m_shown) text += std::string(m_shown - width, ' ');
    console::Write(m_err, text);
    m_shown = std::max(width, m_shown);
}

void CTerminalEvents::Finished(const batch::CProgress&) { ClearProgress(); }

void CTerminalEvents::ClearProgress() {
    if (m_shown == 0) return;
    console::Write(m_err, "\r" + std::string(m_shown, ' ') + "\r");
    m_shown = 0;
}
