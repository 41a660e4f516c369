// The tape check: each kind of finding on a tape made to show it, with its
// severity and line; silence on clean tapes; bounded findings on huge lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cls_reader.h"
#include "convert_support.h"
#include "recoder.h"
#include "tape_check.h"
#include "tape_lines.h"
#include "text_reader.h"

namespace {

// One finding a tape must give. ExpectFindings compares line and code exactly but looks for text
// anywhere in the message, so a row can pin down just the numbers that matter.
struct Expected {
    std::uint64_t line;
    const char* code;
    const char* text = "";  // a part of the message
};

// One row of the table. Notes the tape also gives are filtered out before the comparison and do
// not count against findings.
struct CheckCase {
    const char* name;
    std::string tape;
    std::vector<Expected> findings;  // exactly these errors and warnings, in this order
};

// Goes into the failure output of the checks below, so that a mismatch shows the whole list of
// findings and not just the one that differs.
std::string Listing(const std::vector<Finding>& got) {
    std::string all;
    for (const Finding& f : got)
        all += std::to_string(f.line) + " " + FindingSeverityName(f.severity) + " " + f.code + ": " + f.message + "\n";
    return all;
}

// Exactly the expected findings of the given severities, in order.
void ExpectFindings(const CFindings& findings, const std::vector<Expected>& expected, bool notes) {
    std::vector<Finding> got;
    for (const Finding& f : findings.Sorted()) {
        // With notes true just the notes stay, with notes false just the errors and warnings.
        // Findings of the other group are dropped here, so they cannot fail the calling test.
        if ((f.severity == FindingSeverity::Note) == notes) got.push_back(f);
    }
    const std::string all = Listing(got);
    // The loop indexes expected by the size of got, so the sizes must agree first. A failed ASSERT
    // leaves this helper only: the calling test goes on with its next case.
    ASSERT_EQ(got.size(), expected.size()) << all;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].line, expected[i].line) << all;
        EXPECT_EQ(got[i].code, expected[i].code) << all;
        // The message need only contain the expected part, so its wording around that part can
        // change without touching the tables.
        EXPECT_NE(got[i].message.find(expected[i].text), std::string::npos) << expected[i].text << "\n" << all;
        EXPECT_EQ(got[i].message.find('\n'), std::string::npos) << "one line";
    }
}

// The severity each code must have, kept apart from the checker's own choice so that the test can
// compare the two. Notes must not be passed in: a code missing from the list counts as a warning.
FindingSeverity SeverityOf(const std::string& code) {
    // A new kind of error needs its code here as well as a row in Cases(), or
    // FindsEachKindOnItsLine expects a warning for it.
    static const char* const kErrors[] = {"arc-off-circle", "arc-ambiguous", "arc-bad-offsets", "arc-dropped", "arc-start-off",
                                          "arc-no-plane", "line-split", "comment-moves", "ctrl-z",
                                          "moves-before-feed", "number-partial", "number-cut", "lowercase-word",
                                          "dwell-moves"};
    for (const char* e : kErrors) {
        if (code == e) return FindingSeverity::Error;
    }
    return FindingSeverity::Warning;
}

