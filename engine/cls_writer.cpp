#include "cls_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "cls_format.h"

bool CFileSink::Write(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, m_file) == size) return true;
    if (m_error == 0) m_error = errno;
    return false;
}

void CClsWriter::FlushBytes() {
    if (m_used > 0) {
        if (!m_failed && !m_sink.Write(m_buffer, m_used)) m_failed = true;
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
    if (text.size() > kBufferSize - m_used) {
        FlushBytes();
        if (text.size() > kBufferSize) {
            if (!m_failed && !m_sink.Write(text.data(), text.size())) m_failed = true;
            return;
        }
    }
    std::memcpy(m_buffer + m_used, text.data(), text.size());
    m_used += text.size();
}

void CClsWriter::EndLine() {
    ++m_lines;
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
    Reserve(kFixed4MaxChars);
    m_used = static_cast<std::size_t>(FormatFixed4(m_buffer + m_used, value) - m_buffer);
}

void CClsWriter::PutInt(int value) {
    Reserve(12);
    m_used = static_cast<std::size_t>(FormatInt(m_buffer + m_used, value) - m_buffer);
}

void CClsWriter::PutPoint(std::string_view keyword, double x, double y, double z) {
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
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) {
        x = Checked(x);
        y = Checked(y);
        z = Checked(z);
    }
    ++m_lines;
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

bool CClsWriter::Flush() {
    FlushBytes();
    return !m_failed;
}
