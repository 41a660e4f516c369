// Micro-benchmarks of the conversion's hot paths: number formatting and
// scanning, the block parser, one whole block (parse and emit into memory),
// the text reader and a whole in-memory conversion.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cls_format.h"
#include "cls_writer.h"
#include "job_inputs.h"
#include "number_scan.h"
#include "recoder_probe.h"
#include "recoder.h"
#include "text_reader.h"

namespace {

// Times the converter's steps one by one and then together, on inputs built before the timed
// loops. The small benchmarks step through a few prepared texts or numbers, while the reader and
// the whole conversion run over a tape that MakeTape joins from the same blocks. CRecoderProbe
// gives access to the recoder's single steps and state. CQuietHost answers in place of a user and
// CNullSink swallows the output, so neither a dialog nor a disk enters the times.
class CQuietHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
    // Answers at once, so a question raised during a conversion cannot halt the loop.
    bool AskYesNo(std::string_view) override { return true; }
};

// Discards the bytes but keeps them observable for the optimiser.
class CNullSink final : public CByteSink {
public:
    bool Write(const char* data, std::size_t size) override {
        benchmark::DoNotOptimize(data);
        m_bytes += size;
        return true;
    }
    // Total over all writes; BM_WholeBlock divides it by its turns.
    std::size_t m_bytes = 0;
};

// Blocks as a 3D surface tape holds them, most of them linear moves.
const std::vector<std::string>& Blocks() {
    // The G2 block is followed by one with G1, because a motion code stays in force until the next
    // one and the remaining blocks are meant as linear moves.
    static const std::vector<std::string> blocks = {
        "N10234X63Y-3Z130\n", "N10235X76Z157\n",     "N10236X60Y3Z124\n",
        "N10237X73Y6Z147\n",  "N10238X57Y-6Z110\n",  "N10239X-70Y-3Z-133\n",
        "N10240X54Z99\n",     "N10241X67Y3Z-121\n",  "N10242G2X0Y80J40\n",
        "N10243G1F4720Z27\n", "N10244X-50Y-6Z-93\n", "N10245X-63Y-3Z-1130\n",
        "N10246M8\n",         "N10247X-76Z-130\n",   "N10248X-60Y3Z-97\n",
        "N10249X-73Y6Z-112\n",
    };
    return blocks;  // 16 of them: the benchmarks step through them with a mask
}

// Positions of a raster tape; a power-of-two count so that the benchmarks
// step through them with a mask rather than a division.
constexpr std::size_t kValueMask = 4095;
// Three values a turn overshoot the count: after 1365 turns there are 4095, one more turn makes
// 4098, and the resize cuts them to 4096.
std::vector<double> Values() {
    std::vector<double> v;
    for (int i = 0; v.size() <= kValueMask; ++i) {
        // The small drift keeps rows from repeating: i = 0 gives -120.0 and i = 400 gives -119.96.
        v.push_back((i % 400) * 0.63 - 120.0 + i * 0.0001);
        v.push_back(((i * 7) % 250) * 0.8);
        v.push_back(-25.0 + (i % 53) * 0.37);
    }
    v.resize(kValueMask + 1);
    return v;
}

// This benchmark and the next two format the same values in the same kind of loop, so their times
// compare directly.
void BM_FormatFixed4(benchmark::State& state) {
    const auto values = Values();
    char buf[kFixed4MaxChars];
    std::size_t i = 0;
    for (auto _ : state) {
        char* end = FormatFixed4(buf, values[i]);
        benchmark::DoNotOptimize(end);
        // The end pointer lets buf escape, and the clobber then makes the compiler really store
        // the characters.
        benchmark::ClobberMemory();
        i = (i + 1) & kValueMask;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixed4);

void BM_ToCharsFixed4(benchmark::State& state) {
    const auto values = Values();
    char buf[kFixed4MaxChars];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, values[i], std::chars_format::fixed, 4);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
        i = (i + 1) & kValueMask;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToCharsFixed4);

void BM_SnprintfFixed4(benchmark::State& state) {
    const auto values = Values();
    char buf[kFixed4MaxChars];
    std::size_t i = 0;
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%.4f", values[i]);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
        i = (i + 1) & kValueMask;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfFixed4);

void BM_ScanFloat(benchmark::State& state) {
    static const char* const texts[] = {"63", "-3", "130", "-1130", "4720", "+001000", "-250", "12.5"};
    // The mask 7 in the loop reaches each text exactly once a round only with eight of them.
    static_assert(sizeof texts / sizeof texts[0] == 8);
    std::size_t i = 0;
    float f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanFloat(texts[i], f));
        benchmark::DoNotOptimize(f);
        i = (i + 1) & 7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanFloat);