// Padding to push text past the 98th character, where the converter starts another block.
std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// The words are increments in hundredths of a millimetre: G1X1000 from the origin ends at
// X10.0000, and X1000 followed by X-1000 is back where it began. The sign of an arc's offset does
// not decide the side of its centre: from X10 both I1000 and I-1000 give a centre at X0. Rows with
// an empty list must give no error or warning at all.
std::vector<CheckCase> Cases() {
    // Numbers behind three rows. Two centres: the arc runs from X27.07 Y12.93 to X27.07 Y27.07
    // with offsets of 7.07, so X20 Y20 fits with 90° and X34.14 Y20 with 270°, both at radius 10.
    // Arc start off: the centre X0 Y20 comes from the start X10 Y20, but the tool stands at the
    // origin, 20 mm from that centre, thus 10 mm off a circle of radius 10. Long line: 6 + 200 + 4
    // characters and the line end make 211, which cut at 98 gives 3 blocks.
    return {
        // Errors: the CLS's geometry differs from the tape.
        {"arc over three quadrants", "G17G1X1000F4650\nG3X-1000Y-1000I1000\n",
         {{2, "arc-off-circle", "about X0.0000 Y0.0000 through 270°; morvex fix splits it"}}},
        {"arc that two centres fit", "G17G1X2707Y1293F4650\nG3Y1414I707J707\n",
         {{2, "arc-ambiguous", "X20.0000 Y20.0000 for a 90° arc or X34.1400 Y20.0000 for a 270° arc"}}},
        {"arc without offsets", "G17G3X-1000Y1000\n", {{1, "arc-bad-offsets", "R0.0000; no choice"}}},
        {"arc in the XZ plane", "G18G1X1000F4650\nG3X-1000Z-1000I1000\n", {{2, "arc-off-circle", "about X0.0000 Z0.0000"}}},
        {"full circle", "G17G3Z-500I1000\n", {{1, "arc-dropped", "full circle"}}},
        {"arc with offsets only", "G17G2I1000J500\n", {{1, "arc-dropped", "without X, Y or Z"}}},
        {"arc without a plane", "G2X100Y100I100\n", {{1, "arc-no-plane", "G2 block without a plane"}}},
        {"line longer than 98 characters", "G1X100" + Spaces(200) + "Y100\nX1\n",
         {{1, "line-split", "line of 211 characters (line end included) is longer than 98: the converter reads it as 3 blocks"}}},
        {"a word past the 98th character", "X1" + Spaces(96) + "Y1\nX1\n", {{1, "line-split", "101 characters"}}},
        {"a line padded with blanks past 98 characters", "G1X100F4650" + Spaces(200) + "\nX1\n", {}},
        {"blanks past 98 characters write what waits", "G17G1X100F4650\nG2X1000Y-1000J1000M8" + Spaces(150) + "\nG3X1000Y1000I1000\n",
         {{2, "line-split", "the blanks after the 98th character make a block without coordinates"},
          {3, "arc-off-circle"}}},
        {"97 characters and CR LF make one block", "X1" + Spaces(95) + "\r\nX1\r\n", {}},
        {"a comment's letter hides a move", "(PLAN Y) X100 Y200\n",
         {{1, "comment-moves", "\"Y\" (no number: it hides the block's own Y word)"}}},
        {"a comment's word moves", "X100 (Z-50 DEEP)\n", {{1, "comment-moves", "\"Z-50\""}}},
        {"Ctrl-Z before blocks", "X100\n\x1aX200\nY100\n", {{2, "ctrl-z", "the 2 lines with text after it"}}},
        {"moves before the first feed", "G1X1000\nY500F4650\n",
         {{2, "moves-before-feed", "takes the tool from X10.0000 Y0.0000 Z0.0000 to the origin"}}},
        {"moves before the first feed back at the origin", "G1X1000\nX-1000\nY500F4650\n", {}},
        {"an arc after the moves before the first feed starts off its circle", "G17 G1 X1000 Y2000\nG3 X-1000 Y1000 I1000 F4650\n",
         {{2, "moves-before-feed"},
          {2, "arc-start-off", "arc start X0.0000 Y0.0000 is 10.0000 mm off the circle the CLS gets, about X0.0000 "
                               "Y20.0000 R10.0000: the tool header's GOTO/0.0000,0.0000,0.0000 has taken the tool there, "
                               "but the converter took the arc's centre from X10.0000 Y20.0000"}}},
        {"number texts read in part", "X1.2.3\nY1-2\nM1.5\n",
         {{1, "number-partial", "\"X1.2.3\" reads as \"X1.2\""},
          {2, "number-partial", "\"Y1-2\" reads as \"Y1\""},
          {3, "number-partial", "\"M1.5\" reads as \"M1\""}}},
        {"number texts that do not convert", "X-\nT+\nG17G-\n",
         {{1, "number-partial", "\"X-\" does not convert: its value is taken as 0"},
          {2, "number-partial", "the tool number stays"},
          {3, "number-partial", "\"G-\" does not convert"}}},
        {"number texts whole, cut short by a point or a sign, or none", "X+.5Y5.Z.\nT1.5M+7\nX--1\nY2+\n",
         {{1, "number-partial", "\"Z.\" does not convert: its value is taken as 0"},
          {2, "number-partial", "\"T1.5\" reads as \"T1\""},
          {3, "number-partial", "\"X--1\" does not convert"},
          {4, "number-partial", "\"Y2+\" reads as \"Y2\""}}},
        {"two kinds whose codes are of one length, on one line", "x.Z-\n",
         {{1, "lowercase-word", "\"x.\" is not read"}, {1, "number-partial", "\"Z-\" does not convert"}}},
        {"number text longer than the converter reads", "X123456789012345678901\n",
         {{1, "number-cut", "only \"X1234567890123456789\" is read"}}},
        {"lower-case move", "x100\n", {{1, "lowercase-word", "\"x100\" is not read"}}},
        {"dwell that moves", "G4X200Y100\n", {{1, "dwell-moves"}}},

        // Warnings: the CLS loses or defers something.
        {"T word after the tool header", "T1\nG1X100F4650\nT2\nX100\nT1\n",
         {{3, "tool-after-header", "T2 comes after the tool header, which shows tool 1"}}},
        {"M0 with a move", "G1X100M0F4650\nX100\nX100\nM9\n",
         {{1, "stop-deferred", "M0 is written at line 4, after 2 moves"}}},
        {"M0 never written", "G1X100M0F4650\nX100\n", {{1, "stop-deferred", "never written"}}},
        {"M8 replaced before it is written", "G4X100M8\nM3\n", {{1, "m-lost", "M8 is replaced by M3 at line 2"}}},
        {"G41 written after an arc", "G41\nG17G3X-1000Y1000I1000F4650\nG1X100\n",
         {{1, "cutcom-deferred", "G41 is written at line 3, after 1 move"}}},
        {"G41 on its own line before its move", "G41\nG1X100F4650\n", {}},
        {"G40 replaced in its block", "G40G1X100\nG41G40X100\n", {{1, "g40-lost", "replaced by \"G1\""}}},
        {"G40 replaced by the next block", "G40\nG1X100\n", {{1, "g40-lost", "replaced by the G word at line 2"}}},
        {"M3 after M5", "G1X100F4650\nM5\nM3\nX100\n", {{3, "m3-after-m5", "spindle stays off"}}},
        {"G0", "G0X100\n", {{1, "g0", "converted under G1"}}},
        {"G0 in circular mode", "G17G2X1000Y-1000J1000\nG0X1000Y-1000J1000\n", {{2, "g0", "under G2"}}},
        {"repeated letters", "X100X200\nX Y50 X100\nG1G17X1\n",
         {{1, "repeated-letter", "\"X200\" is ignored: only the first X of a block counts (\"X100\")"},
          {2, "repeated-letter", "X without a number comes first: \"X100\" is ignored"}}},
        {"letters without a number", "Y100 X\nG X100\n",
         {{1, "letter-no-number", "X without a number"}, {2, "letter-no-number", "G without a number"}}},
        {"undecodable feed", "G1X100F4200\n", {{1, "feed-code", "\"F4200\" is not one the converter decodes"}}},
        {"characters that are not address words", "G1X100S1200 ;\n",
         {{1, "ignored-text", "not address words, ignored: \"S1200\", \";\""}}},
        {"G numbers without effect", "G90G1X100\n", {{1, "g-ignored", "\"G90\" is ignored"}}},
        {"a comment's letter hides an M word", "(M6) X100 M8\n", {{1, "comment-words", "\"M6\""}}},
        {"a Windows-1251 comment reads as Cyrillic", "X100 S5 (\xCF\xCB\xC0\xCD)\n",
         {{1, "ignored-text", "\"S5\""}}},

        // Clean tapes.
        {"clean tape", "%\nN1G17G1X1000F4650 T2 M8\nG3X-1000Y1000I-1000\nG2X1000Y-1000J1000\nG1X-500Y+200Z-100\nM9\nG4X100\nM5\nM30\n",
         {}},
        {"empty tape", "", {}},
    };
}

