#include "tape_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>

#include "cls_format.h"
#include "cls_reader.h"
#include "file_io.h"
#include "messages.h"
#include "number_scan.h"
#include "recoder.h"
#include "text_reader.h"
#include "text_encoding.h"

namespace {

constexpr std::size_t kLongWord = 19;   // number text the converter keeps for X Y Z I J K T M
constexpr std::size_t kShortWord = 11;  // ... for F and G

std::string Fixed4(double value) {
    char buffer[kFixed4MaxChars];
    return std::string(buffer, FormatFixed4(buffer, value));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsAddressLetter(char c) { return std::strchr("XYZIJKTMFG", c) != nullptr && c != '\0'; }

// Source text (already UTF-8) made printable on one line: control bytes as \xNN.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c == 127) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// Length of the prefix that "%f" converts: sign, digits, point, digits (one digit at least).
std::size_t FloatPrefix(std::string_view t) {
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    return digits == 0 ? 0 : i;
}

// Length of the prefix that "%d" converts.
std::size_t IntPrefix(std::string_view t) {
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    return digits == 0 ? 0 : i;
}

bool GHasEffect(int g) {
    switch (g) {
        case 1: case 2: case 3: case 4: case 17: case 18: case 19: case 40: case 41: case 42: return true;
        default: return false;
    }
}

bool MHasEffect(int m) {
    switch (m) {
        case 0: case 1: case 5: case 7: case 8: case 9: return true;
        default: return false;
    }
}

std::string Word(char letter, std::string_view number) {
    std::string w(1, letter);
    w.append(number);
    return Quoted(w);
}

// Everything in one block that the converter ignores or reads otherwise than written.
void AnalyseBlock(std::string_view text, int motionAfter, std::vector<std::string>& out) {
    bool seen[128] = {};
    std::vector<std::string> ignored;
    bool g40Standing = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        while (i + 1 + n < text.size() && IsNumberChar(text[i + 1 + n])) ++n;
        const std::string_view number = text.substr(i + 1, n);
        if (c == 'N' && n > 0) {  // sequence number
            i += 1 + n;
            continue;
        }
        if (!IsAddressLetter(c)) {
            std::size_t end = i;
            while (end < text.size() && !IsBlank(text[end]) && !IsAddressLetter(text[end]) &&
                   !(end > i && text[end] == 'N')) {
                ++end;
            }
            ignored.emplace_back(Quoted(text.substr(i, end - i)));
            i = end;
            continue;
        }
        i += 1 + n;

        const bool isG = c == 'G';
        if (!isG && seen[static_cast<unsigned char>(c)]) {
            out.push_back("repeated " + std::string(1, c) + " word " + Word(c, number) +
                          " ignored: only the first " + std::string(1, c) + " of a block counts");
            continue;
        }
        seen[static_cast<unsigned char>(c)] = true;
        if (n == 0) {
            out.push_back(isG ? std::string("G without a number has no effect")
                              : std::string(1, c) + " without a number: the block has no " + std::string(1, c) +
                                    " word");
            continue;
        }

        const bool integer = isG || c == 'T' || c == 'M';
        const std::size_t limit = (isG || c == 'F') ? kShortWord : kLongWord;
        std::string_view read = number;
        if (read.size() > limit) {
            read = read.substr(0, limit);
            out.push_back("number text of " + Word(c, number) + " is longer than " + std::to_string(limit) +
                          " characters: only " + Word(c, read) + " is read");
        }
        const std::size_t prefix = integer ? IntPrefix(read) : FloatPrefix(read);
        if (prefix == 0) {
            std::string what;
            if (isG) what = "the previous G number applies again";
            else if (c == 'T') what = "the tool number stays as it was";
            else if (c == 'M') what = "the previous M number applies again";
            else what = "the value is taken as 0";
            out.push_back("number text of " + Word(c, number) + " does not convert: " + what);
            continue;
        }
        if (prefix < read.size()) {
            out.push_back(Word(c, number) + " reads as " + Word(c, read.substr(0, prefix)) + ": the rest is ignored");
        }
        if (!integer) continue;
        int value = 0;
        const std::string digits(read.substr(0, prefix));
        ScanInt(digits.c_str(), value);
        if (isG) {
            if (g40Standing && value != 40) {
                out.push_back("G40 is replaced by " + Word('G', number) +
                              " later in the block: no CUTCOM/OFF is written for it");
            }
            g40Standing = value == 40;
            if (value == 0) {
                out.push_back("G0 has no motion of its own: the block is converted under G" +
                              std::to_string(motionAfter));
            } else if (!GHasEffect(value)) {
                out.push_back(Word('G', number) + " has no effect");
            }
        } else if (c == 'M' && !MHasEffect(value)) {
            out.push_back(Word('M', number) + " has no effect");
        }
    }
    if (!ignored.empty()) {
        std::string text = ignored.size() == 1 ? "not an address word, ignored: " : "not address words, ignored: ";
        for (std::size_t k = 0; k < ignored.size(); ++k) {
            if (k) text += ", ";
            text += ignored[k];
        }
        out.push_back(std::move(text));
    }
}

struct PendingWarning {
    std::uint64_t line;
    int rank;  // 0 before the block's own warnings
    std::uint64_t seq;
    std::string text;
};

// Arc warnings, made as the reader completes each arc (when the writer hands it
// the bytes of a full buffer), and the source lines they belong on. After each
// circular block the CLS line its records end on and the block's source line are
// noted; an arc belongs to the first block noted whose records end on or after
// its GOTO/. Blocks the reader has passed are dropped, so only those whose
// records are still in the writer's buffer are kept.
class CArcLines {
public:
    // The block on `sourceLine` ends on CLS line `clsLine`; noted in order of `clsLine`.
    void NoteBlock(std::uint64_t clsLine, std::uint64_t sourceLine) {
        while (!m_unplaced.empty() && m_unplaced.front().line <= clsLine) {
            m_unplaced.front().line = sourceLine;
            m_warnings.push_back(std::move(m_unplaced.front()));
            m_unplaced.pop_front();
        }
        m_blocks.push_back({clsLine, sourceLine});
    }
    // A warning for the arc whose GOTO/ is on CLS line `gotoLine`.
    void AddArc(std::uint64_t gotoLine, std::string text) {
        Pass(gotoLine - 1);
        PendingWarning w{gotoLine, 2, m_seq++, std::move(text)};
        if (m_blocks.empty()) {
            // Its block has not been noted yet.
            m_unplaced.push_back(std::move(w));
            return;
        }
        w.line = m_blocks.front().sourceLine;
        m_warnings.push_back(std::move(w));
    }
    // The reader has taken every line up to `clsLine`.
    void Passed(std::uint64_t clsLine) { Pass(clsLine); }
    // After the writer's last bytes: every arc warning, unplaced ones on `lastLine`.
    void TakeWarnings(std::vector<PendingWarning>& out, std::uint64_t lastLine) {
        for (PendingWarning& w : m_warnings) out.push_back(std::move(w));
        for (PendingWarning& w : m_unplaced) {
            w.line = lastLine;
            out.push_back(std::move(w));
        }
        m_warnings.clear();
        m_unplaced.clear();
    }

private:
    struct Block {
        std::uint64_t clsLine;  // last CLS line of the block's records
        std::uint64_t sourceLine;
    };
    // Drops the blocks that end on or before CLS line `clsLine`.
    void Pass(std::uint64_t clsLine) {
        while (!m_blocks.empty() && m_blocks.front().clsLine <= clsLine) m_blocks.pop_front();
    }

