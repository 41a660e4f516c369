// The CLS writer: records through its buffer in order, and failures of the sink
// and numbers it cannot write reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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

// A point's numbers go as printf writes them, whichever way the writer takes:
// short magnitudes at once, large ones (alone or only in their sum), negative
// zeros and the largest short value one by one, for GOTO/ and for CIRCLE/.
TEST(ClsWriter, PointsAsPrintfWritesThem) {
    const double tie = 0.00005;  // a fifth decimal of 5, as near as a double has it
    const double cases[][4] = {
        {0.0, -0.0, -0.00004, 1.0},
        {12.5, -3.25, tie, 0.5},
        {99999998.9999, -99999998.99994, 99999998.99995, 1.0},  // below the largest short value
        {99999999.0, -99999999.0, 99999999.4, 2.0},             // at it and above
        {5e7, 5e7, 1.0, 3.0},                                   // short alone, not in sum
        {1e12, -4.5e11, 123456789.12345, 1e15},
        {-1e300, 1e-300, -0.00005, 7.0},
    };
    for (const auto& c : cases) {
        std::string bytes;
        CStringSink sink(bytes);
        CClsWriter out(sink);
        out.PutPoint("GOTO/", c[0], c[1], c[2]);
        CCircleRecord circle;
        circle.centre = Vec3{c[0], c[1], c[2]};
        circle.axis = Vec3{0, 0, 1};
        circle.radius = c[3];
        circle.end = Vec3{c[2], c[0], c[1]};
        circle.plane = 17;
        circle.motion = 2;
        out.Circle(CRecordPlace{}, circle);
        EXPECT_TRUE(out.Flush());
        EXPECT_FALSE(out.BadNumber());
        std::vector<char> expected(1200);
        const int n = std::snprintf(expected.data(), expected.size(),
                                    "GOTO/%.4f,%.4f,%.4f\r\n"
                                    "CIRCLE/%.4f,%.4f,%.4f,0.000000,0.000000,1.000000,%.4f,0.0600,0.0500,0.0000,0.0000\r\n"
                                    "GOTO/%.4f,%.4f,%.4f\r\n",
                                    c[0], c[1], c[2], c[0], c[1], c[2], c[3], c[2], c[0], c[1]);
        EXPECT_EQ(bytes, std::string(expected.data(), static_cast<std::size_t>(n))) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(ClsWriter, NumbersThatAreNotFiniteAreFlagged) {
    std::string bytes;
    CStringSink sink(bytes);
    CClsWriter out(sink);
    out.PutPoint("GOTO/", 1.0, std::numeric_limits<double>::infinity(), 2.0);
    out.PutFixed4(std::nan(""));
    EXPECT_TRUE(out.Flush());
    EXPECT_TRUE(out.BadNumber());
    EXPECT_EQ(bytes, "GOTO/1.0000,0.0000,2.0000\r\n0.0000");
    // Each way a circle's numbers may fail.
    for (int i = 0; i < 5; ++i) {
        std::string line;
        CStringSink lineSink(line);
        CClsWriter circleOut(lineSink);
        double values[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
        values[i] = i % 2 ? -std::numeric_limits<double>::infinity() : std::nan("");
        CCircleRecord circle;
        circle.centre = Vec3{values[0], values[1], values[2]};
        circle.radius = values[3];
        circle.end = Vec3{values[4], 0, 0};
        circle.plane = 17;
        circle.motion = 3;
        circleOut.Circle(CRecordPlace{}, circle);
        EXPECT_TRUE(circleOut.Flush());
        EXPECT_TRUE(circleOut.BadNumber()) << i;
        EXPECT_EQ(line.find("inf"), std::string::npos) << i;
        EXPECT_EQ(line.find("nan"), std::string::npos) << i;
    }
}

}  // namespace
