// One conversion run: source and output files, header, block loop, trailer, outcome.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "file_io.h"
#include "job_inputs.h"
#include "messages.h"
#include "output_file.h"
#include "recoder.h"
#include "text_encoding.h"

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

std::string ReasonOf(const std::error_code& error) { return error ? error.message() : std::string(); }

// Copies a block of `length` characters and its terminator between line
// buffers. Fixed sizes copy fastest, as a few moves; what lies behind the
// terminator is never read.
inline void CopyBlock(char* to, const char* from, std::size_t length) {
    constexpr std::size_t kShort = 32;
    if (length < kShort) {
        std::memcpy(to, from, kShort);
    } else {
        std::memcpy(to, from, CRecoder::kLineBuffer);
    }
}

// No system call fails when a file is cut short while it is read; the reason
// is told in the system's manner all the same.
constexpr std::string_view kShrunkReason = "File became shorter while being read";

}  // namespace

std::string CRecoder::OutputPath() const {
    if (!m_outputPath.empty()) return m_outputPath;
    std::size_t sep = m_pathName.size();
    while (sep > 0 && !morvex::IsPathSeparator(m_pathName[sep - 1])) --sep;
    // A source named without a folder lies in the current folder, and so does its output.
    if (sep == 0) return m_fileTitle + ".cls";
    std::string path = m_pathName.substr(0, sep - 1);
    path += morvex::PathSeparator();
    path += m_fileTitle;
    path += ".cls";
    return path;
}

void CRecoder::ShowPathMessage(std::string_view format, const std::string& path, MessageKind kind,
                               std::string_view systemReason) {
    ShowMessage(FormatPath(format, path), kind, systemReason);
}

std::size_t CRecoder::ReadLine(char* buffer, std::uint64_t& line) {
    const std::size_t n = m_inFile->ReadChunk(buffer, kLineChunk);
    if (n == 0) return 0;
    line = m_readerLine;
    if (buffer[n - 1] == '\n') ++m_readerLine;
    return n;
}

bool CRecoder::ConvertStream(CTextReader& source, CClsWriter& out) {
    m_inFile = &source;
    m_outFile = &out;
    m_sourceLine = 0;

    // The source's name as CLS files made on Windows carry it. A line break in it
    // (possible on Linux) would split the record: '?' stands for it.
    std::string name = ClsFileName(m_fileName);
    for (char& c : name) {
        if (c == '\r' || c == '\n') c = '?';
    }
    out.PutRaw("TOOL PATH/");
    out.PutRaw(name);
    out.EndLine();
    out.Put("PAINT/PATH\nPAINT/TOOL,FULL,1\nPAINT/COLOR,4\n");

    StartRunState();

    m_readerLine = 1;
    const std::uint64_t total = source.Size();
    m_curLength = ReadLine(m_curLine, m_sourceLine);
    m_hasCur = m_curLength != 0;
    m_curContinues = false;
    if (m_hasCur) CopyBlock(m_blockCopy, m_curLine, m_curLength);
    m_nextLength = ReadLine(m_nextLine, m_nextSourceLine);
    m_hasNext = m_nextLength != 0;
    while (m_hasCur) {
        ParseBlock(m_curLine);
        EmitBlock();
        const bool endsLine = m_blockCopy[m_curLength - 1] == '\n';
        if (m_host != nullptr) {
            CBlockEvent block;
            block.sourceLine = m_sourceLine;
            block.text = std::string_view(m_blockCopy, m_curLength);
            block.continuesLine = m_curContinues;
            block.lineGoesOn = !endsLine && m_hasNext;
            block.motion = m_motion;
            block.recordsWritten = out.Lines();
            m_host->OnBlockDone(block);
            m_host->OnProgress(source.BytesRead(), total);
        }
        if (m_hasNext) {
            std::swap(m_curLine, m_nextLine);
            m_curLength = m_nextLength;
            m_curContinues = !endsLine;
            CopyBlock(m_blockCopy, m_curLine, m_curLength);
            m_sourceLine = m_nextSourceLine;
            ClearBlock();
        } else {
            m_hasCur = false;
        }
        m_nextLength = ReadLine(m_nextLine, m_nextSourceLine);
        m_hasNext = m_nextLength != 0;
    }
    m_sourceLine = 0;

    if (m_spindleStopped != 1) out.Put("SPINDL/OFF\n");
    out.Put("PAINT/TOOL,NOMORE\n");
    out.PutRaw("END-OF-PATH");

    m_inFile = nullptr;
    m_outFile = nullptr;
    return !source.Failed();
}

