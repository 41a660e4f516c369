// A fixed ring of batches that pass, in order, from one producer through any of a
// few workers to one consumer, each in a thread of its own. The batches are the
// ring's for its whole life, so memory stays the same whatever goes through it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Which side of a ring is the thread that sets the pace of the whole run (the
// converting thread). On machines with processors to spare, that side never
// wakes anybody: the threads that wait for it spin a little and then look
// again at growing intervals. A thread woken by another one is often moved to
// the waker's processor, where the two would then take turns; a thread that
// wakes by its own timer stays where it is.
enum class PaceSide { None, Producer, Consumer };

template <typename Batch>
class CBatchRing {
public:
    // `workers`: filled batches are worked on by workers before the consumer
    // takes them; without, the consumer takes them as they were filled.
    // `pace`: see PaceSide; with a side given, waiting threads also spin a few
    // tens of microseconds before they sleep.
    CBatchRing(std::size_t slots, bool workers, PaceSide pace = PaceSide::None)
        : m_count(slots), m_slots(new Batch[slots]),  // not zeroed: batches are large
          m_state(std::make_unique<State[]>(slots)), m_workers(workers), m_pace(pace) {
        for (std::size_t i = 0; i < slots; ++i) m_state[i] = kFree;
    }
    CBatchRing(const CBatchRing&) = delete;
    CBatchRing& operator=(const CBatchRing&) = delete;

    // --- producer --------------------------------------------------------------
    // The next slot in order once it is free; null after Stop.
    Batch* BeginFill() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_state[m_fill % m_count] != kFree) {
            WakeWorkersBeforeWaiting(PaceSide::Producer);
            Wait(lock, m_freed, m_fillSleeping, m_pace == PaceSide::Consumer,
                 [&] { return m_stop || m_state[m_fill % m_count] == kFree; });
        }
        return m_stop ? nullptr : &m_slots[m_fill % m_count];
    }
    // Hands that slot on; `done`: it needs no worker.
    void EndFill(bool done) {
        bool wakeWorkers = false;
        bool wakeConsumer = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const bool toWorkers = !done && m_workers;
            m_state[m_fill % m_count] = toWorkers ? kFilled : kDone;
            ++m_fill;
            Changed();
            if (toWorkers) {
                ++m_pending;
                wakeWorkers = m_workSleeping > 0;
            } else {
                wakeConsumer = m_takeSleeping > 0;
            }
        }
        if (wakeWorkers) m_filled.notify_all();
        if (wakeConsumer) m_ready.notify_one();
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
        WakeWorkersBeforeWaiting(PaceSide::Producer);
        ++m_idleSleeping;
        m_freed.wait(lock, [&] { return m_stop || m_release == m_fill; });
        --m_idleSleeping;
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
            Wait(lock, m_filled, m_workSleeping, m_pace == PaceSide::Producer,
                 [&] { return m_stop || m_closed || m_pending > 0; });
        }
    }
    void EndWork(Batch* batch) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state[static_cast<std::size_t>(batch - m_slots.get())] = kDone;
            Changed();
            wake = m_takeSleeping > 0;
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
            WakeWorkersBeforeWaiting(PaceSide::Consumer);
            // Without workers the producer hands the batches over itself.
            Wait(lock, m_ready, m_takeSleeping, m_pace == PaceSide::Producer && !m_workers, ready);
        }
        if (m_stop || m_take == m_fill) return nullptr;
        const std::size_t i = m_take % m_count;
        m_state[i] = kTaken;
        ++m_take;
        return &m_slots[i];
    }
    // Frees the oldest batch the consumer holds. Without a pace side, a
    // sleeping producer is woken only once a few slots are free, so that the
    // consumer makes fewer system calls.
    void EndTake() {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state[m_release % m_count] = kFree;
            ++m_release;
            Changed();
            const std::uint64_t used = m_fill - m_release;
            wake = m_idleSleeping > 0 ||
                   (m_fillSleeping > 0 && (m_pace != PaceSide::None || m_count - used >= kWakeFree));
        }
        if (wake) m_freed.notify_all();
    }

private:
    enum State : unsigned char { kFree, kFilled, kWorking, kDone, kTaken };
    static constexpr std::size_t kWakeFree = 2;  // free slots that wake a sleeping producer

    bool Ready(State s) const { return s == kDone || (!m_workers && s == kFilled); }

    // Under the lock, after every change a waiting thread may care about.
    void Changed() { m_changes.store(m_changes.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // A thread about to wait makes sure every batch still to be worked on is on
    // its way, unless it sets the pace (the workers then look by themselves).
    void WakeWorkersBeforeWaiting(PaceSide side) {
        if (m_pending > 0 && m_pace != side) m_filled.notify_all();
    }

    static void Relax() {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Waits on `cv` until `ready()` holds (the lock held, as the condition
    // variable waits). With a pace side, first watches for changes for a few
    // tens of microseconds. `poll`: nobody will wake this wait, so it looks
    // again at growing intervals; otherwise it counts itself in `sleepers`
    // while it sleeps, for the thread that changes the ring to wake it.
    template <typename Ready>
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, unsigned& sleepers, bool poll,
              Ready ready) {
        if (m_pace != PaceSide::None) {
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
        if (poll) {
            // From a twentieth of a millisecond up to a few milliseconds, so that a
            // long pause (a message box waiting for the user) costs next to nothing.
            std::chrono::microseconds interval(50);
            while (!cv.wait_for(lock, interval, ready)) interval = std::min(interval * 2, std::chrono::microseconds(4000));
            return;
        }
        ++sleepers;
        cv.wait(lock, ready);
        --sleepers;
    }

    const std::size_t m_count;
    std::unique_ptr<Batch[]> m_slots;
    std::unique_ptr<State[]> m_state;
    const bool m_workers;
    const PaceSide m_pace;
    std::atomic<std::uint64_t> m_changes{0};  // counts changes, for spinning threads
    std::uint64_t m_fill = 0;     // batches filled so far; the next one goes to slot m_fill % m_count
    std::uint64_t m_take = 0;     // batches taken by the consumer so far
    std::uint64_t m_release = 0;  // batches freed again so far
    std::size_t m_pending = 0;    // batches waiting for a worker
    unsigned m_workSleeping = 0;  // workers asleep until a batch comes
    unsigned m_fillSleeping = 0;  // the producer asleep until a slot is free
    unsigned m_idleSleeping = 0;  // the producer asleep until the ring is empty
    unsigned m_takeSleeping = 0;  // the consumer asleep until a batch is ready
    bool m_closed = false;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_freed;   // a slot became free (producer)
    std::condition_variable m_filled;  // a batch waits for a worker
    std::condition_variable m_ready;   // a batch may be ready for the consumer
};

}  // namespace morvex
