// The F code's decoding into the feed of the FEDRAT/ record: two tables of five
// rows (the upper one 4000 above the lower), each row a base and a multiplier of
// the code's difference from it.
#pragma once

// The feed of `code`; false when no row decodes it (the feed is then the code
// itself). A code of 0 is a feed of 0.
inline bool DecodeFeedCode(double code, double& feed) {
    struct FeedRow {
        double base;  // lower table; the upper table adds 4000
        double multiplier;
    };
    static constexpr FeedRow kFeedRows[] = {
        {700, 100}, {600, 10}, {500, 1}, {400, 0.1}, {300, 0.01},
    };
    if (code == 0) {
        feed = 0;  // also for a code written -0
        return true;
    }
    feed = code;
    const double offset = code > 4000 ? 4000 : 0;
    for (const FeedRow& row : kFeedRows) {
        const double difference = code - (row.base + offset);
        if (difference > 0) {
            feed = row.multiplier == 1 ? difference : difference * row.multiplier;
            return true;
        }
    }
    return false;
}
