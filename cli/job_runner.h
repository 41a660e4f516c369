// Runs the jobs of a command (one per tape) on worker threads, with what they
// print kept in job order: the lines reach standard error grouped by job, in
// the order of the jobs, as if the jobs had run one after another. A job that
// must ask on the terminal waits until every earlier job is done and printed.
// On a terminal a one-line progress display is kept below the messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CJobRunner;

// What one job prints.
class CJobOutput {
public:
    // Message lines, each with its line end.
    void Write(std::string_view lines);
    // Waits for the job's turn, prints `prompt` and reads one line of standard
    // input; returns it without its line end.
    std::string Ask(std::string_view prompt);

private:
    friend class CJobRunner;
    CJobOutput(CJobRunner& runner, std::size_t index) : m_runner(runner), m_index(index) {}

    CJobRunner& m_runner;
    std::size_t m_index;
};

class CJobRunner {
public:
    // `counted[i]`: job i counts among the tapes of the progress display.
    // `progress`: keep the progress display on standard error (a terminal) for
    // runs longer than a second.
    CJobRunner(std::vector<bool> counted, unsigned threads, bool progress, std::FILE* err = stderr);
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Calls work(index, output) once for each job, on up to `threads` threads,
    // and returns when every job is done and its output printed. `work` returns
    // the bytes of input the job read, for the progress display.
    void Run(const std::function<std::uint64_t(std::size_t index, CJobOutput& output)>& work);

private:
    friend class CJobOutput;
    struct CState {
        std::string pending;  // printed once every earlier job's lines are out
        bool done = false;
    };

    void Write(std::size_t index, std::string_view lines);
    std::string Ask(std::size_t index, std::string_view prompt);
    void Done(std::size_t index, std::uint64_t bytes);
    // With m_mutex held:
    void Emit(std::string_view text);
    void ClearProgress();
    void DrawProgress();

    std::vector<bool> m_counted;
    std::vector<CState> m_state;
    unsigned m_threads;
    bool m_progress;
    std::FILE* m_err;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_head = 0;  // the first job whose lines are not all out; its lines go straight out
    bool m_asking = false;   // a job waits for an answer on the terminal
    std::size_t m_tapesDone = 0, m_tapesTotal = 0;
    std::uint64_t m_bytesDone = 0;
    std::size_t m_shown = 0;  // characters of the progress line on the screen
    std::chrono::steady_clock::time_point m_start, m_lastDrawn;
};
