// Runs the jobs of a run (one per tape) on worker threads, with what they
// print kept in job order: the text reaches the run's events grouped by job, in
// the order of the jobs, as if the jobs had run one after another. A job that
// must ask waits until every earlier job is done and printed. The run can be
// stopped: no job starts any more, and the running ones are told.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

class CJobRunner;

// How far a run has got.
struct CProgress {
    std::size_t tapesDone = 0;   // finished jobs that count as tapes
    std::size_t tapesTotal = 0;  // jobs that count as tapes
    std::uint64_t bytesDone = 0;  // tape bytes of the finished jobs
    std::uint64_t bytesRead = 0;  // tape bytes read so far, the running jobs' included
    std::chrono::steady_clock::duration elapsed{};
};

// Where a run's text goes, and how it asks. The runner never makes two of
// these calls at once; Print and Ask come from the runner's worker threads,
// Tick and Finished from the thread that called Run.
class CRunnerEvents {
public:
    virtual ~CRunnerEvents() = default;
    // Text of the jobs, in job order: all of job i before any of job i + 1.
    virtual void Print(std::string_view text) = 0;
    // A job's question, in its turn: every earlier job done and printed. The
    // answer as typed, without its line end; empty when there is none.
    virtual std::string Ask(std::string_view prompt) = 0;
    // How often Tick is to be called while jobs run; zero: never.
    virtual std::chrono::milliseconds TickEvery() const { return std::chrono::milliseconds(0); }
    // From the thread that called Run, while no question waits.
    virtual void Tick(const CProgress& /*progress*/) {}
    // Once every job is done and printed, before Run returns.
    virtual void Finished(const CProgress& /*progress*/) {}
};

// What one job is given: its output, its questions, its progress and whether
// the run is being stopped.
class CJobContext {
public:
    std::size_t Index() const { return m_index; }
    // Text of the job (message lines, each with its line end).
    void Write(std::string_view text);
    // Waits for the job's turn and asks.
    std::string Ask(std::string_view prompt);
    // Bytes of the job's tape read so far.
    void Read(std::uint64_t bytes);
    // Whether the run is being stopped: a running job ends as soon as it can.
    bool StopRequested() const;

private:
    friend class CJobRunner;
    CJobContext(CJobRunner& runner, std::size_t index) : m_runner(runner), m_index(index) {}

    CJobRunner& m_runner;
    std::size_t m_index;
};

class CJobRunner {
public:
    // `counted[i]`: job i counts among the tapes of the progress.
    CJobRunner(std::vector<bool> counted, unsigned threads, CRunnerEvents& events);
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Calls work(context) once for each job (unless the run is stopped before
    // it starts), on up to `threads` threads, and returns when every job that
    // started is done and its text printed. Jobs start in index order.
    void Run(const std::function<void(CJobContext& job)>& work);
    // Whether job i started (it did unless Stop came first).
    bool Started(std::size_t index) const;

    // From any thread: no job starts any more, and the running ones are told.
    void Stop();

private:
    friend class CJobContext;
    struct CState {
        std::string pending;  // printed once every earlier job's text is out
        bool started = false;
        bool done = false;
        std::uint64_t bytes = 0;
    };

    void Write(std::size_t index, std::string_view text);
    std::string Ask(std::size_t index, std::string_view prompt);
    void Done(std::size_t index);
    CProgress Progress() const;  // with m_mutex held
    void Emit(std::string_view text);  // with m_mutex held

    std::vector<bool> m_counted;
    std::vector<CState> m_state;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_read;  // per job: bytes read so far
    unsigned m_threads;
    CRunnerEvents& m_events;
    // Read after every block of every job: kept off the cache line of the mutex
    // that the workers write.
    alignas(64) std::atomic<bool> m_stop{false};

    alignas(64) mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_head = 0;  // the first job whose text is not all out; its text goes straight out
    bool m_asking = false;   // a job waits for an answer
    std::size_t m_waitingToAsk = 0;  // jobs waiting for their turn to ask
    std::size_t m_tapesDone = 0, m_tapesTotal = 0;
    std::uint64_t m_bytesDone = 0;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace batch
