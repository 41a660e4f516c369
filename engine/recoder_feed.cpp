// Feed-rate decoding: the F code into the feed of the FEDRAT/ record.
#include "recoder.h"

namespace {

struct FeedRow {
    double base;        // lower table; the upper table adds 4000
    double multiplier;
};

constexpr FeedRow kFeedRows[] = {
    {700, 100}, {600, 10}, {500, 1}, {400, 0.1}, {300, 0.01},
};

}  // namespace

void CRecoder::EmitFeed(double code) {
    CFeedRecord record;
    record.code = code;
    if (code != 0) {
        const double offset = code > 4000 ? 4000 : 0;
        bool decoded = false;
        for (const FeedRow& row : kFeedRows) {
            const double difference = code - (row.base + offset);
            if (difference > 0) {
                record.feed = row.multiplier == 1 ? difference : difference * row.multiplier;
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            ShowMessage(MessageId::BadFeed, msg::kBadFeed);
            record.feed = code;
            record.decoded = false;
        }
    }
    m_out->Feed(Place(), record);
}
