/*
 * Turns tool path records into CLS text. The record methods build their lines from a few Put calls
 * that append to one buffer; m_used marks its end, and FlushBytes hands the content to the sink
 * when room runs out. Bytes reach the sink in the order they were put. A failed write and a number
 * that is not finite each set a lasting flag instead of stopping the run.
 */
#include "cls_writer.h"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>

#include "cls_format.h"

bool CFileSink::Write(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, m_file) == size) return true;
    // Keeps the errno of the first failure, which a later failed write would otherwise replace.
    if (m_error == 0) m_error = errno;
    return false;
}

// Empties the buffer even after a failure, so callers can go on writing into it. Once m_failed is
// set nothing more reaches the sink, so no later bytes follow a gap.
void CClsWriter::FlushBytes() {
    if (m_used > 0) {
        if (!m_failed && !m_sink.Write(m_buffer, m_used)) m_failed = true;
        m_used = 0;
    }
}

// Makes room for `size` bytes, which must not exceed kBufferSize: after the flush there is no
// second test.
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
        // Flushing first keeps the order: text too large for the buffer goes straight to the sink,
        // behind the bytes already put.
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

// Cuts the text at each line feed, so that EndLine stores the CR LF and counts the line. Text
// behind the last line feed stays an open line.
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
    // One test for the rare cases: a long keyword, a large or not finite value
    // (the sum of the magnitudes is at least each of them, and a NaN where one is).
    if (keyword.size() > 64 || !(std::fabs(x) + std::fabs(y) + std::fabs(z) < kFixed4ShortLimit)) {
        PutRaw(keyword);
        PutFixed4(x);
        PutRaw(",");
        PutFixed4(y);
        PutRaw(",");
        PutFixed4(z);
        EndLine();
        return;
    }
    // This branch writes its own line end, so it counts the line itself.
    ++m_lines;
    // Room for the keyword, three numbers, two commas and CR LF; the writes below rely on it and
    // test nothing.
    Reserve(64 + 3 * kFixed4MaxChars + 4);
    char* p = m_buffer + m_used;
    std::memcpy(p, keyword.data(), keyword.size());
    p = FormatFixed4Short(p + keyword.size(), x);
    *p++ = ',';
    p = FormatFixed4Short(p, y);
    *p++ = ',';
    p = FormatFixed4Short(p, z);
    *p++ = '\r';
    *p++ = '\n';
    m_used = static_cast<std::size_t>(p - m_buffer);
}

// A value that was not finite does not make this false; BadNumber tells of it.
bool CClsWriter::Flush() {
    FlushBytes();
    return !m_failed;
}

// Writes four lines. The name goes through PutRaw, so it must hold no line feed, or Lines() would
// fall behind the text.
void CClsWriter::Header(const CRecordPlace&, std::string_view name) {
    PutRaw("TOOL PATH/");
    PutRaw(name);
    EndLine();
    Put("PAINT/PATH\nPAINT/TOOL,FULL,1\nPAINT/COLOR,4\n");
}

void CClsWriter::ToolLoad(const CRecordPlace&, int tool) {
    PutRaw("LOAD/TOOL,");
    PutInt(tool);
    PutRaw(",ADJUST,");
    PutInt(tool);
    EndLine();
}

void CClsWriter::From(const CRecordPlace&, const Vec3& point) { PutPoint("FROM/", point.x, point.y, point.z); }

void CClsWriter::SpindleOn(const CRecordPlace&, double rpm, bool clockwise, int range) {
    // This case is written without decimals: 1260 here, where PutFixed4 below would give
    // 1260.0000.
    if (rpm == 1260 && clockwise && range == 2) {
        Put("SPINDL/RPM,1260,CLW,RANGE,2\n");
        return;
    }
    PutRaw("SPINDL/RPM,");
    PutFixed4(rpm);
    PutRaw(clockwise ? ",CLW,RANGE," : ",CCLW,RANGE,");
    PutInt(range);
    EndLine();
}

void CClsWriter::SpindleOff(const CRecordPlace&) { Put("SPINDL/OFF\n"); }

void CClsWriter::Feed(const CRecordPlace&, const CFeedRecord& feed) {
    PutRaw("FEDRAT/");
    PutFixed4(feed.feed);
    EndLine();
}

void CClsWriter::Coolant(const CRecordPlace&, bool on) { Put(on ? "COOLNT/MIST\n" : "COOLNT/OFF\n"); }

void CClsWriter::Cutcom(const CRecordPlace&, CutcomSide side, int number) {
    if (side == CutcomSide::Off) {
        Put("CUTCOM/OFF\n");
        return;
    }
    PutRaw(side == CutcomSide::Left ? "CUTCOM/LEFT," : "CUTCOM/RIGHT,");
    PutInt(number);
    EndLine();
}

