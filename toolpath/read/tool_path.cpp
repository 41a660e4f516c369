/*
 * Builds a tool path in memory from a stream of records and can play it back as such a stream.
 * ReadHeldPath sends an input through a follower into CHeldPathBuilder, which appends moves, arcs
 * and events as they arrive; ParseCls and LoadToolPath are built on it. Moves point to arcs and
 * feeds by index, and events to moves by count, so entries must not be reordered or removed on
 * their own. ReplayHeldPath relies on these links to restore the order of the records.
 */
#include "tool_path.h"

#include <algorithm>

#include "messages.h"
#include "tape_blocks.h"


std::size_t CToolPath::FlaggedArcs() const {
    std::size_t n = 0;
    for (const ClsArc& arc : m_arcs) n += arc.flagged ? 1 : 0;
    return n;
}

void FlagArcs(CToolPath& path, double tolerance) {
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        const ClsMove& move = path.m_moves[i];
        if (move.arc < 0) continue;
        // An arc's ends are not taken from the arc itself: the start is the end of the move before
        // it, and the end is that of its own move.
        FlagArc(path.m_arcs[static_cast<std::size_t>(move.arc)], path.MoveStart(i), move.end, tolerance);
    }
}

const TapeSpan* CToolPath::TapeSpanOf(std::uint64_t clsLine) const {
    const auto it = std::lower_bound(m_tapeSpans.begin(), m_tapeSpans.end(), clsLine,
                                     [](const TapeSpan& span, std::uint64_t line) { return span.clsLine < line; });
    return it == m_tapeSpans.end() ? nullptr : &*it;
}


void CHeldPathBuilder::Begin(const CPathBegin& begin) {
    m_path.Clear();
    m_path.m_start = begin.start;
    m_messages.clear();
    m_lineN = -1;
}

void CHeldPathBuilder::Header(const CRecordPlace&, std::string_view name) { m_path.m_name.assign(name); }

void CHeldPathBuilder::Event(ClsEventKind kind, const CRecordPlace& place, double value) {
    // The number of moves so far places the event: one that arrives after two moves gets 2 and is
    // replayed just before m_moves[2].
    m_path.m_events.push_back({kind, place.clsLine, m_path.m_moves.size(), value});
}

void CHeldPathBuilder::From(const CRecordPlace& place, const Vec3& point) {
    if (!m_path.m_hasStart) {
        m_path.m_hasStart = true;
        // Only the first FROM/ may set the start, and only while there are no moves: MoveStart(0)
        // returns this point, so a later change would bend the first move.
        if (m_path.m_moves.empty()) m_path.m_start = point;
    }
    Event(ClsEventKind::Start, place, 0);
}

void CHeldPathBuilder::Feed(const CRecordPlace& place, const CFeedRecord& feed) {
    Event(ClsEventKind::Feed, place, feed.feed);
}

void CHeldPathBuilder::Cutcom(const CRecordPlace& place, CutcomSide side, int number) {
    const ClsEventKind kind = side == CutcomSide::Left    ? ClsEventKind::CutcomLeft
                              : side == CutcomSide::Right ? ClsEventKind::CutcomRight
                                                          : ClsEventKind::CutcomOff;
    Event(kind, place, number);
}

void CHeldPathBuilder::OnMove(const CPathMove& move) {
    ClsMove m;
    m.end = move.end;
    m.line = move.line;
    // An index into the follower's feeds; it can be looked up in the path only after End has
    // copied them.
    m.feed = move.feed;
    if (move.arc != nullptr) {
        ClsArc arc = move.arc->arc;
        // Without a tape line the arc keeps the tape fields it came with.
        if (move.place->tapeLine != 0) {
            if (!move.place->continuesLine) m_lineN = BlockNValue(move.place->text);
            arc.tapeLine = move.place->tapeLine;
            arc.tapeN = m_lineN;
        }
        // Taken before the arc is appended, so it is the index the arc is about to get.
        m.arc = static_cast<std::int32_t>(m_path.m_arcs.size());
        m_path.m_arcs.push_back(arc);
    }
    m_path.m_moves.push_back(m);
}

void CHeldPathBuilder::Trailer(const CRecordPlace& place, bool spindleOff) {
    // The trailer's own SPINDL/OFF, as a CLS file holds it.
    if (spindleOff) Event(ClsEventKind::SpindleOff, place, 0);
    m_path.m_ended = true;
}

void CHeldPathBuilder::Unreadable(const CRecordPlace& place, std::string_view reason) {
    m_path.m_diagnostics.push_back({place.clsLine, std::string(reason)});
}

void CHeldPathBuilder::Message(const CPathMessage& message) {
    m_messages.push_back({message.line, FoldWhitespace(message.text)});
}

void CHeldPathBuilder::End(const CPathEnd& end) {
    m_path.m_lineCount = end.clsLines;
    // Copied at the end, when the follower has met every feed the moves refer to.
    m_path.m_feeds = Follower().Feeds();
}

