// Block parser: one block text into raw words, increments, positions and modes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Lets one table check flags, integers and floating values by name. A double holds every int
// exactly, so the clamped limits compare without loss, and flags read as 0 or 1.
double Field(const CRecoderState& r, const std::string& name) {
    const std::map<std::string, double> fields = {
        {"wordX", r.m_wordX}, {"wordY", r.m_wordY}, {"wordZ", r.m_wordZ}, {"wordI", r.m_wordI},
        {"wordF", r.m_wordF}, {"wordM", r.m_wordM}, {"incX", r.m_incX}, {"incY", r.m_incY},
        {"incZ", r.m_incZ}, {"incI", r.m_incI}, {"incJ", r.m_incJ}, {"incK", r.m_incK},
        {"posX", r.m_posX}, {"posY", r.m_posY}, {"posZ", r.m_posZ}, {"noX", r.m_noX},
        {"noY", r.m_noY}, {"noZ", r.m_noZ}, {"feed", r.m_feedPresent}, {"dwell", r.m_dwell},
        {"motion", r.m_motion}, {"plane", r.m_plane}, {"cutcom", r.m_cutcom}, {"lastG", r.m_lastG},
        {"mCode", r.m_mCode}, {"stop", r.m_stopPending}, {"tool", r.m_toolNumber},
    };
    // at() throws for a name not in the map, so a misspelt field fails the test instead of reading
    // as zero.
    return fields.at(name);
}

struct ParseCase {
    const char* name;
    std::vector<const char*> before;  // blocks parsed first, in the same engine
    const char* block;
    // Only the fields listed are compared; a case says nothing about the rest.
    std::vector<std::pair<const char*, double>> expect;
};

// The engine as a run leaves it before its first block; then the blocks.
void ParseAll(CRecoderProbe r, const ParseCase& c) {
    // Linear motion is the mode in force at the start, which is why the G90 case expects motion 1.
    r.State().m_motion = 1;
    r.ClearBlock();
    std::vector<const char*> blocks = c.before;
    blocks.push_back(c.block);
    for (const char* text : blocks) {
        // Has to come before every block: it drops the last block's increments and presence flags
        // but keeps modes, tool number and position. The empty line after G17M8T4 shows both
        // sides: noX is 1 while plane stays 17 and tool 4.
        r.ClearBlock();
        char buf[CRecoder::kLineBuffer];
        // ParseBlock gets a writable array of the engine's own line size, not the literal. strncpy
        // adds no terminator when the text fills its limit, so the last byte is set by hand.
        std::strncpy(buf, text, sizeof buf - 1);
        buf[sizeof buf - 1] = '\0';
        r.ParseBlock(buf);
    }
}