bool CRecoder::ConvertBuffer(std::string_view source, std::string& cls) {
    CMemorySource bytes(source);
    CTextReader reader(bytes);
    CStringSink sink(cls);
    CClsWriter writer(sink);
    ConvertStream(reader, writer);
    return writer.Flush() && !writer.BadNumber();
}

RunResult CRecoder::Run() {
    namespace fs = std::filesystem;
    m_sourceLine = 0;

    // 1. The source. A folder is no data file, although some systems open it.
    std::error_code ec;
    const fs::path sourcePath = morvex::ToFsPath(m_pathName);
    std::FILE* in = m_pathName.empty() ? nullptr : morvex::OpenFile(m_pathName, "rb");
    std::error_code openError(in == nullptr && !m_pathName.empty() ? errno : 0, std::generic_category());
    if (in != nullptr && fs::is_directory(sourcePath, ec)) {
        std::fclose(in);
        in = nullptr;
        openError = std::make_error_code(std::errc::is_a_directory);
    }
    if (in == nullptr) {
        ShowPathMessage(msg::kSourceNotFound, m_pathName, MessageKind::Information, ReasonOf(openError));
        return RunResult::SourceNotFound;
    }

    // 2. The output path, which must not name the source itself.
    const std::string output = OutputPath();
    const fs::path outputPath = morvex::ToFsPath(output);
    const bool derivedOntoSource =
        m_outputPath.empty() && EqualsIgnoringAsciiCase(FileNameOf(m_pathName), m_fileTitle + ".cls");
    if (derivedOntoSource || IsSameFile(m_pathName, output)) {
        std::fclose(in);
        ShowPathMessage(msg::kSameAsSource, output, MessageKind::Error);
        return RunResult::SameAsSource;
    }

    // 3. Ask before replacing an existing file. Only a regular file is opened to
    // see whether it is there (opening a pipe would wait for its other end), and
    // only a file can be lost by overwriting; a device or pipe is not asked for,
    // nor a file reached through a descriptor, which is written where it stands.
    if (!COutputFile::WritesInPlace(output) && fs::is_regular_file(fs::status(outputPath, ec))) {
        if (std::FILE* existing = morvex::OpenFile(output, "rb")) {
            std::fclose(existing);
            if (!AskYesNo(FormatPath(msg::kOutputExists, output))) {
                std::fclose(in);
                return RunResult::Declined;
            }
        }
    }

    // 4. Create the output.
    COutputFile outFile;
    std::error_code outError;
    if (!outFile.Open(output, outError)) {
        std::fclose(in);
        ShowPathMessage(msg::kCannotCreate, output, MessageKind::Error, ReasonOf(outError));
        return RunResult::CannotCreate;
    }

    // 5.–9. Header, state, blocks, trailer.
    std::uint64_t size = 0;
    if (fs::is_regular_file(sourcePath, ec)) {
        const auto n = fs::file_size(sourcePath, ec);
        if (!ec) size = n;
    }
    bool readOk = false;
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
        readOk = ConvertStream(reader, writer);
        if (!readOk) readError = std::error_code(bytes.Error(), std::generic_category());
        // A regular file that ends before the size it had when it was opened was
        // cut short while it was read: the output would silently lack its end.
        if (readOk && size > 0 && !reader.StoppedAtEofMark() && reader.BytesRead() < size) {
            readOk = false;
            shrunk = true;
        }
        writeOk = writer.Flush();
        if (!writeOk) outError = std::error_code(sink.Error(), std::generic_category());
        numbersOk = !writer.BadNumber();
    }

    // 10. Close both files; only a complete output replaces the old one.
    std::fclose(in);
    if (!readOk) {
        outFile.Discard();
        ShowPathMessage(msg::kReadFailed, m_pathName, MessageKind::Error,
                        shrunk ? std::string(kShrunkReason) : ReasonOf(readError));
        return RunResult::ReadFailed;
    }
    if (!numbersOk) {
        outFile.Discard();
        ShowPathMessage(msg::kBadNumber, output, MessageKind::Error);
        return RunResult::WriteFailed;
    }
    if (writeOk) writeOk = outFile.Commit(outError);
    if (!writeOk) {
        outFile.Discard();
        ShowPathMessage(msg::kWriteFailed, output, MessageKind::Error, ReasonOf(outError));
        return RunResult::WriteFailed;
    }

    // 11. The outcome.
    ShowPathMessage(msg::kWritten, output, MessageKind::Information);
    return RunResult::Converted;
}
