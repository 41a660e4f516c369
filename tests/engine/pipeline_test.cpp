// The threads of file runs: the batch ring they pass their work through, and a
// run through the background reader (which reads each block's words in worker
// threads) and writer against the same run in the caller's thread alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "batch_ring.h"
#include "test_support.h"

namespace {

// Drives the batch ring directly with numbered items, then converts whole tapes twice and compares
// everything the host could observe. An Item carries its sequence number, a value derived from it
// and a visit count, so a lost, doubled, reordered or unworked batch shows up in the consumer. For
// the conversions, SnapshotHost records the engine's state after each block, ConvertWith packs
// those states with the CLS text and the messages into a RunOutcome, and the last test compares
// two outcomes for each tape of PipelineCases.
struct Item {
    std::uint64_t seq = 0;
    std::uint64_t worked = 0;
    int visits = 0;
};

// Producer, workers and consumer run at uneven speeds; every batch must reach
// the consumer exactly once, worked on when there are workers, and in order.
// The consumer holds two batches at times, as the reader does for the look-ahead
// line, or the producer waits for the ring to empty, as a writer's Flush does
// (whose consumer never holds a batch).
TEST(BatchRing, EveryBatchArrivesOnceAndInOrder) {
    struct RingCase {
        unsigned workers;
        bool spin;  // waiting threads spin before they sleep
    };
    for (const RingCase& c : {RingCase{0, false}, RingCase{1, false}, RingCase{3, false}, RingCase{1, true},
                              RingCase{3, true}}) {
        const unsigned workers = c.workers;
        const bool spin = c.spin;
        // A consumer that kept a batch while asking for the next one would stop the ring from
        // emptying. WaitIdle and BeginTake would then wait for each other, so these runs free each
        // batch at once.
        const bool flushes = workers == 1;
        constexpr std::uint64_t kBatches = 3000;
        // The consumer may hold two batches and each worker one, which still leaves a slot to
        // fill: six slots for three workers.
        morvex::CBatchRing<Item> ring(workers + 3, workers > 0, spin);
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&ring, w] {
                while (Item* item = ring.BeginWork()) {
                    // Never 0 for these sequence numbers (batch 0 gives 1, batch 10 gives 71), so
                    // it differs from the 0 the producer stores for an unworked batch.
                    item->worked = item->seq * 7 + 1;
                    ++item->visits;
                    // Worker 0 pauses on batches 0, 97 and 194, worker 1 on 96 and 193, so a later
                    // batch can be finished before an earlier one and the ring has to restore the
                    // order.
                    if ((item->seq + w) % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                    ring.EndWork(item);
                }
            });
        }
        std::thread producer([&ring, workers, flushes] {
            for (std::uint64_t seq = 0; seq < kBatches; ++seq) {
                Item* item = ring.BeginFill();
                ASSERT_NE(item, nullptr);
                item->seq = seq;
                // Slots are used again, so what an earlier batch left in them must be cleared
                // before the workers count and compute.
                item->visits = 0;
                item->worked = workers > 0 ? 0 : seq * 7 + 1;
                // True passes the batch on as already worked; with false the consumer cannot take
                // it until a worker has ended it.
                ring.EndFill(workers == 0);
                if (flushes && seq % 500 == 499) ring.WaitIdle();
            }
            // Unlike Stop, Close lets the batches still in the ring through before the workers and
            // the consumer get null.
            ring.Close();
        });
        std::uint64_t expected = 0;
        int held = 0;
        while (Item* item = ring.BeginTake()) {
            EXPECT_EQ(item->seq, expected) << workers << " workers, spin " << spin;
            EXPECT_EQ(item->worked, item->seq * 7 + 1) << workers << " workers, batch " << item->seq;
            EXPECT_EQ(item->visits, workers > 0 ? 1 : 0) << workers << " workers, batch " << item->seq;
            ++expected;
            const std::uint64_t seq = item->seq;  // the batch is the producer's again once freed
            // Batch 0 is held, batch 1 makes it two and both are freed, batch 2 is freed at once,
            // and batch 3 is held again.
            if (++held == 2 || flushes || seq % 3 != 0) {
                while (held > 0) {
                    ring.EndTake();
                    --held;
                }
            }
            if (seq % 211 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        while (held-- > 0) ring.EndTake();
        EXPECT_EQ(expected, kBatches) << workers << " workers, spin " << spin;
        producer.join();
        for (auto& t : threads) t.join();
    }
}

// With both slots filled and no worker running, the producer waits for a free slot and the
// consumer for a worked batch. Only Stop can release them, and the two unworked batches are not
// handed out afterwards.
TEST(BatchRing, StopEndsEveryWait) {
    morvex::CBatchRing<Item> ring(2, true);
    ASSERT_NE(ring.BeginFill(), nullptr);
    ring.EndFill(false);
    ASSERT_NE(ring.BeginFill(), nullptr);
    ring.EndFill(false);
    std::atomic<int> ended{0};
    std::thread producer([&] {
        EXPECT_EQ(ring.BeginFill(), nullptr);  // the ring is full until stopped
        ++ended;
    });
    std::thread consumer([&] {
        EXPECT_EQ(ring.BeginTake(), nullptr);  // nothing is worked on
        ++ended;
    });
    // Gives both threads time to reach their waits; a slow start cannot fail the check below, as
    // nothing may end before Stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ended.load(), 0);
    ring.Stop();
    producer.join();
    consumer.join();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_EQ(ring.BeginWork(), nullptr);
}

// What the host sees after every block.
struct BlockState {
    std::uint64_t line;
    std::string block;
    double x, y, z;
    int motion, plane, lastG, tool, wordM, mCode, cutcom, dwell;
    // Compares the coordinates exactly, with no tolerance: threads must not change a single
    // result.
    bool operator==(const BlockState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BlockState& s) {
    return out << "line " << s.line << " [" << s.block << "] " << s.x << "," << s.y << "," << s.z << " G" << s.motion
               << " plane " << s.plane << " lastG " << s.lastG << " T" << s.tool << " M" << s.wordM << "/" << s.mCode;
}

class SnapshotHost : public RecordingHost {
public:
    void OnBlockDone(const CRecoder& e) override {
        states.push_back({e.m_sourceLine, e.m_blockCopy, e.m_posX, e.m_posY, e.m_posZ, e.m_motion, e.m_plane, e.m_lastG,
                          e.m_toolNumber, e.m_wordM, e.m_mCode, e.m_cutcom, e.m_dwell});
    }
    std::vector<BlockState> states;
};

struct RunOutcome {
    std::string cls;
    std::vector<RecordedMessage> messages;
    std::vector<BlockState> states;
    std::string lastBlock;  // m_curLine after the run
};

RunOutcome ConvertWith(std::string_view tape, bool threads) {
    SnapshotHost host;
    CRecoder engine(&host);
    // Host and engine refer to each other, so this pointer can only be set once the engine exists.
    host.engine = &engine;
    engine.m_fileName = "PROG.UP";
    RunOutcome outcome;
    CMemorySource bytes(tape);
    CTextReader reader(bytes, threads ? CRecoder::kLineChunk : 0);
    CStringSink sink(outcome.cls);
    {
        // The scope ends the writer, and any thread it has, before the outcome is read.
        CClsWriter writer(sink, threads);
        engine.ConvertStream(reader, writer);
        EXPECT_TRUE(writer.Flush());
    }
    outcome.messages = host.messages;
    outcome.states = host.states;
    outcome.lastBlock = engine.m_curLine;
    return outcome;
}

struct PipelineCase {
    const char* name;
    std::string tape;
};

// Holds a NUL, so its length has to come from sizeof, less the closing terminator; a plain C
// string would end after X2.
constexpr char kNulAndEof[] = "X1\nX2\0Y5\nG2I1J1X3\n\x1a" "X99\n";

std::vector<PipelineCase> PipelineCases() {
    std::vector<PipelineCase> cases = {
        {"words that do not convert keep their values",
         "N1G17G1F4650T5M3X100\nX-Y.Z+\nX--5Y+.5\nT-M-F.\nM\nX12.5e3Y-0.0000001Z1234567890123\n"},
        {"more G words than the words hold",
         "G1G2G3G17G18G19G41G42G40G4X10\nG-G1G+G2G3G2G3G2G3I5J5X10Y10\nG9999999999999X1\n"},
        {"line ends, long lines and a lone CR",
         "N1X1\r\nN2X2\rY3\n" + std::string(300, 'X') + "5\n" + std::string(97, '1') + "\r\n\r\n\n"},
        {"NUL inside a block and Ctrl-Z", std::string(kNulAndEof, sizeof kNulAndEof - 1)},
        {"no line end at the end", "G1F4650X1\nX2Y2"},
        {"empty", ""},
    };
    // Many batches: more chunks than one batch takes, tiny and long lines mixed.
    std::string big = "N1G17T1M6\nN2G1F4650M3\n";
    for (int i = 0; i < 30000; ++i) {
        switch (i % 7) {
            case 0: big += "\n"; break;
            case 1: big += "G2I" + std::to_string(i % 90) + "J-40X" + std::to_string(i % 50) + "Y3\n"; break;
            // From 120 to 199 letters, so a line takes two or three 98-character chunks: for i = 2
            // it has 125 characters, split 98 and 27.
            case 2: big += std::string(120 + i % 80, 'N') + "X1\n"; break;
            case 3: big += "G1X-" + std::to_string(i % 1000) + ".5Y" + std::to_string(i % 333) + "Z7M" + std::to_string(i % 10) + "\r\n"; break;
            default: big += "X" + std::to_string(i % 77) + "Y-" + std::to_string(i % 13) + "Z" + std::to_string(i % 5) + "\n"; break;
        }
    }
    cases.push_back({"many batches", big});
    return cases;
}

TEST(Pipeline, ThreadedRunMatchesTheCallersThreadAlone) {
    for (const PipelineCase& c : PipelineCases()) {
        const RunOutcome alone = ConvertWith(c.tape, false);
        const RunOutcome threaded = ConvertWith(c.tape, true);
        EXPECT_EQ(threaded.cls, alone.cls) << c.name;
        ASSERT_EQ(threaded.messages.size(), alone.messages.size()) << c.name;
        for (std::size_t i = 0; i < alone.messages.size(); ++i) {
            EXPECT_EQ(threaded.messages[i].text, alone.messages[i].text) << c.name << ", message " << i;
            EXPECT_EQ(threaded.messages[i].line, alone.messages[i].line) << c.name << ", message " << i;
        }
        // The sizes must agree before the loop may index both lists.
        ASSERT_EQ(threaded.states.size(), alone.states.size()) << c.name;
        for (std::size_t i = 0; i < alone.states.size(); ++i) {
            // Stops at the first block that differs, since modal state would carry the difference
            // into the blocks after it.
            ASSERT_EQ(threaded.states[i], alone.states[i]) << c.name << ", block " << i;
        }
        EXPECT_EQ(threaded.lastBlock, alone.lastBlock) << c.name;
    }
}

}  // namespace
