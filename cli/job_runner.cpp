/*
 * Hands out job indexes to worker threads through an atomic counter, while the thread that called
 * Run prints what finished jobs have stored. m_head names the job whose lines go straight out;
 * lines of later jobs collect in their `pending` until m_head reaches them. Workers and the
 * calling thread share this state under m_mutex. m_changed wakes both sides: Done tells the
 * calling thread that a job is over, and a move of m_head tells a waiting Ask that its turn may
 * have come.
 */
#include "job_runner.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "console.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

}  // namespace

void CJobOutput::Write(std::string_view lines) { m_runner.Write(m_index, lines); }

std::string CJobOutput::Ask(std::string_view prompt) { return m_runner.Ask(m_index, prompt); }

// m_counted is declared before m_state, so it holds the moved-in list when its size is read. At
// least one thread is kept, or Run would wait for jobs that nobody takes.
CJobRunner::CJobRunner(std::vector<bool> counted, unsigned threads, bool progress, std::FILE* err)
    : m_counted(std::move(counted)), m_state(m_counted.size()), m_threads(std::max(1u, threads)),
      m_progress(progress), m_err(err) {
    m_tapesTotal = static_cast<std::size_t>(std::count(m_counted.begin(), m_counted.end(), true));
}

void CJobRunner::Run(const std::function<std::uint64_t(std::size_t, CJobOutput&)>& work) {
    m_start = Clock::now();
    const std::size_t count = m_counted.size();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    const std::size_t threads = std::min<std::size_t>(m_threads, count);
    workers.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // next++ gives out each index once; a worker stops when the counter has gone past the
            // last job.
            for (std::size_t index = next++; index < count; index = next++) {
                CJobOutput output(*this, index);
                Done(index, work(index, output));
            }
        });
    }
    {
        std::unique_lock lock(m_mutex);
        while (m_head < count) {
            CState& head = m_state[m_head];
            if (head.done) {
                Emit(head.pending);
                std::string().swap(head.pending);
                ++m_head;
                // The next job's lines so far go out now, and the rest as it writes them.
                if (m_head < count) {
                    // Must happen under the same lock as ++m_head: from there on the job's Write
                    // prints directly, and newer lines would overtake these.
                    Emit(m_state[m_head].pending);
                    std::string().swap(m_state[m_head].pending);
                }
                m_changed.notify_all();
                continue;
            }
            if (m_progress) {
                // Wakes without a signal too, so that the clock on the progress line goes on while
                // a long job runs.
                m_changed.wait_for(lock, kProgressEvery);
                if (!m_asking) DrawProgress();
            } else {
                m_changed.wait(lock);
            }
        }
        ClearProgress();
    }
    for (std::thread& worker : workers) worker.join();
}

void CJobRunner::Write(std::size_t index, std::string_view lines) {
    std::lock_guard lock(m_mutex);
    if (index == m_head) {
        Emit(lines);
    } else {
        m_state[index].pending.append(lines);
    }
}

std::string CJobRunner::Ask(std::size_t index, std::string_view prompt) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_head == index; });
    Emit(prompt);
    m_asking = true;
    // Released while the user thinks, so that other jobs can go on writing and finishing; m_asking
    // keeps DrawProgress off the prompt meanwhile.
    lock.unlock();
    std::string answer;
    console::ReadLine(stdin, answer);
    lock.lock();
    m_asking = false;
    return answer;
}

void CJobRunner::Done(std::size_t index, std::uint64_t bytes) {
    std::lock_guard lock(m_mutex);
    m_state[index].done = true;
    if (m_counted[index]) ++m_tapesDone;
    m_bytesDone += bytes;
    m_changed.notify_all();
}

void CJobRunner::Emit(std::string_view text) {
    if (text.empty()) return;
    ClearProgress();
    console::Write(m_err, text);
}

void CJobRunner::ClearProgress() {
    if (m_shown == 0) return;
    console::Write(m_err, "\r" + std::string(m_shown, ' ') + "\r");
    m_shown = 0;
}

void CJobRunner::DrawProgress() {
    const Clock::time_point now = Clock::now();
    if (now - m_start < kProgressAfter || (m_shown != 0 && now - m_lastDrawn < kProgressEvery)) return;
    m_lastDrawn = now;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_start).count();
    // Tenths of a megabyte in integers: no locale puts a comma in.
    const unsigned long long tenths = m_bytesDone / 100000;
    char line[160];
    std::snprintf(line, sizeof line, "morvex: %zu/%zu tapes, %llu.%llu MB, %lld:%02lld", m_tapesDone, m_tapesTotal,
                  tenths / 10, tenths % 10, static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    std::string text = "\r";
    text += line;
    const std::size_t width = text.size() - 1;
    // Blanks cover what a longer earlier line left on the screen.
    if (width < m_shown) text += std::string(m_shown - width, ' ');
    console::Write(m_err, text);
    m_shown = std::max(width, m_shown);
}