    std::deque<Block> m_blocks;
    std::deque<PendingWarning> m_unplaced;  // line: the GOTO/'s CLS line
    std::vector<PendingWarning> m_warnings;
    std::uint64_t m_seq = 0;
};

// Hands the CLS bytes the engine writes straight to a reader.
class CReaderSink final : public CByteSink {
public:
    explicit CReaderSink(CClsReader& reader, CArcLines* arcs = nullptr) : m_reader(reader), m_arcs(arcs) {}
    bool Write(const char* data, std::size_t size) override {
        m_reader.Feed(std::string_view(data, size));
        if (m_arcs != nullptr) m_arcs->Passed(m_reader.Lines());
        return true;
    }

private:
    CClsReader& m_reader;
    CArcLines* m_arcs;
};

class CCheckHost final : public CRecoderHost {
public:
    CCheckHost(const TapeCheckOptions& options, bool analyse) : m_options(options), m_analyse(analyse) {}

    CArcLines& Arcs() { return m_arcs; }
    void SetBlockObserver(const BlockObserver* observer) { m_onBlock = observer; }

    void ShowMessage(std::string_view text, MessageKind, const CMessageContext& context) override {
        m_line = context.sourceLine == 0 ? m_line : context.sourceLine;
        // The engine's plane message says nothing about its cause: the block's
        // motion, known once the block is done, is added then.
        if (m_analyse && text == msg::kUnknownPlane) m_planeMessages.push_back(m_warnings.size());
        Add(CurrentLine(), 1, FoldWhitespace(text));
    }

    bool AskYesNo(std::string_view) override { return true; }

