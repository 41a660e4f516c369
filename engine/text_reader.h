// Reads a source the way a Windows text-mode stream does, in chunks as fgets takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "prefetch.h"

// Raw bytes of a source.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    // Reads up to `size` bytes; returns the number read, 0 at the end, -1 on an error.
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
    // Size of the whole source in bytes, 0 when unknown.
    virtual std::uint64_t Size() const { return 0; }
};

class CMemorySource final : public CByteSource {
public:
    explicit CMemorySource(std::string_view bytes) : m_bytes(bytes) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override;
    std::uint64_t Size() const override { return m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// A source file opened by the caller in binary mode; not closed here.
class CFileSource final : public CByteSource {
public:
    CFileSource(std::FILE* file, std::uint64_t size) : m_file(file), m_size(size) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override;
    std::uint64_t Size() const override { return m_size; }

private:
    std::FILE* m_file;
    std::uint64_t m_size;
};

// Text-mode emulation over a byte source: CR LF arrives as LF, a lone CR stays,
// byte 26 (Ctrl-Z) ends the input. ReadChunk takes characters until it has taken a
// line feed or `max` characters, or the input ends, like fgets with a buffer of
// max + 1 characters.
//
// With `backgroundChunk` set (not 0), a thread of the reader's own reads the
// source and cuts it into chunks of at most that many characters ahead of the
// caller, in a ring of batches of fixed size; every ReadChunk must then ask for
// that many characters. The chunks are the same. The thread starts with the
// first ReadChunk.

// Work a background reader does on every chunk ahead of the caller, in worker
// threads on larger machines: `scan` reads the zero-terminated chunk of `length`
// characters, writes at most `size` (< 256) bytes of annotation and returns how
// many it wrote; the caller then finds them at Annotation().
struct CChunkScan {
    std::size_t size;
    std::size_t (*scan)(const char* chunk, std::size_t length, char* annotation);
};

class CTextReader {
public:
    static constexpr std::size_t kBufferSize = 1 << 16;

    explicit CTextReader(CByteSource& source, std::size_t backgroundChunk = 0);
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;
    ~CTextReader();

    // Copies the next chunk into `out` (at least max + 1 bytes) and terminates it.
    // Returns the number of characters taken; 0 means no line (end or error).
    std::size_t ReadChunk(char* out, std::size_t max);

    // For a background reader: the next chunk where it lies, zero-terminated, with
    // its length in `n` (0 at the end); it stays there until the second TakeChunk
    // after this one. Null for other readers. The bytes behind the chunk's
    // terminator are readable up to the chunk's start + kChunkReadable.
    static constexpr std::size_t kChunkReadable = 128;
    // Inline while the batch in hand lasts: the converting thread calls it for
    // every block.
    char* TakeChunk(std::size_t& n) {
        if (m_takePos < m_streamEnd) return TakeSlot(n);
        return TakeChunkFromNextBatch(n);
    }

    // True when a thread of the reader's own cuts the chunks.
    bool Background() const { return m_chunk != 0; }
    // Has `scan` done on every chunk in the reader's threads; `scan` must outlive
    // the reading. Takes effect (and returns true) only for a background reader
    // before its first ReadChunk.
    bool SetChunkScan(const CChunkScan* scan) {
        if (m_chunk == 0 || m_started) return false;
        m_scan = scan;
        return true;
    }
    // What the chunk scan made of the chunk the last ReadChunk or TakeChunk
    // returned; it stays as long as that chunk would (until the next ReadChunk,
    // the second TakeChunk after). Null without a chunk scan.
    const void* Annotation() const { return m_annotation; }

    // The following are final once ReadChunk has returned 0.
    bool Failed() const;
    // True when a Ctrl-Z ended the input before the source's own end.
    bool StoppedAtEofMark() const;
    std::uint64_t BytesRead() const;
    std::uint64_t Size() const { return m_source.Size(); }

private:
    struct ChunkQueue;

    bool Fill();  // refills the buffer; false at the end of the input
    std::size_t ReadDirect(char* out, std::size_t max);
    std::size_t ReadQueued(char* out);
    char* TakeQueued(std::size_t& n);
    char* TakeChunkFromNextBatch(std::size_t& n);
    // The slot at m_takePos, which lies before m_streamEnd.
    char* TakeSlot(std::size_t& n) {
        char* slot = m_takePos;
        n = static_cast<unsigned char>(slot[0]);
        m_takePos += 2 + n;
        if (m_scan != nullptr) {
            m_annotation = m_takePos + 1;
            m_takePos += 1 + static_cast<unsigned char>(m_takePos[0]);
        }
        // The batch was written in another thread: ask for what comes next
        // before it is needed.
        morvex::PrefetchForRead(m_takePos + 1024);
        return slot + 1;
    }
    void Start();
    void Worker();
    void ScanWorker();

    struct ChunkBatch;

    // What the background threads only read, set before they start.
    CByteSource& m_source;
    std::size_t m_chunk = 0;     // characters a background chunk takes at most; 0: no background
    const CChunkScan* m_scan = nullptr;
    std::unique_ptr<ChunkQueue> m_queue;  // null: read in the caller's thread

    // The reading itself: the caller's, or the reader thread's alone. Cache lines
    // of their own, so that the caller and the reader's thread do not contend
    // for them with every chunk.
    alignas(64) std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_bytesRead = 0;
    bool m_eof = false;     // the source has nothing more (or Ctrl-Z was seen)
    bool m_failed = false;  // the source reported a read error
    bool m_eofMark = false; // a Ctrl-Z was seen
    alignas(64) char m_buffer[kBufferSize];

    // The caller's side of a background reader.
    alignas(64) bool m_started = false;  // the background threads run
    bool m_ended = false;                // every batch has been taken
    const void* m_annotation = nullptr;
    ChunkBatch* m_taking = nullptr;      // the batch the caller takes chunks from
    ChunkBatch* m_previous = nullptr;    // the one before, still held for the chunks taken from it
    char m_end0[kChunkReadable] = {};    // the empty chunk at the end
    char* m_takePos = nullptr;           // the caller's place in its stream of slots
    char* m_streamEnd = nullptr;         // the end of that stream
    std::uint64_t m_takenBytes = 0;      // bytes of the source read once that batch was cut
    char m_pad[64 - sizeof(std::size_t)];
};
