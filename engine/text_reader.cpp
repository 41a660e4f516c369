#include "text_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "batch_ring.h"

std::ptrdiff_t CMemorySource::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t CFileSource::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::fread(buffer, 1, size, m_file);
    if (n == 0 && std::ferror(m_file)) return -1;
    return static_cast<std::ptrdiff_t>(n);
}

bool CTextReader::Fill() {
    if (m_eof) return false;
    // Keep an unconsumed CR at the front: whether it pairs with an LF is only
    // known once the next byte is in.
    std::size_t keep = m_end - m_begin;
    if (keep > 0) std::memmove(m_buffer, m_buffer + m_begin, keep);
    m_begin = 0;
    m_end = keep;
    while (m_end < kBufferSize) {
        const std::ptrdiff_t n = m_source.Read(m_buffer + m_end, kBufferSize - m_end);
        if (n < 0) {
            m_failed = true;
            m_eof = true;
            break;
        }
        if (n == 0) {
            m_eof = true;
            break;
        }
        // Ctrl-Z ends the input: nothing behind it is ever seen.
        const void* eofMark = std::memchr(m_buffer + m_end, 26, static_cast<std::size_t>(n));
        m_bytesRead += static_cast<std::uint64_t>(n);
        if (eofMark != nullptr) {
            m_end = static_cast<std::size_t>(static_cast<const char*>(eofMark) - m_buffer);
            m_eof = true;
            m_eofMark = true;
            break;
        }
        m_end += static_cast<std::size_t>(n);
        break;  // one read per fill; the caller asks again when it needs more
    }
    return m_end > m_begin;
}

std::size_t CTextReader::ReadDirect(char* out, std::size_t max) {
    // Fast path: a whole short line lies in the buffer, ending in LF or CR LF with
    // no other CR in it (Fill has already cut the buffer at a Ctrl-Z).
    if (m_end - m_begin > max) {
        const char* src = m_buffer + m_begin;
        if (const void* found = std::memchr(src, '\n', max + 1)) {
            const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - src);
            const void* cr = std::memchr(src, '\r', lf);
            if (cr == nullptr && lf < max) {
                std::memcpy(out, src, lf + 1);
                out[lf + 1] = '\0';
                m_begin += lf + 1;
                return lf + 1;
            }
            if (lf > 0 && cr == src + lf - 1 && lf <= max) {
                std::memcpy(out, src, lf - 1);
                out[lf - 1] = '\n';
                out[lf] = '\0';
                m_begin += lf + 1;
                return lf;
            }
        }
    }
    std::size_t taken = 0;
    while (taken < max) {
        if (m_begin == m_end || (m_buffer[m_begin] == '\r' && m_begin + 1 == m_end && !m_eof)) {
            if (!Fill()) {
                if (m_begin == m_end) break;
            }
            if (m_begin == m_end) break;
        }
        const char c = m_buffer[m_begin];
        if (c == '\r') {
            if (m_begin + 1 < m_end && m_buffer[m_begin + 1] == '\n') {
                // CR LF arrives as one LF.
                m_begin += 2;
                out[taken++] = '\n';
                break;
            }
            if (m_begin + 1 == m_end && !m_eof) continue;  // need the next byte first
            ++m_begin;  // a lone CR stays
            out[taken++] = '\r';
            continue;
        }
        // Copy a run up to the next CR or LF in one go.
        const std::size_t want = std::min(max - taken, m_end - m_begin);
        const char* src = m_buffer + m_begin;
        const void* lf = std::memchr(src, '\n', want);
        std::size_t n = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - src) : want;
        if (const void* cr = std::memchr(src, '\r', n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(cr) - src);
        }
        if (n < want && src[n] == '\n') {
            std::memcpy(out + taken, src, n + 1);
            taken += n + 1;
            m_begin += n + 1;
            break;
        }
        std::memcpy(out + taken, src, n);
        taken += n;
        m_begin += n;
    }
    out[taken] = '\0';
    return taken;
}

// --- reading ahead in threads of the reader's own ----------------------------------

// A batch of chunks. Each slot is the chunk's length (one byte), its characters
// and the terminator; with a chunk scan, the annotation's length (one byte) and
// the annotation follow. The caller reads one stream of such slots: `bytes` when
// the reader's thread wrote the slots whole, `out` when workers added the
// annotations (copying the chunks, so that each stream has one writer and the
// caller reads from one place).
struct CTextReader::ChunkBatch {
    static constexpr std::size_t kBytes = 1 << 16;
    static constexpr std::size_t kMaxChunks = 2048;
    static constexpr std::size_t kSlack = kChunkReadable;  // readable behind the last slot
    char bytes[kBytes + kSlack];
    std::size_t used = 0;         // of bytes
    std::size_t count = 0;        // chunks in the batch
    std::uint64_t bytesRead = 0;  // of the source once this batch was cut
    std::unique_ptr<char[]> out;  // with workers: the slots with annotations, made with the first use
    std::size_t outUsed = 0;
};

// The reader's thread cuts chunks into the ring's batches; worker threads (if
// any) scan them; the caller takes them in order.
struct CTextReader::ChunkQueue {
    ChunkQueue(unsigned workers, bool scanByWorkers)
        : ring(workers + 6, scanByWorkers, /*spin=*/morvex::StageWorkers() > 0), workerCount(scanByWorkers ? workers : 0) {}
    morvex::CBatchRing<ChunkBatch> ring;
    unsigned workerCount;
    std::thread reader;
    std::unique_ptr<std::thread[]> workers;
    // Set by the reader's thread before it closes the ring; read by the caller
    // once the ring is closed, or by anyone after the threads have ended.
    bool failed = false;
    bool eofMark = false;
    std::uint64_t bytesRead = 0;
};

