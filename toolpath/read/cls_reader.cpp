#include "cls_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "file_io.h"

namespace {

// Longest line kept; the converter's records are far shorter.
constexpr std::size_t kMaxLine = 4096;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool ParseNumber(std::string_view text, double& value) { return ParseClsNumber(text, value); }

bool ParseInt(std::string_view text, long long& value) {
    text = Trim(text);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto result = std::from_chars(first, last, value);
    return first != last && result.ec == std::errc() && result.ptr == last;
}

// The record's text made safe for a one-line message.
std::string Shown(std::string_view text) {
    constexpr std::size_t kShown = 60;
    std::string out;
    std::size_t n = text.size() > kShown ? kShown : text.size();
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
    }
    if (n < text.size()) out += "...";
    return out;
}

}  // namespace

namespace {

// A field that only has to be a number: the fixed fields 8 to 11 of CIRCLE/.
bool IsNumberField(std::string_view field) {
    double ignored = 0;
    if (field.size() == 6 && (field == "0.0000" || field == "0.0600" || field == "0.0500")) return true;
    return ParseNumber(field, ignored);
}

// The eleven fields of CIRCLE/: centre, axis, radius into values[0..6]; the
// fixed fields behind them are checked as numbers.
bool ParseCircle(std::string_view text, double* values) {
    std::size_t at = 0;
    for (int commas = 0; commas < 7; ++commas) {
        at = text.find(',', at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    if (!ParseNumberList(text.substr(0, at - 1), values, 7)) return false;
    std::string_view rest = text.substr(at);
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = rest.find(',');
        if ((i == 3) != (comma == std::string_view::npos)) return false;
        if (!IsNumberField(rest.substr(0, comma))) return false;
        if (i < 3) rest.remove_prefix(comma + 1);
    }
    return true;
}

}  // namespace

void CClsReader::Reserve(std::uint64_t bytes) {
    if (!m_store) return;
    // About 30 bytes a GOTO/ record, and most moves are straight.
    const std::uint64_t moves = std::min<std::uint64_t>(bytes / 30 + 16, 1u << 26);
    m_path.m_moves.reserve(static_cast<std::size_t>(moves));
}

void CClsReader::Note(std::string text) { m_path.m_diagnostics.push_back({m_line, std::move(text)}); }

void CClsReader::AddEvent(ClsEventKind kind, double value) {
    const ClsEvent event{kind, m_line, static_cast<std::size_t>(m_moves), value};
    if (m_onEvent) m_onEvent(event);
    if (!m_store) return;
    m_path.m_events.push_back(event);
}

void CClsReader::AddMove(const Vec3& end, std::int32_t arc, const ClsArc* circle) {
    if (m_onMove) m_onMove(ClsMoveRead{m_position, end, circle, m_line, m_feed});
    ++m_moves;
    m_position = end;
    if (!m_store) return;
    ClsMove move;
    move.end = end;
    move.line = m_line;
    move.feed = m_feed;
    move.arc = arc;
    m_path.m_moves.push_back(move);
}

void CClsReader::Append(std::string_view piece) {
    if (m_partial.size() <= kMaxLine) m_partial.append(piece.substr(0, kMaxLine + 1 - m_partial.size()));
}

void CClsReader::SetOrigin(const Vec3& point) {
    m_path.m_start = point;
    m_position = point;
}

void CClsReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            Append(bytes);
            return;
        }
        if (m_partial.empty()) {
            TakeLine(bytes.substr(0, lf));
        } else {
            Append(bytes.substr(0, lf));
            TakeLine(m_partial);
            m_partial.clear();
        }
        bytes.remove_prefix(lf + 1);
    }
}

void CClsReader::Finish() {
    if (m_finished) return;
    if (!m_partial.empty()) {
        TakeLine(m_partial);
        m_partial.clear();
    }
    m_finished = true;
    if (m_circlePending) {
        m_path.m_diagnostics.push_back(
            {m_circle.line, "CIRCLE/ is not followed by its GOTO/; the arc is ignored"});
        m_circlePending = false;
    }
    m_path.m_lineCount = m_line;
}

void CClsReader::TakeLine(std::string_view line) {
    ++m_line;
    if (line.size() > kMaxLine) {
        Note("line longer than " + std::to_string(kMaxLine) + " characters; skipped");
        return;
    }
    const std::string_view text = Trim(line);
    if (text.empty()) return;
    if (m_path.m_ended) {
        Note("record after END-OF-PATH ignored: " + Shown(text));
        return;
    }
    Record(text);
}

