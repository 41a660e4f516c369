/*
 * Converts a tape in memory and reads the CLS records back, either to report findings about each
 * tape block or to tell which block wrote which CLS line. Both uses are hosts of the converter,
 * which calls OnBlockDone after each block. The checker flushes the writer there, so text,
 * records, arcs and messages of one block can be judged together. The mapper leaves the writer its
 * buffer and goes by record counts. A CLS file needs no conversion: its arcs are judged from the
 * loaded path. The first bytes of a file decide which way it goes.
 */
#include "tape_check.h"

#include "block_words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "cls_format.h"
#include "cls_writer.h"
#include "cls_reader.h"
#include "file_io.h"
#include "job_inputs.h"
#include "messages.h"
#include "number_scan.h"
#include "recoder.h"
#include "text_encoding.h"
#include "text_reader.h"

namespace {

using namespace tapewords;

// FormatFixed4 returns the number of characters it put into the buffer, and the string takes just
// those. The result also serves as a comparison at CLS precision, where two values that print
// alike count as equal.
std::string Fixed4(double value) {
    char buffer[kFixed4MaxChars];
    return std::string(buffer, FormatFixed4(buffer, value));
}

// Line ends count as blank, because a block's text can still carry its own.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// What the records of one block are, told from their CLS lines.
struct BlockRecords {
    // GOTO/ records are counted rather than flagged, because the tool header brings one of its own
    // that has to be subtracted from the tape's moves.
    unsigned gotos = 0, circles = 0;
    bool toolLoad = false, coolantOn = false, coolantOff = false, spindleOff = false;
    bool stop = false, opstop = false, cutcomLeft = false, cutcomRight = false, cutcomOff = false;
    int tool = 0;  // of LOAD/TOOL
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Flags and counts add up over the lines of a block until the sink's Take clears them. The first
// letter picks the few prefixes worth comparing, and other records leave no trace.
void NoteRecord(std::string_view line, BlockRecords& r) {
    if (line.empty()) return;
    switch (line[0]) {
        case 'G':
            if (StartsWith(line, "GOTO/")) ++r.gotos;
            break;
        case 'C':
            // COOLNT/OFF has to be tested before COOLNT/, which is a prefix of it; the other way
            // round, switching coolant off would be noted as switching it on.
            if (StartsWith(line, "CIRCLE/")) ++r.circles;
            else if (StartsWith(line, "COOLNT/OFF")) r.coolantOff = true;
            else if (StartsWith(line, "COOLNT/")) r.coolantOn = true;
            else if (StartsWith(line, "CUTCOM/LEFT")) r.cutcomLeft = true;
            else if (StartsWith(line, "CUTCOM/RIGHT")) r.cutcomRight = true;
            else if (StartsWith(line, "CUTCOM/OFF")) r.cutcomOff = true;
            break;
        case 'L':
            if (StartsWith(line, "LOAD/TOOL,")) {
                r.toolLoad = true;
                // The prefix is 10 characters long, and the tool number runs from there to the
                // next comma or the end of the line: "LOAD/TOOL,12,ADJUST" leaves "12" to scan.
                const std::string_view rest = line.substr(10);
                ScanInt(rest.data(), rest.find(',') == std::string_view::npos ? rest.size() : rest.find(','), r.tool);
            }
            break;
        case 'S':
            if (StartsWith(line, "SPINDL/OFF")) r.spindleOff = true;
            else if (StartsWith(line, "STOP")) r.stop = true;
            break;
        case 'O':
            if (StartsWith(line, "OPSTOP")) r.opstop = true;
            break;
        default: break;
    }
}

// The start point as a run uses it: each coordinate in single precision.
Vec3 RunStart(const Vec3& start) {
    // The round trip through float changes most decimal fractions: 0.1 becomes about 0.1000000015.
    // Positions followed from the exact value would differ by that much from the run's own.
    return {static_cast<double>(static_cast<float>(start.x)), static_cast<double>(static_cast<float>(start.y)),
            static_cast<double>(static_cast<float>(start.z))};
}

// The job of a conversion in memory of the tape `fileName` from `start`.
void PrepareJob(CRecoder& engine, const std::string& fileName, const Vec3& start) {
    engine.SetJob(MakeJob(fileName, start));
}

// Hands the CLS bytes the engine writes to a reader and notes, line by line,
// which records they are.
class CRecordSink final : public CByteSink {
public:
    // The sink keeps a reference, so the reader has to outlive it.
    explicit CRecordSink(CClsReader& reader) : m_reader(reader) {}
    // The writer may hand over its bytes in pieces that end anywhere. The reader gets them all; a
    // line is noted from the piece that starts it, and the rest of the line in a later piece is
    // not noted again. Reporting true lets the writer go on.
    bool Write(const char* data, std::size_t size) override {
        const std::string_view bytes(data, size);
        m_reader.Feed(bytes);
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t lf = bytes.find('\n', at);
            const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
            if (m_atLineStart) NoteRecord(bytes.substr(at, end - at), m_records);
            m_atLineStart = lf != std::string_view::npos;
            // This steps over the line end. Without one, it lands past the last byte and ends the
            // loop.
            at = end + 1;
        }
        return true;
    }
    // Hands over what was noted since the last call and starts again from zero. m_atLineStart is
    // left alone, since a line can still be open when the notes are taken.
    BlockRecords Take() {
        BlockRecords r = m_records;
        m_records = {};
        return r;
    }

private:
    CClsReader& m_reader;
    BlockRecords m_records;
    bool m_atLineStart = true;
};

struct BlockMessage {
    std::string text;
};

// A conversion in memory whose records are read back block by block: the
// writer is flushed after every block, so that each block's records, arcs
// included, are known before the next block is converted.
class CTapeRun : public CRecoderHost {
public:
    struct Arc {
        Vec3 start, end;
        ClsArc arc;
    };

    CTapeRun(CToolPath& path, bool store) : m_reader(path), m_sink(m_reader) {
        // With store off the caller's path is only something to construct the reader with; the
        // arcs reach this class through m_onArc.
        m_reader.m_store = store;
        // The arc is copied out of the move, so m_arcs does not depend on how long the reader
        // keeps it. The callback holds `this`, so the object must stay where it is while the
        // reader can call it.
        m_reader.m_onArc = [this](const ClsArcMove& move) { m_arcs.push_back({move.start, move.end, *move.arc}); };
    }

    // Runs the conversion; false when reading the source failed.
    bool Run(CTextReader& source, const std::string& fileName, const Vec3& start) {
        // The reader's origin and the tracked position begin at the rounded start, while the job
        // receives the start as given.
        const Vec3 runStart = RunStart(start);
        m_reader.SetOrigin(runStart);
        m_position = runStart;
        CRecoder engine(this);
        PrepareJob(engine, fileName, start);
        CClsWriter writer(m_sink);
        // OnBlockDone flushes through this pointer while Convert runs. The writer is a local, so
        // the pointer is cleared before the writer goes out of scope.
        m_writer = &writer;
        const bool ok = engine.Convert(source, writer) == RunResult::Converted;
        // What was written after the last block is still in the buffer. It has to reach the reader
        // before Finish, and Finish comes before the line count. No block takes these records, so
        // a SPINDL/OFF of the trailer answers no pending M5.
        writer.Flush();
        m_writer = nullptr;
        m_reader.Finish();
        m_lines = m_reader.Lines();
        // The end checks run for a failed conversion too, so findings about the part that was read
        // are complete.
        OnEnd();
        return ok;
    }

