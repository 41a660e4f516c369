// Feed-rate decoding: the F code into the feed of the FEDRAT/ record.
#include "feed_code.h"
#include "recoder.h"

void CRecoder::EmitFeed(double code) {
    CFeedRecord record;
    record.code = code;
    if (!DecodeFeedCode(code, record.feed)) {
        ShowMessage(MessageId::BadFeed, msg::kBadFeed);
        record.decoded = false;
    }
    m_out->Feed(Place(), record);
}
