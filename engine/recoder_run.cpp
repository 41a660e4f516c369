// One conversion run: source and output files, header, block loop, trailer, outcome.
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "byte_pack.h"
#include "file_io.h"
#include "job_inputs.h"
#include "messages.h"
#include "recoder.h"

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

// A file beside the output that takes the records until the run has succeeded.
std::FILE* CreateTemporary(const std::string& output, std::string& tempPath) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    static const char kHex[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint64_t bits = random();
        tempPath = output;
        tempPath += ".~";
        for (int i = 0; i < 8; ++i, bits >>= 4) tempPath += kHex[bits & 15];
        tempPath += ".tmp";
        // "x": never open a file that exists already.
        if (std::FILE* file = morvex::OpenFile(tempPath, "wbx")) return file;
        if (errno != EEXIST) break;
    }
    tempPath.clear();
    return nullptr;
}

void RemoveFile(const std::string& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(morvex::ToFsPath(path), ignored);
}

// Keeps the run's temporary file noted for an interrupted host while it exists.
class CTemporaryNote {
public:
    explicit CTemporaryNote(const std::string& path) {
        if (!path.empty()) morvex::NoteTemporaryFile(path);
    }
    ~CTemporaryNote() { morvex::ForgetTemporaryFile(); }
    CTemporaryNote(const CTemporaryNote&) = delete;
    CTemporaryNote& operator=(const CTemporaryNote&) = delete;
};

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

void CRecoder::ShowPathMessage(std::string_view format, const std::string& path, MessageKind kind) {
    ShowMessage(FormatPath(format, path), kind);
}

// ReadLine and UnpackWords run for every block, inline in ConvertStream's loop: a
// call costs a tenth of what the converting thread does for a block.
#if defined(__GNUC__)
#define MORVEX_BLOCK_LOOP_INLINE [[gnu::always_inline]] inline
#else
#define MORVEX_BLOCK_LOOP_INLINE inline
#endif

MORVEX_BLOCK_LOOP_INLINE bool CRecoder::ReadLine(char*& buffer, CBlockWords* words, std::uint64_t& line) {
    std::size_t n = 0;
    if (m_scanned) {
        // The chunk stays in the reader's batch, which outlives the next read.
        char* chunk = m_inFile->TakeChunk(n);
        m_nextLength = n;
        if (n == 0) return false;
        buffer = chunk;
        line = m_readerLine;
        if (UnpackWords(static_cast<const char*>(m_inFile->Annotation()), *words)) ++m_readerLine;
        return true;
    }
    n = m_inFile->ReadChunk(buffer, kLineChunk);
    m_nextLength = n;
    if (n == 0) return false;
    line = m_readerLine;
    if (buffer[n - 1] == '\n') ++m_readerLine;
    return true;
}

namespace {

// The words of a block travel from the reader's threads packed: the two masks,
// whether the chunk ends a line, the number of G words, then only the values
// that converted and the G numbers. Most blocks take 18 bytes instead of the
// whole CBlockWords, which keeps the traffic between the threads' caches small;
// the fixed head lets the converting thread find everything without branches.
constexpr unsigned kValueSlots = 9;  // X Y Z I J K T M F, in this order
constexpr std::size_t kPackedHead = 6;
constexpr std::size_t kPackedMax = kPackedHead + 4 * kValueSlots + 1 + 4 * CBlockWords::kInlineG;

std::size_t ScanChunk(const char* chunk, std::size_t length, char* out) {
    CBlockWords w;
    CRecoder::ScanWords(chunk, w);
    char* p = morvex::StoreBytes(out, w.present);
    p = morvex::StoreBytes(p, w.converted);
    *p++ = static_cast<char>(length > 0 && chunk[length - 1] == '\n' ? 1 : 0);
    *p++ = static_cast<char>(w.gCount);
    const unsigned converted = w.converted;
    const void* values[kValueSlots] = {&w.x, &w.y, &w.z, &w.i, &w.j, &w.k, &w.t, &w.m, &w.f};
    for (unsigned slot = 0; slot < kValueSlots; ++slot) {
        if ((converted & (2u << slot)) != 0) {
            std::memcpy(p, values[slot], 4);
            p += 4;
        }
    }
    if (w.gCount != 0) {
        *p++ = static_cast<char>(w.gConverted);
        const unsigned n = w.gCount < CBlockWords::kInlineG ? w.gCount : CBlockWords::kInlineG;
        std::memcpy(p, w.g, 4 * n);
        p += 4 * n;
    }
    return static_cast<std::size_t>(p - out);
}

// The words of every block are read in the background reader's threads.
constexpr CChunkScan kBlockScan{kPackedMax, &ScanChunk};
static_assert(sizeof(float) == 4 && sizeof(int) == 4 && kPackedMax < 256);
// Unpacking reads X, Y and Z without looking whether they are there: at most
// 12 bytes behind the shortest annotation, which the reader keeps readable.
static_assert(kPackedHead + 12 <= CTextReader::kChunkReadable);

}  // namespace