    // Messages come while their block is being converted, before its OnBlockDone. The text is
    // copied and kept until that call has used it.
    void ShowMessage(std::string_view text, MessageKind, const CMessageContext&) override {
        m_messages.push_back({std::string(text)});
    }
    // Every question is answered with yes, so a run needs no user.
    bool AskYesNo(std::string_view) override { return true; }
    bool WantsBlockEvents() const override { return true; }

    // CLS lines the conversion wrote in all, once Run has returned.
    std::uint64_t Lines() const { return m_lines; }

    // Only the pointer is kept: the observer has to live until Run returns.
    void SetBlockObserver(const BlockObserver* observer) { m_onBlock = observer; }

    // The observer sees the event as it came, before the text is cut. Then the flush brings the
    // reader and the sink up to this block, the position moves on, and OnBlock judges it all. The
    // order matters, because each step uses what the one before it brought up to date.
    void OnBlockDone(const CBlockEvent& event) override {
        if (m_onBlock != nullptr && *m_onBlock) (*m_onBlock)(event);
        // What the converter reads of the block: its text up to a NUL.
        CBlockEvent block = event;
        // The search for a NUL is bounded by the text's length, as a view need not be terminated:
        // "X1", a NUL and "Y2" leave "X1". The cut is made in a copy of the event.
        block.text = block.text.substr(0, strnlen(block.text.data(), block.text.size()));
        // Without the flush, this block's records and arcs would be credited to a later block, or
        // to none.
        m_writer->Flush();
        const BlockRecords records = m_sink.Take();
        // Where the tape puts the tool: the tool header's move to the origin is
        // no move of the tape.
        const Vec3 before = m_position;
        // The header's own GOTO/ does not count. A block with header and move has two and passes
        // the limit of 1; a header alone has one, and the position stays where the tape left the
        // tool.
        if (records.gotos > (records.toolLoad ? 1u : 0u)) m_position = m_reader.Position();
        OnBlock(block, records, before);
        // Arcs and messages belong to one block, and OnBlock has read them by now. Left in place,
        // they would be reported again with the next block.
        m_arcs.clear();
        m_messages.clear();
    }

protected:
    // `before` is the tool's position ahead of this block's moves; m_position already holds the
    // one after them.
    virtual void OnBlock(const CBlockEvent& block, const BlockRecords& records, const Vec3& before) = 0;
    virtual void OnEnd() {}

    // The reader is declared ahead of the sink because members are built in this order and the
    // sink is given the reader.
    CClsReader m_reader;
    CRecordSink m_sink;
    CClsWriter* m_writer = nullptr;
    std::vector<Arc> m_arcs;               // read back from the block in hand
    std::vector<BlockMessage> m_messages;  // shown while the block in hand was converted
    Vec3 m_position;
    std::uint64_t m_lines = 0;  // CLS lines in all
    const BlockObserver* m_onBlock = nullptr;
};

// The findings of a tape, made from each block's text, its records read back and
// the conversion's messages.
class CTapeChecker final : public CTapeRun {
public:
    // The findings and the arc callback are held by reference, so both have to outlive the
    // checker.
    CTapeChecker(CToolPath& unused, const TapeCheckOptions& options, CFindings& findings,
                 const std::function<void(const TapeArc&)>& onArc)
        : CTapeRun(unused, false), m_options(options), m_findings(findings), m_onArc(onArc) {}

private:
    // A word the converter answers with a record in a later block. It keeps the place where it was
    // asked for, so that a finding made much later still points at the block to edit.
    struct Pending {
        bool active = false;
        int code = 0;
        std::uint64_t line = 0;
        std::string n, block;
        std::uint64_t moves = 0;  // moves written since the block that asked
    };

    // Takes the place explicitly, for findings about an earlier block or a finished line; the
    // shorter form below fills in the block in hand.
    void Add(FindingSeverity severity, const char* code, std::string message, const std::string& n,
             const std::string& block, std::uint64_t line) {
        Finding f;
        f.severity = severity;
        f.code = code;
        f.line = line;
        f.n = n;
        f.block = block;
        f.message = std::move(message);
        m_findings.Add(std::move(f));
    }
    void Add(FindingSeverity severity, const char* code, std::string_view message) {
        // Past the first findings of a kind only the count is kept, and nothing
        // of the finding is made.
        if (m_findings.OnlyCounted(code, m_line)) return m_findings.Count(code, severity, m_line);
        Add(severity, code, std::string(message), m_n, Block(), m_line);
    }
    // Same as Add for the block in hand, but the finding also carries the one centre that would
    // fit the arc.
    void AddArc(FindingSeverity severity, const char* code, std::string message, const Vec3& centre) {
        Finding f;
        f.severity = severity;
        f.code = code;
        f.line = m_line;
        f.n = m_n;
        f.block = Block();
        f.message = std::move(message);
        f.hasCentre = true;
        f.centre = centre;
        m_findings.Add(std::move(f));
    }

    void OnBlock(const CBlockEvent& block, const BlockRecords& records, const Vec3& before) override;
    void OnEnd() override;

    void Words(const CBlockEvent& block);
    void Comments();
    void Messages(const CBlockEvent& block);
    void Requests(const CBlockEvent& block, const BlockRecords& records, bool dwell);
    void Arcs(const CBlockEvent& block, const Vec3& before);
    void FinishLine();

    TapeCheckOptions m_options;
    CFindings& m_findings;
    // May be an empty function, which is why it is tested before a call.
    const std::function<void(const TapeArc&)>& m_onArc;

    // The block in hand.
    BlockWords m_words;
    std::uint64_t m_line = 0;
    std::string m_n;      // its N number (of the line's first piece for a longer line)
    // Its text, decoded, without its line end: made when a finding needs it.
    const std::string& Block() {
        // Decoding is done at most once per block: OnBlock clears the flag, and the first finding
        // that needs the text sets it again.
        if (!m_blockDecoded) {
            m_block = WithoutLineEnd(TapeTextToUtf8(m_blockText, m_blockContinues, m_blockGoesOn));
            m_blockDecoded = true;
        }
        return m_block;
    }
    // A view into the event's text, good only while OnBlock runs. Whatever must last longer is
    // copied: requests keep the decoded block, and the line checks keep m_lineFirst.
    std::string_view m_blockText;
    bool m_blockContinues = false, m_blockGoesOn = false, m_blockDecoded = false;
    std::string m_block;

    // The line in hand, for lines the converter splits.
    std::uint64_t m_lineNo = 0;
    std::uint64_t m_lineLength = 0;
    std::uint64_t m_lineBlocks = 0;
    std::string m_lineN;
    std::string m_lineFirst;  // the line's first block as read
    bool m_lineGoesOn = false;

