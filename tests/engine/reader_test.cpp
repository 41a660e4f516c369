// Reading the source: Windows text mode, 98-character chunks, look-ahead, line numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "text_reader.h"

namespace {

// Hands out its bytes a few at a time, so buffer boundaries fall everywhere.
class TricklingSource final : public CByteSource {
public:
    TricklingSource(std::string bytes, std::size_t step) : m_bytes(std::move(bytes)), m_step(step) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, m_step, m_bytes.size() - m_pos});
        std::copy_n(m_bytes.data() + m_pos, n, buffer);
        m_pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string m_bytes;
    std::size_t m_step;
    std::size_t m_pos = 0;
};

std::vector<std::string> Chunks(CByteSource& source) {
    CTextReader reader(source);
    std::vector<std::string> chunks;
    char buf[CRecoder::kLineBuffer];
    while (std::size_t n = reader.ReadChunk(buf, CRecoder::kLineChunk)) chunks.emplace_back(buf, n);
    return chunks;
}

// The same chunks taken in place where the reader can, with two spare buffers
// taking turns as the engine's do. Every chunk must end with its line feed or
// be followed by a terminator, and a chunk copied into a spare buffer must stay
// as it was while the next one is read.
std::vector<std::string> ChunksInPlace(CByteSource& source) {
    CTextReader reader(source);
    std::vector<std::string> chunks;
    char spares[2][CRecoder::kLineBuffer];
    unsigned spare = 0;
    const char* previous = nullptr;
    std::string previousText;
    for (;;) {
        const char* text = nullptr;
        const std::size_t n = reader.NextChunk(text, spares[spare], CRecoder::kLineChunk);
        spare ^= 1;
        if (previous != nullptr && previousText.back() != '\n') {
            EXPECT_EQ(std::string(previous, previousText.size()), previousText) << "copied chunk overwritten";
        }
        if (n == 0) break;
        const std::string chunk(text, n);
        EXPECT_TRUE(chunk.back() == '\n' || text[n] == '\0') << "chunk " << chunks.size() << " is not ended";
        chunks.push_back(chunk);
        previous = text;
        previousText = chunk;
    }
    return chunks;
}

struct ChunkCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> chunks;
};

std::vector<ChunkCase> ChunkCases() {
    const std::string x98(98, 'X');
    const std::string x250(250, 'Y');
    return {
        {"empty source", "", {}},
        {"CR LF becomes LF", "G1X1\r\nY2\r\n", {"G1X1\n", "Y2\n"}},
        {"plain LF", "A\nB\n", {"A\n", "B\n"}},
        {"lone CR stays", "A\rB\r\n", {"A\rB\n"}},
        {"CR at the very end stays", "A\r", {"A\r"}},
        {"CR CR LF", "A\r\r\n", {"A\r\n"}},
        {"last line without line end", "A\nB", {"A\n", "B"}},
        {"98 characters and the line end: two blocks", x98 + "\r\n", {x98, "\n"}},
        {"97 characters and the line end: one block", x98.substr(1) + "\r\n", {x98.substr(1) + "\n"}},
        {"250 characters: 98, 98, 54 and the line end", x250 + "\n",
         {x250.substr(0, 98), x250.substr(98, 98), x250.substr(196) + "\n"}},
        {"Ctrl-Z ends the input", "A\nB\x1a" "C\nD\n", {"A\n", "B"}},
        {"Ctrl-Z first", "\x1a" "A\n", {}},
        {"empty lines are blocks", "\n\r\n", {"\n", "\n"}},
        {"NUL bytes are characters of the chunk", std::string("A\0B\n", 4), {std::string("A\0B\n", 4)}},
    };
}

TEST(TextReader, ChunksAsTextModeFgets) {
    for (const ChunkCase& c : ChunkCases()) {
        for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
            TricklingSource source(c.bytes, step);
            EXPECT_EQ(Chunks(source), c.chunks) << c.name << ", read step " << step;
            TricklingSource again(c.bytes, step);
            EXPECT_EQ(ChunksInPlace(again), c.chunks) << c.name << ", in place, read step " << step;
        }
    }
}

// A CR LF pair split by the reader's own 64 KiB buffer still arrives as one LF.
TEST(TextReader, CrLfAcrossTheBufferBoundary) {
    std::string bytes;
    std::vector<std::string> expected;
    while (bytes.size() < 3 * CTextReader::kBufferSize) {
        std::string line(bytes.size() % 97 + 1, 'A');
        bytes += line + "\r\n";
        expected.push_back(line + "\n");
    }
    CMemorySource source(bytes);
    EXPECT_EQ(Chunks(source), expected);
    CMemorySource again(bytes);
    EXPECT_EQ(ChunksInPlace(again), expected);
}

// Long lines, lone CRs, LF-only lines and NULs past the first buffer, where the
// chunks are taken in place, and across its ends, where they are copied.
TEST(TextReader, InPlaceChunksAsCopiedOnes) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < 2 * CTextReader::kBufferSize + 1000; ++i) {
        std::string line(i % 211, static_cast<char>('A' + i % 26));
        if (i % 7 == 3 && !line.empty()) line[line.size() / 2] = '\r';
        if (i % 11 == 5 && !line.empty()) line[0] = '\0';
        bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
    }
    bytes += "last line without a line end";
    for (std::size_t step : {std::size_t{97}, std::size_t{4096}, std::size_t{1} << 20}) {
        TricklingSource copied(bytes, step), inPlace(bytes, step);
        EXPECT_EQ(ChunksInPlace(inPlace), Chunks(copied)) << "read step " << step;
    }
}

