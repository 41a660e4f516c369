// Buffered writer of CLS records: line ends as CR LF, numbers as "%.4f" in any locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "path_records.h"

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
    // The C library's error number of the failed write, 0 when none failed.
    int Error() const { return m_error; }

private:
    std::FILE* m_file;
    int m_error = 0;
};

// Writes the records of a tool path as the CLS file holds them, in the order
// they come, through a buffer of its own.
class CClsWriter final : public CPathRecords {
public:
    // Large writes: the fewer system calls a CLS file takes (and the less work
    // the file system does per call), the faster it is written. 1 MiB.
    static constexpr std::size_t kBufferSize = 1 << 20;

    explicit CClsWriter(CByteSink& sink) : m_sink(sink), m_storage(new char[kBufferSize]) {}
    CClsWriter(const CClsWriter&) = delete;
    CClsWriter& operator=(const CClsWriter&) = delete;
    ~CClsWriter() override = default;  // the owner calls Flush first; what is not flushed is lost

    // --- the records ---------------------------------------------------------
    void Header(const CRecordPlace& place, std::string_view name) override;
    void ToolLoad(const CRecordPlace& place, int tool) override;
    void From(const CRecordPlace& place, const Vec3& point) override;
    void SpindleOn(const CRecordPlace& place, double rpm, bool clockwise, int range) override;
    void SpindleOff(const CRecordPlace& place) override;
    void Feed(const CRecordPlace& place, const CFeedRecord& feed) override;
    void Coolant(const CRecordPlace& place, bool on) override;
    void Cutcom(const CRecordPlace& place, CutcomSide side, int number) override;
    void Stop(const CRecordPlace& place, bool optional) override;
    void Move(const CRecordPlace& place, const CMoveRecord& move) override;
    void Circle(const CRecordPlace& place, const CCircleRecord& circle) override;
    void Trailer(const CRecordPlace& place, bool spindleOff) override;

    // --- bytes ---------------------------------------------------------------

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
    // Writes a line end (CR LF).
    void EndLine();
    // Sends everything put so far to the sink; false when anything failed so far.
    bool Flush();

    // True when a write to the sink failed.
    bool Failed() const { return m_failed; }
    // True when a value could not be written as a number (not finite).
    bool BadNumber() const { return m_badNumber; }
    // Number of line ends written so far: the next record is on line Lines() + 1.
    std::uint64_t Lines() const { return m_lines; }

private:
    void Reserve(std::size_t size);
    // The CIRCLE/ line of an arc whose axis is none of the converter's.
    void CircleOfAnyAxis(const CCircleRecord& circle);
    void FlushBytes();
    double Checked(double value);

    CByteSink& m_sink;
    std::size_t m_used = 0;
    std::uint64_t m_lines = 0;
    bool m_failed = false;
    bool m_badNumber = false;
    std::unique_ptr<char[]> m_storage;  // on the heap: writers also live on small thread stacks
    char* const m_buffer = m_storage.get();
};
