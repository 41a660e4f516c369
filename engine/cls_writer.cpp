#include "cls_writer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "cls_format.h"

bool CFileSink::Write(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, m_file) == size;
}

// Two batches take turns: the caller fills one while the thread replays the other.
struct CClsWriter::BatchQueue {
    static constexpr std::size_t kBatch = 1 << 16;
    struct Batch {
        char ops[kBatch];
        std::size_t used = 0;
    };
    Batch batches[2];
    int filling = 0;          // the batch the caller fills
    bool ready[2] = {false, false};
    bool stop = false;
    std::size_t handed = 0;   // batches handed over so far
    std::size_t replayed = 0; // batches the thread has finished
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> failed{false};
};

namespace {

enum Op : char { kRaw = 'R', kFixed = 'F', kInt = 'I', kPoint = 'P', kGoto = 'G', kEnd = 'E' };

template <typename T>
char* Store(char* p, const T& value) {
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

template <typename T>
const char* Load(const char* p, T& value) {
    std::memcpy(&value, p, sizeof value);
    return p + sizeof value;
}

}  // namespace

CClsWriter::CClsWriter(CByteSink& sink, bool background) : m_sink(sink) {
    if (background && std::thread::hardware_concurrency() > 1) {
        m_queue = std::make_unique<BatchQueue>();
        m_queuePos = m_queue->batches[0].ops;
        m_queueEnd = m_queuePos + BatchQueue::kBatch;
        m_inner = std::make_unique<CClsWriter>(sink, false);
        m_thread = std::thread([this] { Worker(); });
    }
}

CClsWriter::~CClsWriter() {
    if (m_queue != nullptr) {
        {
            std::lock_guard<std::mutex> lock(m_queue->mutex);
            m_queue->stop = true;
        }
        m_queue->changed.notify_all();
        m_thread.join();
    }
}

// --- formatting in the caller's thread ----------------------------------------

void CClsWriter::FlushBytes() {
    if (m_used > 0) {
        if (!m_sink.Write(m_buffer, m_used)) m_failed = true;
        m_used = 0;
    }
}

void CClsWriter::Reserve(std::size_t size) {
    if (kBufferSize - m_used < size) FlushBytes();
}

double CClsWriter::Checked(double value) {
    if (std::isfinite(value)) return value;
    // Not representable as a CLS number; the run reports it as a failure.
    m_badNumber = true;
    return 0.0;
}

void CClsWriter::PutRaw(std::string_view text) {
    if (m_queue != nullptr) {
        // Long texts (file names) go in pieces that fit a batch.
        constexpr std::size_t kPiece = 4096;
        do {
            const std::size_t n = std::min(text.size(), kPiece);
            char* p = Enqueue(1 + sizeof(std::uint32_t) + n);
            *p++ = kRaw;
            p = Store(p, static_cast<std::uint32_t>(n));
            std::memcpy(p, text.data(), n);
            text.remove_prefix(n);
        } while (!text.empty());
        return;
    }
    if (text.size() > kBufferSize - m_used) {
        FlushBytes();
        if (text.size() > kBufferSize) {
            if (!m_sink.Write(text.data(), text.size())) m_failed = true;
            return;
        }
    }
    std::memcpy(m_buffer + m_used, text.data(), text.size());
    m_used += text.size();
}

void CClsWriter::EndLine() {
    ++m_lines;
    if (m_queue != nullptr) {
        *Enqueue(1) = kEnd;
        return;
    }
    Reserve(2);
    m_buffer[m_used++] = '\r';
    m_buffer[m_used++] = '\n';
}

void CClsWriter::Put(std::string_view text) {
    for (;;) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            PutRaw(text);
            return;
        }
        PutRaw(text.substr(0, lf));
        EndLine();
        text.remove_prefix(lf + 1);
    }
}

void CClsWriter::PutFixed4(double value) {
    value = Checked(value);
    if (m_queue != nullptr) {
        char* p = Enqueue(1 + sizeof value);
        *p++ = kFixed;
        Store(p, value);
        return;
    }
    Reserve(kFixed4MaxChars);
    m_used = static_cast<std::size_t>(FormatFixed4(m_buffer + m_used, value) - m_buffer);
}

void CClsWriter::PutInt(int value) {
    if (m_queue != nullptr) {
        char* p = Enqueue(1 + sizeof value);
        *p++ = kInt;
        Store(p, value);
        return;
    }
    Reserve(12);
    m_used = static_cast<std::size_t>(FormatInt(m_buffer + m_used, value) - m_buffer);
}

