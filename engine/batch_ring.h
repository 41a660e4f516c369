// A fixed ring of batches that pass, in order, from one producer through any of a
// few workers to one consumer, each in a thread of its own. The batches are the
// ring's for its whole life, so memory stays the same whatever goes through it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace morvex {

// Worker threads one stage of a background reader or writer starts besides its
// own thread: none on small machines, where the stage's thread does the work.
inline unsigned StageWorkers() {
    const unsigned cpus = std::thread::hardware_concurrency();
    if (cpus >= 8) return 2;
    if (cpus >= 5) return 1;
    return 0;
}

template <typename Batch>
class CBatchRing {
public:
    // `workers`: filled batches are worked on by workers before the consumer
    // takes them; without, the consumer takes them as they were filled.
    // `spin`: a thread that has to wait first spins a little (for machines with
    // processors to spare): the other side usually comes within microseconds,
    // and a thread that does not sleep keeps its processor instead of being
    // woken next to the thread that woke it.
    CBatchRing(std::size_t slots, bool workers, bool spin = false)
        : m_count(slots), m_slots(new Batch[slots]),  // not zeroed: batches are large
          m_state(std::make_unique<State[]>(slots)), m_workers(workers), m_spin(spin) {
        for (std::size_t i = 0; i < slots; ++i) m_state[i] = kFree;
    }
    CBatchRing(const CBatchRing&) = delete;
    CBatchRing& operator=(const CBatchRing&) = delete;

    // --- producer --------------------------------------------------------------
    // The next slot in order once it is free; null after Stop.
    Batch* BeginFill() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_state[m_fill % m_count] != kFree) {
            // Waiting: every batch still to be worked on must be on its way.
            if (m_pending > 0) m_filled.notify_all();
            Wait(lock, m_freed, m_fillWaiting, [&] { return m_stop || m_state[m_fill % m_count] == kFree; });
        }
        return m_stop ? nullptr : &m_slots[m_fill % m_count];
    }
    // Hands that slot on; `done`: it needs no worker. Sleeping workers are woken
    // only once a few batches wait for them, so that the producer (the thread
    // that matters) makes fewer system calls.
    void EndFill(bool done) {
        bool wakeWorkers = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const bool toWorkers = !done && m_workers;
            m_state[m_fill % m_count] = toWorkers ? kFilled : kDone;
            ++m_fill;
            Changed();
            if (toWorkers) {
                ++m_pending;
                wakeWorkers = m_workWaiting > 0 && m_pending >= kWakeWork;
            }
            if (!toWorkers && m_takeWaiting > 0) {
                m_ready.notify_one();
            }
        }
        if (wakeWorkers) m_filled.notify_all();
    }
    // No more batches will come.
    void Close() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            Changed();
        }
        m_filled.notify_all();
        m_ready.notify_all();
    }
    // Waits until every batch filled so far has been taken and freed again.
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_pending > 0) m_filled.notify_all();
        ++m_idleWaiting;
        m_freed.wait(lock, [&] { return m_stop || m_release == m_fill; });
        --m_idleWaiting;
    }
    // Ends every wait at once; what is in the ring is dropped.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            Changed();
        }
        m_freed.notify_all();
        m_filled.notify_all();
        m_ready.notify_all();
    }

    // --- workers ---------------------------------------------------------------
    // The oldest filled batch no worker has taken; null once the ring is closed
    // and none is left, or after Stop.
    Batch* BeginWork() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_stop) return nullptr;
            // The batches in the ring are those from m_take on, oldest first.
            for (std::uint64_t seq = m_take; seq < m_fill; ++seq) {
                const std::size_t i = seq % m_count;
                if (m_state[i] == kFilled) {
                    m_state[i] = kWorking;
                    --m_pending;
                    return &m_slots[i];
                }
            }
            if (m_closed) return nullptr;
            const std::uint64_t fill = m_fill;
            Wait(lock, m_filled, m_workWaiting, [&] { return m_stop || m_closed || m_fill != fill || m_pending > 0; });
        }
    }
    void EndWork(Batch* batch) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state[static_cast<std::size_t>(batch - m_slots.get())] = kDone;
            Changed();
            wake = m_takeWaiting > 0;
        }
        if (wake) m_ready.notify_one();
    }

    // --- consumer ----------------------------------------------------------------
    // The next batch in order once it is ready; null once the ring is closed and
    // every batch has been taken, or after Stop. The consumer may hold several.
    Batch* BeginTake() {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ready = [&] {
            return m_stop || (m_take < m_fill && Ready(m_state[m_take % m_count])) || (m_closed && m_take == m_fill);
        };
        if (!ready()) {
            // Waiting: every batch still to be worked on must be on its way.
            if (m_pending > 0) m_filled.notify_all();
            Wait(lock, m_ready, m_takeWaiting, ready);
        }
        if (m_stop || m_take == m_fill) return nullptr;
        const std::size_t i = m_take % m_count;
        m_state[i] = kTaken;
        ++m_take;
        return &m_slots[i];
    }
    // Frees the oldest batch the consumer holds.
    // A waiting producer is woken only once a few slots are free, so that the
    // consumer (the thread that matters) makes fewer system calls.
    void EndTake() {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state[m_release % m_count] = kFree;
            ++m_release;
            Changed();
            const std::uint64_t used = m_fill - m_release;
            wake = m_idleWaiting > 0 || (m_fillWaiting > 0 && m_count - used >= kWakeFree);
        }
        if (wake) m_freed.notify_all();
    }