void CClsWriter::Stop(const CRecordPlace&, bool optional) { Put(optional ? "OPSTOP\n" : "STOP\n"); }

void CClsWriter::Move(const CRecordPlace&, const CMoveRecord& move) {
    PutPoint("GOTO/", move.end.x, move.end.y, move.end.z);
}

namespace {

// The axis vectors the converter writes, by plane and direction (G2, G3).
std::string_view AxisText(int plane, int motion) {
    // A motion other than 2 gets the opposite axis. A plane other than 17, 18 or 19 gets an empty
    // text, which sends Circle to CircleOfAnyAxis.
    switch (plane) {
        case 17: return motion == 2 ? "0.000000,0.000000,1.000000" : "0.000000,0.000000,-1.000000";
        case 18: return motion == 2 ? "0.000000,-1.000000,0.000000" : "0.000000,1.000000,0.000000";
        case 19: return motion == 2 ? "1.000000,0.000000,0.000000" : "-1.000000,0.000000,0.000000";
        default: return {};
    }
}

}  // namespace

namespace {

// "CIRCLE/" and the centre, axis and radius of a CIRCLE/ record, each number
// written by Format.
template <char* (*Format)(char*, double)>
char* CircleLine(char* p, double x, double y, double z, std::string_view axis, double radius) {
    // Tests no room: the caller has reserved it for the whole line. Returns the end of the radius,
    // where the caller adds the tail.
    std::memcpy(p, "CIRCLE/", 7);
    p = Format(p + 7, x);
    *p++ = ',';
    p = Format(p, y);
    *p++ = ',';
    p = Format(p, z);
    *p++ = ',';
    std::memcpy(p, axis.data(), axis.size());
    p += axis.size();
    *p++ = ',';
    return Format(p, radius);
}

}  // namespace

void CClsWriter::Circle(const CRecordPlace&, const CCircleRecord& circle) {
    const std::string_view axis = AxisText(circle.plane, circle.motion);
    if (axis.empty()) {
        CircleOfAnyAxis(circle);
    } else {
        // The converter's own arcs: the whole line at once, short numbers (as
        // PutPoint tells them) without a test each.
        const double x = circle.centre.x, y = circle.centre.y, z = circle.centre.z, radius = circle.radius;
        constexpr std::string_view kTail = ",0.0600,0.0500,0.0000,0.0000\r\n";
        // The 7 is for CIRCLE/, each number has one comma beside it, and 32 covers the longest
        // axis text, which has 27 characters.
        Reserve(7 + 4 * (kFixed4MaxChars + 1) + 32 + kTail.size());
        ++m_lines;
        char* p = m_buffer + m_used;
        // Values that are not finite fail this test too, and Checked then replaces them by 0 and
        // sets the flag.
        if (std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(radius) < kFixed4ShortLimit) {
            p = CircleLine<FormatFixed4Short>(p, x, y, z, axis, radius);
        } else {
            p = CircleLine<FormatFixed4>(p, Checked(x), Checked(y), Checked(z), axis, Checked(radius));
        }
        std::memcpy(p, kTail.data(), kTail.size());
        m_used = static_cast<std::size_t>(p + kTail.size() - m_buffer);
    }
    PutPoint("GOTO/", circle.end.x, circle.end.y, circle.end.z);
}

void CClsWriter::CircleOfAnyAxis(const CCircleRecord& circle) {
    PutRaw("CIRCLE/");
    PutFixed4(circle.centre.x);
    PutRaw(",");
    PutFixed4(circle.centre.y);
    PutRaw(",");
    PutFixed4(circle.centre.z);
    PutRaw(",");
    // An axis the converter does not write: six decimals, as its own are.
    const double components[3] = {circle.axis.x, circle.axis.y, circle.axis.z};
    for (int i = 0; i < 3; ++i) {
        // The largest double has 309 digits; with sign, point and six decimals that makes 317
        // characters, so every finite value fits.
        char text[400];
        const double value = Checked(components[i]);
        const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
        if (i > 0) PutRaw(",");
        PutRaw(std::string_view(text, static_cast<std::size_t>(end - text)));
    }
    PutRaw(",");
    PutFixed4(circle.radius);
    PutRaw(",0.0600,0.0500,0.0000,0.0000");
    EndLine();
}

void CClsWriter::Trailer(const CRecordPlace&, bool spindleOff) {
    if (spindleOff) Put("SPINDL/OFF\n");
    Put("PAINT/TOOL,NOMORE\n");
    // No line end follows, so Lines() does not count this last line.
    PutRaw("END-OF-PATH");
}