void CClsReader::Record(std::string_view text) {
    if (m_circlePending && !StartsWith(text, "GOTO/")) {
        m_path.m_diagnostics.push_back(
            {m_circle.line, "CIRCLE/ is not followed by its GOTO/; the arc is ignored"});
        m_circlePending = false;
    }

    double v[11];
    if (StartsWith(text, "GOTO/")) {
        if (!ParseNumberList(text.substr(5), v, 3)) {
            Note("malformed GOTO/ record skipped: " + Shown(text));
            return;
        }
        const Vec3 end{v[0], v[1], v[2]};
        if (m_circlePending) {
            m_circlePending = false;
            const Vec3 start = m_position;
            const ClsArc* arc = &m_circle;
            std::int32_t index = -1;
            if (m_store) {
                m_path.m_arcs.push_back(m_circle);
                arc = &m_path.m_arcs.back();
                index = static_cast<std::int32_t>(m_path.m_arcs.size() - 1);
            }
            AddMove(end, index, arc);
            if (m_onArc) m_onArc(ClsArcMove{start, arc, end, m_line});
        } else {
            AddMove(end, -1, nullptr);
        }
        return;
    }
    if (StartsWith(text, "CIRCLE/")) {
        if (!ParseCircle(text.substr(7), v)) {
            Note("malformed CIRCLE/ record skipped (11 numbers expected): " + Shown(text));
            return;
        }
        const Vec3 axis{v[3], v[4], v[5]};
        const double length = Length(axis);
        if (std::fabs(length - 1.0) > 1e-3 || v[6] < 0) {
            Note(v[6] < 0 ? "CIRCLE/ with a negative radius skipped"
                          : "CIRCLE/ whose axis is not a unit vector skipped");
            return;
        }
        m_circle.centre = {v[0], v[1], v[2]};
        m_circle.axis = axis * (1.0 / length);
        m_circle.radius = v[6];
        m_circle.line = m_line;
        m_circle.flagged = false;
        m_circlePending = true;
        return;
    }
    if (StartsWith(text, "FEDRAT/")) {
        std::string_view field = text.substr(7);
        field = field.substr(0, field.find(','));
        if (!ParseNumber(field, v[0])) {
            Note("malformed FEDRAT/ record skipped: " + Shown(text));
            return;
        }
        if (m_feed == kNoFeed || m_path.m_feeds[m_feed] != v[0]) {
            const auto [it, added] =
                m_feedIndex.try_emplace(v[0] == 0 ? 0.0 : v[0], static_cast<std::uint32_t>(m_path.m_feeds.size()));
            if (added) m_path.m_feeds.push_back(v[0]);
            m_feed = it->second;
        }
        AddEvent(ClsEventKind::Feed, v[0]);
        return;
    }
    if (StartsWith(text, "FROM/")) {
        if (!ParseNumberList(text.substr(5), v, 3)) {
            Note("malformed FROM/ record skipped: " + Shown(text));
            return;
        }
        if (m_path.m_hasStart) {
            Note("second FROM/ ignored");
            return;
        }
        m_path.m_start = {v[0], v[1], v[2]};
        m_path.m_hasStart = true;
        if (m_moves == 0) m_position = m_path.m_start;
        AddEvent(ClsEventKind::Start, 0);
        return;
    }
    if (StartsWith(text, "TOOL PATH/")) {
        m_path.m_name.assign(text.substr(10));
        return;
    }
    if (StartsWith(text, "PAINT/")) return;  // display settings of the CLS viewer
    if (text == "END-OF-PATH") {
        m_path.m_ended = true;
        return;
    }
    if (StartsWith(text, "LOAD/TOOL,")) {
        std::string_view rest = text.substr(10);
        long long tool = 0;
        if (!ParseInt(rest.substr(0, rest.find(',')), tool)) {
            Note("malformed LOAD/TOOL record skipped: " + Shown(text));
            return;
        }
        AddEvent(ClsEventKind::ToolLoad, static_cast<double>(tool));
        return;
    }
    if (StartsWith(text, "SPINDL/")) {
        const std::string_view rest = text.substr(7);
        if (rest == "OFF") {
            AddEvent(ClsEventKind::SpindleOff, 0);
            return;
        }
        if (StartsWith(rest, "RPM,")) {
            std::string_view speed = rest.substr(4);
            speed = speed.substr(0, speed.find(','));
            if (ParseNumber(speed, v[0])) {
                AddEvent(ClsEventKind::SpindleOn, v[0]);
                return;
            }
        }
        Note("malformed SPINDL/ record skipped: " + Shown(text));
        return;
    }
    if (StartsWith(text, "COOLNT/")) {
        const std::string_view mode = text.substr(7);
        if (mode == "OFF") {
            AddEvent(ClsEventKind::CoolantOff, 0);
        } else if (mode == "MIST" || mode == "FLOOD" || mode == "ON") {
            AddEvent(ClsEventKind::CoolantOn, 0);
        } else {
            Note("unknown COOLNT/ mode skipped: " + Shown(text));
        }
        return;
    }
    if (StartsWith(text, "CUTCOM/")) {
        const std::string_view rest = text.substr(7);
        if (rest == "OFF") {
            AddEvent(ClsEventKind::CutcomOff, 0);
            return;
        }
        const bool left = StartsWith(rest, "LEFT");
        const bool right = StartsWith(rest, "RIGHT");
        if (left || right) {
            std::string_view number = rest.substr(left ? 4 : 5);
            long long tool = 0;
            if (number.empty() || (number.front() == ',' && ParseInt(number.substr(1), tool))) {
                AddEvent(left ? ClsEventKind::CutcomLeft : ClsEventKind::CutcomRight, static_cast<double>(tool));
                return;
            }
        }
        Note("malformed CUTCOM/ record skipped: " + Shown(text));
        return;
    }
    if (text == "STOP") {
        AddEvent(ClsEventKind::Stop, 0);
        return;
    }
    if (text == "OPSTOP") {
        AddEvent(ClsEventKind::OptionalStop, 0);
        return;
    }
    Note("unknown record skipped: " + Shown(text));
}