    void OnBlockDone(const CBlockEvent& event) override {
        if (m_onBlock != nullptr && *m_onBlock) (*m_onBlock)(event);
        // What the converter reads of the block: its text up to a NUL.
        CBlockEvent block = event;
        block.text = block.text.substr(0, strnlen(block.text.data(), block.text.size()));
        m_line = block.sourceLine;
        for (const std::size_t at : m_planeMessages) {
            m_warnings[at].text += " (G" + std::to_string(block.motion) +
                                   " block without a plane: no G17, G18 or G19 in force; nothing is written for it)";
        }
        m_planeMessages.clear();
        if (!m_analyse) return;
        if (block.motion == 2 || block.motion == 3) {
            // The arcs of this block are on the CLS lines it has written; a block
            // that wrote nothing leaves them with the block noted before.
            if (block.recordsWritten != m_notedClsLine) {
                m_arcs.NoteBlock(block.recordsWritten, block.sourceLine);
                m_notedClsLine = block.recordsWritten;
            }
        }

        if (block.sourceLine != m_lineNo) {
            FinishLine();
            m_lineNo = block.sourceLine;
        }
        m_lineLength += block.text.size();
        ++m_lineBlocks;

        m_blockWarnings.clear();
        AnalyseBlock(TapeTextToUtf8(block.text, block.continuesLine, block.lineGoesOn), block.motion,
                     m_blockWarnings);
        for (std::string& text : m_blockWarnings) Add(block.sourceLine, 1, std::move(text));
    }

    void OnArc(const ClsArcMove& move) {
        std::string text = ArcWarning(move.start, *move.arc, move.end, m_options.tolerance);
        if (!text.empty()) m_arcs.AddArc(move.gotoLine, std::move(text));
    }

    // After the last block, before the writer's last bytes: arcs not yet placed
    // belong to the line in hand.
    void EndBlocks() {
        if (m_analyse) m_arcs.NoteBlock(std::numeric_limits<std::uint64_t>::max(), CurrentLine());
    }

    void FinishLine() {
        if (m_lineBlocks > 1) {
            Add(m_lineNo, 0,
                "line of " + std::to_string(m_lineLength) + " characters (line end included) is longer than 98: "
                "the converter splits it into " + std::to_string(m_lineBlocks) + " blocks");
        }
        m_lineLength = 0;
        m_lineBlocks = 0;
    }

    // After the writer's last bytes.
    std::vector<TapeWarning> TakeWarnings() {
        m_arcs.TakeWarnings(m_warnings, CurrentLine());
        std::stable_sort(m_warnings.begin(), m_warnings.end(), [](const PendingWarning& x, const PendingWarning& y) {
            if (x.line != y.line) return x.line < y.line;
            if (x.rank != y.rank) return x.rank < y.rank;
            return x.seq < y.seq;
        });
        std::vector<TapeWarning> out;
        out.reserve(m_warnings.size());
        for (PendingWarning& w : m_warnings) out.push_back({w.line, std::move(w.text)});
        m_warnings.clear();
        return out;
    }

private:
    std::uint64_t CurrentLine() const { return m_line == 0 ? 1 : m_line; }
    void Add(std::uint64_t line, int rank, std::string text) {
        m_warnings.push_back({line, rank, m_seq++, std::move(text)});
    }

    TapeCheckOptions m_options;
    bool m_analyse;
    const BlockObserver* m_onBlock = nullptr;
    std::uint64_t m_line = 0;  // the tape line of the block in hand
    std::vector<PendingWarning> m_warnings;
    std::vector<std::size_t> m_planeMessages;  // of the block in hand
    CArcLines m_arcs;
    std::uint64_t m_notedClsLine = 0;
    std::vector<std::string> m_blockWarnings;
    std::uint64_t m_seq = 0;
    std::uint64_t m_lineNo = 0;
    std::uint64_t m_lineLength = 0;
    std::uint64_t m_lineBlocks = 0;
};

void PrepareEngine(CRecoder& engine, const std::string& fileName, const Vec3& start) {
    engine.m_startX = start.x;
    engine.m_startY = start.y;
    engine.m_startZ = start.z;
    engine.m_fileName = FileNameOf(fileName);
    engine.m_fileTitle = FileTitleOf(engine.m_fileName);
    engine.m_pathName = fileName;
}

// The start point as the run uses it: each coordinate in single precision.
Vec3 RunStart(const Vec3& start) {
    return {static_cast<double>(static_cast<float>(start.x)), static_cast<double>(static_cast<float>(start.y)),
            static_cast<double>(static_cast<float>(start.z))};
}

}  // namespace

