/*
 * Reads a tool path from a file, a pipe or a text in memory and hands it to a consumer as records
 * between one Begin and one End. Read opens the source and takes its first bytes, and ReadBytes
 * uses them to choose between the CLS reader and the converter, unless the kind was fixed
 * beforehand. Small wrappers sit in a chain on both sides of that work: byte sources that replay,
 * copy or watch what is read, and record sinks that round and count what is written. Each wrapper
 * holds references to its neighbours, so a chain must not outlive the call that builds it.
 */
#include "path_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cls_reader.h"
#include "file_io.h"
#include "job_inputs.h"
#include "recoder.h"
#include "text_reader.h"

namespace {

constexpr std::size_t kHead = 16;      // bytes that tell a CLS file from a tape
constexpr std::size_t kChunk = 1 << 16;

// The bytes of a file whose first bytes have been read already (a pipe gives
// them only once): those first, then the rest.
class CHeadFirst final : public CByteSource {
public:
    // The head is kept as a view, so the buffer behind it must live as long as this source.
    CHeadFirst(std::string_view head, CByteSource& rest) : m_head(head), m_rest(rest) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        if (m_head.empty()) return m_rest.Read(buffer, size);
        // A read may return less than was asked for, as head and rest are never joined in one
        // call. With 16 bytes held and 10 asked for each time, the calls give 10, then 6, then
        // bytes of the rest.
        const std::size_t n = std::min(size, m_head.size());
        std::memcpy(buffer, m_head.data(), n);
        m_head.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    }
    std::uint64_t Size() const override { return m_rest.Size(); }

private:
    std::string_view m_head;
    CByteSource& m_rest;
};

// Hands every byte read on to a tap.
class CTapped final : public CByteSource {
public:
    // The tap may be empty when this is built, but then Read must not be used: calling an empty
    // std::function throws. ReadBytes goes round this object in that case.
    CTapped(CByteSource& source, const PathBytes& tap) : m_source(source), m_tap(tap) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        const std::ptrdiff_t n = m_source.Read(buffer, size);
        if (n > 0) m_tap(std::string_view(buffer, static_cast<std::size_t>(n)));
        return n;
    }
    std::uint64_t Size() const override { return m_source.Size(); }

private:
    CByteSource& m_source;
    const PathBytes& m_tap;
};

// Watches a tape's bytes for a Ctrl-Z, which ends what the converter reads, and
// afterwards counts the lines with text that follow it.
class CCtrlZWatch final : public CByteSource {
public:
    explicit CCtrlZWatch(CByteSource& source) : m_source(source) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        // The bytes go on unchanged, the Ctrl-Z included: this class only observes, and stopping
        // there is left to the reader behind it.
        const std::ptrdiff_t n = m_source.Read(buffer, size);
        if (n > 0) Scan(std::string_view(buffer, static_cast<std::size_t>(n)));
        return n;
    }
    std::uint64_t Size() const override { return m_source.Size(); }

    // Reads what the conversion left unread, once a Ctrl-Z has stopped it.
    void Drain() {
        // Without a Ctrl-Z there is nothing to count, so a run that was stopped early is not read
        // to its end here.
        if (!m_seen) return;
        const std::unique_ptr<char[]> buffer(new char[kChunk]);
        // Going through the class's own Read counts the lines and also lets a tap below see these
        // bytes.
        while (Read(buffer.get(), kChunk) > 0) {
        }
    }
    bool Seen() const { return m_seen; }
    // A last line without a line feed still counts. After the Ctrl-Z, "\r\nG1\n\nG2" gives 2: the
    // two blank lines add nothing, G1 is counted at its line feed and G2 by the pending flag.
    std::uint64_t LinesAfter() const { return m_linesAfter + (m_textOnLine ? 1 : 0); }