void BM_ParseBlock(benchmark::State& state) {
    CQuietHost host;
    CRecoder recoder(&host);
    CRecoderProbe engine(recoder);
    // Most blocks carry no G word, so the state that G1 and G17 at the head of a tape would leave
    // is set by hand.
    engine.State().m_motion = 1;
    engine.State().m_plane = 17;
    const auto& blocks = Blocks();
    char line[CRecoder::kLineBuffer];
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& b = blocks[i];
        // The parser gets a writable buffer, so each turn copies the block afresh and the shared
        // text stays as it is. The extra byte is the terminating null.
        std::memcpy(line, b.c_str(), b.size() + 1);
        engine.ClearBlock();
        engine.ParseBlock(line);
        benchmark::DoNotOptimize(engine.State().m_posX);
        i = (i + 1) & 15;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseBlock);

// Puts a position record together from the writer's single calls, so the time holds the writer's
// own work as well as the number formatting.
void BM_GotoRecord(benchmark::State& state) {
    const auto values = Values();
    CNullSink sink;
    CClsWriter writer(sink);
    std::size_t i = 0;
    for (auto _ : state) {
        writer.PutRaw("GOTO/");
        writer.PutFixed4(values[i]);
        writer.PutRaw(",");
        writer.PutFixed4(values[i + 1]);
        writer.PutRaw(",");
        writer.PutFixed4(values[i + 2]);
        writer.EndLine();
        i = (i + 3) & (kValueMask - 3);
    }
    writer.Flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GotoRecord);

// What the run loop does per block: clear, parse, emit into a memory writer.
void BM_WholeBlock(benchmark::State& state) {
    CQuietHost host;
    CRecoder recoder(&host);
    CRecoderProbe engine(recoder);
    CNullSink sink;
    CClsWriter writer(sink);
    CRecoderState& s = engine.State();
    s.m_motion = 1;
    s.m_plane = 17;
    s.m_toolPending = false;
    const auto& blocks = Blocks();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& b = blocks[i];
        // The block goes into the recoder's own line buffer here, not into a local one as in
        // BM_ParseBlock.
        std::memcpy(s.m_lines[0], b.c_str(), b.size() + 1);
        engine.ClearBlock();
        engine.ParseBlock(s.m_lines[0]);
        engine.EmitBlock(writer);
        i = (i + 1) & 15;
    }
    // Must come before the counter below, or bytes still held by the writer would be missing from
    // m_bytes.
    writer.Flush();
    state.SetItemsProcessed(state.iterations());
    state.counters["out_bytes_per_block"] =
        benchmark::Counter(static_cast<double>(sink.m_bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WholeBlock);

// `blocks` is only approximate: the tape grows until it holds 18 bytes for each, so 10000 gives at
// least 180000 bytes. Sequence numbers repeat with every round of the 16 blocks.
std::string MakeTape(std::size_t blocks) {
    std::string tape = "N1G17T1M6\r\nN2G1F4650M3\r\n";
    const auto& b = Blocks();
    for (std::size_t i = 0; tape.size() < blocks * 18; ++i) {
        const std::string& s = b[i % b.size()];
        // Drops the block's final line feed and ends the line with CR LF instead.
        tape.append(s, 0, s.size() - 1).append("\r\n");
    }
    return tape;
}

void BM_TextReader(benchmark::State& state) {
    const std::string tape = MakeTape(10000);
    char line[CRecoder::kLineBuffer];
    for (auto _ : state) {
        // Source and reader are made anew each turn so that reading starts at the front; making
        // them is part of the time.
        CMemorySource source(tape);
        CTextReader reader(source);
        std::size_t n = 0;
        while (reader.ReadChunk(line, CRecoder::kLineChunk) != 0) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tape.size()));
}
BENCHMARK(BM_TextReader);

void BM_ConvertBuffer(benchmark::State& state) {
    const std::string tape = MakeTape(10000);
    // One recoder and one job serve all turns, so their setup stays out of the time.
    CQuietHost host;
    CRecoder engine(&host);
    engine.SetJob(MakeJob("BENCH.UP"));
    std::string cls;
    for (auto _ : state) {
        // Clearing keeps the string's memory, so later turns need not grow it again.
        cls.clear();
        engine.ConvertBuffer(tape, cls);
        benchmark::DoNotOptimize(cls.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tape.size()));
}
BENCHMARK(BM_ConvertBuffer);

}  // namespace

// Supplies main, which runs the benchmarks registered above and takes the library's options, such
// as --benchmark_filter.
BENCHMARK_MAIN();