class FailingSource final : public CByteSource {
public:
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        if (m_calls++ == 0) {
            const std::string first = "G1X100\n";
            std::copy(first.begin(), first.end(), buffer);
            return static_cast<std::ptrdiff_t>(std::min(size, first.size()));
        }
        return -1;
    }

private:
    int m_calls = 0;
};

TEST(TextReader, ReadErrorEndsTheInputAndIsKept) {
    FailingSource source;
    CTextReader reader(source);
    char buf[CRecoder::kLineBuffer];
    EXPECT_EQ(reader.ReadChunk(buf, 98), 7u);
    EXPECT_EQ(reader.ReadChunk(buf, 98), 0u);
    EXPECT_TRUE(reader.Failed());
}

// What the engine sees per block: its copy, and the source line it starts on.
class BlockLog : public RecordingHost {
public:
    bool WantsBlockEvents() const override { return true; }
    void OnBlockDone(const CBlockEvent& block) override {
        blocks.emplace_back(block.text);
        lines.push_back(block.sourceLine);
    }
    std::vector<std::string> blocks;
    std::vector<std::uint64_t> lines;
};

TEST(Run, BlocksCarryTheirSourceLine) {
    BlockLog log;
    CRecoder engine(&log);
    const std::string long_line = std::string(150, 'N') + "X100";
    std::string cls;
    engine.ConvertBuffer("G1X100\r\n" + long_line + "\r\n\r\nY5", cls);
    EXPECT_EQ(log.blocks, (std::vector<std::string>{"G1X100\n", long_line.substr(0, 98), long_line.substr(98) + "\n",
                                                    "\n", "Y5"}));
    EXPECT_EQ(log.lines, (std::vector<std::uint64_t>{1, 2, 2, 3, 4}));
}

// A NUL ends the block's text as a C string: words behind it are not seen.
TEST(Run, NulEndsTheBlockText) {
    Converter c;
    const auto body = c.Body(std::string("G1X100\0Y500\nX1\n", 16));
    EXPECT_EQ(body, (std::vector<std::string>{"GOTO/1.0000,0.0000,0.0000", "GOTO/1.0100,0.0000,0.0000"}));
}

// Blocks are scanned where they lie in the reader's buffer when they can be,
// and as the reader copies them otherwise: a source read one byte at a time
// (every block then copied) converts to the same CLS, blocks, lines and
// messages as one read in larger steps. The lines are of every length around
// the 98-character chunk, with CR LF or LF, lone CRs, NULs, signs and points,
// arcs and plane changes, and some cross the reader's buffer.
TEST(Run, BlocksScannedInPlaceAsCopiedOnes) {
    std::string bytes = "N1G17G1F4650\r\nM8\n";
    for (std::size_t i = 0; bytes.size() < 2 * CTextReader::kBufferSize + 5000; ++i) {
        std::string line = "N" + std::to_string(i);
        if (i % 13 == 4) line += "G2X-353Y353I353J0";
        else if (i % 17 == 6) line += "G18X1Z-2.5";
        else if (i % 17 == 7) line += "G17";
        line += "X" + std::to_string(static_cast<int>(i % 900) - 450) + "Y+" + std::to_string(i % 77) + ".5Z-" +
                std::to_string(i % 31);
        line += std::string(i % 101, i % 5 == 0 ? ' ' : '0');  // padding to 98 characters and past them
        if (i % 19 == 9) line += "Y7";
        if (i % 7 == 3) line[line.size() / 2] = '\r';
        if (i % 23 == 11) line[line.size() - 1] = '\0';
        bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
    }
    bytes += "X1Y1";  // no line end
    struct Result {
        std::string cls;
        std::vector<std::string> blocks;
        std::vector<std::uint64_t> lines;
        std::vector<std::string> messages;
    };
    auto convert = [&bytes](std::size_t step) {
        TricklingSource source(bytes, step);
        CTextReader reader(source);
        BlockLog log;
        CRecoder engine(&log);
        engine.SetJob(MakeJob("PROG.UP"));
        Result result;
        CStringSink sink(result.cls);
        CClsWriter writer(sink);
        EXPECT_EQ(engine.Convert(reader, writer), RunResult::Converted);
        EXPECT_TRUE(writer.Flush());
        result.blocks = log.blocks;
        result.lines = log.lines;
        for (const RecordedMessage& m : log.messages) {
            result.messages.push_back(std::to_string(m.line) + ": " + m.text);
        }
        return result;
    };
    const Result copied = convert(1);
    ASSERT_GT(copied.blocks.size(), 5000u);
    ASSERT_FALSE(copied.messages.empty());
    for (const std::size_t step : {std::size_t{97}, std::size_t{4096}, std::size_t{1} << 20}) {
        const Result inPlace = convert(step);
        EXPECT_TRUE(inPlace.cls == copied.cls) << "read step " << step;
        EXPECT_EQ(inPlace.blocks, copied.blocks) << "read step " << step;
        EXPECT_EQ(inPlace.lines, copied.lines) << "read step " << step;
        EXPECT_EQ(inPlace.messages, copied.messages) << "read step " << step;
    }
}

}  // namespace
