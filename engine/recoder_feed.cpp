// Feed-rate decoding: the F code into the feed of the FEDRAT/ record.
#include "messages.h"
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
    double feed = 0;
    if (code != 0) {
        const double offset = code > 4000 ? 4000 : 0;
        bool decoded = false;
        for (const FeedRow& row : kFeedRows) {
            const double difference = code - (row.base + offset);
            if (difference > 0) {
                feed = row.multiplier == 1 ? difference : difference * row.multiplier;
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            ShowMessage(msg::kBadFeed, MessageKind::Information);
            feed = code;
        }
    }
    m_outFile->PutRaw("FEDRAT/");
    m_outFile->PutFixed4(feed);
    m_outFile->EndLine();
}
