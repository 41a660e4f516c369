// Reads a source the way a Windows text-mode stream does, in chunks as fgets takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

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
    // The C library's error number of the failed read, 0 when none failed.
    int Error() const { return m_error; }

private:
    std::FILE* m_file;
    std::uint64_t m_size;
    int m_error = 0;
};

// Text-mode emulation over a byte source: CR LF arrives as LF, a lone CR stays,
// byte 26 (Ctrl-Z) ends the input. ReadChunk takes characters until it has taken
// a line feed or `max` characters, or the input ends, like fgets with a buffer of
// max + 1 characters.
class CTextReader {
public:
    // Large reads: the fewer system calls a tape takes, the faster it is read.
    static constexpr std::size_t kBufferSize = 1 << 18;

    explicit CTextReader(CByteSource& source) : m_source(source), m_storage(new char[kBufferSize + 1]) {
        m_buffer[0] = '\0';
    }
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;

    // Copies the next chunk into `out` (at least max + 1 bytes) and terminates it.
    // Returns the number of characters taken; 0 means no line (end or error).
    std::size_t ReadChunk(char* out, std::size_t max) {
        // Fast path, inline for every block: a whole short line lies in the
        // buffer (Fill has already cut it at a Ctrl-Z). Only the CR right before
        // its LF changes; a CR anywhere else is a character like any other.
        if (m_end - m_begin > max) {
            const char* src = m_buffer + m_begin;
            if (const void* found = std::memchr(src, '\n', max + 1)) {
                const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - src);
                if (lf > 0 && src[lf - 1] == '\r') {
                    if (lf <= max) {
                        CopyLine(out, src, lf - 1);
                        out[lf - 1] = '\n';
                        out[lf] = '\0';
                        m_begin += lf + 1;
                        return lf;
                    }
                } else if (lf < max) {
                    CopyLine(out, src, lf + 1);
                    out[lf + 1] = '\0';
                    m_begin += lf + 1;
                    return lf + 1;
                }
            }
        }
        return ReadSlow(out, max);
    }

    // The next chunk as ReadChunk takes it, without a copy where it can be had in
    // place: `text` then points into the reader's buffer, valid until the next
    // read, and the chunk ends with its line feed (a CR LF is made one LF where
    // it stands). Any other chunk (a piece of a long line, a line across the
    // buffer's end, the last line without a line end) is copied into `spare`
    // (at least max + 1 bytes) and terminated, and `text` points there. So a
    // chunk always ends with '\n' or is followed by '\0'. Returns the number of
    // characters; 0 means no line (end or error).
    std::size_t NextChunk(const char*& text, char* spare, std::size_t max) {
        if (m_end - m_begin > max) {
            const char* src = m_buffer + m_begin;
            if (const void* found = std::memchr(src, '\n', max + 1)) {
                if (const std::size_t n = TakeLine(static_cast<std::size_t>(static_cast<const char*>(found) - src), max)) {
                    text = src;
                    return n;
                }
            }
        }
        text = spare;
        return ReadSlow(spare, max);
    }

    // What the buffer holds of the source from the next chunk on, in place and
    // followed by a '\0': for a scan that finds the end of the line itself and
    // then takes it with TakeLine.
    const char* Ahead() const { return m_buffer + m_begin; }

    // Takes the line whose LF is at Ahead()[lf] when NextChunk would give it
    // whole within `max` characters, as NextChunk gives it in place (a CR before
    // the LF made one LF where it stands): returns its length. Returns 0 and
    // takes nothing for a longer line, which NextChunk gives in pieces.
    std::size_t TakeLine(std::size_t lf, std::size_t max) {
        char* src = m_buffer + m_begin;
        if (lf > 0 && src[lf - 1] == '\r') {
            if (lf > max) return 0;
            src[lf - 1] = '\n';
            m_begin += lf + 1;
            return lf;
        }
        if (lf >= max) return 0;
        m_begin += lf + 1;
        return lf + 1;
    }

    // True when a read would give one more chunk. The buffer may be refilled,
    // which ends the validity of a chunk given in place.
    bool HasMore() { return m_begin < m_end || Fill(); }

    // The following are final once ReadChunk has returned 0.
    bool Failed() const { return m_failed; }
    // True when a Ctrl-Z ended the input before the source's own end.
    bool StoppedAtEofMark() const { return m_eofMark; }
    std::uint64_t BytesRead() const { return m_bytesRead; }
    std::uint64_t Size() const { return m_source.Size(); }

private:
    // Copies the n characters of a line. Most lines are short: they go as one
    // copy of a fixed size, which the compiler makes a few moves (`out` and
    // `src` both have room for it: a line buffer, and the more than `max`
    // characters the fast path has in the buffer).
    static void CopyLine(char* out, const char* src, std::size_t n) {
        constexpr std::size_t kShort = 32;
        if (n <= kShort) {
            std::memcpy(out, src, kShort);
        } else {
            std::memcpy(out, src, n);
        }
    }
    bool Fill();  // refills the buffer; false at the end of the input
    std::size_t ReadSlow(char* out, std::size_t max);  // lines across the buffer's end, long lines

    CByteSource& m_source;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_bytesRead = 0;
    bool m_eof = false;     // the source has nothing more (or Ctrl-Z was seen)
    bool m_failed = false;  // the source reported a read error
    bool m_eofMark = false; // a Ctrl-Z was seen
    // On the heap: readers also live on small thread stacks. One byte more than
    // the buffer for the '\0' behind what it holds.
    std::unique_ptr<char[]> m_storage;
    char* const m_buffer = m_storage.get();
};