MORVEX_BLOCK_LOOP_INLINE bool CRecoder::UnpackWords(const char* p, CBlockWords& w) {
    std::uint16_t present = 0, converted = 0;
    std::memcpy(&present, p, 2);
    std::memcpy(&converted, p + 2, 2);
    w.present = present;
    w.converted = converted;
    const bool endsLine = p[4] != 0;
    w.gCount = static_cast<std::uint8_t>(p[5]);
    const unsigned c = converted;
    // X, Y and Z in a row; a value that did not convert is not there, and what is
    // read in its place is never used.
    const char* v = p + kPackedHead;
    std::memcpy(&w.x, v, 4);
    v += 4 * ((c >> 1) & 1u);
    std::memcpy(&w.y, v, 4);
    v += 4 * ((c >> 2) & 1u);
    std::memcpy(&w.z, v, 4);
    v += 4 * ((c >> 3) & 1u);
    if ((c & 0x3F0u) != 0) {
        if ((c & (1u << 4)) != 0) v = morvex::LoadBytes(v, w.i);
        if ((c & (1u << 5)) != 0) v = morvex::LoadBytes(v, w.j);
        if ((c & (1u << 6)) != 0) v = morvex::LoadBytes(v, w.k);
        if ((c & (1u << 7)) != 0) v = morvex::LoadBytes(v, w.t);
        if ((c & (1u << 8)) != 0) v = morvex::LoadBytes(v, w.m);
        if ((c & (1u << 9)) != 0) v = morvex::LoadBytes(v, w.f);
    }
    if (w.gCount != 0) {
        w.gConverted = static_cast<std::uint8_t>(*v++);
        const unsigned n = w.gCount < CBlockWords::kInlineG ? w.gCount : CBlockWords::kInlineG;
        std::memcpy(w.g, v, 4 * n);
    }
    return endsLine;
}