PathRead ReadHeldPath(const CPathInput& input, CToolPath& path, double tolerance, std::vector<TapeWarning>* messages,
                      const std::function<void(const CBlockEvent&)>& onBlock) {
    // An input that cannot be opened never reaches Begin, so the old contents are dropped here as
    // well.
    path.Clear();
    CHeldPathBuilder builder(path);
    builder.m_onBlock = onBlock;
    const PathRead result = FollowPath(input, builder, tolerance);
    // Messages are added behind those already in the caller's list, and also when the read failed,
    // so what was said up to then is kept.
    if (messages != nullptr) messages->insert(messages->end(), builder.m_messages.begin(), builder.m_messages.end());
    return result;
}

CToolPath ParseCls(std::string_view text) {
    CToolPath path;
    ReadHeldPath(CPathInput::ClsText(text), path);
    return path;
}

LoadResult LoadToolPath(const std::string& fileName, const Vec3& start, double tolerance, CToolPath& path,
                        bool& isTape, std::vector<TapeWarning>* messages,
                        const std::function<void(const CBlockEvent&)>& onBlock) {
    const CPathInput input = CPathInput::File(fileName, start);
    const PathRead result = ReadHeldPath(input, path, tolerance, messages, onBlock);
    // Known only after the read, which looks at the first bytes to decide.
    isTape = input.IsTape();
    if (result == PathRead::CannotOpen) return LoadResult::CannotOpen;
    // Every result other than a full read counts as a failure here, though `path` may hold the
    // records read up to then.
    return result == PathRead::Read ? LoadResult::Loaded : LoadResult::ReadFailed;
}

void ReplayHeldPath(const CToolPath& path, CPathTool& tool, double tolerance) {
    CPathFollower follower(tool, tolerance);
    CPathBegin begin;
    begin.name = path.m_name;
    begin.start = path.m_start;
    follower.Begin(begin);
    CRecordPlace place;
    if (!path.m_name.empty()) {
        place.clsLine = 1;
        follower.Header(place, path.m_name);
    }
    std::size_t event = 0;
    // Hands on the events that stand before the move with this index. The cursor `event` only
    // moves forward, so each event goes out once, and m_events must be in ascending order of
    // moveIndex.
    const auto events = [&](std::size_t moves) {
        for (; event < path.m_events.size() && path.m_events[event].moveIndex <= moves; ++event) {
            const ClsEvent& e = path.m_events[event];
            place.clsLine = e.line;
            const int number = static_cast<int>(e.value);
            switch (e.kind) {
                case ClsEventKind::ToolLoad: follower.ToolLoad(place, number); break;
                case ClsEventKind::Start: follower.From(place, path.m_start); break;
                case ClsEventKind::Feed: {
                    CFeedRecord feed;
                    feed.feed = e.value;
                    follower.Feed(place, feed);
                    break;
                }
                // Direction and range are not kept in a held path, so fixed values stand in for
                // them.
                case ClsEventKind::SpindleOn: follower.SpindleOn(place, e.value, true, 0); break;
                case ClsEventKind::SpindleOff: follower.SpindleOff(place); break;
                case ClsEventKind::CoolantOn: follower.Coolant(place, true); break;
                case ClsEventKind::CoolantOff: follower.Coolant(place, false); break;
                case ClsEventKind::Stop: follower.Stop(place, false); break;
                case ClsEventKind::OptionalStop: follower.Stop(place, true); break;
                case ClsEventKind::CutcomLeft: follower.Cutcom(place, CutcomSide::Left, number); break;
                case ClsEventKind::CutcomRight: follower.Cutcom(place, CutcomSide::Right, number); break;
                case ClsEventKind::CutcomOff: follower.Cutcom(place, CutcomSide::Off, 0); break;
            }
        }
    };
    // Declared outside the loop because place.text is only a view of it.
    std::string text;
    for (std::size_t i = 0; i < path.m_moves.size(); ++i) {
        events(i);
        const ClsMove& m = path.m_moves[i];
        // A fresh place keeps the tape line and text of an arc from passing to the move after it.
        place = CRecordPlace{};
        place.clsLine = m.line;
        if (m.arc < 0) {
            CMoveRecord move;
            move.end = m.end;
            follower.Move(place, move);
            continue;
        }
        const ClsArc& arc = path.m_arcs[static_cast<std::size_t>(m.arc)];
        CCircleRecord circle;
        circle.centre = arc.centre;
        circle.axis = arc.axis;
        circle.radius = arc.radius;
        circle.start = path.MoveStart(i);
        circle.end = m.end;
        // An arc has two line numbers: the circle record's own, which goes into the place, and
        // that of the GOTO/ that ends it.
        circle.endLine = m.line;
        place.clsLine = arc.line;
        place.tapeLine = arc.tapeLine;
        // Rebuilds just enough of the block to carry its number: 120 gives "N120", and -1 gives an
        // empty text.
        text = arc.tapeN >= 0 ? "N" + std::to_string(arc.tapeN) : std::string();
        place.text = text;
        follower.Circle(place, circle);
    }
    // Events behind the last move have a moveIndex equal to the number of moves, so this call
    // hands on all that are left.
    events(path.m_moves.size() + 1);
    place = CRecordPlace{};
    // The builder stored the trailer's SPINDL/OFF as an event, which has gone out by now; passing
    // true would report it twice.
    if (path.m_ended) follower.Trailer(place, false);
    CPathEnd end;
    end.clsLines = path.m_lineCount;
    follower.End(end);
}