void CClsWriter::PutPoint(std::string_view keyword, double x, double y, double z) {
    if (m_queue != nullptr && keyword == "GOTO/" && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        // The most frequent record: its opcode stands for the keyword.
        ++m_lines;
        char* p = Enqueue(1 + 3 * sizeof(double));
        *p++ = kGoto;
        p = Store(p, x);
        p = Store(p, y);
        Store(p, z);
        return;
    }
    if (keyword.size() > 64) {
        PutRaw(keyword);
        PutFixed4(x);
        PutRaw(",");
        PutFixed4(y);
        PutRaw(",");
        PutFixed4(z);
        EndLine();
        return;
    }
    x = Checked(x);
    y = Checked(y);
    z = Checked(z);
    ++m_lines;
    if (m_queue != nullptr) {
        char* p = Enqueue(2 + keyword.size() + 3 * sizeof(double));
        *p++ = kPoint;
        *p++ = static_cast<char>(keyword.size());
        std::memcpy(p, keyword.data(), keyword.size());
        p = Store(p + keyword.size(), x);
        p = Store(p, y);
        Store(p, z);
        return;
    }
    Reserve(64 + 3 * kFixed4MaxChars + 4);
    char* p = m_buffer + m_used;
    std::memcpy(p, keyword.data(), keyword.size());
    p = FormatFixed4(p + keyword.size(), x);
    *p++ = ',';
    p = FormatFixed4(p, y);
    *p++ = ',';
    p = FormatFixed4(p, z);
    *p++ = '\r';
    *p++ = '\n';
    m_used = static_cast<std::size_t>(p - m_buffer);
}

bool CClsWriter::Failed() const { return m_failed || (m_queue != nullptr && m_queue->failed.load()); }

bool CClsWriter::Flush() {
    if (m_queue == nullptr) {
        FlushBytes();
        return !m_failed;
    }
    HandOver();
    std::unique_lock<std::mutex> lock(m_queue->mutex);
    m_queue->changed.wait(lock, [this] { return m_queue->replayed == m_queue->handed; });
    return !m_queue->failed.load();
}

// --- the background thread ---------------------------------------------------

void CClsWriter::HandOver() {
    BatchQueue& q = *m_queue;
    const int mine = q.filling;
    q.batches[mine].used = static_cast<std::size_t>(m_queuePos - q.batches[mine].ops);
    if (q.batches[mine].used == 0) return;
    const int other = 1 - mine;
    std::unique_lock<std::mutex> lock(q.mutex);
    q.ready[mine] = true;
    ++q.handed;
    q.changed.notify_all();
    // The other batch must be replayed before it is filled again.
    q.changed.wait(lock, [&] { return !q.ready[other]; });
    q.filling = other;
    q.batches[other].used = 0;
    m_queuePos = q.batches[other].ops;
    m_queueEnd = m_queuePos + BatchQueue::kBatch;
}

void CClsWriter::Replay(const char* ops, std::size_t size) {
    const char* p = ops;
    const char* const end = ops + size;
    while (p < end) {
        const char op = *p++;
        switch (op) {
            case kRaw: {
                std::uint32_t n = 0;
                p = Load(p, n);
                m_inner->PutRaw(std::string_view(p, n));
                p += n;
                break;
            }
            case kFixed: {
                double v = 0;
                p = Load(p, v);
                m_inner->PutFixed4(v);
                break;
            }
            case kInt: {
                int v = 0;
                p = Load(p, v);
                m_inner->PutInt(v);
                break;
            }
            case kPoint: {
                const auto n = static_cast<std::size_t>(static_cast<unsigned char>(*p++));
                const std::string_view keyword(p, n);
                p += n;
                double x = 0, y = 0, z = 0;
                p = Load(p, x);
                p = Load(p, y);
                p = Load(p, z);
                m_inner->PutPoint(keyword, x, y, z);
                break;
            }
            case kGoto: {
                double x = 0, y = 0, z = 0;
                p = Load(p, x);
                p = Load(p, y);
                p = Load(p, z);
                m_inner->PutPoint("GOTO/", x, y, z);
                break;
            }
            default:
                m_inner->EndLine();
                break;
        }
    }
}

void CClsWriter::Worker() {
    BatchQueue& q = *m_queue;
    int next = 0;  // batches are handed over alternately, starting with the first
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            q.changed.wait(lock, [&] { return q.ready[next] || q.stop; });
            if (!q.ready[next]) return;  // stopped with nothing left
        }
        Replay(q.batches[next].ops, q.batches[next].used);
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            // The bytes of every batch handed over so far reach the sink before
            // Flush may return.
            if (q.replayed + 1 == q.handed) {
                lock.unlock();
                m_inner->FlushBytes();
                lock.lock();
            }
            if (m_inner->m_failed) q.failed = true;
            q.ready[next] = false;
            ++q.replayed;
        }
        q.changed.notify_all();
        next = 1 - next;
    }
}
