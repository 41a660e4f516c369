// Buffered writer of CLS records: line ends as CR LF, numbers as "%.4f" in any locale.
#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "prefetch.h"

class CByteSink {
public:
    virtual ~CByteSink() = default;
    // Writes all `size` bytes; false on failure.
    virtual bool Write(const char* data, std::size_t size) = 0;
};

class CStringSink final : public CByteSink {
public:
    explicit CStringSink(std::string& out) : m_out(out) {}
    bool Write(const char* data, std::size_t size) override {
        m_out.append(data, size);
        return true;
    }

private:
    std::string& m_out;
};

// A file opened by the caller in binary mode; not closed here.
class CFileSink final : public CByteSink {
public:
    explicit CFileSink(std::FILE* file) : m_file(file) {}
    bool Write(const char* data, std::size_t size) override;

private:
    std::FILE* m_file;
};

// Writes the records in the order they are put. With `background` set, the
// numbers are formatted and the bytes written by threads of the writer's own
// while the caller goes on converting: the caller only queues the values, in a
// ring of batches of fixed size, so memory stays constant. Worker threads (on
// larger machines) format the batches side by side; one thread writes them in
// order. The bytes are the same.
class CClsWriter {
public:
    static constexpr std::size_t kBufferSize = 1 << 16;

    explicit CClsWriter(CByteSink& sink, bool background = false);
    CClsWriter(const CClsWriter&) = delete;
    CClsWriter& operator=(const CClsWriter&) = delete;
    ~CClsWriter();  // the owner calls Flush first; what is not flushed is lost

    // Writes text; every '\n' in it is stored as CR LF.
    void Put(std::string_view text);
    // Writes text that holds no line feed.
    void PutRaw(std::string_view text);
    // Writes a number as "%.4f" would with "." as the point.
    void PutFixed4(double value);
    // Writes a number as "%i" would.
    void PutInt(int value);
    // Writes "KEYWORDx,y,z" and a line end, the numbers as PutFixed4 writes them.
    void PutPoint(std::string_view keyword, double x, double y, double z);
    // PutPoint("GOTO/", x, y, z), the most frequent record: inline, and queued
    // as an operation of its own.
    void PutGoto(double x, double y, double z) {
        if (m_queue != nullptr && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
            ++m_lines;
            char* p = Enqueue(1 + 3 * sizeof(double));
            *p = kGotoOp;
            std::memcpy(p + 1, &x, sizeof x);
            std::memcpy(p + 1 + sizeof x, &y, sizeof y);
            std::memcpy(p + 1 + 2 * sizeof x, &z, sizeof z);
            return;
        }
        PutPoint("GOTO/", x, y, z);
    }
    // Writes a line end (CR LF).
    void EndLine();
    // Sends everything put so far to the sink and waits until it is there;
    // false when anything failed so far.
    bool Flush();

    // True when a write to the sink failed (with a background writer: known for
    // certain after Flush).
    bool Failed() const;
    // True when a value could not be written as a number (not finite).
    bool BadNumber() const { return m_badNumber; }
    // Number of line ends written so far: the next record is on line Lines() + 1.
    std::uint64_t Lines() const { return m_lines; }

private:
    static constexpr char kGotoOp = 'G';  // a queued GOTO record
    struct OpBatch;     // queued operations, then their bytes
    struct BatchQueue;  // the ring of batches and the background threads

    void Reserve(std::size_t size);
    void FlushBytes();
    // Background mode: room for `size` bytes of queued operations.
    char* Enqueue(std::size_t size) {
        if (static_cast<std::size_t>(m_queueEnd - m_queuePos) < size) HandOver();
        char* p = m_queuePos;
        m_queuePos += size;
        // The batch was last read in another thread: ask for its cache lines for
        // writing well ahead, so that the stores do not wait for them one by one.
        if (m_queueEnd - m_queuePos > kWriteAhead) morvex::PrefetchForWrite(m_queuePos + kWriteAhead);
        return p;
    }
    static constexpr std::ptrdiff_t kWriteAhead = 1024;
    void HandOver();
    void TakeBatch();
    // Formats the operations of `batch` into its bytes.
    static void Format(OpBatch& batch);
    void Replay(const char* ops, std::size_t size);
    void FormatWorker();
    void WriteWorker();
    double Checked(double value);

    CByteSink& m_sink;
    char m_buffer[kBufferSize];
    std::size_t m_used = 0;
    std::uint64_t m_lines = 0;
    bool m_failed = false;
    bool m_badNumber = false;

    std::unique_ptr<BatchQueue> m_queue;  // null: format in the caller's thread
    OpBatch* m_filling = nullptr;           // the batch the caller fills
    char* m_queuePos = nullptr;             // where the next operation goes in it
    char* m_queueEnd = nullptr;             // end of that batch
};