CTextReader::CTextReader(CByteSource& source, std::size_t backgroundChunk) : m_source(source) {
    if (backgroundChunk != 0 && backgroundChunk < 256 && std::thread::hardware_concurrency() > 1) {
        m_chunk = backgroundChunk;  // the threads start with the first ReadChunk
    }
}

CTextReader::~CTextReader() {
    if (m_started) {
        m_queue->ring.Stop();
        m_queue->reader.join();
        for (unsigned i = 0; i < m_queue->workerCount; ++i) m_queue->workers[i].join();
    }
}

bool CTextReader::Failed() const { return m_started ? m_queue->failed : m_failed; }
bool CTextReader::StoppedAtEofMark() const { return m_started ? m_queue->eofMark : m_eofMark; }
std::uint64_t CTextReader::BytesRead() const { return m_started ? m_takenBytes : m_bytesRead; }

std::size_t CTextReader::ReadChunk(char* out, std::size_t max) {
    if (m_chunk == 0) return ReadDirect(out, max);
    if (!m_started) Start();
    return ReadQueued(out);
}

void CTextReader::Start() {
    {
        m_started = true;
        const unsigned workers = m_scan != nullptr ? morvex::StageWorkers() : 0;
        m_queue = std::make_unique<ChunkQueue>(workers, workers > 0);
        m_queue->reader = std::thread([this] { Worker(); });
        if (workers > 0) {
            m_queue->workers = std::make_unique<std::thread[]>(workers);
            for (unsigned i = 0; i < workers; ++i) m_queue->workers[i] = std::thread([this] { ScanWorker(); });
        }
    }
}

void CTextReader::Worker() {
    ChunkQueue& q = *m_queue;
    const std::size_t chunk = m_chunk;
    const CChunkScan* const scan = m_scan != nullptr && q.workerCount == 0 ? m_scan : nullptr;  // scanned here
    const std::size_t room = chunk + 2 + (scan != nullptr ? 1 + scan->size : 0);  // for one slot at most
    bool end = false;
    while (!end) {
        ChunkBatch* batch = q.ring.BeginFill();
        if (batch == nullptr) return;  // stopped
        batch->used = 0;
        batch->count = 0;
        while (ChunkBatch::kBytes - batch->used >= room && batch->count < ChunkBatch::kMaxChunks) {
            char* slot = batch->bytes + batch->used;
            // ReadChunk terminates the chunk behind its characters: room for it is left.
            const std::size_t n = ReadDirect(slot + 1, chunk);
            if (n == 0) {
                end = true;
                break;
            }
            slot[0] = static_cast<char>(n);
            batch->used += 2 + n;
            if (scan != nullptr) {
                char* note = batch->bytes + batch->used;
                const std::size_t length = scan->scan(slot + 1, n, note + 1);
                note[0] = static_cast<char>(length);
                batch->used += 1 + length;
            }
            ++batch->count;
        }
        batch->bytesRead = m_bytesRead;
        if (end) {
            q.failed = m_failed;
            q.eofMark = m_eofMark;
            q.bytesRead = m_bytesRead;
        }
        q.ring.EndFill(q.workerCount == 0);
    }
    q.ring.Close();
}

void CTextReader::ScanWorker() {
    ChunkQueue& q = *m_queue;
    std::size_t (*const scan)(const char*, std::size_t, char*) = m_scan->scan;
    const std::size_t outSize = ChunkBatch::kBytes + ChunkBatch::kMaxChunks * (1 + m_scan->size) + ChunkBatch::kSlack;
    while (ChunkBatch* batch = q.ring.BeginWork()) {
        if (batch->out == nullptr) batch->out.reset(new char[outSize]);  // not zeroed: what the caller interprets is written first
        char* out = batch->out.get();
        for (std::size_t pos = 0; pos < batch->used;) {
            const char* slot = batch->bytes + pos;
            const std::size_t n = static_cast<unsigned char>(slot[0]);
            std::memcpy(out, slot, n + 2);
            const std::size_t length = scan(out + 1, n, out + n + 3);
            out[n + 2] = static_cast<char>(length);
            out += n + 3 + length;
            pos += 2 + n;
        }
        batch->outUsed = static_cast<std::size_t>(out - batch->out.get());
        q.ring.EndWork(batch);
    }
}

std::size_t CTextReader::ReadQueued(char* out) {
    std::size_t n = 0;
    const char* chunk = TakeQueued(n);
    std::memcpy(out, chunk, n + 1);
    return n;
}

char* CTextReader::TakeChunkFromNextBatch(std::size_t& n) {
    if (m_chunk == 0) return nullptr;
    if (!m_started) Start();
    return TakeQueued(n);
}

char* CTextReader::TakeQueued(std::size_t& n) {
    ChunkQueue& q = *m_queue;
    for (;;) {
        if (m_takePos < m_streamEnd) return TakeSlot(n);
        if (m_taking != nullptr) {
            // This batch is used up. The one before it goes back to the reader's
            // thread: the caller may still hold a chunk of this one.
            if (m_previous != nullptr) q.ring.EndTake();
            m_previous = m_taking;
            m_taking = nullptr;
        }
        if (m_ended) break;
        m_taking = q.ring.BeginTake();
        if (m_taking == nullptr) {
            // The end: every batch has been taken (the reader's thread has set the
            // outcome before it closed the ring).
            m_ended = true;
            m_takenBytes = q.bytesRead;
            break;
        }
        m_takenBytes = m_taking->bytesRead;
        const bool workers = m_scan != nullptr && q.workerCount > 0;
        m_takePos = workers ? m_taking->out.get() : m_taking->bytes;
        m_streamEnd = m_takePos + (workers ? m_taking->outUsed : m_taking->used);
    }
    n = 0;
    m_end0[0] = '\0';
    return m_end0;
}
