// Feed codes into FEDRAT/ records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Each word is run as a block of its own in a new converter. A code that cannot be decoded still
// gets a record, holding the raw number, along with the message.
struct FeedCase {
    const char* word;
    const char* record;
    bool message;  // the code is not decodable
};

// The leading digits choose a scale for the last two: F4712 is 12 x 100, F4650 is 50 x 10, F4550
// is 50 x 1. An ending of 00 counts as 100 on the next lower scale, so F4700 is 100 x 10 = 1000.
// Three-digit codes work alike without the 4. The top scale has no upper end: F9999 gives (9999 -
// 4700) x 100 = 529900, and F4000 gives (4000 - 700) x 100 = 330000. F4712.3 shows single
// precision: the float is 4712.2998, hence 1229.9805.
const FeedCase kFeedCases[] = {
    {"F4712", "FEDRAT/1200.0000", false},  {"F4799", "FEDRAT/9900.0000", false},
    {"F4701", "FEDRAT/100.0000", false},   {"F4700", "FEDRAT/1000.0000", false},
    {"F4650", "FEDRAT/500.0000", false},   {"F4600", "FEDRAT/100.0000", false},
    {"F4550", "FEDRAT/50.0000", false},    {"F4500", "FEDRAT/10.0000", false},
    {"F4450", "FEDRAT/5.0000", false},     {"F4400", "FEDRAT/1.0000", false},
    {"F4350", "FEDRAT/0.5000", false},     {"F4301", "FEDRAT/0.0100", false},
    {"F4300", "FEDRAT/4300.0000", true},   {"F4001", "FEDRAT/4001.0000", true},
    {"F4000", "FEDRAT/330000.0000", false}, {"F800", "FEDRAT/10000.0000", false},
    {"F712", "FEDRAT/1200.0000", false},   {"F700", "FEDRAT/1000.0000", false},
    {"F650", "FEDRAT/500.0000", false},    {"F600", "FEDRAT/100.0000", false},
    {"F500", "FEDRAT/10.0000", false},     {"F475", "FEDRAT/7.5000", false},
    {"F400", "FEDRAT/1.0000", false},      {"F350", "FEDRAT/0.5000", false},
    {"F301", "FEDRAT/0.0100", false},      {"F300", "FEDRAT/300.0000", true},
    {"F0", "FEDRAT/0.0000", false},        {"F-5", "FEDRAT/-5.0000", true},
    {"F9999", "FEDRAT/529900.0000", false}, {"F0.5", "FEDRAT/0.5000", true},
    {"F4712.5", "FEDRAT/1250.0000", false}, {"F4712.3", "FEDRAT/1229.9805", false},
    {"F.", "FEDRAT/0.0000", false},        // present, raw value cleared to 0
};

TEST(EmitFeed, Table) {
    for (const FeedCase& c : kFeedCases) {
        Converter conv;
        const auto body = conv.Body(std::string(c.word) + "\n");
        // Four header records and FEDRAT; without coordinates there is no GOTO. The feed is
        // therefore at index 4.
        ASSERT_EQ(body.size(), 5u) << c.word;
        EXPECT_EQ(body[4], c.record) << c.word;
        const auto texts = conv.MessageTexts();
        if (c.message) {
            EXPECT_EQ(texts, std::vector<std::string>{"Неверно задана подача!"}) << c.word;
            // Message lines count from 1.
            EXPECT_EQ(conv.host.messages[0].line, 1u) << c.word;
        } else {
            EXPECT_TRUE(texts.empty()) << c.word;
        }
    }
}

TEST(EmitFeed, EveryFWordWritesARecordAfterTheHeaderOnce) {
    Converter conv;
    // The second F4650 repeats the feed in force and is still written, so equal feeds are not
    // merged. F4712 has no coordinates and gives a FEDRAT with no GOTO after it.
    const auto body = conv.Body("X100\nG1X100F4650\nX100F4650\nF4712\n");
    EXPECT_EQ(body, (std::vector<std::string>{
                        "GOTO/1.0000,0.0000,0.0000",
                        "LOAD/TOOL,1,ADJUST,1",
                        "FROM/0.0000,0.0000,0.0000",
                        "SPINDL/RPM,1260,CLW,RANGE,2",
                        "GOTO/0.0000,0.0000,0.0000",
                        "FEDRAT/500.0000",
                        "GOTO/2.0000,0.0000,0.0000",
                        "FEDRAT/500.0000",
                        "GOTO/3.0000,0.0000,0.0000",
                        "FEDRAT/1200.0000",
                    }));
}

}  // namespace