// Each tape is checked twice over: ExpectFindings compares lines, codes and messages, then the
// loop compares the severity of each error and warning with SeverityOf. The second step is needed
// because ExpectFindings tells notes from the rest but not errors from warnings.
TEST(TapeCheck, FindsEachKindOnItsLine) {
    for (const CheckCase& c : Cases()) {
        // Puts the row's name into each failure message, since all rows fail on the same source
        // lines.
        SCOPED_TRACE(c.name);
        const CFindings findings = CheckTapeText(c.tape, "T.up");
        ExpectFindings(findings, c.findings, false);
        for (const Finding& f : findings.Sorted()) {
            // Notes are left out because SeverityOf knows errors and warnings only.
            if (f.severity != FindingSeverity::Note) {
                EXPECT_EQ(f.severity, SeverityOf(f.code)) << f.code;
            }
        }
    }
}

// Uses the same helper with its filter turned round. An error or warning on one of these tapes
// would pass unseen here; the rows of Cases() are the place to pin those.
TEST(TapeCheck, NotesMarksWithoutEffect) {
    const struct {
        const char* name;
        std::string tape;
        std::vector<Expected> notes;
    } cases[] = {
        {"percent sign, N number, M6, M30", "%\nN10 T1 M6\nM30\n",
         {{1, "percent"}, {2, "n-number"}, {2, "m-ignored", "M6"}, {3, "m-ignored", "M30"}}},
        {"comment without words the converter takes", "X100 (PLAN)\n", {{1, "comment", "\"(PLAN)\""}}},
        {"a Windows-1251 comment reads as Cyrillic", "X100 (\xCF\xCB\xC0\xCD)\n", {{1, "comment", "\"(ПЛАН)\""}}},
        {"dwell", "G4X150\n", {{1, "dwell"}}},
        {"INDRAMAT reminder for each G18", "G18X100\n", {{1, "plane-xz"}}},
        {"M8 on an arc, written at the next straight move",
         "G17G1X1000F4650M9\nG3X-1000Y1000I1000M8\nG3X-1000Y-1000J1000\nG1X100\n",
         {{2, "m-deferred", "M8 is written at line 4, after 1 move"}}},
        {"Ctrl-Z at the end of the file", "X100\n\x1a", {{2, "ctrl-z-end"}}},
        {"a line padded with blanks past 98 characters", "X100" + std::string(150, ' ') + "\n",
         {{1, "line-padded", "only blanks follow the first 98 characters"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFindings(CheckTapeText(c.tape, "T.up"), c.notes, true);
    }
}

TEST(TapeCheck, FindingsNameTheBlockAndItsNNumber) {
    const CFindings findings = CheckTapeText("N1 G17 G1 X1000 F4650\r\nN0020 G3 X-1000 Y-1000 I1000\r\n", "T.up");
    const std::vector<Finding> got = findings.Sorted();
    // Guards the search below. Count looks at errors alone, while got also holds the notes, such
    // as those for the N numbers.
    ASSERT_EQ(findings.Count(FindingSeverity::Error), 1u) << Listing(got);
    // Found by its code and not by its index, so that the notes around it can change without
    // breaking the test.
    const auto arc = std::find_if(got.begin(), got.end(), [](const Finding& f) { return f.code == "arc-off-circle"; });
    ASSERT_NE(arc, got.end());
    EXPECT_EQ(arc->line, 2u);
    // The N number is kept as the tape's text: leading zeros stay, and 20 would not match.
    EXPECT_EQ(arc->n, "0020");
    // The block is the line as written, blanks included, but without the CR of its CR LF ending.
    EXPECT_EQ(arc->block, "N0020 G3 X-1000 Y-1000 I1000");
    // The centre means something only when hasCentre is set. Here the arc starts at X10 and I1000
    // puts the centre at the origin, while the end lies at X0 Y-10.
    ASSERT_TRUE(arc->hasCentre);
    EXPECT_NEAR(arc->centre.x, 0, 1e-9);
    EXPECT_NEAR(arc->centre.y, 0, 1e-9);
}

// A 1.5 MB line is some 15,000 blocks: each kind is told once for the line, with
// its count, and at most 50 lines of a kind per file.
TEST(TapeCheck, HugeLinesAndManyLinesGiveBoundedFindings) {
    std::string line;
    while (line.size() < 1500000) line += "G1X1X2 ";
    const CFindings huge = CheckTapeText("G1X1F4650\n" + line + "\n", "T.up");
    const std::vector<Finding> got = huge.Sorted();
    // The list is not filtered here, so a note on either line would break this as well.
    ASSERT_EQ(got.size(), 2u) << Listing(got);
    EXPECT_EQ(got[0].code, "line-split");
    EXPECT_EQ(got[1].code, "repeated-letter");
    // The group of seven characters is repeated 214,286 times and cut into about 15,300 blocks.
    // The limit is a floor with room to spare, not the exact count.
    EXPECT_GT(got[1].count, 10000u);
    // Count takes a finding once however high its own count is: the thousands of repeats are one
    // warning, and line-split is an error.
    EXPECT_EQ(huge.Count(FindingSeverity::Warning), 1u);

    std::string many = "G17G1X1F4650\n";
    for (int i = 0; i < 120; ++i) many += "G0X100\n";
    const CFindings capped = CheckTapeText(many, "T.up");
    // Count goes on past the cap, so the totals stay true: of 120 findings 50 are kept and the
    // other 70 appear only as a number in Overflow().
    EXPECT_EQ(capped.Count(FindingSeverity::Warning), 120u);
    EXPECT_EQ(capped.Sorted().size(), CFindings::kPerKind);
    ASSERT_EQ(capped.Overflow().size(), 1u);
    EXPECT_EQ(capped.Overflow()[0].code, "g0");
    EXPECT_EQ(capped.Overflow()[0].more, 70u);
    EXPECT_EQ(capped.Sorted().back().line, 51u) << "the first 50 are kept";
}

TEST(TapeCheck, ToleranceDecidesWhichArcsAreOff) {
    // From X10 the arc about the origin ends 0.01 mm outside its circle.
    const std::string tape = "G17G1X1000F4650\nG3X-1000Y1001I1000\n";
    // A deviation of 0.01 mm is within the default tolerance.
    EXPECT_EQ(CheckTapeText(tape, "T.up").Count(FindingSeverity::Error), 0u);
    TapeCheckOptions tight;
    // Half the deviation, so that the same arc is now off and its distance shows in the message.
    tight.tolerance = 0.005;
    const std::vector<Finding> got = CheckTapeText(tape, "T.up", tight).Sorted();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, 2u);
    EXPECT_NE(got[0].message.find("is 0.0100 mm off"), std::string::npos) << got[0].message;
}

// The arcs are judged as the CLS has them. A start point away from the origin
// leaves the verdicts as they are, but where the first feed's block is an arc,
// its centre comes from the start point while the tool header has taken the
// tool to the origin: the arc starts off its circle.
TEST(TapeCheck, StartPointAndTheArcVerdicts) {
    TapeCheckOptions moved;
    moved.start = {12345.6789, -250, 3};
    // The feed stands in a straight block before the arc, so the far start point makes no
    // difference.
    EXPECT_EQ(CheckTapeText("G17G1X1000F4650\nG3X-1000Y1000I1000\n", "T.up", moved).Count(FindingSeverity::Error), 0u);
    // The arc now carries the first feed, but the start point is the origin, where the tool header
    // puts the tool anyway: centre and start agree.
    EXPECT_EQ(CheckTapeText("G17G3X-1000Y1000I1000F4650\n", "T.up").Count(FindingSeverity::Error), 0u);
    // The same tape as the line above with the start point moved, so the finding comes from the
    // start point alone.
    const std::vector<Finding> first = CheckTapeText("G17G3X-1000Y1000I1000F4650\n", "T.up", moved).Sorted();
    ASSERT_EQ(first.size(), 1u) << Listing(first);
    EXPECT_EQ(first[0].code, "arc-start-off");
    // The start point shows up as the nearest single-precision value. Near 12345 such values lie
    // 1/1024 apart, so .6789 becomes 695/1024, printed as .6787.
    EXPECT_NE(first[0].message.find("from X12345.6787 Y-250.0000"), std::string::npos) << first[0].message;
    // An arc that two centres fit stays one error: moving the start point neither hides it nor
    // adds another.
    EXPECT_EQ(CheckTapeText("G17G1X2707Y1293F4650\nG3Y1414I707J707\n", "T.up", moved).Count(FindingSeverity::Error), 1u);
}

// Blanks past the 98th character are read as blocks of their own, without
// coordinates: such a block writes what earlier blocks left waiting (a STOP, an
// M function), and nothing else.
TEST(TapeCheck, PaddedLineConvertsAsTheBlockAloneUnlessSomethingWaits) {
    // Each block is converted alone and padded with 150 blanks. With its line end the padded line
    // is longer than 98 characters but shorter than 196, so there is one extra block, made of
    // blanks.
    const struct {
        const char* name;
        std::string block, next;
        // Whether the padding leaves the CLS unchanged; the line-split finding must be the exact
        // opposite.
        bool same;
    } cases[] = {
        {"nothing waits", "G17G1X100F4650", "G3X1000Y1000I1000\nG1X100", true},
        {"an arc's M8 waits", "G2X1000Y-1000J1000M8", "G3X1000Y1000I1000\nG1X100", false},
        {"an M0 with a move waits", "G1X100M0", "G3X1000Y1000I1000\nG1X100", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets plane and feed before the block under test, so that the first feed is already past
        // and only the padding can make a difference.
        const std::string head = "G17G1X100F4650\n";
        const std::string alone = ConvertToCls(head + c.block + "\n" + c.next + "\n", {});
        const std::string padded = ConvertToCls(head + c.block + Spaces(150) + "\n" + c.next + "\n", {});
        // Two conversions that both gave nothing would compare equal and prove nothing.
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(alone == padded, c.same);
        const std::vector<Finding> got = CheckTapeText(head + c.block + Spaces(150) + "\n" + c.next + "\n", "T.up").Sorted();
        const bool split = std::any_of(got.begin(), got.end(), [](const Finding& f) { return f.code == "line-split"; });
        // Ties the checker to the converter: it may report the split only where the output really
        // changes, and must report it there. Change one of the two and this shows whether the
        // other still agrees.
        EXPECT_EQ(split, !c.same) << Listing(got);
    }
}

// The path drawn from a tape is the path of the CLS file its conversion writes,
// from a start point that no float holds too, and each arc knows its tape line.
TEST(TapeCheck, PathOfATapeIsThePathOfItsCls) {
    const std::string tape = "G17G3X-1000Y1000I1000F4712\nN7G3X-1000Y-1000J1000\nG1Z-200\nG18G2X1000Z-1000K1000\n"
                             "G19G3Y-1000Z1000J1000\nG17G1X-2000\n";
    const Vec3 start{110.5, -1384.7768, 20.00005};
    CToolPath fromTape;
    ReadHeldPath(CPathInput::TapeText(tape, "T.up", start), fromTape);

    const std::string cls = ConvertToCls(tape, start);
    ASSERT_FALSE(cls.empty());
    CToolPath fromCls = ParseCls(cls);

    // Must hold before the loop, which uses one index for both paths.
    ASSERT_EQ(fromTape.m_moves.size(), fromCls.m_moves.size());
    ASSERT_EQ(fromTape.m_arcs.size(), 4u);
    for (std::size_t i = 0; i < fromCls.m_moves.size(); ++i) {
        // The CLS holds rounded decimal text, so a match to 1e-9 means that the path from the tape
        // carries the same rounding, not the unrounded coordinates.
        EXPECT_NEAR(fromTape.m_moves[i].end.x, fromCls.m_moves[i].end.x, 1e-9) << i;
        EXPECT_NEAR(fromTape.m_moves[i].end.y, fromCls.m_moves[i].end.y, 1e-9) << i;
        EXPECT_NEAR(fromTape.m_moves[i].end.z, fromCls.m_moves[i].end.z, 1e-9) << i;
    }
    // The first arc has no J, so its centre keeps the start's Y. Single-precision values near 1384
    // lie 1/8192 apart: .7768 becomes 6364/8192, written as .7769.
    EXPECT_NEAR(fromCls.m_arcs[0].centre.y, -1384.7769, 1e-9);
    // The tape lines that hold the arcs.
    const std::uint64_t lines[] = {1, 2, 4, 5};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(fromTape.m_arcs[i].tapeLine, lines[i]) << i;
    EXPECT_EQ(fromTape.m_arcs[1].tapeN, 7);
    EXPECT_EQ(fromTape.m_arcs[0].tapeN, -1);

    // The CLS file read on its own learns the same from the tape.
    ASSERT_TRUE(MapTapeLines(CPathInput::TapeText(tape, "T.up", start), fromCls));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(fromCls.m_arcs[i].tapeLine, lines[i]) << i;
    // Goes from a line of the CLS back to the stretch of tape it came from; the last move belongs
    // to the sixth tape line. The pointer can be null, hence the ASSERT before it is used.
    const TapeSpan* last = fromCls.TapeSpanOf(fromCls.m_moves.back().line);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->tapeLine, 6u);
    // Kept last because it is given the same fromCls: the checks above need the mapping of the
    // matching tape, and what a refused tape leaves behind is not tested.
    EXPECT_FALSE(MapTapeLines(CPathInput::TapeText("X100\n", "T.up", start), fromCls)) << "another tape";
}

TEST(TapeCheck, AnyBytesGiveOneLineFindingsOnLinesOfTheTape) {
    // The seed is fixed and the raw output is reduced with %, because the standard fixes what
    // mt19937 gives but not what its distributions give. The tapes are therefore the same on each
    // run and platform.
    std::mt19937 random(5);
    // Characters that mean something on a tape, line ends and Ctrl-Z among them, reach the deeper
    // paths of the reader more often than plain random bytes. Every fourth round uses any byte
    // value instead, zero included. The sizeof less one keeps the closing zero of the literal out.
    const char alphabet[] = "XYZIJKFGMTN0123456789+-. \n\r\t%()xS\x1a";
    for (int round = 0; round < 300; ++round) {
        std::string tape;
        // From 0 to 599 characters, so an empty tape can come up and lines longer than 98 can too.
        const std::size_t length = random() % 600;
        for (std::size_t i = 0; i < length; ++i)
            tape += round % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % (sizeof alphabet - 1)];
        // Starts at 1 because the text after the last line feed is a line too: a tape with n line
        // feeds may have findings up to line n + 1.
        std::uint64_t lines = 1;
        for (const char c : tape) lines += c == '\n' ? 1 : 0;
        for (const Finding& f : CheckTapeText(tape, "T.up").Sorted()) {
            EXPECT_GE(f.line, 1u);
            EXPECT_LE(f.line, lines);
            EXPECT_EQ(f.message.find_first_of("\n\r"), std::string::npos) << f.message;
            EXPECT_EQ(f.block.find('\n'), std::string::npos) << f.block;
        }
    }
}

}  // namespace
