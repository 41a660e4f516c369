#include "cls_writer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "batch_ring.h"
#include "byte_pack.h"
#include "cls_format.h"

bool CFileSink::Write(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, m_file) == size;
}

// Operations queued by the caller, and the bytes a worker formats them into.
struct CClsWriter::OpBatch {
    static constexpr std::size_t kOps = 1 << 15;
    char ops[kOps];
    std::size_t used = 0;
    std::string bytes;
};

// The caller fills batches; format workers (or, without, the writing thread)
// turn them into bytes; the writing thread hands the bytes to the sink in order.
struct CClsWriter::BatchQueue {
    explicit BatchQueue(unsigned workers) : ring(workers + 4, workers > 0, /*spin=*/workers > 0), workerCount(workers) {}
    morvex::CBatchRing<OpBatch> ring;
    unsigned workerCount;
    std::thread writer;
    std::unique_ptr<std::thread[]> workers;
    std::atomic<bool> failed{false};
};

namespace {

enum Op : char { kRaw = 'R', kFixed = 'F', kInt = 'I', kPoint = 'P', kEnd = 'E' };

using morvex::LoadBytes;
using morvex::StoreBytes;

}  // namespace

CClsWriter::CClsWriter(CByteSink& sink, bool background) : m_sink(sink) {
    if (background && std::thread::hardware_concurrency() > 1) {
        const unsigned workers = morvex::StageWorkers();
        m_queue = std::make_unique<BatchQueue>(workers);
        m_queue->writer = std::thread([this] { WriteWorker(); });
        if (workers > 0) {
            m_queue->workers = std::make_unique<std::thread[]>(workers);
            for (unsigned i = 0; i < workers; ++i) m_queue->workers[i] = std::thread([this] { FormatWorker(); });
        }
        TakeBatch();
    }
}

CClsWriter::~CClsWriter() {
    if (m_queue != nullptr) {
        m_queue->ring.Stop();
        m_queue->writer.join();
        for (unsigned i = 0; i < m_queue->workerCount; ++i) m_queue->workers[i].join();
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
            p = StoreBytes(p, static_cast<std::uint32_t>(n));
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
        StoreBytes(p, value);
        return;
    }
    Reserve(kFixed4MaxChars);
    m_used = static_cast<std::size_t>(FormatFixed4(m_buffer + m_used, value) - m_buffer);
}

void CClsWriter::PutInt(int value) {
    if (m_queue != nullptr) {
        char* p = Enqueue(1 + sizeof value);
        *p++ = kInt;
        StoreBytes(p, value);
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
        *p++ = kGotoOp;
        p = StoreBytes(p, x);
        p = StoreBytes(p, y);
        StoreBytes(p, z);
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
        p = StoreBytes(p + keyword.size(), x);
        p = StoreBytes(p, y);
        StoreBytes(p, z);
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
    m_queue->ring.WaitIdle();
    return !m_queue->failed.load();
}

// --- the background threads ----------------------------------------------------

void CClsWriter::TakeBatch() {
    m_filling = m_queue->ring.BeginFill();
    m_filling->used = 0;
    m_queuePos = m_filling->ops;
    m_queueEnd = m_queuePos + OpBatch::kOps;
}

void CClsWriter::HandOver() {
    const auto used = static_cast<std::size_t>(m_queuePos - m_filling->ops);
    if (used == 0) return;
    m_filling->used = used;
    m_queue->ring.EndFill(false);
    TakeBatch();
}

void CClsWriter::Format(OpBatch& batch) {
    batch.bytes.clear();
    CStringSink sink(batch.bytes);
    CClsWriter inner(sink);
    inner.Replay(batch.ops, batch.used);
    inner.FlushBytes();
}

void CClsWriter::FormatWorker() {
    BatchQueue& q = *m_queue;
    while (OpBatch* batch = q.ring.BeginWork()) {
        Format(*batch);
        q.ring.EndWork(batch);
    }
}

void CClsWriter::WriteWorker() {
    BatchQueue& q = *m_queue;
    while (OpBatch* batch = q.ring.BeginTake()) {
        if (q.workerCount == 0) Format(*batch);
        if (!q.failed.load(std::memory_order_relaxed) && !m_sink.Write(batch->bytes.data(), batch->bytes.size())) {
            q.failed = true;
        }
        // A batch of unusually long numbers does not keep its memory.
        if (batch->bytes.capacity() > 8 * OpBatch::kOps) std::string().swap(batch->bytes);
        q.ring.EndTake();
    }
}

// Replays queued operations into this (direct) writer.
void CClsWriter::Replay(const char* ops, std::size_t size) {
    const char* p = ops;
    const char* const end = ops + size;
    while (p < end) {
        const char op = *p++;
        switch (op) {
            case kRaw: {
                std::uint32_t n = 0;
                p = LoadBytes(p, n);
                PutRaw(std::string_view(p, n));
                p += n;
                break;
            }
            case kFixed: {
                double v = 0;
                p = LoadBytes(p, v);
                PutFixed4(v);
                break;
            }
            case kInt: {
                int v = 0;
                p = LoadBytes(p, v);
                PutInt(v);
                break;
            }
            case kPoint: {
                const auto n = static_cast<std::size_t>(static_cast<unsigned char>(*p++));
                const std::string_view keyword(p, n);
                p += n;
                double x = 0, y = 0, z = 0;
                p = LoadBytes(p, x);
                p = LoadBytes(p, y);
                p = LoadBytes(p, z);
                PutPoint(keyword, x, y, z);
                break;
            }
            case kGotoOp: {
                double x = 0, y = 0, z = 0;
                p = LoadBytes(p, x);
                p = LoadBytes(p, y);
                p = LoadBytes(p, z);
                PutPoint("GOTO/", x, y, z);
                break;
            }
            default:
                EndLine();
                break;
        }
    }
}
