// Reads the lines of a CLS file as the records of a tool path: the same calls
// the converter makes as it converts a tape, so that every tool works alike on a
// tape and on its CLS file. Besides the records this system writes it takes
// those of other CAM systems that mean the same; any other line is told as
// Unreadable, never guessed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "path_records.h"

// Incremental: bytes may arrive in pieces of any size.
class CClsRecordReader {
public:
    // Longest line taken; the records of a CLS file are far shorter.
    static constexpr std::size_t kMaxLine = 4096;

    explicit CClsRecordReader(CPathRecords& to) : m_to(to) {}
    CClsRecordReader(const CClsRecordReader&) = delete;
    CClsRecordReader& operator=(const CClsRecordReader&) = delete;

    // Where the path stands before its first move or FROM/.
    void SetStart(const Vec3& point) { m_position = point; }

    void Feed(std::string_view bytes);
    // Takes the last line when it has no line end; a CIRCLE/ still waiting for
    // its GOTO/ is told as unreadable.
    void Finish();

    // Lines taken so far.
    std::uint64_t Lines() const { return m_line; }
    // END-OF-PATH has been read.
    bool Ended() const { return m_ended; }

private:
    void Append(std::string_view piece);
    void TakeLine(std::string_view line);
    void Record(std::string_view text);
    void Unreadable(std::string_view reason, std::string_view text);
    void DropCircle();
    void MoveTo(const Vec3& end);

    CPathRecords& m_to;
    CRecordPlace m_place;
    std::string m_partial;  // a line whose end has not arrived yet
    std::uint64_t m_line = 0;
    Vec3 m_position;
    bool m_moved = false;   // a move or FROM/ has set the position
    bool m_rapid = false;   // a RAPID waits for its move
    bool m_header = false;  // TOOL PATH/ seen
    bool m_ended = false;
    bool m_finished = false;
    // A CIRCLE/ waiting for the GOTO/ that ends its arc.
    bool m_circlePending = false;
    CCircleRecord m_circle;
    std::uint64_t m_circleLine = 0;
    std::string m_circleText;
};

// True when `head` (the first bytes of a file) starts a CLS file: "TOOL PATH/".
bool LooksLikeCls(std::string_view head);

// Finds the start point of a CLS text: its first FROM/ point, wherever it is.
// The converter writes FROM/ with the tool header, after the moves of the blocks
// before the first feed, and the path starts there all the same. Fed the text's
// bytes in order until Done().
class CStartScan {
public:
    void Feed(std::string_view bytes);
    // The answer is known: no bytes are needed any more.
    bool Done() const { return m_done; }
    // The first FROM/ point, when there is one.
    bool Found(Vec3& start) const;

private:
    void Line(std::string_view line);

    std::string m_partial;
    bool m_done = false, m_found = false;
    Vec3 m_start;
};

// A plain decimal number ("-12.5", "3e2"; finite, at most 1e30 in size) with
// blanks around it; false for anything else.
bool ParseClsNumber(std::string_view text, double& value);
// Splits "a,b,c" and converts each field; false unless there are exactly `count`
// numbers as ParseClsNumber takes them.
bool ParseNumberList(std::string_view text, double* values, int count);
