// One conversion run: source and output files, header, block loop, trailer, outcome.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "cls_writer.h"
#include "file_io.h"
#include "job_inputs.h"
#include "messages.h"
#include "output_file.h"
#include "recoder.h"
#include "text_encoding.h"
#include "user_language.h"

namespace {

std::string FormatPath(std::string_view format, const std::string& path) {
    const std::size_t at = format.find("%s");
    std::string text;
    text.reserve(format.size() + path.size());
    text.append(format.substr(0, at));
    text.append(path);
    text.append(format.substr(at + 2));
    return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string ReasonOf(const std::error_code& error) { return error ? morvex::ReasonText(error) : std::string(); }

// No system call fails when a file is cut short while it is read; the reason
// is told in the system's manner all the same.
constexpr std::string_view kShrunkReason = "File became shorter while being read";

}  // namespace

void CRecoder::ShowPathMessage(MessageId id, const std::string& path, std::string_view systemReason) {
    ShowMessage(id, FormatPath(MessageFormat(id), path), systemReason);
}

std::size_t CRecoder::ReadLine(const char*& text, std::uint64_t& line) {
    const std::size_t n = m_in->NextChunk(text, m_lines[m_spare], kLineChunk);
    m_spare ^= 1;  // a chunk read ahead must not take the buffer of the block in hand
    line = m_readerLine;
    if (n != 0 && text[n - 1] == '\n') ++m_readerLine;
    return n;
}

bool CRecoder::NextFollows() {
    if (!m_nextKnown) {
        // Looking ahead may refill the reader's buffer: the block in hand moves
        // into a buffer of its own first.
        const std::string_view block = m_place.text;
        if (block.data() != m_lines[0] && block.data() != m_lines[1]) {
            char* keep = m_lines[m_spare];
            std::memcpy(keep, block.data(), block.size());
            keep[block.size()] = '\0';
            m_place.text = std::string_view(keep, block.size());
        }
        m_hasNext = m_in->HasMore();
        m_nextKnown = true;
    }
    return m_hasNext;
}

RunResult CRecoder::Convert(CTextReader& source, CPathRecords& records) {
    m_in = &source;
    m_out = &records;
    m_writer = dynamic_cast<CClsWriter*>(&records);
    m_sourceLine = 0;
    m_clsLine = 0;
    m_place = CRecordPlace{};

    // The source's name as CLS files made on Windows carry it. A line break in it
    // (possible on Linux) would split the record: '?' stands for it.
    std::string name = ClsFileName(m_job.fileName);
    for (char& c : name) {
        if (c == '\r' || c == '\n') c = '?';
    }
    records.Header(Place(cls_lines::kHeader), name);

    StartRunState();

    const bool blockEvents = m_host != nullptr && m_host->WantsBlockEvents();
    bool stopped = false;
    m_readerLine = 1;
    m_spare = 0;
    const std::uint64_t total = source.Size();
    std::uint64_t reported = 0;
    m_readAhead = false;
    m_aheadLength = 0;
    for (bool first = true; NextBlock(first) != 0; first = false) {
        EmitBlock();
        if (m_host != nullptr) {
            if (blockEvents) {
                CBlockEvent block;
                block.sourceLine = m_sourceLine;
                block.text = m_place.text;
                block.continuesLine = m_place.continuesLine;
                block.lineGoesOn = m_place.lineGoesOn;
                block.motion = m_motion;
                block.plane = m_plane == 17 || m_plane == 18 || m_plane == 19 ? m_plane : 0;
                block.dwell = m_dwell == 4;
                block.noCoordinates = m_noX && m_noY && m_noZ;
                block.toolNumber = m_toolNumber;
                block.pending = CPendingRequests{m_toolPending, m_stopPending, m_mCode,
                                                 m_cutcom == 41 || m_cutcom == 42 ? m_cutcom : 0, m_lastG == 40};
                block.recordsWritten = m_clsLine;
                m_host->OnBlockDone(block);
            }
            // Progress goes to a host that watches the blocks after every one of
            // them, to any other when the reader has taken more of the source
            // (a buffer at a time): a call per block would cost a host that only
            // shows a figure more than a block's bookkeeping.
            const std::uint64_t read = source.BytesRead();
            if (blockEvents || read != reported) {
                reported = read;
                if (!m_host->OnProgress(read, total)) {
                    stopped = true;
                    break;
                }
            }
        }
    }
    m_sourceLine = 0;
    m_place = CRecordPlace{};

    if (!stopped) records.Trailer(Place(cls_lines::Trailer(!m_spindleStopped)), !m_spindleStopped);

    m_in = nullptr;
    m_out = nullptr;
    m_writer = nullptr;
    if (stopped) return RunResult::Stopped;
    return source.Failed() ? RunResult::ReadFailed : RunResult::Converted;
}

bool CRecoder::ConvertBuffer(std::string_view source, std::string& cls) {
    CMemorySource bytes(source);
    CTextReader reader(bytes);
    CStringSink sink(cls);
    CClsWriter writer(sink);
    Convert(reader, writer);
    return writer.Flush() && !writer.BadNumber();
}

RunResult CRecoder::Run() {
    namespace fs = std::filesystem;
    m_sourceLine = 0;
    const std::string& sourceName = m_job.source;

    // 1. The source: its size and identity are those of the file opened, whatever
    // its name names later.
    morvex::COpenedFile source;
    if (!sourceName.empty()) source = morvex::OpenForReading(sourceName);
    std::error_code openError(source.file == nullptr && !sourceName.empty() ? source.error : 0,
                              std::generic_category());
    if (source.file != nullptr && source.folder) {
        std::fclose(source.file);
        source.file = nullptr;
        openError = std::make_error_code(std::errc::is_a_directory);
    }
    if (source.file == nullptr) {
        ShowPathMessage(MessageId::SourceNotFound, sourceName, ReasonOf(openError));
        return RunResult::SourceNotFound;
    }
    std::FILE* in = source.file;

    // 2. The output path, which must not name the source itself.
    const std::string output = OutputPath();
    const fs::path outputPath = morvex::ToFsPath(output);
    const bool derivedOntoSource =
        m_job.output.empty() && EqualsIgnoringAsciiCase(FileNameOf(sourceName), m_job.fileTitle + ".cls");
    if (derivedOntoSource || morvex::IdentityOf(output) == source.identity || IsSameFile(sourceName, output)) {
        std::fclose(in);
        ShowPathMessage(MessageId::SameAsSource, output);
        return RunResult::SameAsSource;
    }

    // 3. Ask before replacing an existing file. Only a regular file is opened to
    // see whether it is there (opening a pipe would wait for its other end), and
    // only a file can be lost by overwriting; a device or pipe is not asked for,
    // nor a file reached through a descriptor, which is written where it stands.
    std::error_code ec;
    if (!COutputFile::WritesInPlace(output) && fs::is_regular_file(fs::status(outputPath, ec))) {
        if (std::FILE* existing = morvex::OpenFile(output, "rb")) {
            std::fclose(existing);
            bool replace = true;
            switch (m_job.overwrite) {
                case OverwritePolicy::Always: break;
                case OverwritePolicy::Never: replace = false; break;
                case OverwritePolicy::Ask: replace = AskYesNo(FormatPath(msg::kOutputExists, output)); break;
            }
            if (!replace) {
                std::fclose(in);
                return m_job.overwrite == OverwritePolicy::Never ? RunResult::Kept : RunResult::Declined;
            }
        }
    }

    // 4. Create the output.
    COutputFile outFile;
    std::error_code outError;
    if (!outFile.Open(output, outError)) {
        std::fclose(in);
        ShowPathMessage(MessageId::CannotCreate, output, ReasonOf(outError));
        return RunResult::CannotCreate;
    }

    // 5.–9. Header, state, blocks, trailer.
    const std::uint64_t size = source.regular ? source.size : 0;
    RunResult converted = RunResult::Converted;
    bool writeOk = false;
    bool numbersOk = false;
    std::error_code readError;
    bool shrunk = false;
    {
        // The reader and the writer buffer the files themselves: the C library's
        // own buffers would only copy every byte once more.
        std::setvbuf(in, nullptr, _IONBF, 0);
        std::setvbuf(outFile.File(), nullptr, _IONBF, 0);
        CFileSource bytes(in, size);
        CTextReader reader(bytes);
        CFileSink sink(outFile.File());
        CClsWriter writer(sink);
        if (m_observer != nullptr) {
            CRecordsTee both(writer, *m_observer);
            converted = Convert(reader, both);
        } else {
            converted = Convert(reader, writer);
        }
        if (converted == RunResult::ReadFailed) readError = std::error_code(bytes.Error(), std::generic_category());
        // A regular file that ends before the size it had when it was opened was
        // cut short while it was read: the output would silently lack its end.
        if (converted == RunResult::Converted && size > 0 && !reader.StoppedAtEofMark() && reader.BytesRead() < size) {
            converted = RunResult::ReadFailed;
            shrunk = true;
        }
        writeOk = writer.Flush();
        if (!writeOk) outError = std::error_code(sink.Error(), std::generic_category());
        numbersOk = !writer.BadNumber();
    }

    // 10. Close both files; only a complete output replaces the old one.
    std::fclose(in);
    if (converted == RunResult::Stopped) {
        outFile.Discard();
        return RunResult::Stopped;
    }
    if (converted == RunResult::ReadFailed) {
        outFile.Discard();
        ShowPathMessage(MessageId::ReadFailed, sourceName, shrunk ? std::string(kShrunkReason) : ReasonOf(readError));
        return RunResult::ReadFailed;
    }
    if (!numbersOk) {
        outFile.Discard();
        ShowPathMessage(MessageId::BadNumber, output);
        return RunResult::WriteFailed;
    }
    if (writeOk) writeOk = outFile.Commit(outError);
    if (!writeOk) {
        outFile.Discard();
        ShowPathMessage(MessageId::WriteFailed, output, ReasonOf(outError));
        return RunResult::WriteFailed;
    }

    // 11. The outcome.
    ShowPathMessage(MessageId::Written, output);
    return RunResult::Converted;
}