    // Converter state the checks follow.
    int m_wordM = 0;
    // Carries over from block to block: a G word that does not convert leaves it unchanged, which
    // is how an earlier G4 applies again.
    int m_lastG = 0;
    int m_toolNumber = 0;
    bool m_headerWritten = false;
    // Starts at 1, the number that T0 also stands for when it is compared with the header.
    int m_headerTool = 1;
    std::uint64_t m_moves = 0;  // moves of the tape written so far
    // Set from a SPINDL/OFF record that was read back, not from the M5 word, as the record can
    // come some blocks later.
    bool m_spindleStopped = false;
    // M0 has a slot of its own and can wait beside another M function. G41 and G42 share one,
    // since either replaces the other.
    Pending m_pendingM, m_pendingStop, m_pendingCutcom, m_pendingG40;
};

// Scans the words first, because every later check reads m_words, and sets up the place for
// findings before any can be made. m_moves grows at the very end, so the checks before it see the
// moves of earlier blocks only.
void CTapeChecker::OnBlock(const CBlockEvent& block, const BlockRecords& records, const Vec3& before) {
    ScanBlock(block.text, m_words);
    m_line = block.sourceLine;
    // A new source line closes the one before, while the m_line... fields still describe the old
    // line. On the first block nothing is counted yet, so closing does nothing.
    if (block.sourceLine != m_lineNo) {
        FinishLine();
        m_lineNo = block.sourceLine;
        m_lineN = NNumberOf(block.text);
        m_lineFirst.assign(block.text);
        m_lineGoesOn = block.lineGoesOn;
    }
    // Added for each piece after the reset above, so pieces of 98 and 20 characters make a line of
    // 118 in 2 blocks.
    m_lineLength += block.text.size();
    ++m_lineBlocks;
    // Later pieces of a split line hold no N word of their own at the front, so they report under
    // the number of the first piece.
    m_n = m_lineN;
    m_blockText = block.text;
    m_blockContinues = block.continuesLine;
    m_blockGoesOn = block.lineGoesOn;
    m_blockDecoded = false;

    // The G words in the converter's order: the last one converted stays in
    // m_lastG, and a G4 (also one applied again) makes the block a dwell.
    bool dwell = false;
    for (const BlockWords::GWord& g : m_words.gs) {
        if (g.converted) m_lastG = g.value;
        // Tested after each word rather than once at the end, so "G4 G1" is a dwell although G1 is
        // what stays in m_lastG. A block without G words is no dwell, even after a G4.
        if (m_lastG == 4) dwell = true;
    }

    Words(block);
    Comments();
    Messages(block);
    Requests(block, records, dwell);

    if (dwell) {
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
    if (records.toolLoad) {
        // The moves of this block are not in m_moves yet, so this is the number written ahead of
        // the header.
        const std::uint64_t movesBefore = m_moves;
        // Compared as printed, so the test agrees with what the CLS shows: 0.00004 prints as
        // 0.0000 and counts as the origin. Tiny negative values print with a minus sign, hence the
        // second text.
        const bool away = Fixed4(before.x) != "0.0000" && Fixed4(before.x) != "-0.0000";
        const bool awayYZ = (Fixed4(before.y) != "0.0000" && Fixed4(before.y) != "-0.0000") ||
                            (Fixed4(before.z) != "0.0000" && Fixed4(before.z) != "-0.0000");
        if (movesBefore > 0 && (away || awayYZ)) {
            Add(FindingSeverity::Error, "moves-before-feed",
                std::to_string(movesBefore) + (movesBefore == 1 ? " move comes" : " moves come") +
                    " before the first F word: the tool header written here takes the tool from X" +
                    Fixed4(before.x) + " Y" + Fixed4(before.y) + " Z" + Fixed4(before.z) +
                    " to the origin (GOTO/0.0000,0.0000,0.0000) before the path goes on; give the first move its F "
                    "word");
        }
        // From here on a T word can no longer change the header; Requests compares later tool
        // numbers with the one kept here.
        m_headerWritten = true;
        m_headerTool = records.tool;
    }

    // A later piece of a split line without any X, Y or Z letter is passed over here; the line as
    // a whole gets its line-split finding.
    if (!block.continuesLine || m_words.first[kX].count + m_words.first[kY].count + m_words.first[kZ].count > 0) {
        // A G2 or G3 block with offsets but no X, Y or Z is no move at all.
        const bool offsets = m_words.Present(kI) || m_words.Present(kJ) || m_words.Present(kK);
        const bool coordinates = m_words.Present(kX) || m_words.Present(kY) || m_words.Present(kZ);
        // "G2 I5 J0" is such a block. In a dwell the missing arc has another cause, which is
        // reported above.
        if ((block.motion == 2 || block.motion == 3) && offsets && !coordinates && !dwell) {
            Add(FindingSeverity::Error, "arc-dropped",
                "G" + std::to_string(block.motion) +
                    " block with offsets but without X, Y or Z: the converter takes it for a block without a move "
                    "and writes no arc; give the arc its end point");
        }
    }

    Arcs(block, before);

    // Takes off the header's move to the origin: a header and one tape move give 2 GOTO/ records,
    // and 2 - 1 = 1 is added.
    const unsigned tapeMoves = records.gotos - (records.toolLoad ? 1u : 0u);
    m_moves += tapeMoves;
    if (records.spindleOff) m_spindleStopped = true;
}

// Works in three passes. The first walks the raw text for characters that are no address words,
// the second judges the first occurrence of each letter but G, and the last goes through all G
// words, since a block may hold several that count.
void CTapeChecker::Words(const CBlockEvent& block) {
    const std::string_view t = block.text;
    // Characters that are not address words, outside comments.
    std::vector<std::string> ignored;
    bool lowerCaseMove = false;
    std::string lowerCaseWord;
    bool percent = false;
    // There is no step in the loop head: each branch moves i past what it has recognised, by at
    // least one character.
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (m_words.InComment(i)) {
            ++i;
            continue;
        }
        if (c == '%') {
            percent = true;
            ++i;
            continue;
        }
        // Steps over the whole sequence number, so "N10X5" goes on at the X.
        if (c == 'N' && i + 1 < t.size() && IsDigit(t[i + 1])) {
            ++i;
            while (i < t.size() && IsDigit(t[i])) ++i;
            continue;
        }
        if (SlotOf(c) != kNone) {
            // One for the letter plus its number text: "X12.5" takes 1 + 4 characters. Whether the
            // number is any good is judged further down.
            i += 1 + NumberRun(t, i + 1);
            continue;
        }
        std::size_t end = i + 1;
        // Stray text ends where something with a meaning can begin, so "abcX10" is reported as
        // "abc" and the X word is still seen.
        while (end < t.size() && !IsBlank(t[end]) && SlotOf(t[end]) == kNone && t[end] != '(' && t[end] != '%' &&
               !(t[end] == 'N' && end + 1 < t.size() && IsDigit(t[end + 1])))
            ++end;
        const std::string_view token = t.substr(i, end - i);
        // The text was cut at its first NUL, so c cannot be the terminator, which strchr would
        // find as well. The first lower-case word with a number is told as a lost move, and others
        // join the ignored text: "x10 y5" gives one finding for x10 and one for y5.
        if (std::strchr("xyzijk", c) != nullptr && token.size() > 1 && IsNumberChar(token[1]) && !lowerCaseMove) {
            lowerCaseMove = true;
            lowerCaseWord = QuotedTape(token);
        } else {
            ignored.push_back(QuotedTape(token));
        }
        i = end;
    }
    if (percent) Add(FindingSeverity::Note, "percent", "% marks the start or end of the tape; the converter ignores it");
    // Left out for later pieces of a line, as m_n is still the number of the first piece and would
    // be reported once per piece.
    if (!m_n.empty() && !block.continuesLine) Add(FindingSeverity::Note, "n-number", "sequence number; the converter ignores it");
    if (lowerCaseMove) {
        Add(FindingSeverity::Error, "lowercase-word",
            lowerCaseWord + " is not read: only capital letters are address letters; the move is lost");
    }
    if (!ignored.empty()) {
        std::string text = ignored.size() == 1 ? "not an address word, ignored: " : "not address words, ignored: ";
        for (std::size_t k = 0; k < ignored.size(); ++k) text += (k ? ", " : "") + ignored[k];
        Add(FindingSeverity::Warning, "ignored-text", std::move(text));
    }

    // The words the converter takes, outside comments.
    for (int s = kX; s < kG; ++s) {
        const BlockWords::First& f = m_words.first[s];
        const char letter = kLetters[s];
        // A first occurrence inside a comment is reported by Comments, together with what else is
        // read there.
        if (f.count == 0 || f.inComment) continue;
        if (f.count > 1) {
            // The next occurrence outside comments, which the converter ignores.
            std::size_t at = f.at + 1;
            // Occurrences inside comments are stepped over. If no other is left outside them, the
            // first word is judged like a single one below.
            for (; at < t.size(); ++at) {
                if (t[at] == letter && !m_words.InComment(at)) break;
            }
            if (at < t.size()) {
                const std::string later = QuotedTape(t.substr(at, 1 + NumberRun(t, at + 1)));
                // The first occurrence counts even when it has no number: in "X X10" the bare X
                // wins, X10 is ignored, and the block has no X word.
                if (f.present) {
                    Add(FindingSeverity::Warning, "repeated-letter",
                        later + " is ignored: only the first " + std::string(1, letter) + " of a block counts (" +
                            QuotedTape(m_words.Word(static_cast<Slot>(s))) + ")");
                } else {
                    Add(FindingSeverity::Warning, "repeated-letter",
                        std::string(1, letter) + " without a number comes first: " + later + " is ignored and the block has no " +
                            std::string(1, letter) + " word");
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
        // T and M are read as whole numbers and the others as decimals, which decides how much of
        // the text converts.
        const bool integer = s == kT || s == kM;
        // F has the shorter limit, the same as the G words below.
        const std::size_t limit = s == kF ? kShortWord : kLongWord;
        std::string_view read = number;
        // Quoting is put off until a finding needs it, as most words pass without one.
        auto quotedWord = [&] { return QuotedTape(m_words.Word(static_cast<Slot>(s))); };
        if (read.size() > limit) {
            const std::string word = quotedWord();
            // The checks below go on with the cut text, so a word can be reported both for its
            // length and for a part that does not convert.
            read = read.substr(0, limit);
            Add(FindingSeverity::Error, "number-cut",
                "number text of " + word + " is longer than " + std::to_string(limit) + " characters: only " +
                    QuotedTape(std::string(1, letter) + std::string(read)) + " is read");
        }
        // The length of the front part that converts. For "T12.5" it is 2 of 4 characters, so the
        // word is reported as reading T12.
        const std::size_t prefix = integer ? IntPrefix(read) : FloatPrefix(read);
        if (prefix == read.size()) continue;
        const std::string word = quotedWord();
        // What happens when nothing converts depends on the letter: T and M fall back on earlier
        // numbers, while the rest become 0.
        if (prefix == 0) {
            const char* what = s == kT ? "the tool number stays as it was"
                               : s == kM ? "the M number of the block before applies again"
                                         : "its value is taken as 0";
            Add(FindingSeverity::Error, "number-partial", word + " does not convert: " + what);
        } else if (prefix < read.size()) {
            Add(FindingSeverity::Error, "number-partial",
                word + " reads as " + QuotedTape(std::string(1, letter) + std::string(read.substr(0, prefix))) +
                    ": the rest is ignored");
        }
    }
    if (m_words.bareG > 0) Add(FindingSeverity::Warning, "letter-no-number", "G without a number has no effect");
    for (const BlockWords::GWord& g : m_words.gs) {
        if (g.inComment) continue;
        // Leaves early for the usual words, before any text is quoted. A word that is too long or
        // converts in part only goes on to the checks below, even if its value is a known one.
        if (g.length <= kShortWord && g.converted && IntPrefix(t.substr(g.at + 1, g.length)) == g.length &&
            (g.value == 1 || g.value == 2 || g.value == 3 || g.value == 4 || g.value == 17 || g.value == 18 ||
             g.value == 19 || g.value == 40 || g.value == 41 || g.value == 42))
            continue;  // the usual G words: nothing to tell
        const std::string word = QuotedTape(t.substr(g.at, 1 + g.length));
        if (g.length > kShortWord) {
            Add(FindingSeverity::Error, "number-cut",
                "number text of " + word + " is longer than 11 characters: only " +
                    QuotedTape(t.substr(g.at, 1 + kShortWord)) + " is read");
        }
        // Judged within the characters that are read, so text beyond the limit does not count as a
        // part that fails to convert.
        const std::string_view read = t.substr(g.at + 1, std::min(g.length, kShortWord));
        const std::size_t prefix = IntPrefix(read);
        // This is the same rule that keeps m_lastG unchanged for a word that does not convert.
        if (prefix == 0) {
            Add(FindingSeverity::Error, "number-partial", word + " does not convert: the G number before it applies again");
            continue;
        }
        if (prefix < read.size()) {
            Add(FindingSeverity::Error, "number-partial",
                word + " reads as " + QuotedTape(t.substr(g.at, 1 + prefix)) + ": the rest is ignored");
        }
        switch (g.value) {
            case 0:
                Add(FindingSeverity::Warning, "g0",
                    "G0 has no motion of its own: the block is converted under G" + std::to_string(block.motion) +
                        "; write G1 for a straight move");
                break;
            case 1: case 2: case 3: case 4: case 17: case 19: case 40: case 41: case 42: case 18: break;
            default:
                Add(FindingSeverity::Warning, "g-ignored",
                    word + " is ignored: the converter knows G1 G2 G3 G4 G17 G18 G19 G40 G41 G42 only");
        }
    }
}

// Makes one finding per comment. It lists the words read inside it and takes the most serious
// severity among them, so a comment that hides a move is an error even if the rest of it is
// harmless.
void CTapeChecker::Comments() {
    const std::string_view t = m_words.text;
    for (const auto& [begin, end] : m_words.comments) {
        FindingSeverity severity = FindingSeverity::Note;
        std::string read;
        auto take = [&](FindingSeverity s, std::string what) {
            // Relies on the severities being declared with the most serious first: a smaller value
            // is a worse one.
            if (s < severity) severity = s;
            read += (read.empty() ? "" : ", ") + what;
        };
        for (int s = kX; s < kG; ++s) {
            const BlockWords::First& f = m_words.first[s];
            // Only the first occurrence of these letters counts for a block, so a letter matters
            // here if that first one lies within this comment.
            if (f.count == 0 || !f.inComment || f.at < begin || f.at >= end) continue;
            // A letter without a number hides a later word of the block only.
            if (!f.present && f.count == 1) continue;
            // The slots up to K are the coordinates and arc offsets, which change the path; the
            // other letters get a warning.
            const bool moves = s <= kK;
            std::string what = QuotedTape(m_words.Word(static_cast<Slot>(s)));
            // In "(MAX) X10" the X of MAX comes first and has no number, so the block's X10 is
            // hidden. The M occurs once and hides nothing.
            if (!f.present) what += " (no number: it hides the block's own " + std::string(1, kLetters[s]) + " word)";
            take(moves ? FindingSeverity::Error : FindingSeverity::Warning, std::move(what));
        }
        for (const BlockWords::GWord& g : m_words.gs) {
            // Unlike the other letters, each G word in the comment is listed, because each one is
            // read.
            if (g.at < begin || g.at >= end) continue;
            // Motion, dwell and plane words change the path. Others, such as G40 or an unknown
            // number, leave the comment a warning unless something else in it is worse.
            const bool moves = g.converted && (g.value == 1 || g.value == 2 || g.value == 3 || g.value == 4 ||
                                               g.value == 17 || g.value == 18 || g.value == 19);
            take(moves ? FindingSeverity::Error : FindingSeverity::Warning, QuotedTape(t.substr(g.at, 1 + g.length)));
        }
        const std::string comment = QuotedTape(t.substr(begin, end - begin));
        if (read.empty()) {
            Add(FindingSeverity::Note, "comment", "comment " + comment + ": the converter reads nothing in it");
        } else {
            Add(severity, severity == FindingSeverity::Error ? "comment-moves" : "comment-words",
                "the converter reads the letters of comment " + comment + " as words: " + read +
                    "; keep the letters X Y Z I J K F G M T out of comments");
        }
    }
}

// Turns the texts the converter showed for this block into findings. They are recognised by their
// wording, and a text that matches none is passed on with its whitespace folded.
void CTapeChecker::Messages(const CBlockEvent& block) {
    for (const BlockMessage& m : m_messages) {
        const std::string_view text = m.text;
        if (text == msg::kIndramat) {
            Add(FindingSeverity::Note, "plane-xz", "G18: the converter's arcs in the XZ plane are right for INDRAMAT controls only");
        } else if (text == msg::kBadFeed) {
            // The message can come for a block that has no F word itself, so a general name stands
            // in for the quoted word.
            const std::string word = m_words.Present(kF) ? QuotedTape(m_words.Word(kF)) : std::string("the F word");
            Add(FindingSeverity::Warning, "feed-code",
                "feed code " + word + " is not one the converter decodes: FEDRAT/ gets the code itself; use a code "
                "from 301 to 4000 or above 4300");
        } else if (text == msg::kUnknownPlane) {
            Add(FindingSeverity::Error, "arc-no-plane",
                "G" + std::to_string(block.motion) +
                    " block without a plane (no G17, G18 or G19 before it): nothing is written for it; select the "
                    "plane first");
        } else if (StartsWith(text, "\nОшибка\nПолная окружность")) {
            // Matched by the opening words spelled out here, not by a msg constant. If the wording
            // changes there, the message falls through to the general branch below.
            Add(FindingSeverity::Error, "arc-dropped",
                "G" + std::to_string(block.motion) +
                    " block that does not move in its plane: the converter takes it for a full circle and writes "
                    "nothing for it; program a full circle as two or more arcs");
        } else {
            Add(FindingSeverity::Warning, "conversion-message", FoldWhitespace(text));
        }
    }
}

// Follows the words whose records the converter writes later. A request is opened by its word,
// then closed as written, lost or consumed. New words are taken in first, then the block's records
// are compared, and last the block's moves are added to what is still open; another order would
// miscount the delay.
void CTapeChecker::Requests(const CBlockEvent& block, const BlockRecords& records, bool dwell) {
    (void)dwell;
    // Requests left from earlier blocks: a move written in this block before
    // they are is one they come after.
    const unsigned tapeMoves = records.gotos - (records.toolLoad ? 1u : 0u);
    // Reports at the block that asked, not the one in hand, and closes the request.
    auto lost = [&](Pending& p, FindingSeverity severity, const char* code, const std::string& what) {
        Add(severity, code, what, p.n, p.block, p.line);
        p.active = false;
    };
    // The block text is decoded right away, since the view behind Block() is gone by the time a
    // later finding wants it.
    auto ask = [&](Pending& p, int code) {
        p.active = true;
        p.code = code;
        p.line = m_line;
        p.n = m_n;
        p.block = Block();
        p.moves = 0;
    };
    auto written = [&](Pending& p, FindingSeverity severity, const char* code, const std::string& what) {
        // A record that comes before any further move is on time and closes the request without a
        // finding.
        if (p.active && p.moves > 0) {
            Add(severity, code,
                what + " is written at line " + std::to_string(m_line) + (m_n.empty() ? "" : " (N" + m_n + ")") +
                    ", after " + std::to_string(p.moves) + (p.moves == 1 ? " move" : " moves"),
                p.n, p.block, p.line);
        }
        p.active = false;
    };

    // M functions: one is pending at a time; an M word replaces it.
    const BlockWords::First& m = m_words.first[kM];
    // Words inside comments take part too, as the converter reads them. Only the notes about a
    // code's own effect leave them out, because Comments reports those.
    if (m.present) {
        // An M word that does not convert repeats the number of the block before: M8 followed by
        // such a word counts as M8 again. After a block without M it counts as M0.
        const int code = m.converted ? static_cast<int>(m.value) : m_wordM;
        m_wordM = code;
        // The codes that fill the shared slot. M0 waits in its own, and the rest have no record to
        // wait for.
        const bool effect = code == 1 || code == 5 || code == 7 || code == 8 || code == 9;
        // Any other code replaces the waiting one, even one without a record: M8 followed by M3
        // before the COOLNT/ record loses the M8.
        if (m_pendingM.active && m_pendingM.code != code) {
            lost(m_pendingM, FindingSeverity::Warning, "m-lost",
                 "M" + std::to_string(m_pendingM.code) + " is replaced by M" + std::to_string(code) + " at line " +
                     std::to_string(m_line) + " before the converter writes it: the CLS has no record for it");
        }
        // The same code given again keeps the first request, with its line and its count of moves.
        if (effect && !(m_pendingM.active && m_pendingM.code == code)) ask(m_pendingM, code);
        // Has to follow the check above, which reports the request before it is dropped here.
        if (!effect) m_pendingM.active = false;
        if (code == 0 && !m_pendingStop.active) ask(m_pendingStop, 0);
        if (!m.inComment && m.converted) {
            if (code == 3 || code == 4) {
                if (m_spindleStopped) {
                    Add(FindingSeverity::Warning, "m3-after-m5",
                        "M" + std::to_string(code) +
                            " after M5: the converter writes no SPINDL/ record for it, so the spindle stays off in "
                            "the CLS");
                    // Cleared so that the warning comes once for each SPINDL/OFF, not at every M3
                    // or M4 after it.
                    m_spindleStopped = false;
                } else {
                    Add(FindingSeverity::Note, "m-ignored", "M" + std::to_string(code) + " has no record in the CLS");
                }
            } else if (!effect && code != 0) {
                Add(FindingSeverity::Note, "m-ignored", "M" + std::to_string(code) + " has no record in the CLS");
            }
        }
    } else {
        m_wordM = 0;
    }
    // A record answers only the code it belongs to; a COOLNT/ record does not close a waiting M5,
    // for example.
    const bool mWritten = (m_pendingM.code == 1 && records.opstop) || (m_pendingM.code == 5 && records.spindleOff) ||
                          ((m_pendingM.code == 7 || m_pendingM.code == 8) && records.coolantOn) ||
                          (m_pendingM.code == 9 && records.coolantOff);
    const bool noCoordinates = !m_words.Present(kX) && !m_words.Present(kY) && !m_words.Present(kZ);
    // Tested ahead of the coordinates, so a record written in a block without X, Y or Z still
    // closes the request as written. A dwell block leaves the request open.
    if (m_pendingM.active && mWritten) {
        const std::string what = "M" + std::to_string(m_pendingM.code);
        if (m_pendingM.code == 1) written(m_pendingM, FindingSeverity::Warning, "stop-deferred", what);
        else written(m_pendingM, FindingSeverity::Note, "m-deferred", what);
    } else if (m_pendingM.active && noCoordinates && !dwell) {
        m_pendingM.active = false;  // a block without coordinates consumes it
    }
    if (m_pendingStop.active && records.stop) written(m_pendingStop, FindingSeverity::Warning, "stop-deferred", "M0");

    // Cutter compensation: the last G41 or G42 of the block; G40 while it is the last G word.
    for (const BlockWords::GWord& g : m_words.gs) {
        // Goes through the block in order, so "G41 G42" opens a request for G41 and at once
        // reports it as replaced by G42.
        if (!g.converted || (g.value != 41 && g.value != 42)) continue;
        if (m_pendingCutcom.active && m_pendingCutcom.code != g.value) {
            lost(m_pendingCutcom, FindingSeverity::Warning, "cutcom-lost",
                 "G" + std::to_string(m_pendingCutcom.code) + " is replaced by G" + std::to_string(g.value) +
                     " at line " + std::to_string(m_line) + " before the converter writes it");
        }
        if (!m_pendingCutcom.active) ask(m_pendingCutcom, g.value);
    }
    if (m_pendingCutcom.active && (records.cutcomLeft || records.cutcomRight)) {
        written(m_pendingCutcom, FindingSeverity::Warning, "cutcom-deferred", "G" + std::to_string(m_pendingCutcom.code));
    }
    // Tells a G40 in this block from one that m_lastG still carries from an earlier block.
    bool g40Here = false;
    for (std::size_t k = 0; k < m_words.gs.size(); ++k) {
        const BlockWords::GWord& g = m_words.gs[k];
        if (g.converted && g.value == 40) {
            g40Here = true;
            // G40 holds only while it is the last converted G word. In "G40 G1" the G1 takes its
            // place, and the first such word is the one named.
            for (std::size_t later = k + 1; later < m_words.gs.size(); ++later) {
                const BlockWords::GWord& h = m_words.gs[later];
                if (h.converted && h.value != 40) {
                    Add(FindingSeverity::Warning, "g40-lost",
                        "G40 is replaced by " + QuotedTape(m_words.text.substr(h.at, 1 + h.length)) +
                            " later in the block: no CUTCOM/OFF is written for it; put G40 last");
                    break;
                }
            }
        }
    }
    // m_lastG already includes this block's words. If it has moved off 40 and no CUTCOM/OFF came
    // with this block, the waiting G40 is gone.
    if (m_pendingG40.active && !records.cutcomOff && m_lastG != 40) {
        lost(m_pendingG40, FindingSeverity::Warning, "g40-lost",
             "G40 is replaced by the G word at line " + std::to_string(m_line) +
                 " before the converter writes it: no CUTCOM/OFF is written for it");
    }
    // Comes after the check above, so a fresh request cannot be reported as lost in the block that
    // opens it.
    if (m_lastG == 40 && !m_pendingG40.active && g40Here) ask(m_pendingG40, 40);
    if (m_pendingG40.active && records.cutcomOff) written(m_pendingG40, FindingSeverity::Warning, "cutcom-deferred", "G40");
    // The G40 is used up once its record is written, so it no longer counts as the last G word in
    // later blocks.
    if (records.cutcomOff) m_lastG = 0;

    // A T word after the tool header names a tool the header does not show.
    const BlockWords::First& t = m_words.first[kT];
    if (t.present && t.converted) {
        m_toolNumber = static_cast<int>(t.value);
        // T0 counts as tool 1 here, so T0 after a header that shows tool 1 gives no finding.
        const int tool = m_toolNumber == 0 ? 1 : m_toolNumber;
        // A T word in the header's own block is left out, since the header is written with that
        // block.
        if (m_headerWritten && !records.toolLoad && tool != m_headerTool && !t.inComment) {
            Add(FindingSeverity::Warning, "tool-after-header",
                "T" + std::to_string(m_toolNumber) + " comes after the tool header, which shows tool " +
                    std::to_string(m_headerTool) + ": only CUTCOM/ records carry the new number; name the tool "
                    "before the first F word");
        }
    }

    // Requests still open have the moves of this block after them.
    for (Pending* p : {&m_pendingM, &m_pendingStop, &m_pendingCutcom, &m_pendingG40}) {
        if (p->active && p->line != m_line) p->moves += tapeMoves;
    }
    (void)block;
}

// Judges the arcs read back from this block. The start is `before`, the position followed by the
// run, which leaves out the tool header's move to the origin; the arc's own read-back start is not
// used.
void CTapeChecker::Arcs(const CBlockEvent& block, const Vec3& before) {
    for (const Arc& a : m_arcs) {
        const ArcVerdict verdict = JudgeArc(before, a.arc, a.end, m_options.tolerance);
        // Arcs that fit their circle end here, so the callback below receives only those that are
        // off.
        if (!verdict.off) continue;
        const ArcPlane& p = verdict.plane;
        // Prints the two coordinates of the arc's plane with their letters, in the form X10.0000
        // Y5.0000.
        auto point = [&](const Vec3& q) {
            return std::string(1, p.axisLetter[0]) + Fixed4(Coordinate(q, p.first)) + " " +
                   std::string(1, p.axisLetter[1]) + Fixed4(Coordinate(q, p.second));
        };
        std::string text = "arc end " + point(a.end) + " is " + Fixed4(verdict.deviation) +
                           " mm off the circle the CLS gets, about " + point(a.arc.centre) + " R" +
                           Fixed4(a.arc.radius);
        if (!verdict.planeKnown) {
            Add(FindingSeverity::Error, "arc-bad-offsets", text + "; its axis lies along none of X, Y, Z");
        } else if (verdict.fits.size() == 1) {
            // With a single fitting centre the correction is certain, so the finding carries that
            // centre besides the text.
            AddArc(FindingSeverity::Error, "arc-off-circle",
                   text + ": the arc turns through more than one quadrant and the converter puts its centre on the "
                          "wrong side; the tape's arc turns about " +
                       point(verdict.fits[0].centre) + " through " + SweepText(verdict.fits[0].sweep) +
                       "; morvex fix splits it at the quadrant boundaries",
                   verdict.fits[0].centre);
        } else if (verdict.fits.size() > 1) {
            std::string which;
            for (std::size_t k = 0; k < verdict.fits.size(); ++k) {
                // Puts commas between the choices and "or" before the last: three fits read "A, B
                // or C".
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
        if (m_onArc) {
            TapeArc arc;
            arc.line = m_line;
            // Copied, because the block's text is a view that ends with this event, while the
            // receiver may keep the arc.
            arc.text = std::string(block.text);
            // False for any piece of a split line, first or later, so the receiver can tell when
            // the text is not the full line.
            arc.wholeLine = !block.continuesLine && !block.lineGoesOn;
            arc.start = before;
            arc.end = a.end;
            arc.arc = a.arc;
            arc.verdict = verdict;
            m_onArc(arc);
        }
    }
}

// Reports a line that came in more than one block. It names the place by m_lineNo and the copied
// first piece, since m_line may already be that of the next line. The counters go back to zero for
// the line that follows.
void CTapeChecker::FinishLine() {
    if (m_lineBlocks > 1) {
        Add(FindingSeverity::Error, "line-split",
            "line of " + std::to_string(m_lineLength) +
                " characters (line end included) is longer than 98: the converter reads it as " +
                std::to_string(m_lineBlocks) + " blocks; break it into lines of at most 97 characters",
            m_lineN, WithoutLineEnd(TapeTextToUtf8(m_lineFirst, false, m_lineGoesOn)), m_lineNo);
    }
    m_lineLength = 0;
    m_lineBlocks = 0;
}

// The last line has no successor to close it, so it is closed here. Requests still open at this
// point have no block left to be written in.
void CTapeChecker::OnEnd() {
    FinishLine();
    auto never = [&](Pending& p, FindingSeverity severity, const char* code, const std::string& what) {
        if (!p.active) return;
        Add(severity, code, what + " is never written: no block after it is one the converter writes it in",
            p.n, p.block, p.line);
        p.active = false;
    };
    // The trailer stops the spindle anyway.
    if (m_pendingM.code != 5) never(m_pendingM, FindingSeverity::Warning, "m-lost", "M" + std::to_string(m_pendingM.code));
    never(m_pendingStop, FindingSeverity::Warning, "stop-deferred", "M0");
    never(m_pendingCutcom, FindingSeverity::Warning, "cutcom-lost", "G" + std::to_string(m_pendingCutcom.code));
    never(m_pendingG40, FindingSeverity::Warning, "g40-lost", "G40");
}

// A byte source that watches for a Ctrl-Z and what follows it.
class CCtrlZWatch final : public CByteSource {
public:
    explicit CCtrlZWatch(CByteSource& source) : m_source(source) {}
    // Passes the bytes on unchanged and looks at them on the way, so the conversion and Drain both
    // feed the same scan.
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        const std::ptrdiff_t n = m_source.Read(buffer, size);
        if (n > 0) Scan(std::string_view(buffer, static_cast<std::size_t>(n)));
        return n;
    }
    std::uint64_t Size() const override { return m_source.Size(); }

    // Reads what the conversion left unread.
    void Drain() {
        // Without a Ctrl-Z there is nothing to count, and the rest of the source is left alone.
        if (!m_seen) return;
        char buffer[1 << 14];
        // Read does the counting, so the loop needs no body; it ends on the end of the source or
        // on an error.
        while (Read(buffer, sizeof buffer) > 0) {
        }
    }
    bool Seen() const { return m_seen; }
    std::uint64_t Line() const { return m_line; }
    // A last line with text but no line end has not been added by Scan and is counted here.
    std::uint64_t LinesAfter() const { return m_linesAfter + (m_textOnLine ? 1 : 0); }

private:
    // Counts line ends up to the first Ctrl-Z, and lines with text after it. The state lies in
    // members, because a line can run across two reads.
    void Scan(std::string_view bytes) {
        for (const char c : bytes) {
            if (!m_seen) {
                if (c == '\n') ++m_lines;
                if (c == 26) {
                    m_seen = true;
                    m_line = m_lines + 1;
                }
                continue;
            }
            // Blank lines do not count. Text behind the Ctrl-Z on its own line does, as it is lost
            // to the conversion too.
            if (c == '\n') {
                if (m_textOnLine) ++m_linesAfter;
                m_textOnLine = false;
            } else if (!IsBlank(c) && c != 26) {
                m_textOnLine = true;
            }
        }
    }

    CByteSource& m_source;
    std::uint64_t m_lines = 0;
    bool m_seen = false;
    std::uint64_t m_line = 0;
    std::uint64_t m_linesAfter = 0;
    bool m_textOnLine = false;
};

// Tells each arc of a converted tape, and each CLS line, which tape block wrote
// it. The block's records are known by their count (CBlockEvent::recordsWritten),
// so the writer keeps its buffer: the reader takes the records a buffer at a
// time, and the spans of the blocks whose records it has not read yet wait in a
// queue no longer than the buffer holds lines.
class CTapeMapper final : public CRecoderHost {
public:
    // `store`: read the records back into `path` (arcs with their tape lines);
    // else only the spans are made. `onSpan` (may be empty) takes the tape span
    // of each block that wrote lines, in order.
    CTapeMapper(CToolPath& path, bool store, std::function<void(const TapeSpan&)> onSpan = {})
        : m_path(path), m_store(store), m_reader(path), m_onSpan(std::move(onSpan)) {
        m_reader.m_store = store;
    }

    // Messages in the order shown, each with its tape line, for the caller to collect after Run.
    std::vector<TapeWarning> m_shown;

    void SetBlockObserver(const BlockObserver* observer) { m_onBlock = observer; }

    // Runs the conversion; false when reading the source failed.
    bool Run(CTextReader& source, const std::string& fileName, const Vec3& start) {
        // The reader begins at the rounded start, as in the checker's run, so both follow the same
        // positions.
        m_reader.SetOrigin(RunStart(start));
        CRecoder engine(this);
        PrepareJob(engine, fileName, start);
        // A tape's block is about a quarter of its records: room for the moves
        // at once, rather than a copy of them all at every growth.
        if (m_store) m_reader.Reserve(source.Size() * 4);
        CSink sink(*this);
        CClsWriter writer(sink);
        const bool ok = engine.Convert(source, writer) == RunResult::Converted;
        writer.Flush();
        // "END-OF-PATH" ends the file without a line end: one line more than the
        // writer's line ends.
        m_lines = writer.Lines() + 1;
        if (m_store) {
            // Finish may complete records that were still open, so the arcs are placed once more.
            // All blocks have reported by now, and their spans are in the queue.
            m_reader.Finish();
            PlaceArcs();
        }
        return ok;
    }

    // CLS lines the conversion wrote in all, once Run has returned.
    std::uint64_t Lines() const { return m_lines; }

    void ShowMessage(std::string_view text, MessageKind, const CMessageContext& context) override {
        m_shown.push_back({context.sourceLine, FoldWhitespace(text)});
    }
    bool AskYesNo(std::string_view) override { return true; }
    bool WantsBlockEvents() const override { return true; }

    // Does not flush, unlike the checker's run. It notes how far the CLS had grown when the block
    // was done, and PlaceArcs later matches that with the line of each arc.
    void OnBlockDone(const CBlockEvent& block) override {
        if (m_onBlock != nullptr && *m_onBlock) (*m_onBlock)(block);
        if (!block.continuesLine) {
            // What the converter reads of the block: its text up to a NUL.
            m_n = NValue(NNumberOf(block.text.substr(0, strnlen(block.text.data(), block.text.size()))));
        }
        // recordsWritten is a running total; if it has not grown, the block wrote nothing and gets
        // no span.
        if (block.recordsWritten <= m_lastLines) return;
        m_lastLines = block.recordsWritten;
        const TapeSpan span{block.recordsWritten, block.sourceLine, m_n};
        if (m_onSpan) m_onSpan(span);
        if (m_store) m_waiting.push_back(span);
    }

private:
    // Hands the records to the reader, then places the arcs it has read.
    class CSink final : public CByteSink {
    public:
        explicit CSink(CTapeMapper& mapper) : m_mapper(mapper) {}
        // A full buffer can arrive in the middle of a block, before that block has a span.
        // PlaceArcs leaves such arcs for a later call.
        bool Write(const char* data, std::size_t size) override {
            if (m_mapper.m_store) {
                m_mapper.m_reader.Feed(std::string_view(data, size));
                m_mapper.PlaceArcs();
            }
            return true;
        }

    private:
        CTapeMapper& m_mapper;
    };

    // Each arc read since the last call gets the tape line and N of the block
    // whose records hold its CIRCLE/ line.
    void PlaceArcs() {
        for (; m_arcsPlaced < m_path.m_arcs.size(); ++m_arcsPlaced) {
            ClsArc& arc = m_path.m_arcs[m_arcsPlaced];
            while (!m_waiting.empty() && m_waiting.front().clsLine < arc.line) m_waiting.pop_front();
            if (m_waiting.empty()) break;  // its block is not done yet
            arc.tapeLine = m_waiting.front().tapeLine;
            arc.tapeN = m_waiting.front().tapeN;
        }
    }

    CToolPath& m_path;
    bool m_store;
    CClsReader m_reader;
    std::function<void(const TapeSpan&)> m_onSpan;
    const BlockObserver* m_onBlock = nullptr;
    std::deque<TapeSpan> m_waiting;  // spans of blocks whose records the reader has not read
    std::size_t m_arcsPlaced = 0;
    // The total at the last block that wrote lines, and so the end of the latest span.
    std::uint64_t m_lastLines = 0;
    std::uint64_t m_lines = 0;
    std::int64_t m_n = -1;  // N of the line in hand
};

}  // namespace

bool CheckTape(CByteSource& source, const std::string& fileName, const TapeCheckOptions& options, CFindings& findings,
               const std::function<void(const TapeArc&)>& onArc) {
    // The bytes pass through the watch on their way to the text reader, so a Ctrl-Z is noticed
    // without changing what the conversion reads.
    CCtrlZWatch watch(source);
    CTextReader reader(watch);
    CToolPath unused;
    CTapeChecker checker(unused, options, findings, onArc);
    // Both tests are needed for the result: the conversion has to finish, and the reader must not
    // have failed on the way.
    const bool ok = checker.Run(reader, fileName, options.start) && !reader.Failed();
    // Has to come before LinesAfter is asked, because the text behind the Ctrl-Z may not have been
    // read yet.
    watch.Drain();
    if (watch.Seen()) {
        Finding f;
        f.line = watch.Line();
        if (watch.LinesAfter() > 0) {
            f.severity = FindingSeverity::Error;
            f.code = "ctrl-z";
            f.message = "a Ctrl-Z ends the tape here: the " + std::to_string(watch.LinesAfter()) +
                        (watch.LinesAfter() == 1 ? " line" : " lines") +
                        " with text after it are not converted; remove the Ctrl-Z";
        } else {
            f.severity = FindingSeverity::Note;
            f.code = "ctrl-z-end";
            f.message = "a Ctrl-Z ends the file; nothing follows it";
        }
        findings.Add(std::move(f));
    }
    return ok;
}

CFindings CheckTapeText(std::string_view tape, const std::string& fileName, const TapeCheckOptions& options) {
    CFindings findings;
    CMemorySource bytes(tape);
    CheckTape(bytes, fileName, options, findings);
    return findings;
}

// Reports lines the reader could not take, then judges each arc against its own circle. Line
// numbers here are those of the CLS, and no N number or block is filled in, as there is no tape to
// take them from.
void CheckClsPath(const CToolPath& path, double tolerance, CFindings& findings) {
    for (const ClsDiagnostic& d : path.m_diagnostics) {
        Finding f;
        f.severity = FindingSeverity::Error;
        f.code = "cls-unreadable";
        f.line = d.line;
        f.message = d.text;
        findings.Add(std::move(f));
    }
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        // A negative index marks a move that is no arc.
        if (move.arc < 0) continue;
        const ClsArc& arc = path.m_arcs[static_cast<std::size_t>(move.arc)];
        const ArcVerdict verdict = JudgeArc(path.MoveStart(i), arc, move.end, tolerance);
        if (!verdict.off) continue;
        Finding f;
        f.severity = FindingSeverity::Error;
        f.line = arc.line;
        f.message = "arc end " + Fixed4(move.end.x) + "," + Fixed4(move.end.y) + "," + Fixed4(move.end.z) + " is " +
                    Fixed4(verdict.deviation) + " mm off its circle about " + Fixed4(arc.centre.x) + "," +
                    Fixed4(arc.centre.y) + "," + Fixed4(arc.centre.z) + " R" + Fixed4(arc.radius);
        if (verdict.fits.size() == 1) {
            f.code = "arc-off-circle";
            f.hasCentre = true;
            f.centre = verdict.fits[0].centre;
            f.message += "; the centre " + Fixed4(f.centre.x) + "," + Fixed4(f.centre.y) + "," + Fixed4(f.centre.z) +
                         " puts it on the circle";
        } else {
            // Here there are either no fitting centres or several, so no single one can be
            // offered.
            f.code = verdict.fits.empty() ? "arc-bad-offsets" : "arc-ambiguous";
        }
        findings.Add(std::move(f));
    }
}

void ConvertTapeToPath(CTextReader& source, const std::string& fileName, const Vec3& start, CToolPath& path,
                       std::vector<TapeWarning>* messages, const BlockObserver& onBlock) {
    // The path has to be empty first: the mapper counts placed arcs from 0 and would otherwise
    // take old arcs for new ones.
    path.Clear();
    CTapeMapper mapper(path, true);
    // Only the address is kept, which is enough because the run ends before this function returns.
    mapper.SetBlockObserver(&onBlock);
    mapper.Run(source, fileName, start);
    // Added after what the caller's list already holds.
    if (messages != nullptr) messages->insert(messages->end(), mapper.m_shown.begin(), mapper.m_shown.end());
}

// True only if the tape converts to exactly clsLines lines, a sign that it belongs to that CLS.
// The count is known at the end, so onSpan has been called by then even when the answer is false;
// a caller must not use the spans before it has the result.
bool MapTapeLines(CByteSource& tape, const std::string& fileName, const Vec3& start, std::uint64_t clsLines,
                  const std::function<void(const TapeSpan&)>& onSpan) {
    CTextReader reader(tape);
    CToolPath unused;
    CTapeMapper mapper(unused, false, onSpan);
    return mapper.Run(reader, fileName, start) && !reader.Failed() && mapper.Lines() == clsLines;
}

bool MapTapeLines(CByteSource& tape, const std::string& fileName, CToolPath& path) {
    // Collected aside, so that the path keeps its old spans and arcs when the tape does not match.
    std::vector<TapeSpan> spans;
    if (!MapTapeLines(tape, fileName, path.m_start, path.m_lineCount,
                      [&spans](const TapeSpan& span) { spans.push_back(span); }))
        return false;
    // The spans go in before the arcs are looked up by their CLS lines. An arc without a span
    // keeps the tape line it had.
    path.m_tapeSpans = std::move(spans);
    for (ClsArc& arc : path.m_arcs) {
        if (const TapeSpan* span = path.TapeSpanOf(arc.line)) {
            arc.tapeLine = span->tapeLine;
            arc.tapeN = span->tapeN;
        }
    }
    return true;
}

namespace {

// Opens a tape or a CLS file: `file` is null when it cannot be opened (a folder
// cannot); `cls` tells which it is, `size` the bytes it holds (0 when unknown).
std::FILE* OpenPathFile(const std::string& fileName, bool& cls, std::uint64_t& size) {
    std::error_code ec;
    // On some systems a folder can be opened like a file and fails only when read, so it is turned
    // away first. The error code keeps a bad name from throwing.
    if (std::filesystem::is_directory(morvex::ToFsPath(fileName), ec)) return nullptr;
    std::FILE* file = morvex::OpenFile(fileName, "rb");
    if (file == nullptr) return nullptr;
    char head[16];
    // Up to 16 bytes decide between tape and CLS; a shorter file is judged by what it has.
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    cls = LooksLikeCls(std::string_view(head, got));
    // Puts back the bytes just read, so a tape is converted from its beginning.
    std::rewind(file);
    const auto n = std::filesystem::file_size(morvex::ToFsPath(fileName), ec);
    size = ec ? 0 : n;
    return file;
}

}  // namespace

// Opens the file once to learn its kind, then takes one of two ways. The handle from OpenPathFile
// belongs to this function, and each branch closes it exactly once. The arc callback is used for
// tapes only.
LoadResult CheckPathFile(const std::string& fileName, const TapeCheckOptions& options, CFindings& findings,
                         const std::function<void(const TapeArc&)>& onArc) {
    bool cls = false;
    std::uint64_t size = 0;
    std::FILE* file = OpenPathFile(fileName, cls, size);
    if (file == nullptr) return LoadResult::CannotOpen;
    bool ok = true;
    if (cls) {
        // The handle has served its purpose, since the path reader is given the file by name.
        std::fclose(file);
        CToolPath path;
        ok = ReadHeldPath(CPathInput::File(fileName), path, options.tolerance) == PathRead::Read;
        // Runs after a failed read as well, so what was loaded and any diagnostics are still
        // reported.
        CheckClsPath(path, options.tolerance, findings);
    } else {
        CFileSource bytes(file, size);
        ok = CheckTape(bytes, FileNameOf(fileName), options, findings, onArc);
        // Closed only after the check, which reads the tape through this handle.
        std::fclose(file);
    }
    return ok ? LoadResult::Loaded : LoadResult::ReadFailed;
}
