// The checker: a tool of the path's records. For a tape it takes, block by
// block, the records the block wrote, what the converter says is pending after
// it (CBlockEvent) and the converter's messages, and scans the block's words
// itself; for a CLS file, the records and the lines the reader could not read.
#include "tape_check.h"

#include <array>
#include <cstring>
#include <vector>

#include "block_words.h"
#include "cls_format.h"
#include "messages.h"
#include "number_scan.h"
#include "tape_blocks.h"
#include "text_encoding.h"

namespace {

using namespace tapewords;

std::string Fixed4(double value) {
    char buffer[kFixed4MaxChars];
    return std::string(buffer, FormatFixed4(buffer, value));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool OnlyBlanks(std::string_view text) {
    for (const char c : text) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

// What the records of one block are.
struct BlockRecords {
    unsigned moves = 0;  // moves of the tape: the tool header's move to the origin left out
    // Raised by Note for each record that arrives, the header's move to the origin included, so it
    // can be above zero while moves and the flags show nothing.
    unsigned records = 0;
    bool toolLoad = false, coolantOn = false, coolantOff = false, spindleOff = false;
    bool stop = false, opstop = false, cutcomLeft = false, cutcomRight = false, cutcomOff = false;
    int tool = 0;  // of LOAD/TOOL
};

// An arc move of the block in hand, judged once its block is done.
struct BlockArc {
    // Where the path has the tool at both ends of the move. Right after the tool header this start
    // differs from converterStart, and the arc-start-off message then names both.
    Vec3 start, end;
    Vec3 converterStart;  // where the converter took the arc to start
    bool afterHeader = false;  // the move before it was the tool header's move to the origin
    ClsArc arc;
    ArcVerdict verdict;
};

// A request the converter reports pending, and the block that asked for it.
struct Ask {
    bool active = false;
    // 1, 5, 7, 8 or 9 for an M function, 0 for M0, the G number for cutter compensation. It means
    // nothing while active is false.
    int code = 0;
    std::uint64_t blockIndex = 0;  // the block that asked, counted from the tape's start
    std::uint64_t line = 0;
    std::string n, block;
    // Moves of the asking block itself are left out: Requests adds to this only for asks of
    // earlier blocks, after it has settled those written by the block in hand.
    std::uint64_t moves = 0;  // moves written since the block that asked
};

// The M functions followed through m_askM until the converter writes them. M0 is missing because
// it waits in m_askStop, so the two can be open at the same time.
bool Effective(int m) { return m == 1 || m == 5 || m == 7 || m == 8 || m == 9; }

// For a tape the record callbacks only collect: they fill m_records, m_messages and m_arcs, and
// Block then judges them together with the words and empties them. A block's records therefore
// have to arrive before its Block call. What outlives a block is the line in hand, the open
// requests and the state of the path; End closes the first two. For a CLS file, findings are told
// as the records come. The CFindings given must outlive the checker.
class CPathChecker final : public CPathTool {
public:
    explicit CPathChecker(CFindings& findings) : m_findings(findings) {}

    // Decides whether arcs wait for Block or are told at once, and whether End has a line and
    // requests to close; it has to come before the first move.
    void Begin(const CPathBegin& begin) override { m_tape = begin.isTape; }
    void ToolLoad(const CRecordPlace&, int tool) override;
    void SpindleOff(const CRecordPlace&) override { Note().spindleOff = true; }
    // Only the chosen side of the conditional runs, so Note counts the record once.
    void Coolant(const CRecordPlace&, bool on) override { (on ? Note().coolantOn : Note().coolantOff) = true; }
    void Cutcom(const CRecordPlace&, CutcomSide side, int) override {
        BlockRecords& r = Note();
        (side == CutcomSide::Left ? r.cutcomLeft : side == CutcomSide::Right ? r.cutcomRight : r.cutcomOff) = true;
    }
    void Stop(const CRecordPlace&, bool optional) override { (optional ? Note().opstop : Note().stop) = true; }
    // This record and the two below need no flag: it matters only that the block wrote something,
    // which FinishLine asks of the blank pieces of a split line.
    void From(const CRecordPlace&, const Vec3&) override { Note(); }
    void SpindleOn(const CRecordPlace&, double, bool, int) override { Note(); }
    void Feed(const CRecordPlace&, const CFeedRecord&) override { Note(); }
    void OnMove(const CPathMove& move) override;
    void Unreadable(const CRecordPlace& place, std::string_view reason) override;
    void Message(const CPathMessage& message) override;
    bool WantsBlocks() const override { return true; }
    void Block(const CBlockEvent& block) override;
    void End(const CPathEnd& end) override;

private:
    BlockRecords& Note() {
        ++m_records.records;
        return m_records;
    }

    // Takes the block, its number and its line from the caller, because a lost or late request is
    // told on the block that asked for it, and a split line after the next line has begun.
    void Add(FindingSeverity severity, const char* code, std::string message, const std::string& n,
             const std::string& block, std::uint64_t line, const Vec3* centre = nullptr) {
        Finding f;
        f.severity = severity;
        f.code = code;
        f.line = line;
        f.n = n;
        f.block = block;
        f.message = std::move(message);
        if (centre != nullptr) {
            f.hasCentre = true;
            f.centre = *centre;
        }
        m_findings.Add(std::move(f));
    }
    // A finding on the block in hand.
    void Add(FindingSeverity severity, const char* code, std::string_view message, const Vec3* centre = nullptr) {
        // Past the first findings of a kind only the count is kept, and nothing
        // of the finding is made.
        if (m_findings.CountedOnly(code, severity, m_line)) return;
        // m_lineN comes from the first piece of a line, so a finding on a later piece of a split
        // line still shows the line's N number.
        Add(severity, code, std::string(message), m_lineN, Block(), m_line, centre);
    }

    void Words(const CBlockEvent& block);
    void Comments();
    void Messages(const CBlockEvent& block);
    void Requests(const CBlockEvent& block);
    void Arcs();
    void ClsArcFinding(const CPathMove& move);
    void FinishLine();

    // The block in hand, decoded, without its line end: made when a finding needs it.
    const std::string& Block() {
        // m_blockText is a view, not a copy, so the decoding has to happen while the block's text
        // is still there. Repeated findings on one block share the decoded string.
        if (!m_blockDecoded) {
            m_block = WithoutLineEnd(TapeTextToUtf8(m_blockText, m_blockContinues, m_blockGoesOn));
            m_blockDecoded = true;
        }
        return m_block;
    }

    CFindings& m_findings;
    bool m_tape = false;

    // The block in hand: its records and messages as they come, its words once it is done.
    BlockRecords m_records;
    // The converter's messages on the block; the text only of those told as they are.
    std::vector<std::pair<MessageId, std::string>> m_messages;
    std::vector<BlockArc> m_arcs;
    bool m_headerHere = false;       // the block wrote the tool header
    // Taken when the LOAD/TOOL record arrives; above zero it means that the path moved before it
    // had a header.
    std::uint64_t m_movesBeforeHeader = 0;
    Vec3 m_beforeHeader;             // where the tape had the tool when the header took it to the origin
    BlockWords m_words;
    std::vector<std::string> m_ignored;  // of the block in hand, kept for its room
    std::uint64_t m_line = 0;
    std::uint64_t m_blockIndex = 0;  // blocks before it
    std::string_view m_blockText;
    bool m_blockContinues = false, m_blockGoesOn = false, m_blockDecoded = false;
    std::string m_block;

    // The line in hand, for lines the converter splits.
    std::uint64_t m_lineNo = 0;
    std::uint64_t m_lineLength = 0;
    std::uint64_t m_lineBlocks = 0;
    bool m_blankTail = true;         // the pieces after the first are only blanks
    // Tells a harmless blank tail from one that made the converter write a waiting STOP or M
    // function.
    std::uint64_t m_tailRecords = 0; // records those pieces wrote
    std::string m_lineN;      // the N number of the line in hand, as written
    std::string m_lineFirst;  // the line's first block as read, when the line is longer
    bool m_lineGoesOn = false;

    // What the path has done so far.
    bool m_headerWritten = false;
    int m_headerTool = 1;
    std::uint64_t m_moves = 0;  // moves of the tape written so far
    // Set by a spindle-off record and cleared by the first M3 or M4 after it, so one stop brings
    // one m3-after-m5 warning.
    bool m_spindleStopped = false;
    // Not reset between blocks: the move after the header's may belong to a later block than the
    // header.
    bool m_lastWasHeaderOrigin = false;
    Ask m_askM, m_askStop, m_askCutcom, m_askG40;
};

void CPathChecker::ToolLoad(const CRecordPlace&, int tool) {
    Note().toolLoad = true;
    m_records.tool = tool;
    m_headerHere = true;
    // m_moves is raised at the end of Block, so moves that this block wrote ahead of its header
    // are still in m_records and have to be added.
    m_movesBeforeHeader = m_moves + m_records.moves;
    // Has to be read now, since the header's own move to the origin would overwrite the position
    // the finding reports.
    m_beforeHeader = Follower().Position();
}

void CPathChecker::OnMove(const CPathMove& move) {
    Note();
    // Kept before the flag is overwritten: it speaks of the previous move, the flag from here on
    // of this one.
    const bool afterHeader = m_lastWasHeaderOrigin;
    m_lastWasHeaderOrigin = move.headerOrigin;
    // The header's move is counted as a record by Note above, but not as a move of the tape.
    if (move.headerOrigin) return;
    ++m_records.moves;
    // A null arc is a move that belongs to no arc; an arc whose verdict is not off lies on its
    // circle within the tolerance and needs no finding.
    if (move.arc == nullptr || !move.arc->verdict.off) return;
    // A CLS arc is told here and now, with the line of its own record; Arcs would word it in terms
    // of a tape block.
    if (!m_tape) return ClsArcFinding(move);
    BlockArc a;
    a.start = move.start;
    a.end = move.end;
    a.converterStart = move.arc->record->start;
    a.afterHeader = afterHeader;
    a.arc = move.arc->arc;
    a.verdict = move.arc->verdict;
    m_arcs.push_back(std::move(a));
}

void CPathChecker::Message(const CPathMessage& message) {
    const MessageId id = message.id;
    // Messages words these ids itself, so their text is not kept. The list must agree with the
    // cases there: an id named here but without a case would be told with an empty text.
    const bool known = id == MessageId::Indramat || id == MessageId::BadFeed || id == MessageId::UnknownPlane ||
                       id == MessageId::FullCircle;
    m_messages.emplace_back(id, known ? std::string() : FoldWhitespace(message.text));
}

void CPathChecker::Unreadable(const CRecordPlace& place, std::string_view reason) {
    // The full Add is used because m_line and Block() describe a tape block, which a CLS line does
    // not have.
    Add(FindingSeverity::Error, "cls-unreadable", std::string(reason), {}, {}, place.clsLine);
}

void CPathChecker::ClsArcFinding(const CPathMove& move) {
    const ClsArc& arc = move.arc->arc;
    const ArcVerdict& verdict = move.arc->verdict;
    const auto point = [](const Vec3& p) { return Fixed4(p.x) + "," + Fixed4(p.y) + "," + Fixed4(p.z); };
    const std::string circle = "its circle about " + point(arc.centre) + " R" + Fixed4(arc.radius);
    std::string message;
    const char* code = nullptr;
    // A start off the circle is judged first, for then the end says little by itself; if the end
    // is off as well, it is added to the same finding.
    if (verdict.startOff) {
        code = "arc-start-off";
        message = "arc start " + point(move.start) + " is " + Fixed4(verdict.startDeviation) + " mm off " + circle;
        if (verdict.endOff) message += ", its end " + point(move.end) + " " + Fixed4(verdict.deviation) + " mm";
    } else {
        // The number of centres that fit picks the code: none gives arc-bad-offsets, one
        // arc-off-circle, several arc-ambiguous.
        code = verdict.fits.empty() ? "arc-bad-offsets" : verdict.fits.size() == 1 ? "arc-off-circle" : "arc-ambiguous";
        message = "arc end " + point(move.end) + " is " + Fixed4(verdict.deviation) + " mm off " + circle;
    }
    const Vec3* centre = nullptr;
    // A centre is suggested only when exactly one fits; with several, the choice cannot be made
    // from the arc alone. The pointer goes into the verdict, and Add copies the centre.
    if (verdict.fits.size() == 1) {
        centre = &verdict.fits[0].centre;
        message += "; the centre " + point(*centre) + " puts " + (verdict.startOff ? "both ends" : "it") + " on the circle";
    }
    Add(FindingSeverity::Error, code, std::move(message), {}, {}, arc.line, centre);
}

void CPathChecker::Block(const CBlockEvent& event) {
    const std::string_view text = ConverterText(event.text);
    // The scan comes first: the checks below, and those they call, read m_words and not the
    // event's text.
    ScanBlock(text, m_words);
    m_line = event.sourceLine;
    // Lines count from 1 and m_lineNo starts at 0, so the first block opens a line. FinishLine has
    // to run before the fields below are overwritten, as it reports the line before; at the first
    // block it finds no pieces and tells nothing.
    if (event.sourceLine != m_lineNo) {
        FinishLine();
        m_lineNo = event.sourceLine;
        m_lineN.assign(BlockNumberText(text));
        // The first piece of a longer line, for its line-split finding.
        if (event.lineGoesOn) m_lineFirst.assign(text);
        m_lineGoesOn = event.lineGoesOn;
    } else {
        m_blankTail = m_blankTail && OnlyBlanks(text);
        // m_records still holds what this piece wrote, because it is emptied at the end of Block.
        // The first piece does not come here and so is not counted.
        m_tailRecords += m_records.records;
    }
    // Counts the event's text as it came, not what ConverterText leaves of it, to match the length
    // with line end included that FinishLine reports.
    m_lineLength += event.text.size();
    ++m_lineBlocks;
    m_blockText = text;
    m_blockContinues = event.continuesLine;
    m_blockGoesOn = event.lineGoesOn;
    m_blockDecoded = false;

    Words(event);
    Comments();
    Messages(event);
    Requests(event);

    if (event.dwell) {
        if (m_words.Present(kY) || m_words.Present(kZ)) {
            Add(FindingSeverity::Error, "dwell-moves",
                "G4 dwell with a Y or Z word: the converter writes no move for the block but keeps its Y and Z; the "
                "next move goes there in one and an arc after it starts from before it; put the move on a line of "
                "its own");
        } else {
            Add(FindingSeverity::Note, "dwell", "G4 dwell: the CLS has no record for it");
        }
    }

    // The tool header: written at the first block with a feed.
    if (m_headerHere) {
        const Vec3& p = m_beforeHeader;
        // With the tool already at the origin the header's move changes nothing, so earlier moves
        // alone are no fault of the tape.
        if (m_movesBeforeHeader > 0 && (p.x != 0 || p.y != 0 || p.z != 0)) {
            Add(FindingSeverity::Error, "moves-before-feed",
                std::to_string(m_movesBeforeHeader) + (m_movesBeforeHeader == 1 ? " move comes" : " moves come") +
                    " before the first F word: the tool header written here takes the tool from X" + Fixed4(p.x) +
                    " Y" + Fixed4(p.y) + " Z" + Fixed4(p.z) +
                    " to the origin (GOTO/0.0000,0.0000,0.0000) before the path goes on; give the first move its F "
                    "word");
        }
        // Set after Requests has run: its check for a late T word concerns blocks that follow the
        // header.
        m_headerWritten = true;
        m_headerTool = m_records.tool;
    }

    // The first piece of a line is judged in any case, a later one only when it has an X, Y or Z
    // letter of its own, with or without a number.
    if (!event.continuesLine || m_words.first[kX].count + m_words.first[kY].count + m_words.first[kZ].count > 0) {
        // A G2 or G3 block with offsets but no X, Y or Z is no move at all.
        const bool offsets = m_words.Present(kI) || m_words.Present(kJ) || m_words.Present(kK);
        const bool coordinates = m_words.Present(kX) || m_words.Present(kY) || m_words.Present(kZ);
        if ((event.motion == 2 || event.motion == 3) && offsets && !coordinates && !event.dwell) {
            Add(FindingSeverity::Error, "arc-dropped",
                "G" + std::to_string(event.motion) +
                    " block with offsets but without X, Y or Z: the converter takes it for a block without a move "
                    "and writes no arc; give the arc its end point");
        }
    }

    Arcs();

    // The block's moves and records are folded in and emptied only now, after the checks that need
    // them apart from the totals.
    m_moves += m_records.moves;
    if (m_records.spindleOff) m_spindleStopped = true;
    m_records = BlockRecords();
    m_messages.clear();
    m_arcs.clear();
    m_headerHere = false;
    // Raised last: requests asked in this block carry its index, and Requests tells them from
    // earlier ones by comparing the two.
    ++m_blockIndex;
}

void CPathChecker::Words(const CBlockEvent& block) {
    const std::string_view t = m_words.text;
    // Characters that are not address words, outside comments.
    std::vector<std::string>& ignored = m_ignored;
    ignored.clear();
    bool lowerCaseMove = false;
    std::string lowerCaseWord;
    bool percent = false;
    // In a plain block the scan met nothing this loop could report, so the loop starts at the end
    // and is passed over.
    for (std::size_t i = m_words.plain ? t.size() : 0; i < t.size();) {
        const char c = t[i];
        if (IsBlank(c) || m_words.InComment(i)) {
            ++i;
            continue;
        }
        if (c == '%') {
            percent = true;
            ++i;
            continue;
        }
        // An N number is told once through m_lineN, so here it is stepped over; an N without a
        // digit falls through and becomes ignored text.
        if (c == 'N' && i + 1 < t.size() && IsDigit(t[i + 1])) {
            ++i;
            while (i < t.size() && IsDigit(t[i])) ++i;
            continue;
        }
        if (SlotOf(c) != kNone) {
            // Steps over the letter with its number, or the digits would come up as ignored text.
            // What the number is worth is judged further down.
            i += 1 + NumberRun(t, i + 1);
            continue;
        }
        // A token ends before a blank, an address letter, a parenthesis, a % or an N number:
        // "abcX5" gives the token abc, and X5 is read as a word after it.
        std::size_t end = i + 1;
        while (end < t.size() && !IsBlank(t[end]) && SlotOf(t[end]) == kNone && t[end] != '(' && t[end] != '%' &&
               !(t[end] == 'N' && end + 1 < t.size() && IsDigit(t[end + 1])))
            ++end;
        const std::string_view token = t.substr(i, end - i);
        // Of "x10 y5" the first token becomes the lowercase-word error, and y5 joins the ignored
        // text, so a block gets one such error.
        if (std::strchr("xyzijk", c) != nullptr && token.size() > 1 && IsNumberChar(token[1]) && !lowerCaseMove) {
            lowerCaseMove = true;
            lowerCaseWord = QuotedTape(token);
        } else {
            ignored.push_back(QuotedTape(token));
        }
        i = end;
    }
    if (percent) Add(FindingSeverity::Note, "percent", "% marks the start or end of the tape; the converter ignores it");
    // Pieces after the first share m_lineN and are left out, or a split line would tell its number
    // several times.
    if (!m_lineN.empty() && !block.continuesLine) Add(FindingSeverity::Note, "n-number", "sequence number; the converter ignores it");
    if (lowerCaseMove) {
        Add(FindingSeverity::Error, "lowercase-word",
            lowerCaseWord + " is not read: only capital letters are address letters; the move is lost");
    }
    if (!ignored.empty()) {
        std::string text = ignored.size() == 1 ? "not an address word, ignored: " : "not address words, ignored: ";
        for (std::size_t k = 0; k < ignored.size(); ++k) text += (k ? ", " : "") + ignored[k];
        Add(FindingSeverity::Warning, "ignored-text", text);
    }

    // The words the converter takes, outside comments.
    for (int s = kX; s < kG; ++s) {
        const BlockWords::First& f = m_words.first[s];
        const char letter = kLetters[s];
        // A first occurrence inside a comment is left to Comments, which tells what the converter
        // reads there.
        if (f.count == 0 || f.inComment) continue;
        if (f.count > 1) {
            // The next occurrence outside comments, which the converter ignores.
            std::size_t at = f.at + 1;
            // For "X10 X20" this stops at the second X and the message names X20 as ignored. When
            // the other occurrences lie in comments, the search runs out and the word goes on to
            // the checks below.
            for (; at < t.size(); ++at) {
                if (t[at] == letter && !m_words.InComment(at)) break;
            }
            if (at < t.size()) {
                const std::string later = QuotedTape(t.substr(at, 1 + NumberRun(t, at + 1)));
                if (f.present) {
                    Add(FindingSeverity::Warning, "repeated-letter",
                        later + " is ignored: only the first " + std::string(1, letter) + " of a block counts (" +
                            QuotedTape(m_words.Word(static_cast<Slot>(s))) + ")");
                } else {
                    Add(FindingSeverity::Warning, "repeated-letter",
                        std::string(1, letter) + " without a number comes first: " + later +
                            " is ignored and the block has no " + std::string(1, letter) + " word");
                }
                continue;
            }
        }
        if (!f.present) {
            Add(FindingSeverity::Warning, "letter-no-number",
                std::string(1, letter) + " without a number: the block has no " + std::string(1, letter) + " word");
            continue;
        }
        const std::string_view number = m_words.Number(static_cast<Slot>(s));
        const bool integer = s == kT || s == kM;
        // F keeps 11 characters of number text, the other letters here 19; longer text is cut
        // before it is converted, so the checks after this look at the cut text.
        const std::size_t limit = s == kF ? kShortWord : kLongWord;
        std::string_view read = number;
        if (read.size() > limit) {
            const std::string word = QuotedTape(m_words.Word(static_cast<Slot>(s)));
            read = read.substr(0, limit);
            Add(FindingSeverity::Error, "number-cut",
                "number text of " + word + " is longer than " + std::to_string(limit) + " characters: only " +
                    QuotedTape(std::string(1, letter) + std::string(read)) + " is read");
        }
        // whole speaks of the uncut text and may be trusted only if nothing was cut; cut text is
        // measured again below, and if what remains is one number the number-cut finding is
        // enough.
        if (read.size() == number.size() && f.whole) continue;  // the scan found it one number
        const std::size_t prefix = integer ? IntPrefix(read) : FloatPrefix(read);
        if (prefix == read.size()) continue;
        const std::string word = QuotedTape(m_words.Word(static_cast<Slot>(s)));
        if (prefix == 0) {
            // With no digits to convert, as in "X-" or "M+", the effect depends on the letter. A
            // partial number such as "T1.5" takes the other branch and is told as T1, for T and M
            // read integers.
            const char* what = s == kT   ? "the tool number stays as it was"
                               : s == kM ? "the M number of the block before applies again"
                                         : "its value is taken as 0";
            Add(FindingSeverity::Error, "number-partial", word + " does not convert: " + what);
        } else {
            Add(FindingSeverity::Error, "number-partial",
                word + " reads as " + QuotedTape(std::string(1, letter) + std::string(read.substr(0, prefix))) +
                    ": the rest is ignored");
        }
    }
    if (m_words.bareG > 0) Add(FindingSeverity::Warning, "letter-no-number", "G without a number has no effect");
    for (const BlockWords::GWord& g : m_words.gs) {
        if (g.inComment) continue;
        const bool known = g.value == 1 || g.value == 2 || g.value == 3 || g.value == 4 || g.value == 17 ||
                           g.value == 18 || g.value == 19 || g.value == 40 || g.value == 41 || g.value == 42;
        // Leaves early, before a quoted string is made, for a short G word that converts in full
        // and has a known number.
        if (g.length <= kShortWord && g.converted && IntPrefix(t.substr(g.at + 1, g.length)) == g.length && known)
            continue;  // the usual G words: nothing to tell
        const std::string word = QuotedTape(t.substr(g.at, 1 + g.length));
        if (g.length > kShortWord) {
            Add(FindingSeverity::Error, "number-cut",
                "number text of " + word + " is longer than 11 characters: only " +
                    QuotedTape(t.substr(g.at, 1 + kShortWord)) + " is read");
        }
        // From here on the word is judged by the 11 characters the converter reads, not by its
        // full length.
        const std::string_view read = t.substr(g.at + 1, std::min(g.length, kShortWord));
        const std::size_t prefix = IntPrefix(read);
        if (prefix == 0) {
            Add(FindingSeverity::Error, "number-partial", word + " does not convert: the G number before it applies again");
            // A word that does not convert has no number of its own, so the tests of g.value below
            // would say nothing about it.
            continue;
        }
        if (prefix < read.size()) {
            // "G1.5" is told as G1 here and then goes on, since the number it does read may itself
            // be one that is ignored.
            Add(FindingSeverity::Error, "number-partial",
                word + " reads as " + QuotedTape(t.substr(g.at, 1 + prefix)) + ": the rest is ignored");
        }
        if (g.value == 0) {
            Add(FindingSeverity::Warning, "g0",
                "G0 has no motion of its own: the block is converted under G" + std::to_string(block.motion) +
                    "; write G1 for a straight move");
        } else if (!known) {
            Add(FindingSeverity::Warning, "g-ignored",
                word + " is ignored: the converter knows G1 G2 G3 G4 G17 G18 G19 G40 G41 G42 only");
        }
    }
}

void CPathChecker::Comments() {
    const std::string_view t = m_words.text;
    for (const auto& [begin, end] : m_words.comments) {
        FindingSeverity severity = FindingSeverity::Note;
        std::string read;
        auto take = [&](FindingSeverity s, std::string what) {
            // The enum runs from Error to Note, so the smaller value is the graver one, and the
            // comment ends up with the gravest of its words.
            if (s < severity) severity = s;
            read += (read.empty() ? "" : ", ") + what;
        };
        for (int s = kX; s < kG; ++s) {
            const BlockWords::First& f = m_words.first[s];
            // Takes the words whose first occurrence lies in this very comment. In "X5 (FIX20)"
            // the X of the block came first, so the converter does not read X20 and nothing is
            // told of it; in "(FIX20)" alone it is an error.
            if (f.count == 0 || !f.inComment || f.at < begin || f.at >= end) continue;
            // A letter without a number hides a later word of the block only.
            if (!f.present && f.count == 1) continue;
            // Relies on the order of Slot: X, Y, Z, I, J and K come before T, M and F. A letter
            // put among them would change the severity given here.
            const bool moves = s <= kK;
            std::string what = QuotedTape(m_words.Word(static_cast<Slot>(s)));
            if (!f.present) what += " (no number: it hides the block's own " + std::string(1, kLetters[s]) + " word)";
            take(moves ? FindingSeverity::Error : FindingSeverity::Warning, std::move(what));
        }
        for (const BlockWords::GWord& g : m_words.gs) {
            if (g.at < begin || g.at >= end) continue;
            // Motion, dwell and plane numbers can change the geometry and make an error; G40, G41,
            // G42 and unknown numbers stay a warning.
            const bool moves = g.converted && (g.value == 1 || g.value == 2 || g.value == 3 || g.value == 4 ||
                                               g.value == 17 || g.value == 18 || g.value == 19);
            take(moves ? FindingSeverity::Error : FindingSeverity::Warning, QuotedTape(t.substr(g.at, 1 + g.length)));
        }
        const std::string comment = QuotedTape(t.substr(begin, end - begin));
        if (read.empty()) {
            Add(FindingSeverity::Note, "comment", "comment " + comment + ": the converter reads nothing in it");
        } else {
            // take passes an error or a warning, so a comment with words in it does not stay a
            // note.
            Add(severity, severity == FindingSeverity::Error ? "comment-moves" : "comment-words",
                "the converter reads the letters of comment " + comment + " as words: " + read +
                    "; keep the letters X Y Z I J K F G M T out of comments");
        }
    }
}

void CPathChecker::Messages(const CBlockEvent& block) {
    for (const auto& [id, text] : m_messages) {
        switch (id) {
            case MessageId::Indramat:
                Add(FindingSeverity::Note, "plane-xz",
                    "G18: the converter's arcs in the XZ plane are right for INDRAMAT controls only");
                break;
            case MessageId::BadFeed: {
                // The test is needed because Word, asked for a letter the block does not have,
                // would return the first character of the block.
                const std::string word = m_words.Present(kF) ? QuotedTape(m_words.Word(kF)) : std::string("the F word");
                Add(FindingSeverity::Warning, "feed-code",
                    "feed code " + word + " is not one the converter decodes: FEDRAT/ gets the code itself; use a code "
                    "from 301 to 4000 or above 4300");
                break;
            }
            case MessageId::UnknownPlane:
                Add(FindingSeverity::Error, "arc-no-plane",
                    "G" + std::to_string(block.motion) +
                        " block without a plane (no G17, G18 or G19 before it): nothing is written for it; select the "
                        "plane first");
                break;
            case MessageId::FullCircle:
                Add(FindingSeverity::Error, "arc-dropped",
                    "G" + std::to_string(block.motion) +
                        " block that does not move in its plane: the converter takes it for a full circle and writes "
                        "nothing for it; program a full circle as two or more arcs");
                break;
            default:
                // Message kept the text for the ids that have no case above, and it is told as it
                // is, with its whitespace folded.
                Add(FindingSeverity::Warning, "conversion-message", text);
                break;
        }
    }
}

// Follows each request from the block that asks to the record that answers it. An open request of
// an earlier block is first settled: written if this block's records show it, lost if the
// converter no longer reports it pending. Only then is a new one opened, since each kind has a
// single Ask and opening first would overwrite the old block's place. The moves of the block are
// added last.
void CPathChecker::Requests(const CBlockEvent& block) {
    const CPendingRequests& pending = block.pending;
    const auto ask = [&](Ask& a, int code) {
        a.active = true;
        a.code = code;
        a.blockIndex = m_blockIndex;
        a.line = m_line;
        a.n = m_lineN;
        // Copied as a string because the request may be told many blocks later, when the view of
        // this block's text is gone.
        a.block = Block();
        a.moves = 0;
    };
    const auto lost = [&](Ask& a, const char* code, const std::string& what) {
        // Told on the block that asked, not the one in hand: the finding belongs where the word
        // stands in the tape.
        Add(FindingSeverity::Warning, code, what, a.n, a.block, a.line);
        a.active = false;
    };
    // A request asked by an earlier block and written by this one, after moves between.
    const auto written = [&](Ask& a, FindingSeverity severity, const char* code, const std::string& what) {
        // A request written by a later block with no move in between takes effect at the same
        // place on the path, so it is closed without a finding.
        if (a.moves > 0) {
            Add(severity, code,
                what + " is written at line " + std::to_string(m_line) + (m_lineN.empty() ? "" : " (N" + m_lineN + ")") +
                    ", after " + std::to_string(a.moves) + (a.moves == 1 ? " move" : " moves"),
                a.n, a.block, a.line);
        }
        a.active = false;
    };
    // Compares blocks and not lines, because a line the converter splits holds several blocks, and
    // one piece may write what another asked.
    const auto earlier = [&](const Ask& a) { return a.active && a.blockIndex != m_blockIndex; };

    // M functions: one waits at a time; an M word replaces it.
    const BlockWords::First& m = m_words.first[kM];
    const bool mRead = m.present && m.converted;
    // This is 0 for a missing or unreadable M word as well as for M0, so it may be used only where
    // mRead is true.
    const int mCode = static_cast<int>(m.value);
    if (earlier(m_askM)) {
        const int c = m_askM.code;
        // M7 and M8 are both answered by the same coolant-on record, so either counts as written
        // when one appears.
        const bool done = (c == 1 && m_records.opstop) || (c == 5 && m_records.spindleOff) ||
                          ((c == 7 || c == 8) && m_records.coolantOn) || (c == 9 && m_records.coolantOff);
        if (done) {
            written(m_askM, c == 1 ? FindingSeverity::Warning : FindingSeverity::Note,
                    c == 1 ? "stop-deferred" : "m-deferred", "M" + std::to_string(c));
        } else if (pending.mFunction != c) {
            // Names the replacement as well as it can: what now waits, else the M number of this
            // block, else -1, which the message turns into "the M word".
            const int by = pending.mFunction != 0 ? pending.mFunction : mRead ? mCode : -1;
            lost(m_askM, "m-lost",
                 "M" + std::to_string(c) + " is replaced by " + (by >= 0 ? "M" + std::to_string(by) : "the M word") +
                     " at line " + std::to_string(m_line) + " before the converter writes it: the CLS has no record for it");
        }
    }
    if (m.present && Effective(pending.mFunction) && !(m_askM.active && m_askM.code == pending.mFunction))
        ask(m_askM, pending.mFunction);

    // M0: written by the next block without coordinates.
    if (earlier(m_askStop) && m_records.stop) written(m_askStop, FindingSeverity::Warning, "stop-deferred", "M0");
    // M0 has no lost case here: its request stays open until a STOP record comes or End tells that
    // none did.
    if (pending.stop && !m_askStop.active) ask(m_askStop, 0);

    if (mRead && !m.inComment) {
        if (mCode == 3 || mCode == 4) {
            // Right after a recorded spindle stop, M3 or M4 is a warning because the CLS leaves
            // the spindle off; without one it gets the plain note.
            if (m_spindleStopped) {
                Add(FindingSeverity::Warning, "m3-after-m5",
                    "M" + std::to_string(mCode) +
                        " after M5: the converter writes no SPINDL/ record for it, so the spindle stays off in the CLS");
                m_spindleStopped = false;
            } else {
                Add(FindingSeverity::Note, "m-ignored", "M" + std::to_string(mCode) + " has no record in the CLS");
            }
        } else if (!Effective(mCode) && mCode != 0) {
            Add(FindingSeverity::Note, "m-ignored", "M" + std::to_string(mCode) + " has no record in the CLS");
        }
    }

    // Cutter compensation: the last G41 or G42 of a block counts; G40 while it is the last G word.
    int side = 0;
    for (const BlockWords::GWord& g : m_words.gs) {
        // G words in comments are not skipped, because the converter reads those too.
        if (!g.converted || (g.value != 41 && g.value != 42)) continue;
        // The same side twice loses nothing and passes silently; G41 followed by G42 tells that
        // G41 is replaced.
        if (side != 0 && side != g.value) {
            Add(FindingSeverity::Warning, "cutcom-lost",
                "G" + std::to_string(side) + " is replaced by G" + std::to_string(g.value) +
                    " later in the block: no CUTCOM/ record is written for it");
        }
        side = g.value;
    }
    if (earlier(m_askCutcom)) {
        if (m_records.cutcomLeft || m_records.cutcomRight) {
            written(m_askCutcom, FindingSeverity::Warning, "cutcom-deferred", "G" + std::to_string(m_askCutcom.code));
        } else if (pending.cutcom != m_askCutcom.code) {
            lost(m_askCutcom, "cutcom-lost",
                 "G" + std::to_string(m_askCutcom.code) + " is replaced by G" + std::to_string(pending.cutcom) +
                     " at line " + std::to_string(m_line) + " before the converter writes it");
        }
    }
    // Opened only when none is open, so a side still waiting keeps the block that first asked for
    // it.
    if (pending.cutcom != 0 && !m_askCutcom.active) ask(m_askCutcom, pending.cutcom);

    for (std::size_t k = 0; k < m_words.gs.size(); ++k) {
        const BlockWords::GWord& g = m_words.gs[k];
        if (!g.converted || g.value != 40) continue;
        for (std::size_t later = k + 1; later < m_words.gs.size(); ++later) {
            const BlockWords::GWord& h = m_words.gs[later];
            // "G40 G1 X5" is told as replaced by G1, while "G1 G40 X5" passes. The search stops at
            // the first such word, and the outer loop at the first G40, so a block gets one
            // finding of this sort.
            if (h.converted && h.value != 40) {
                Add(FindingSeverity::Warning, "g40-lost",
                    "G40 is replaced by " + QuotedTape(m_words.text.substr(h.at, 1 + h.length)) +
                        " later in the block: no CUTCOM/OFF is written for it; put G40 last");
                break;
            }
        }
        break;
    }
    if (earlier(m_askG40)) {
        if (m_records.cutcomOff) {
            written(m_askG40, FindingSeverity::Warning, "cutcom-deferred", "G40");
        } else if (!pending.cutcomOff) {
            lost(m_askG40, "g40-lost",
                 "G40 is replaced by the G word at line " + std::to_string(m_line) +
                     " before the converter writes it: no CUTCOM/OFF is written for it");
        }
    }
    if (pending.cutcomOff && !m_askG40.active) ask(m_askG40, 40);

    // A T word after the tool header names a tool the header does not show.
    const BlockWords::First& t = m_words.first[kT];
    if (t.present && t.converted && !t.inComment && m_headerWritten && !m_records.toolLoad) {
        // Tool 0 is compared as 1: after a header that shows tool 1, T0 is no finding, but after
        // one that shows tool 2 it is.
        const int tool = block.toolNumber == 0 ? 1 : block.toolNumber;
        if (tool != m_headerTool) {
            Add(FindingSeverity::Warning, "tool-after-header",
                "T" + std::to_string(block.toolNumber) + " comes after the tool header, which shows tool " +
                    std::to_string(m_headerTool) + ": only CUTCOM/ records carry the new number; name the tool "
                    "before the first F word");
        }
    }

    // Requests still open have the moves of this block after them.
    for (Ask* a : {&m_askM, &m_askStop, &m_askCutcom, &m_askG40}) {
        // Done after the settling above, so the moves of the block that writes a request are not
        // counted as lying before it. For an M1 at one block, two blocks of one move each and the
        // STOP in the next, the message says 2 moves.
        if (earlier(*a)) a->moves += m_records.moves;
    }
}

// Judges the arcs OnMove set aside, each of them off its circle at one end or both. It runs from
// Block, so the cheaper Add can put the findings on the block in hand.
void CPathChecker::Arcs() {
    for (const BlockArc& a : m_arcs) {
        const ArcVerdict& verdict = a.verdict;
        const ArcPlane& p = verdict.plane;
        const auto point = [&](const Vec3& q) {
            // Without a known plane the three coordinates are given; otherwise the two of the
            // plane, with the letters of its axes, as the tape would write them.
            if (!verdict.planeKnown) return "X" + Fixed4(q.x) + " Y" + Fixed4(q.y) + " Z" + Fixed4(q.z);
            return std::string(1, p.axisLetter[0]) + Fixed4(Coordinate(q, p.first)) + " " +
                   std::string(1, p.axisLetter[1]) + Fixed4(Coordinate(q, p.second));
        };
        const std::string circle = "the circle the CLS gets, about " + point(a.arc.centre) + " R" + Fixed4(a.arc.radius);
        // As in ClsArcFinding the start comes first, and the end of such an arc gets no finding of
        // its own.
        if (verdict.startOff) {
            std::string text = "arc start " + point(a.start) + " is " + Fixed4(verdict.startDeviation) + " mm off " + circle;
            // Here the arc itself may be sound: the centre was reckoned from converterStart, but
            // the path had gone to the origin with the header. The advice therefore turns to the
            // missing F word and not to the arc.
            if (a.afterHeader) {
                text += ": the tool header's GOTO/0.0000,0.0000,0.0000 has taken the tool there, but the converter "
                        "took the arc's centre from " + point(a.converterStart) + ", where the tape had it";
            }
            const Vec3* centre = nullptr;
            if (verdict.fits.size() == 1) {
                centre = &verdict.fits[0].centre;
                text += "; about " + point(*centre) + " both ends lie on a circle of that radius";
            }
            text += a.afterHeader ? "; give the first move its F word" : "; check the move before it";
            Add(FindingSeverity::Error, "arc-start-off", text, centre);
            continue;
        }
        const std::string text = "arc end " + point(a.end) + " is " + Fixed4(verdict.deviation) + " mm off " + circle;
        // Asked before the fits are counted, because advice about quadrants and signs has sense
        // only in a plane along the axes.
        if (!verdict.planeKnown) {
            Add(FindingSeverity::Error, "arc-bad-offsets", text + "; its axis lies along none of X, Y, Z");
        } else if (verdict.fits.size() == 1) {
            Add(FindingSeverity::Error, "arc-off-circle",
                text + ": the arc turns through more than one quadrant and the converter puts its centre on the "
                       "wrong side; the tape's arc turns about " +
                    point(verdict.fits[0].centre) + " through " + SweepText(verdict.fits[0].sweep) +
                    "; morvex fix splits it at the quadrant boundaries",
                &verdict.fits[0].centre);
        } else if (verdict.fits.size() > 1) {
            std::string which;
            for (std::size_t k = 0; k < verdict.fits.size(); ++k) {
                // The separators make a list in prose: two centres are joined by "or", three read
                // as first, second or third.
                which += (k == 0 ? "" : k + 1 == verdict.fits.size() ? " or " : ", ") + point(verdict.fits[k].centre) +
                         " for a " + SweepText(verdict.fits[k].sweep) + " arc";
            }
            Add(FindingSeverity::Error, "arc-ambiguous",
                text + "; " + std::to_string(verdict.fits.size()) + " centres put the end on the circle: " + which +
                    "; split the arc at its quadrant boundaries by hand");
        } else {
            Add(FindingSeverity::Error, "arc-bad-offsets",
                text + "; no choice of the offsets' signs puts the end on a circle: check the offsets and the end");
        }
    }
}

// Tells what became of a line read in several blocks and makes the counters ready for the next.
// Block calls it when m_line is already that of the new line, which is why the findings here use
// m_lineNo and the full Add.
void CPathChecker::FinishLine() {
    if (m_lineBlocks > 1) {
        // m_lineFirst is assigned only for a line that goes on, so with a single block it may
        // still hold the text of an earlier line.
        const std::string first = WithoutLineEnd(TapeTextToUtf8(m_lineFirst, false, m_lineGoesOn));
        const std::string text = "line of " + std::to_string(m_lineLength) +
                                 " characters (line end included) is longer than 98: the converter reads it as " +
                                 std::to_string(m_lineBlocks) + " blocks";
        // A line of 120 characters is an error if words follow the 98th, an error too if only
        // blanks follow but they made the converter write something, and a note if they wrote
        // nothing.
        if (!m_blankTail) {
            Add(FindingSeverity::Error, "line-split", text + "; break it into lines of at most 97 characters", m_lineN,
                first, m_lineNo);
        } else if (m_tailRecords > 0) {
            // Blanks make a block without coordinates, which writes what waits.
            Add(FindingSeverity::Error, "line-split",
                text + ": the blanks after the 98th character make a block without coordinates, which writes the "
                       "STOP or M function that waits there; remove the blanks",
                m_lineN, first, m_lineNo);
        } else {
            Add(FindingSeverity::Note, "line-padded",
                text + ": only blanks follow the first 98 characters, and the blocks they make write nothing",
                m_lineN, first, m_lineNo);
        }
    }
    m_lineLength = 0;
    m_lineBlocks = 0;
    // Starts as true, because Block narrows it with each later piece and the first piece of a line
    // does not touch it.
    m_blankTail = true;
    m_tailRecords = 0;
}

void CPathChecker::End(const CPathEnd& end) {
    // Lines and requests exist for tapes; the findings of a CLS file have been added by now.
    if (!m_tape) return;
    // Block closes a line when the next one begins, so the last line of the tape has to be closed
    // here.
    FinishLine();
    const auto never = [&](Ask& a, const char* code, const std::string& what) {
        if (!a.active) return;
        Add(FindingSeverity::Warning, code, what + " is never written: no block after it is one the converter writes it in",
            a.n, a.block, a.line);
        a.active = false;
    };
    // The trailer stops the spindle anyway.
    if (m_askM.code != 5) never(m_askM, "m-lost", "M" + std::to_string(m_askM.code));
    never(m_askStop, "stop-deferred", "M0");
    never(m_askCutcom, "cutcom-lost", "G" + std::to_string(m_askCutcom.code));
    never(m_askG40, "g40-lost", "G40");
    if (end.ctrlZ) {
        Finding f;
        // The finding is put on the line of the Ctrl-Z and has no block or N number, so it is
        // built here and not through Add.
        f.line = end.ctrlZLine;
        if (end.linesAfterCtrlZ > 0) {
            f.severity = FindingSeverity::Error;
            f.code = "ctrl-z";
            f.message = "a Ctrl-Z ends the tape here: the " + std::to_string(end.linesAfterCtrlZ) +
                        (end.linesAfterCtrlZ == 1 ? " line" : " lines") +
                        " with text after it are not converted; remove the Ctrl-Z";
        } else {
            f.severity = FindingSeverity::Note;
            f.code = "ctrl-z-end";
            f.message = "a Ctrl-Z ends the file; nothing follows it";
        }
        m_findings.Add(std::move(f));
    }
}

}  // namespace

// Adds to the findings it is given without emptying them. The checker lives for this one call, so
// nothing of the path carries over to the next file.
PathRead CheckPath(const CPathInput& input, const TapeCheckOptions& options, CFindings& findings) {
    CPathChecker checker(findings);
    return FollowPath(input, checker, options.tolerance);
}

CFindings CheckTapeText(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options) {
    CFindings findings;
    // The PathRead is not passed on. The findings hold strings of their own, so the result may
    // outlive the tape text.
    CheckPath(CPathInput::TapeText(tape, fileName, options.start), options, findings);
    return findings;
}
