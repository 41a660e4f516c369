// The job runner's text on the terminal: lines on standard error, questions
// answered on standard input, and on a terminal a one-line progress display
// kept below the messages for runs longer than a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

#include "job_runner.h"

class CTerminalEvents final : public batch::CRunnerEvents {
public:
    // `progress`: keep the progress display on `err` (a terminal).
    explicit CTerminalEvents(bool progress, std::FILE* err = stderr) : m_progress(progress), m_err(err) {}

    void Print(std::string_view text) override;
    std::string Ask(std::string_view prompt) override;
    std::chrono::milliseconds TickEvery() const override;
    void Tick(const batch::CProgress& progress) override;
    void Finished(const batch::CProgress& progress) override;

private:
    void ClearProgress();

    bool m_progress;
    std::FILE* m_err;
    std::size_t m_shown = 0;  // characters of the progress line on the screen
    std::chrono::steady_clock::duration m_lastDrawn{};
};
