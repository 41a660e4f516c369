#include "text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

std::ptrdiff_t CMemorySource::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t CFileSource::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::fread(buffer, 1, size, m_file);
    if (n == 0 && std::ferror(m_file)) {
        m_error = errno;
        return -1;
    }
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
    m_buffer[m_end] = '\0';
    return m_end > m_begin;
}

std::size_t CTextReader::ReadSlow(char* out, std::size_t max) {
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
