/*
 * Prints a run's messages and redraws one progress line in place by means of carriage returns.
 * Messages and questions blank that line first, and a later Tick draws it again below them.
 * Drawing and clearing share m_shown, the width now on the screen, where zero means that no line
 * is there.
 */
#include "terminal_events.h"

#include <algorithm>
#include <string>

#include "console.h"
#include "user_language.h"

namespace {

constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// The characters of UTF-8 text: the columns it takes on the terminal.
std::size_t Characters(std::string_view text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is two bytes but counts
    // once.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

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
    // The 100 ms spacing applies only while a line is shown; after a message has cleared it, the
    // next Tick redraws at once.
    if (now < kProgressAfter || (m_shown != 0 && now - m_lastDrawn < kProgressEvery)) return;
    m_lastDrawn = now;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // Tenths of a megabyte in integers: no locale puts a comma in.
    const unsigned long long tenths = progress.bytesDone / 100000;
    char megabytes[32], time[32];
    // 12345678 bytes give 123 tenths, shown as 12.3; the remainder is cut off, not rounded.
    std::snprintf(megabytes, sizeof megabytes, "%llu.%llu", tenths / 10, tenths % 10);
    std::snprintf(time, sizeof time, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    const std::string line = morvex::Fill(morvex::Tr("morvex: %1/%2 tapes, %3 MB, %4"),
                                          {std::to_string(progress.tapesDone), std::to_string(progress.tapesTotal),
                                           megabytes, time});
    std::string text = "\r" + line;
    const std::size_t width = Characters(line);
    // Blanks cover what a longer previous line would leave behind.
    if (width < m_shown) text += std::string(m_shown - width, ' ');
    console::Write(m_err, text);
    // Keeps the widest width since the last clearing, so that ClearProgress blanks every column
    // used.
    m_shown = std::max(width, m_shown);
}

void CTerminalEvents::Finished(const batch::CProgress&) { ClearProgress(); }

void CTerminalEvents::ClearProgress() {
    if (m_shown == 0) return;
    console::Write(m_err, "\r" + std::string(m_shown, ' ') + "\r");
    m_shown = 0;
}