namespace {

// The plane's first and second axes (0 X, 1 Y, 2 Z) by the written axis vector.
void ArcPlaneAxes(const ClsArc& arc, int& u, int& v) {
    u = 0, v = 1;
    if (std::fabs(arc.axis.y) > 0.5) u = 0, v = 2;
    else if (std::fabs(arc.axis.x) > 0.5) u = 1, v = 2;
}

double Coordinate(const Vec3& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

std::string PlanePoint(int u, int v, double a, double b) {
    const char* names = "XYZ";
    return std::string(1, names[u]) + Fixed4(a) + " " + std::string(1, names[v]) + Fixed4(b);
}

}  // namespace

std::vector<Vec3> ArcCentresThatFit(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance) {
    int u = 0, v = 1;
    ArcPlaneAxes(arc, u, v);
    const double cu = Coordinate(arc.centre, u), cv = Coordinate(arc.centre, v);
    const double su = Coordinate(start, u), sv = Coordinate(start, v);
    const double eu = Coordinate(end, u), ev = Coordinate(end, v);
    const double a = std::fabs(cu - su), b = std::fabs(cv - sv);
    struct Fit {
        double sweep;
        std::string name;
        Vec3 centre;
    };
    std::vector<Fit> better;
    for (const double ka : {1.0, -1.0}) {
        for (const double kb : {1.0, -1.0}) {
            const double pu = su + ka * a, pv = sv + kb * b;
            if (std::fabs(pu - cu) < 1e-6 && std::fabs(pv - cv) < 1e-6) continue;
            const double d = std::fabs(std::hypot(eu - pu, ev - pv) - arc.radius);
            std::string name = PlanePoint(u, v, pu, pv);
            if (!(d <= tolerance)) continue;
            if (std::any_of(better.begin(), better.end(), [&](const Fit& f) { return f.name == name; })) continue;
            ClsArc other = arc;
            if (u == 0) other.centre.x = pu;
            else other.centre.y = pu;
            if (v == 1) other.centre.y = pv;
            else other.centre.z = pv;
            better.push_back({MakeArcGeometry(start, other, end).sweep, std::move(name), other.centre});
        }
    }
    std::stable_sort(better.begin(), better.end(), [](const Fit& x, const Fit& y) { return x.sweep < y.sweep; });
    std::vector<Vec3> out;
    out.reserve(better.size());
    for (const Fit& f : better) out.push_back(f.centre);
    return out;
}

std::string ArcWarning(const Vec3& start, const ClsArc& arc, const Vec3& end, double tolerance) {
    const double deviation = ArcDeviation(arc, end);
    if (!(deviation > tolerance)) return {};
    int u = 0, v = 1;
    ArcPlaneAxes(arc, u, v);
    auto at = Coordinate;
    auto point = [&](double a, double b) { return PlanePoint(u, v, a, b); };
    const double cu = at(arc.centre, u), cv = at(arc.centre, v);
    const double eu = at(end, u), ev = at(end, v);
    std::string text = "arc end " + point(eu, ev) + " is " + Fixed4(deviation) + " mm off its circle about " +
                       point(cu, cv) + " R" + Fixed4(arc.radius);

    // The centre from the offsets' magnitudes with the other choices of signs.
    const std::vector<Vec3> better = ArcCentresThatFit(start, arc, end, tolerance);
    if (!better.empty()) {
        text += better.size() == 1 ? "; the centre " : "; the centres ";
        for (std::size_t k = 0; k < better.size(); ++k) text += (k ? " or " : "") + point(at(better[k], u), at(better[k], v));
        text += " would put the end on the circle (the arc leaves one quadrant of its circle)";
    }
    return text;
}

std::vector<TapeWarning> CheckClsPath(const CToolPath& path, double tolerance) {
    std::vector<TapeWarning> out;
    for (const ClsDiagnostic& d : path.m_diagnostics) out.push_back({d.line, d.text});
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        if (move.arc < 0) continue;
        const ClsArc& arc = path.m_arcs[static_cast<std::size_t>(move.arc)];
        std::string text = ArcWarning(path.MoveStart(i), arc, move.end, tolerance);
        if (!text.empty()) out.push_back({arc.line, std::move(text)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TapeWarning& x, const TapeWarning& y) { return x.line < y.line; });
    return out;
}

std::vector<TapeWarning> CheckTape(CTextReader& source, const std::string& fileName,
                                   const TapeCheckOptions& options) {
    CCheckHost host(options, true);
    CToolPath unused;
    CClsReader reader(unused);
    reader.m_store = false;
    reader.SetOrigin(RunStart(options.start));
    reader.m_onArc = [&host](const ClsArcMove& move) { host.OnArc(move); };
    CReaderSink sink(reader, &host.Arcs());
    CRecoder engine(&host);
    PrepareEngine(engine, fileName, options.start);
    CClsWriter writer(sink);
    engine.ConvertStream(source, writer);
    host.EndBlocks();
    writer.Flush();  // the reader has taken every record from here on
    reader.Finish();
    host.FinishLine();
    return host.TakeWarnings();
}

std::vector<TapeWarning> CheckTapeText(std::string_view tape, const std::string& fileName,
                                       const TapeCheckOptions& options) {
    CMemorySource bytes(tape);
    CTextReader reader(bytes);
    return CheckTape(reader, fileName, options);
}

void ConvertTapeToPath(CTextReader& source, const std::string& fileName, const Vec3& start, CToolPath& path,
                       std::vector<TapeWarning>* messages, const BlockObserver& onBlock) {
    path.Clear();
    // The path is whole once the writer is flushed.
    CCheckHost host(TapeCheckOptions{}, false);
    host.SetBlockObserver(&onBlock);
    CClsReader reader(path);
    reader.Reserve(source.Size() * 4);  // a tape's block is about a quarter of its records
    reader.SetOrigin(RunStart(start));
    CReaderSink sink(reader);
    CRecoder engine(&host);
    PrepareEngine(engine, fileName, start);
    CClsWriter writer(sink);
    engine.ConvertStream(source, writer);
    writer.Flush();
    reader.Finish();
    if (messages != nullptr) {
        std::vector<TapeWarning> shown = host.TakeWarnings();
        messages->insert(messages->end(), std::make_move_iterator(shown.begin()),
                         std::make_move_iterator(shown.end()));
    }
}

bool LooksLikeCls(std::string_view head) {
    constexpr std::string_view kHeader = "TOOL PATH/";
    return head.size() >= kHeader.size() && head.substr(0, kHeader.size()) == kHeader;
}

namespace {

// Opens a tape or a CLS file: `file` is null when it cannot be opened (a folder
// cannot); `cls` tells which it is, `size` the bytes it holds (0 when unknown).
std::FILE* OpenPathFile(const std::string& fileName, bool& cls, std::uint64_t& size) {
    std::error_code ec;
    if (std::filesystem::is_directory(morvex::ToFsPath(fileName), ec)) return nullptr;
    std::FILE* file = morvex::OpenFile(fileName, "rb");
    if (file == nullptr) return nullptr;
    char head[16];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    cls = LooksLikeCls(std::string_view(head, got));
    std::rewind(file);
    const auto n = std::filesystem::file_size(morvex::ToFsPath(fileName), ec);
    size = ec ? 0 : n;
    return file;
}

}  // namespace

LoadResult LoadToolPath(const std::string& fileName, const Vec3& start, double tolerance, CToolPath& path,
                        bool& isTape, std::vector<TapeWarning>* messages, const BlockObserver& onBlock) {
    path.Clear();
    isTape = false;
    bool cls = false;
    std::uint64_t size = 0;
    std::FILE* file = OpenPathFile(fileName, cls, size);
    if (file == nullptr) return LoadResult::CannotOpen;
    bool ok = true;
    if (cls) {
        std::fclose(file);
        std::string error;
        ok = ReadClsFile(fileName, path, error);
    } else {
        isTape = true;
        CFileSource bytes(file, size);
        CTextReader reader(bytes);
        ConvertTapeToPath(reader, fileName, start, path, messages, onBlock);
        ok = !reader.Failed();
        std::fclose(file);
    }
    FlagArcs(path, tolerance);
    return ok ? LoadResult::Loaded : LoadResult::ReadFailed;
}

LoadResult CheckPathFile(const std::string& fileName, const TapeCheckOptions& options,
                         std::vector<TapeWarning>& warnings) {
    warnings.clear();
    bool cls = false;
    std::uint64_t size = 0;
    std::FILE* file = OpenPathFile(fileName, cls, size);
    if (file == nullptr) return LoadResult::CannotOpen;
    bool ok = true;
    if (cls) {
        std::fclose(file);
        CToolPath path;
        std::string error;
        ok = ReadClsFile(fileName, path, error);
        warnings = CheckClsPath(path, options.tolerance);
    } else {
        CFileSource bytes(file, size);
        CTextReader reader(bytes);
        warnings = CheckTape(reader, FileNameOf(fileName), options);
        ok = !reader.Failed();
        std::fclose(file);
    }
    return ok ? LoadResult::Loaded : LoadResult::ReadFailed;
}
