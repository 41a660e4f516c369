// Reads a source the way a Windows text-mode stream does, in chunks as fgets takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

    explicit CTextReader(CByteSource& source) : m_source(source), m_storage(new char[kBufferSize]) {}
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;

    // Copies the next chunk into `out` (at least max + 1 bytes) and terminates it.
    // Returns the number of characters taken; 0 means no line (end or error).
    std::size_t ReadChunk(char* out, std::size_t max);

    // The following are final once ReadChunk has returned 0.
    bool Failed() const { return m_failed; }
    // True when a Ctrl-Z ended the input before the source's own end.
    bool StoppedAtEofMark() const { return m_eofMark; }
    std::uint64_t BytesRead() const { return m_bytesRead; }
    std::uint64_t Size() const { return m_source.Size(); }

private:
    bool Fill();  // refills the buffer; false at the end of the input

    CByteSource& m_source;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_bytesRead = 0;
    bool m_eof = false;     // the source has nothing more (or Ctrl-Z was seen)
    bool m_failed = false;  // the source reported a read error
    bool m_eofMark = false; // a Ctrl-Z was seen
    std::unique_ptr<char[]> m_storage;  // on the heap: readers also live on small thread stacks
    char* const m_buffer = m_storage.get();
};