private:
    void Scan(std::string_view bytes) {
        // The state lives in members because a chunk can end anywhere: a line split over two reads
        // is counted once, and later chunks are scanned from their first byte.
        if (!m_seen) {
            const std::size_t at = bytes.find('\x1a');
            if (at == std::string_view::npos) return;
            m_seen = true;
            // Text behind the Ctrl-Z on its own line is kept and counts as a line too.
            bytes.remove_prefix(at + 1);
        }
        for (const char c : bytes) {
            if (c == '\n') {
                if (m_textOnLine) ++m_linesAfter;
                // A further Ctrl-Z counts as blank, so padding made of them adds no lines.
                m_textOnLine = false;
            } else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f' && c != 26) {
                m_textOnLine = true;
            }
        }
    }

    CByteSource& m_source;
    bool m_seen = false;
    std::uint64_t m_linesAfter = 0;
    bool m_textOnLine = false;
};

// The converter's host for a tape read as records.
class CTapeHost final : public CRecoderHost {
public:
    // WantsBlocks is asked here once, and the answer holds for the whole run.
    CTapeHost(CPathConsumer& to, const PathProgress& progress)
        : m_to(to), m_progress(progress), m_blocks(to.WantsBlocks()) {}

    void ShowMessage(std::string_view text, MessageKind, const CMessageContext& context) override {
        m_to.Message({context.id, context.severity, context.sourceLine, text, context.block});
    }
    // Every question of the converter is answered with yes, so a conversion never waits for a
    // user.
    bool AskYesNo(std::string_view) override { return true; }
    bool OnProgress(std::uint64_t read, std::uint64_t total) override {
        // An empty progress function counts as consent to go on.
        m_stopped = m_progress && !m_progress(read, total);
        return !m_stopped;
    }
    // Always: the count of blocks and where the last one ended are the read's own.
    bool WantsBlockEvents() const override { return true; }
    void OnBlockDone(const CBlockEvent& block) override {
        ++m_count;
        m_lastLine = block.sourceLine;
        // Notes whether the block's text took its line feed with it, which EndLine needs to tell
        // if the reading has moved on to the next line.
        m_lastEndsLine = !block.text.empty() && block.text.back() == '\n';
        if (m_blocks) m_to.Block(block);
    }

    std::uint64_t Blocks() const { return m_count; }
    // The line the reading ended on: after the last block read.
    std::uint64_t EndLine() const { return m_count == 0 ? 1 : m_lastLine + (m_lastEndsLine ? 1 : 0); }

private:
    CPathConsumer& m_to;
    const PathProgress& m_progress;
    bool m_blocks;
    bool m_stopped = false;
    std::uint64_t m_count = 0;
    std::uint64_t m_lastLine = 0;
    bool m_lastEndsLine = false;
};

// Hands the records on and notes how many CLS lines they take in all.
class CLineCount final : public CPathRecords {
public:
    explicit CLineCount(CPathRecords& to) : m_to(to) {}
    std::uint64_t Lines() const { return m_lines; }

    void Header(const CRecordPlace& p, std::string_view name) override { Note(p, cls_lines::kHeader), m_to.Header(p, name); }
    void ToolLoad(const CRecordPlace& p, int tool) override { Note(p), m_to.ToolLoad(p, tool); }
    void From(const CRecordPlace& p, const Vec3& point) override { Note(p), m_to.From(p, point); }
    void SpindleOn(const CRecordPlace& p, double rpm, bool cw, int range) override {
        Note(p), m_to.SpindleOn(p, rpm, cw, range);
    }
    void SpindleOff(const CRecordPlace& p) override { Note(p), m_to.SpindleOff(p); }
    void Feed(const CRecordPlace& p, const CFeedRecord& feed) override { Note(p), m_to.Feed(p, feed); }
    void Coolant(const CRecordPlace& p, bool on) override { Note(p), m_to.Coolant(p, on); }
    void Cutcom(const CRecordPlace& p, CutcomSide side, int n) override { Note(p), m_to.Cutcom(p, side, n); }
    void Stop(const CRecordPlace& p, bool optional) override { Note(p), m_to.Stop(p, optional); }
    void Move(const CRecordPlace& p, const CMoveRecord& move) override { Note(p), m_to.Move(p, move); }
    void Circle(const CRecordPlace& p, const CCircleRecord& c) override { Note(p, cls_lines::kCircle), m_to.Circle(p, c); }
    void Trailer(const CRecordPlace& p, bool spindleOff) override {
        Note(p, cls_lines::Trailer(spindleOff)), m_to.Trailer(p, spindleOff);
    }
    // A record that could not be read is passed on without touching the count.
    void Unreadable(const CRecordPlace& p, std::string_view reason) override { m_to.Unreadable(p, reason); }

private:
    void Note(const CRecordPlace& p, std::uint64_t lines = cls_lines::kOther) { m_lines = p.clsLine + lines - 1; }

