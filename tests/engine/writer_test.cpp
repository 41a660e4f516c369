// The CLS writer: records through its buffer in order, and failures of the sink
// and numbers it cannot write reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "cls_writer.h"

namespace {

TEST(ClsWriter, RecordsKeepTheirOrderAcrossBufferFlushes) {
    std::string bytes;
    CStringSink sink(bytes);
    CClsWriter out(sink);
    const std::string longName(3 * CClsWriter::kBufferSize, 'n');  // longer than the buffer
    out.Put("TOOL PATH/");
    out.PutRaw(longName);
    out.EndLine();
    std::string expected = "TOOL PATH/" + longName + "\r\n";
    for (int i = 0; i < 20000; ++i) {
        out.PutPoint("GOTO/", i * 0.5, -i * 0.25, 1e12);
        out.PutRaw("LOAD/TOOL,");
        out.PutInt(-i);
        out.Put("\nSTOP\n");
        char record[128];
        std::snprintf(record, sizeof record, "GOTO/%.4f,%.4f,%.4f\r\nLOAD/TOOL,%i\r\nSTOP\r\n", i * 0.5, -i * 0.25,
                      1e12, -i);
        expected += record;
    }
    out.PutRaw("END-OF-PATH");
    expected += "END-OF-PATH";
    EXPECT_EQ(out.Lines(), 1u + 3u * 20000u);
    EXPECT_TRUE(out.Flush());
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected);
    // Writing may go on after a flush.
    out.Put("MORE\n");
    EXPECT_TRUE(out.Flush());
    EXPECT_EQ(bytes.substr(expected.size()), "MORE\r\n");
}

TEST(ClsWriter, SinkFailureIsReported) {
    class FailingAfter final : public CByteSink {
    public:
        bool Write(const char*, std::size_t size) override {
            written += size;
            return written < 100000;
        }
        std::size_t written = 0;
    };
    FailingAfter sink;
    CClsWriter out(sink);
    for (int i = 0; i < 20000; ++i) out.PutPoint("GOTO/", i, i, i);
    EXPECT_FALSE(out.Flush());
    EXPECT_TRUE(out.Failed());
}

TEST(ClsWriter, NumbersThatAreNotFiniteAreFlagged) {
    std::string bytes;
    CStringSink sink(bytes);
    CClsWriter out(sink);
    out.PutPoint("GOTO/", 1.0, std::numeric_limits<double>::infinity(), 2.0);
    out.PutFixed4(std::nan(""));
    EXPECT_TRUE(out.Flush());
    EXPECT_TRUE(out.BadNumber());
    EXPECT_EQ(bytes.find("inf"), std::string::npos);
    EXPECT_EQ(bytes.find("nan"), std::string::npos);
}

}  // namespace