private:
    enum State : unsigned char { kFree, kFilled, kWorking, kDone, kTaken };

    // Under the lock, after every change a waiting thread may care about.
    void Changed() { m_changes.store(m_changes.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    static void Relax() {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Waits on `cv` until `ready()` holds (the lock held, as the condition
    // variable waits), counting itself in `sleepers` while it sleeps; with
    // spinning, first watches for changes for a few tens of microseconds.
    template <typename Ready>
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, unsigned& sleepers, Ready ready) {
        if (m_spin) {
            constexpr int kRounds = 8;
            constexpr int kPauses = 256;
            for (int round = 0; round < kRounds && !ready(); ++round) {
                const std::uint64_t seen = m_changes.load(std::memory_order_relaxed);
                lock.unlock();
                for (int i = 0; i < kPauses && m_changes.load(std::memory_order_acquire) == seen; ++i) Relax();
                lock.lock();
            }
        }
        if (ready()) return;
        ++sleepers;
        cv.wait(lock, ready);
        --sleepers;
    }
    bool Ready(State s) const { return s == kDone || (!m_workers && s == kFilled); }

    const std::size_t m_count;
    std::unique_ptr<Batch[]> m_slots;
    std::unique_ptr<State[]> m_state;
    const bool m_workers;
    const bool m_spin;
    std::atomic<std::uint64_t> m_changes{0};  // counts changes, for spinning threads
    std::uint64_t m_fill = 0;     // batches filled so far; the next one goes to slot m_fill % m_count
    std::uint64_t m_take = 0;     // batches taken by the consumer so far
    std::uint64_t m_release = 0;  // batches freed again so far
    std::size_t m_pending = 0;      // batches waiting for a worker
    unsigned m_workWaiting = 0;     // workers asleep until a batch comes
    unsigned m_fillWaiting = 0;     // the producer asleep until a slot is free
    unsigned m_idleWaiting = 0;     // the producer asleep until the ring is empty
    unsigned m_takeWaiting = 0;     // the consumer asleep until a batch is ready
    bool m_closed = false;
    bool m_stop = false;
    static constexpr std::size_t kWakeWork = 2;  // batches that wake sleeping workers
    static constexpr std::size_t kWakeFree = 2;  // free slots that wake a sleeping producer
    std::mutex m_mutex;
    std::condition_variable m_freed;   // a slot became free (producer)
    std::condition_variable m_filled;  // a batch waits for a worker
    std::condition_variable m_ready;   // a batch may be ready for the consumer
};

}  // namespace morvex