TEST(ParseBlock, Words) {
    // Raw words are hundredths: X100, X-50, X25 add up to 0.75. G4 keeps incX at 2.0 yet leaves
    // posX alone, while Y still moves. A sign or point without digits leaves a word present but
    // unconverted: X. reads as 0, whereas G. and G- use the previous G again, so G- after G4 is a
    // dwell. Long texts are cut before they are converted: X keeps 19 characters, giving 1e18, and
    // G keeps 11, so G000000000017 loses its 7 and becomes G1. What is still too large for an int
    // is clamped.
    const ParseCase cases[] = {
        {"empty line", {"G17M8T4"}, "\n",
         {{"noX", 1}, {"noY", 1}, {"noZ", 1}, {"incX", 0}, {"incI", 0}, {"wordM", 0}, {"feed", 0},
          {"plane", 17}, {"mCode", 8}, {"tool", 4}}},
        {"only the first X counts", {}, "X100X200", {{"incX", 1.0}, {"posX", 1.0}, {"noX", 0}}},
        {"X followed by a blank is absent", {}, "X Y50 X100", {{"noX", 1}, {"incX", 0}, {"incY", 0.5}}},
        {"lower case is no address", {}, "x100", {{"noX", 1}, {"posX", 0}}},
        {"signs and leading zeros", {}, "X+001000Y-250", {{"incX", 10.0}, {"incY", -2.5}}},
        {"positions accumulate", {"X100Y100", "X-50"}, "X25Z1", {{"posX", 0.75}, {"posY", 1.0}, {"posZ", 0.01}}},
        {"words in any order, other characters ignored", {}, "N10 Z-5 ;Y7=X3",
         {{"incX", 0.03}, {"incY", 0.07}, {"incZ", -0.05}}},
        {"offsets have no position", {}, "I1000J-300K5", {{"incI", 10.0}, {"incJ", -3.0}, {"incK", 0.05}, {"noX", 1}}},
        {"X. is present with the cleared raw value", {"X500"}, "X.", {{"noX", 0}, {"incX", 0}, {"posX", 5.0}}},
        {"single precision raw word", {}, "X123456789", {{"wordX", 123456792.0}}},
        {"G2G3 leaves G3", {}, "G2G3X100", {{"motion", 3}, {"lastG", 3}}},
        {"G01 counts as G1", {"G2"}, "G01", {{"motion", 1}, {"lastG", 1}}},
        {"G4 takes the X increment back", {"X100"}, "G4X200Y100",
         {{"dwell", 4}, {"posX", 1.0}, {"posY", 1.0}, {"incX", 2.0}}},
        {"lone G changes nothing", {"G41"}, "G X10", {{"lastG", 41}, {"cutcom", 41}}},
        {"G with a blank", {"G17"}, "G 19", {{"lastG", 17}, {"plane", 17}}},
        {"G. applies the previous G again", {"G17", "G19"}, "G.", {{"lastG", 19}, {"plane", 19}}},
        {"G- after G4 makes a dwell", {"G4"}, "G-X100", {{"dwell", 4}, {"posX", 0}}},
        {"G40 only in lastG", {"G41"}, "G40", {{"lastG", 40}, {"cutcom", 41}}},
        {"G42 requests right", {}, "G42", {{"cutcom", 42}}},
        {"G0 has no effect", {"G2"}, "G0X10", {{"motion", 2}, {"lastG", 0}}},
        {"G90 only stored", {}, "G90", {{"lastG", 90}, {"motion", 1}}},
        {"M0 requests a stop", {}, "M0", {{"mCode", 0}, {"stop", 1}, {"wordM", 0}}},
        {"M00 too", {}, "M00", {{"stop", 1}}},
        {"M survives blocks without M", {"M8"}, "X10", {{"mCode", 8}, {"wordM", 0}}},
        {"M. keeps the raw M of the last block", {"M7"}, "M.", {{"mCode", 7}, {"wordM", 7}}},
        {"T-3", {}, "T-3", {{"tool", -3}}},
        {"T stays in force", {"T5"}, "X1", {{"tool", 5}}},
        {"T- keeps the tool", {"T5"}, "T-", {{"tool", 5}}},
        {"F word", {}, "F4650", {{"feed", 1}, {"wordF", 4650}}},
        {"F. is present with the cleared raw value", {"F4650"}, "F.", {{"feed", 1}, {"wordF", 0}}},
        {"M beyond int is clamped", {}, "M99999999999", {{"mCode", 2147483647}}},
        {"T below int is clamped", {}, "T-99999999999", {{"tool", -2147483647.0 - 1}}},
        {"G beyond int is clamped", {}, "G99999999999", {{"lastG", 2147483647}}},
        {"X text cut to 19 characters", {}, "X1000000000000000000000", {{"wordX", 1e18f}}},
        {"F text cut to 11 characters", {}, "F4650000000000", {{"wordF", 46500000000.0f}}},
        {"G text cut to 11 characters: G000000000017", {}, "G000000000017", {{"lastG", 1}, {"motion", 1}}},
    };
    for (const ParseCase& c : cases) {
        // Declared before the engine that holds its address, so it is destroyed after it.
        RecordingHost host;
        CRecoder r(&host);
        CRecoderProbe probe(r);
        // The probe is passed by value, but the copy works on the same engine, so the results can
        // be read through this one.
        ParseAll(probe, c);
        for (const auto& [name, value] : c.expect) {
            // Allows a few units in the last place, since increments and summed positions are not
            // exact in binary.
            EXPECT_DOUBLE_EQ(Field(probe.State(), name), value) << c.name << ": " << name;
        }
    }
}

// One warning comes from the first block and two from G18G18, so the message is tied to the word
// and not to the block or to a change of plane.
TEST(ParseBlock, G18WarnsForEveryWord) {
    RecordingHost host;
    CRecoder engine(&host);
    CRecoderProbe r(engine);
    char once[] = "G18X10";
    r.ParseBlock(once);
    char twice[] = "G18G18";
    r.ParseBlock(twice);
    // Three messages in total; stops here if not, before their contents are looked at.
    ASSERT_EQ(host.messages.size(), 3u);
    for (const auto& m : host.messages) {
        EXPECT_EQ(m.text, "Внимание\n\n\t\tПерекодировка верна только для  INDRAMAT !!!");
        EXPECT_EQ(m.kind, MessageKind::Information);
        EXPECT_EQ(m.severity, Severity::Warning);
    }
    // The message does not reject the word: plane 18 is still set.
    EXPECT_EQ(r.State().m_plane, 18);
}

}  // namespace
