#include "job_runner.h"

#include <algorithm>
#include <thread>

namespace batch {

void CJobContext::Write(std::string_view text) { m_runner.Write(m_index, text); }

std::string CJobContext::Ask(std::string_view prompt) { return m_runner.Ask(m_index, prompt); }

void CJobContext::Read(std::uint64_t bytes) { m_runner.m_read[m_index].store(bytes, std::memory_order_relaxed); }

bool CJobContext::StopRequested() const { return m_runner.m_stop.load(std::memory_order_relaxed); }

CJobRunner::CJobRunner(std::vector<bool> counted, unsigned threads, CRunnerEvents& events)
    : m_counted(std::move(counted)), m_state(m_counted.size()),
      m_read(new std::atomic<std::uint64_t>[m_counted.size()]), m_threads(std::max(1u, threads)),
      m_events(events) {
    for (std::size_t i = 0; i < m_counted.size(); ++i) m_read[i].store(0);
    m_tapesTotal = static_cast<std::size_t>(std::count(m_counted.begin(), m_counted.end(), true));
}

void CJobRunner::Run(const std::function<void(CJobContext&)>& work) {
    m_start = std::chrono::steady_clock::now();
    const std::size_t count = m_counted.size();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    const std::size_t threads = std::min<std::size_t>(m_threads, count);
    workers.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t index = next++; index < count; index = next++) {
                {
                    std::lock_guard lock(m_mutex);
                    // A stopped run starts no job; the ones not started are done at once.
                    m_state[index].started = !m_stop.load();
                }
                if (m_state[index].started) {
                    CJobContext job(*this, index);
                    work(job);
                }
                Done(index);
            }
        });
    }
    const std::chrono::milliseconds tick = m_events.TickEvery();
    {
        // The workers print the jobs' text as the jobs end; this thread only ticks
        // and waits for the last one.
        std::unique_lock lock(m_mutex);
        while (m_head < count) {
            if (tick.count() > 0) {
                m_changed.wait_for(lock, tick);
                if (!m_asking && m_head < count) m_events.Tick(Progress());
            } else {
                m_changed.wait(lock);
            }
        }
        m_events.Finished(Progress());
    }
    for (std::thread& worker : workers) worker.join();
}

bool CJobRunner::Started(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    return m_state[index].started;
}

void CJobRunner::Stop() { m_stop.store(true); }

void CJobRunner::Write(std::size_t index, std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (index == m_head) {
        Emit(text);
    } else {
        m_state[index].pending.append(text);
    }
}

std::string CJobRunner::Ask(std::size_t index, std::string_view prompt) {
    std::unique_lock lock(m_mutex);
    ++m_waitingToAsk;
    m_changed.wait(lock, [&] { return m_head == index; });
    --m_waitingToAsk;
    m_asking = true;
    lock.unlock();
    // Every earlier job is out and this one is the head: nothing else prints
    // until the answer is in.
    std::string answer = m_events.Ask(prompt);
    lock.lock();
    m_asking = false;
    return answer;
}

void CJobRunner::Done(std::size_t index) {
    std::lock_guard lock(m_mutex);
    CState& state = m_state[index];
    state.done = true;
    state.bytes = m_read[index].load();
    if (m_counted[index]) ++m_tapesDone;
    m_bytesDone += state.bytes;
    if (index != m_head) return;  // its text goes out once every earlier job's has
    // The head is done: out goes the text of every done job after it, and what
    // the first one still running has written so far (the rest as it writes it).
    const std::size_t count = m_state.size();
    while (m_head < count && m_state[m_head].done) {
        Emit(m_state[m_head].pending);
        std::string().swap(m_state[m_head].pending);
        ++m_head;
        if (m_head < count) {
            Emit(m_state[m_head].pending);
            std::string().swap(m_state[m_head].pending);
        }
    }
    // Woken only when someone waits for this: a job for its turn to ask, or Run
    // for the end.
    if (m_waitingToAsk > 0 || m_head == count) m_changed.notify_all();
}

CProgress CJobRunner::Progress() const {
    CProgress progress;
    progress.tapesDone = m_tapesDone;
    progress.tapesTotal = m_tapesTotal;
    progress.bytesDone = m_bytesDone;
    progress.bytesRead = m_bytesDone;
    for (std::size_t i = m_head; i < m_state.size(); ++i) {
        if (!m_state[i].done) progress.bytesRead += m_read[i].load(std::memory_order_relaxed);
    }
    progress.elapsed = std::chrono::steady_clock::now() - m_start;
    return progress;
}

void CJobRunner::Emit(std::string_view text) {
    if (!text.empty()) m_events.Print(text);
}

}  // namespace batch