    CPathRecords& m_to;
    std::uint64_t m_lines = 0;
};

// The start point of a run as the CLS file writes it: single precision, four decimals.
Vec3 RunStart(const Vec3& start) {
    // Going through float first matters for large values: 12345.67891 becomes 12345.67871 as a
    // float and is written as 12345.6787, where rounding the double directly would give
    // 12345.6789.
    return RoundToCls(Vec3{static_cast<double>(static_cast<float>(start.x)),
                           static_cast<double>(static_cast<float>(start.y)),
                           static_cast<double>(static_cast<float>(start.z))});
}

// Looks through a regular CLS file for its first FROM/; the file is left at its start.
Vec3 StartOfFile(std::FILE* file) {
    CStartScan scan;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::rewind(file);
    // Reads only as far as the scan needs; end of file and a read error both end the loop.
    while (!scan.Done()) {
        const std::size_t n = std::fread(buffer.get(), 1, kChunk, file);
        if (n == 0) break;
        scan.Feed(std::string_view(buffer.get(), n));
    }
    // The caller reads the same FILE from the beginning next. Rewinding also clears an end-of-file
    // mark left by the scan.
    std::rewind(file);
    Vec3 start;
    scan.Found(start);
    return start;
}

}  // namespace

CPathInput CPathInput::File(const std::string& path, const Vec3& start) {
    CPathInput input;
    input.m_name = path;
    input.m_start = start;
    return input;
}

CPathInput CPathInput::Text(std::string_view bytes, const std::string& name, const Vec3& start) {
    CPathInput input;
    input.m_name = name;
    input.m_text = bytes;
    // A flag of its own, and not a test for an empty view, so that an empty text is still read
    // from memory and not opened as a file.
    input.m_inMemory = true;
    input.m_start = start;
    return input;
}

CPathInput CPathInput::TapeText(std::string_view bytes, const std::string& name, const Vec3& start) {
    CPathInput input = Text(bytes, name, start);
    input.m_kind = Kind::Tape;
    return input;
}

CPathInput CPathInput::ClsFile(const std::string& path) {
    CPathInput input = File(path);
    input.m_kind = Kind::Cls;
    return input;
}

CPathInput CPathInput::ClsText(std::string_view bytes) {
    CPathInput input = Text(bytes, {});
    input.m_kind = Kind::Cls;
    return input;
}

// Although const, this sets the mutable results behind IsTape, Rereadable and Error. They describe
// the latest read, so reads of one input must not overlap on several threads.
PathRead CPathInput::Read(CPathConsumer& to, const PathProgress& progress, const PathBytes& tap) const {
    m_error.clear();
    if (m_inMemory) {
        CMemorySource bytes(m_text);
        return ReadBytes(bytes, m_text.substr(0, kHead), m_text.size(), nullptr, to, progress, tap);
    }
    const morvex::COpenedFile opened = morvex::OpenForReading(m_name);
    if (opened.file == nullptr || opened.folder) {
        m_error = std::strerror(opened.folder ? EISDIR : opened.error);
        // A folder may come back with an open handle, which has to be closed on this way out too.
        if (opened.file != nullptr) std::fclose(opened.file);
        return PathRead::CannotOpen;
    }
    m_rereadable = opened.regular;
    char head[kHead];
    // Fewer than 16 bytes may arrive, so only the first `got` bytes of the array are used.
    const std::size_t got = std::fread(head, 1, kHead, opened.file);
    CFileSource file(opened.file, opened.regular ? opened.size : 0);
    PathRead result = PathRead::Read;
    if (opened.regular) {
        // A regular file is read again from its start.
        std::rewind(opened.file);
        result = ReadBytes(file, std::string_view(head, got), opened.size, opened.file, to, progress, tap);
    } else {
        // Bytes taken from a pipe cannot be put back, so they are replayed in front of the rest.
        // The size is passed as 0, and no FILE is given because a pipe cannot be scanned ahead.
        CHeadFirst bytes(std::string_view(head, got), file);
        result = ReadBytes(bytes, std::string_view(head, got), 0, nullptr, to, progress, tap);
    }
    // The system's reason takes the place of the general text that ReadBytes has set.
    if (result == PathRead::ReadFailed && file.Error() != 0) m_error = std::strerror(file.Error());
    std::fclose(opened.file);
    return result;
}

