// The CLS writer: the same bytes whether it formats in the caller's thread or in
// its own, and failures of the sink reported either way.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "cls_writer.h"

namespace {

// Puts a long, varied sequence of records into `out`.
void PutRecords(CClsWriter& out, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    const std::string longName(10000, 'n');  // longer than one queued piece
    out.Put("TOOL PATH/");
    out.PutRaw(longName);
    out.EndLine();
    for (int i = 0; i < 300000; ++i) {
        switch (random() % 5) {
            case 0: out.PutPoint("GOTO/", value(random), value(random), value(random)); break;
            case 1:
                out.PutRaw("FEDRAT/");
                out.PutFixed4(value(random));
                out.EndLine();
                break;
            case 2:
                out.PutRaw("LOAD/TOOL,");
                out.PutInt(static_cast<int>(random()));
                out.EndLine();
                break;
            case 3: out.Put("COOLNT/MIST\nSTOP\n"); break;
            default: out.PutPoint("FROM/", 0.5, -0.0, 1e12); break;
        }
    }
    out.PutRaw("END-OF-PATH");
}

TEST(ClsWriter, BackgroundThreadWritesTheSameBytes) {
    std::string direct, queued;
    CStringSink directSink(direct), queuedSink(queued);
    CClsWriter a(directSink, false), b(queuedSink, true);
    PutRecords(a, 1);
    PutRecords(b, 1);
    EXPECT_EQ(a.Lines(), b.Lines());
    EXPECT_TRUE(a.Flush());
    EXPECT_TRUE(b.Flush());
    ASSERT_EQ(direct.size(), queued.size());
    EXPECT_TRUE(direct == queued);
    // Writing may go on after a flush.
    a.Put("MORE\n");
    b.Put("MORE\n");
    EXPECT_TRUE(a.Flush());
    EXPECT_TRUE(b.Flush());
    EXPECT_TRUE(direct == queued);
}

TEST(ClsWriter, SinkFailureIsReportedInBothModes) {
    class FailingAfter final : public CByteSink {
    public:
        bool Write(const char*, std::size_t size) override {
            written += size;
            return written < 100000;
        }
        std::size_t written = 0;
    };
    for (const bool background : {false, true}) {
        FailingAfter sink;
        CClsWriter out(sink, background);
        PutRecords(out, 2);
        EXPECT_FALSE(out.Flush()) << background;
        EXPECT_TRUE(out.Failed()) << background;
    }
}

TEST(ClsWriter, NumbersThatAreNotFiniteAreFlagged) {
    for (const bool background : {false, true}) {
        std::string bytes;
        CStringSink sink(bytes);
        CClsWriter out(sink, background);
        out.PutPoint("GOTO/", 1.0, std::numeric_limits<double>::infinity(), 2.0);
        out.PutFixed4(std::nan(""));
        EXPECT_TRUE(out.Flush());
        EXPECT_TRUE(out.BadNumber()) << background;
        EXPECT_EQ(bytes.find("inf"), std::string::npos);
        EXPECT_EQ(bytes.find("nan"), std::string::npos);
    }
}

}  // namespace
