// Reads the CLS records the converter writes into a CToolPath, line by line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cls_records.h"
#include "tool_path.h"

// One arc move as the reader completes it (the GOTO/ after a CIRCLE/).
struct ClsArcMove {
    Vec3 start;
    const ClsArc* arc;
    Vec3 end;
    std::uint64_t gotoLine;
};

// Every move as the reader completes it, straight or on an arc.
struct ClsMoveRead {
    Vec3 start;
    Vec3 end;
    const ClsArc* arc;   // the CIRCLE/ record before it; null for a straight move
    std::uint64_t line;  // CLS line of the GOTO/ record
    std::uint32_t feed;  // index into the path's m_feeds; kNoFeed before any FEDRAT/
};

// Incremental reader: bytes may arrive in pieces of any size. Unknown and malformed
// records are noted in the path's diagnostics with their line and skipped.
class CClsReader {
public:
    explicit CClsReader(CToolPath& path) : m_path(path) {}

    // Makes room for the moves of a CLS text of about `bytes` bytes.
    void Reserve(std::uint64_t bytes);
    void Feed(std::string_view bytes);
    // Takes the last line when it has no line end and closes the path.
    void Finish();

    // False: keep only the position and the feed, store no moves, arcs or events.
    bool m_store = true;
    // Called for each arc move as soon as its GOTO/ has been read.
    std::function<void(const ClsArcMove&)> m_onArc;
    // Called for each move and each event as it is read, whether stored or not:
    // a caller that keeps the path in its own form reads with m_store false.
    std::function<void(const ClsMoveRead&)> m_onMove;
    std::function<void(const ClsEvent&)> m_onEvent;

    // Where moves start before any FROM/ (the converter writes FROM/ only with the
    // tool header, after the blocks that precede the first feed).
    void SetOrigin(const Vec3& point);
    const Vec3& Position() const { return m_position; }
    // Number of whole lines taken so far (the line of the record read last).
    std::uint64_t Lines() const { return m_line; }

private:
    void Append(std::string_view piece);
    void TakeLine(std::string_view line);
    void Record(std::string_view text);
    void Note(std::string text);
    void AddMove(const Vec3& end, std::int32_t arc, const ClsArc* circle);
    void AddEvent(ClsEventKind kind, double value);

    CToolPath& m_path;
    std::string m_partial;  // a line whose end has not arrived yet
    std::uint64_t m_line = 0;
    std::uint64_t m_moves = 0;  // moves read, stored or not
    Vec3 m_position;
    std::uint32_t m_feed = kNoFeed;
    std::unordered_map<double, std::uint32_t> m_feedIndex;
    bool m_circlePending = false;
    ClsArc m_circle;
    bool m_finished = false;
};