// `file` is set only for a regular file, where the start point can be looked up in a pass of its
// own. End is called on every way out, with `complete` telling whether the path is whole.
PathRead CPathInput::ReadBytes(CByteSource& source, std::string_view head, std::uint64_t size, std::FILE* file,
                               CPathConsumer& to, const PathProgress& progress, const PathBytes& tap) const {
    CTapped tapped(source, tap);
    CByteSource& bytes = tap ? static_cast<CByteSource&>(tapped) : source;
    m_isTape = m_kind == Kind::Detect ? !LooksLikeCls(head) : m_kind == Kind::Tape;
    CPathEnd end;
    CPathBegin begin;
    begin.isTape = m_isTape;
    begin.name = m_name;
    begin.size = size;

    if (!m_isTape) {
        // Begin carries the start point, so it must be found before the first record is read. This
        // scan bypasses the tap, which therefore gets each byte once. For a pipe the start keeps
        // its default.
        if (m_inMemory) {
            CStartScan scan;
            scan.Feed(m_text);
            scan.Found(begin.start);
        } else if (file != nullptr) {
            begin.start = StartOfFile(file);
        }
        to.Begin(begin);
        CClsRecordReader reader(to);
        reader.SetStart(begin.start);
        const std::unique_ptr<char[]> buffer(new char[kChunk]);
        std::uint64_t done = 0;
        PathRead result = PathRead::Read;
        for (;;) {
            const std::ptrdiff_t n = bytes.Read(buffer.get(), kChunk);
            if (n < 0) {
                result = PathRead::ReadFailed;
                break;
            }
            if (n == 0) break;
            reader.Feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
            done += static_cast<std::uint64_t>(n);
            // Asked after each chunk, the last one included: a refusal there still gives Stopped.
            if (progress && !progress(done, size)) {
                result = PathRead::Stopped;
                break;
            }
        }
        // A chunk may end in the middle of a line, so the reader is told to finish only when the
        // bytes have really run out.
        if (result == PathRead::Read) reader.Finish();
        end.clsLines = reader.Lines();
        end.complete = result == PathRead::Read;
        to.End(end);
        if (result == PathRead::ReadFailed && m_error.empty()) m_error = "read error";
        return result;
    }

    begin.start = RunStart(m_start);
    to.Begin(begin);
    CCtrlZWatch watch(bytes);
    CTextReader reader(watch);
    CTapeHost host(to, progress);
    CRecoder engine(&host);
    // The converter gets the start point as given; only the consumer is told the rounded one.
    engine.SetJob(MakeJob(m_name, m_start));
    CLineCount lines(to);
    // Records pass from the converter through the rounding and the line count to the consumer,
    // while messages and block events reach it through the host.
    CClsRounding rounded(lines);
    const RunResult run = engine.Convert(reader, rounded);
    // Must come before LinesAfter is asked and before End, or the lines behind the Ctrl-Z would be
    // missing from the count and from the tap.
    watch.Drain();
    end.clsLines = lines.Lines();
    end.blocks = host.Blocks();
    end.complete = run == RunResult::Converted;
    if (watch.Seen()) {
        end.ctrlZ = true;
        // The conversion stops at the Ctrl-Z, so the line where the reading ended is the line it
        // stands on.
        end.ctrlZLine = host.EndLine();
        end.linesAfterCtrlZ = watch.LinesAfter();
    }
    to.End(end);
    if (run == RunResult::Stopped) return PathRead::Stopped;
    if (run == RunResult::ReadFailed) {
        if (m_error.empty()) m_error = "read error";
        return PathRead::ReadFailed;
    }
    return PathRead::Read;
}