bool CRecoder::ConvertStream(CTextReader& source, CClsWriter& out) {
    m_inFile = &source;
    m_outFile = &out;
    m_sourceLine = 0;

    out.PutRaw("TOOL PATH/");
    // The name's bytes as they are, but a line break in it (possible on Linux)
    // would split the record: '?' stands for it.
    std::string_view name = m_fileName;
    for (std::size_t cut; (cut = name.find_first_of("\r\n")) != std::string_view::npos; name.remove_prefix(cut + 1)) {
        out.PutRaw(name.substr(0, cut));
        out.PutRaw("?");
    }
    out.PutRaw(name);
    out.EndLine();
    out.Put("PAINT/PATH\nPAINT/TOOL,FULL,1\nPAINT/COLOR,4\n");

    StartRunState();

    m_readerLine = 1;
    m_scanned = source.SetChunkScan(&kBlockScan);
    std::uint64_t reported = 0;
    // The block copy takes the whole buffer: a fixed size copies fastest, and
    // what lies behind the terminator is never read.
    static_assert(CTextReader::kChunkReadable >= sizeof m_blockCopy && sizeof m_lines[0] == sizeof m_blockCopy);
    m_hasCur = ReadLine(m_curLine, m_curWords, m_sourceLine);
    if (m_hasCur) std::memcpy(m_blockCopy, m_curLine, sizeof m_blockCopy);
    m_hasNext = ReadLine(m_nextLine, m_nextWords, m_nextSourceLine);
    while (m_hasCur) {
        if (m_scanned) {
            ApplyWords(*m_curWords, m_curLine);
        } else {
            ParseBlock(m_curLine);
        }
        EmitBlock();
        if (m_host != nullptr) {
            m_host->OnBlockDone(*this);
            if (source.BytesRead() != reported) {
                reported = source.BytesRead();
                m_host->OnProgress(reported, source.Size());
            }
        }
        if (m_hasNext) {
            std::swap(m_curLine, m_nextLine);
            std::swap(m_curWords, m_nextWords);
            std::memcpy(m_blockCopy, m_curLine, sizeof m_blockCopy);
            m_sourceLine = m_nextSourceLine;
            ClearBlock();
        } else {
            m_hasCur = false;
        }
        m_hasNext = ReadLine(m_nextLine, m_nextWords, m_nextSourceLine);
    }
    m_sourceLine = 0;
    if (m_scanned) {
        // The lines pointed into the reader's batches: back to the engine's own,
        // the last block in hand.
        m_curLine = m_lines[0];
        m_nextLine = m_lines[1];
        std::memcpy(m_curLine, m_blockCopy, sizeof m_blockCopy);
        m_nextLine[0] = '\0';
        m_scanned = false;
    }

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
    if (in != nullptr && fs::is_directory(sourcePath, ec)) {
        std::fclose(in);
        in = nullptr;
    }
    if (in == nullptr) {
        ShowPathMessage(msg::kSourceNotFound, m_pathName, MessageKind::Information);
        return RunResult::SourceNotFound;
    }

    // 2. The output path, which must not name the source itself.
    const std::string output = OutputPath();
    const fs::path outputPath = morvex::ToFsPath(output);
    const bool derivedOntoSource =
        m_outputPath.empty() && EqualsIgnoringAsciiCase(FileNameOf(m_pathName), m_fileTitle + ".cls");
    if (derivedOntoSource || fs::equivalent(sourcePath, outputPath, ec)) {
        std::fclose(in);
        ShowPathMessage(msg::kSameAsSource, output, MessageKind::Error);
        return RunResult::SameAsSource;
    }

    // 3. Ask before replacing an existing file. Only a regular file is opened to
    // see whether it is there (opening a pipe would wait for its other end), and
    // only a file can be lost by overwriting; a device or pipe is not asked for.
    const fs::file_status existingStatus = fs::status(outputPath, ec);
    if (fs::is_directory(existingStatus)) {
        std::fclose(in);
        ShowPathMessage(msg::kCannotCreate, output, MessageKind::Error);
        return RunResult::CannotCreate;
    }
    if (fs::is_regular_file(existingStatus)) {
        if (std::FILE* existing = morvex::OpenFile(output, "rb")) {
            std::fclose(existing);
            if (!AskYesNo(FormatPath(msg::kOutputExists, output))) {
                std::fclose(in);
                return RunResult::Declined;
            }
        }
    }

    // 4. Create the output: a temporary file beside it, renamed over it only once
    // every record is written and closed. An existing output that cannot be
    // written (read-only, locked) is refused as the original stream would be.
    // An output that is a symbolic link is written through it, as opening it for
    // writing would: the temporary file goes beside the link's target.
    std::string target = output;
    fs::path targetPath = outputPath;
    if (fs::is_symlink(outputPath, ec)) {
        const fs::path resolved = fs::weakly_canonical(outputPath, ec);
        if (!ec) {
            targetPath = resolved;
            target = resolved.string();
        }
    }
    std::string tempPath;
    std::FILE* outFile = nullptr;
    bool writable = true;
    // A device or a pipe (such as /dev/stdout) is written to directly: it cannot
    // be replaced, and must not be.
    const bool special = fs::exists(existingStatus) && !fs::is_regular_file(existingStatus);
    if (special) {
        outFile = morvex::OpenFile(output, "wb");
    } else {
        if (fs::exists(targetPath, ec)) {
            std::FILE* probe = morvex::OpenFile(target, "r+b");
            writable = probe != nullptr;
            if (probe != nullptr) std::fclose(probe);
        }
        if (writable) outFile = CreateTemporary(target, tempPath);
    }
    if (outFile == nullptr) {
        std::fclose(in);
        ShowPathMessage(msg::kCannotCreate, output, MessageKind::Error);
        return RunResult::CannotCreate;
    }
    const CTemporaryNote note(tempPath);

    // 5.–9. Header, state, blocks, trailer.
    std::uint64_t size = 0;
    if (fs::is_regular_file(sourcePath, ec)) {
        const auto n = fs::file_size(sourcePath, ec);
        if (!ec) size = n;
    }
    bool readOk = false;
    bool writeOk = false;
    bool numbersOk = false;
    {
        CFileSource bytes(in, size);
        CTextReader reader(bytes, kLineChunk);
        CFileSink sink(outFile);
        CClsWriter writer(sink, /*background=*/true);
        readOk = ConvertStream(reader, writer);
        // A regular file that ends before the size it had when it was opened was
        // cut short while it was read: the output would silently lack its end.
        if (readOk && size > 0 && !reader.StoppedAtEofMark() && reader.BytesRead() < size) readOk = false;
        writeOk = writer.Flush();
        numbersOk = !writer.BadNumber();
    }

    // 10. Close both files; only a complete output replaces the old one.
    std::fclose(in);
    if (std::fflush(outFile) != 0) writeOk = false;
    if (std::fclose(outFile) != 0) writeOk = false;
    if (!readOk) {
        RemoveFile(tempPath);
        ShowPathMessage(msg::kReadFailed, m_pathName, MessageKind::Error);
        return RunResult::ReadFailed;
    }
    if (!numbersOk) {
        RemoveFile(tempPath);
        ShowPathMessage(msg::kBadNumber, output, MessageKind::Error);
        return RunResult::WriteFailed;
    }
    if (writeOk && !special) {
        fs::rename(morvex::ToFsPath(tempPath), targetPath, ec);
        if (ec) writeOk = false;
    }
    if (!writeOk) {
        RemoveFile(tempPath);
        ShowPathMessage(msg::kWriteFailed, output, MessageKind::Error);
        return RunResult::WriteFailed;
    }

    // 11. The outcome.
    ShowPathMessage(msg::kWritten, output, MessageKind::Information);
    return RunResult::Converted;
}
