/*
 * Turns CLS text, arriving in pieces of any size, into calls on a CPathRecords sink. Feed cuts the
 * bytes into lines, TakeLine counts and filters them, and Record matches the keyword, checks the
 * fields and makes the call. Position, a waiting RAPID and a waiting CIRCLE/ are kept between
 * records, because a GOTO/ gets its meaning from what came before it. Finish must follow the last
 * Feed, or an unterminated last line and an unfinished arc go untold. CStartScan is a separate,
 * lighter pass over the same text that looks only for the first FROM/.
 */
#include "cls_reader.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// "%.4f"-style decimals (sign, at most 15 digits, point) convert exactly as an
// integer divided by a power of ten, both held exactly in a double; anything else
// goes through from_chars.
bool ParseDecimal(const char* first, const char* last, double& value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    // `decimals` stays -1 until a point is seen, so a second point ends the loop and sends the
    // text to the general path. More than 15 digits may wrap the unsigned mantissa, but that
    // mantissa is then not used.
    int digits = 0, decimals = -1;
    for (; p != last; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            ++digits;
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (p == last && digits > 0 && digits <= 15) {
        // "-12.5" gives mantissa 125 with one decimal, so 125 / 10, then the sign. Both operands
        // are exact (10^15 is below 2^53), so the single division rounds correctly. `decimals`
        // cannot exceed `digits`, which keeps the index within the table.
        const double magnitude = static_cast<double>(mantissa) / kPowers[decimals < 0 ? 0 : decimals];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    // Only plain decimals: no "inf", "nan" or hexadecimal forms.
    for (p = first; p != last; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return false;
    }
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // Beyond 1e30 mm lies nothing a machine or the converter produces, and below it
    // squares and sums of coordinates stay finite.
    constexpr double kLargest = 1e30;
    // The whole text must be consumed, so "1-2" or "3e" fails here although each character passed
    // the filter. `value` may have been written even when the result is false.
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value) && std::fabs(value) <= kLargest;
}

// The numbers as this system writes them, "-123.4567": a sign, one to eleven
// digits, a point and four decimals, followed by `stop` (or the end of the text
// when `stop` is 0). Gives the same value as ParseDecimal; false for anything
// else, which the general path then reads.
bool ParseWrittenNumber(const char*& p, const char* end, char stop, double& value) {
    // Works on a copy of `p`; the caller's pointer moves only on success.
    const char* q = p;
    const bool negative = q != end && *q == '-';
    if (negative) ++q;
    std::uint64_t mantissa = 0;
    const char* const digits = q;
    while (q != end && static_cast<unsigned>(*q - '0') <= 9) mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
    // Eleven digits and four decimals make 15, still exact in a double. The length test comes
    // after the loop, so a longer run may have wrapped the mantissa but is refused here. Five
    // bytes must remain for the point and its decimals before they are loaded.
    if (q == digits || q - digits > 11 || end - q < 5 || *q != '.') return false;
    // The four decimals at once, the first in the lowest byte (one load where
    // the machine is little-endian): each byte less '0' must be 0 to 9.
    const auto byte = [q](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(q[i])); };
    std::uint32_t four = byte(1) | byte(2) << 8 | byte(3) << 16 | byte(4) << 24;
    four -= 0x30303030u;
    // A byte of 0 to 9 plus 0x76 reaches at most 0x7F, while 10 gives 0x80 and sets the top bit. A
    // character below '0' has already wrapped to a value with that bit set. One mask therefore
    // tests all four bytes.
    if (((four | (four + 0x76767676u)) & 0x80808080u) != 0) return false;
    // Bytes d0 d1 d2 d3 (first decimal lowest): pairs 10·d0+d1 and 10·d2+d3, then
    // 100·(10·d0+d1) + 10·d2+d3.
    four = four * 10 + (four >> 8);
    // For decimals 1234 the mask leaves 12 in the low half and 34 in the high half. The
    // multiplication adds 100 · 12 to the high half, giving 1234 there, and the shift brings it
    // down.
    four = (((four & 0x00FF00FFu) * (1u + (100u << 16))) >> 16) & 0xFFFFu;
    mantissa = mantissa * 10000 + four;
    q += 5;
    if (stop != 0 ? (q == end || *q != stop) : q != end) return false;
    const double magnitude = static_cast<double>(mantissa) / 1e4;
    value = negative ? -magnitude : magnitude;
    // Steps past the separator, so the next call starts at the next number.
    p = stop != 0 ? q + 1 : q;
    return true;
}

// Up to `most` numbers of a comma-separated list, at least `least`; `count` is
// how many there were.
bool ParseNumbers(std::string_view text, double* values, int least, int most, int& count) {
    const char* p = text.data();
    const char* const end = p + text.size();
    count = 0;
    // Nearly every record comes as this system writes it.
    {
        // A trial run on its own pointer: if any field is written differently or a field is
        // missing, the general loop starts again from `p` and overwrites the values. The last
        // field is asked for with stop 0, so text behind it also fails the trial.
        const char* q = p;
        int i = 0;
        while (i < most && ParseWrittenNumber(q, end, i == most - 1 ? '\0' : ',', values[i])) ++i;
        if (i == most) {
            count = i;
            return true;
        }
    }
    for (int i = 0; i < most; ++i) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(end - p)));
        const char* fieldEnd = comma == nullptr ? end : comma;
        // An empty field is no number, so "1,2," fails instead of counting as two values.
        if (!ParseClsNumber(std::string_view(p, static_cast<std::size_t>(fieldEnd - p)), values[i])) return false;
        if (comma == nullptr) {
            count = i + 1;
            return count >= least;
        }
        p = comma + 1;
    }
    return false;  // more fields than `most`
}

bool ParseInt(std::string_view text, long long& value) {
    text = Trim(text);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no leading plus sign, so it is skipped here.
    if (first != last && *first == '+') ++first;
    const auto result = std::from_chars(first, last, value);
    // Requiring the end of the text refuses "12.0" and "12A", which from_chars would read as 12.
    return first != last && result.ec == std::errc() && result.ptr == last;
}

// A number that a record carries as an int (tool numbers).
bool ParseRecordInt(std::string_view text, int& value) {
    long long wide = 0;
    // The range is checked on the wide value, before narrowing; `value` stays as it was on
    // failure.
    if (!ParseInt(text, wide) || wide < INT_MIN || wide > INT_MAX) return false;
    value = static_cast<int>(wide);
    return true;
}

// The record's text made safe for a one-line message.
std::string Shown(std::string_view text) {
    constexpr std::size_t kShown = 60;
    std::string out;
    // The cut must not split a UTF-8 character: while the first byte left out is a continuation
    // byte, the loop moves the cut back. For a two-byte letter starting at offset 59, text[60] is
    // a continuation byte, so n becomes 59 and the whole letter is left out.
    std::size_t n = text.size() > kShown ? kShown : text.size();
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
    }
    if (n < text.size()) out += "...";
    return out;
}

// The fields of a record behind its keyword, split at commas, blanks trimmed.
struct CFields {
    // The fields are views into the record's text and hold only as long as it does. `count` is at
    // least 1, since empty text gives one empty field, so field[0] may be compared without a
    // check.
    static constexpr int kMost = 8;
    std::string_view field[kMost];
    int count = 0;
    bool tooMany = false;

    explicit CFields(std::string_view text) {
        for (;;) {
            const std::size_t comma = text.find(',');
            // Tested before storing, so exactly eight fields fit and a ninth sets `tooMany`, which
            // callers must treat as malformed.
            if (count == kMost) {
                tooMany = true;
                return;
            }
            field[count++] = Trim(text.substr(0, comma));
            if (comma == std::string_view::npos) return;
            text.remove_prefix(comma + 1);
        }
    }
};

}  // namespace

bool ParseClsNumber(std::string_view text, double& value) {
    text = Trim(text);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    return ParseDecimal(first, last, value);
}

bool ParseNumberList(std::string_view text, double* values, int count) {
    // With `least` and `most` both equal to `count`, only an exact number of fields passes.
    int got = 0;
    return ParseNumbers(text, values, count, count, got);
}

bool LooksLikeCls(std::string_view head) { return StartsWith(head, "TOOL PATH/"); }

void CClsRecordReader::Append(std::string_view piece) {
    // Keeps one character more than kMaxLine: that extra one lets TakeLine see that the line was
    // too long, while memory stays bounded however long the line runs. The size test also keeps
    // the subtraction from going below zero.
    if (m_partial.size() <= kMaxLine) m_partial.append(piece.substr(0, kMaxLine + 1 - m_partial.size()));
}

void CClsRecordReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            Append(bytes);
            return;
        }
        // A line that lies whole within the piece is read in place; only lines split between
        // pieces are copied into m_partial. The view given to TakeLine therefore lasts only for
        // that call.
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

void CClsRecordReader::Finish() {
    if (m_finished) return;
    // The unterminated line goes first, because it may be the GOTO/ that completes the waiting
    // CIRCLE/. Only then is a circle that is still pending given up.
    if (!m_partial.empty()) {
        TakeLine(m_partial);
        m_partial.clear();
    }
    m_finished = true;
    if (m_circlePending) DropCircle();
}

void CClsRecordReader::Unreadable(std::string_view reason, std::string_view text) {
    std::string why(reason);
    if (!text.empty()) why += ": " + Shown(text);
    m_to.Unreadable(m_place, why);
}

// Reports the waiting circle at its own line, not at the record that showed it was abandoned. The
// current place is put back afterwards, since Record goes on to handle that record.
void CClsRecordReader::DropCircle() {
    m_circlePending = false;
    const CRecordPlace here = m_place;
    m_place.clsLine = m_circleLine;
    m_place.text = m_circleText;
    m_to.Unreadable(m_place, "CIRCLE/ is not followed by its GOTO/; the arc is ignored");
    m_place = here;
}

void CClsRecordReader::TakeLine(std::string_view line) {
    // Every line counts, blank and overlong ones too, so that reported numbers match the file.
    ++m_line;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    m_place.clsLine = m_line;
    m_place.text = line;
    if (line.size() > kMaxLine) {
        m_place.text = line.substr(0, kMaxLine);
        Unreadable("line longer than " + std::to_string(kMaxLine) + " characters skipped", {});
        return;
    }
    const std::string_view text = Trim(line);
    // Blank lines never reach Record, so they may stand between a CIRCLE/ and its GOTO/.
    if (text.empty()) return;
    if (m_ended) {
        Unreadable("record after END-OF-PATH ignored", text);
        return;
    }
    Record(text);
}

// Called after the move has been reported, because an arc takes its start from the old m_position.
void CClsRecordReader::MoveTo(const Vec3& end) {
    m_position = end;
    m_moved = true;
}

void CClsRecordReader::Record(std::string_view text) {
    const bool isGoto = StartsWith(text, "GOTO/");
    // Any other record ends the wait, even another CIRCLE/: the first is reported as dropped and
    // the second then takes its place.
    if (m_circlePending && !isGoto) DropCircle();

    double v[7];
    int count = 0;
    if (isGoto) {
        if (!ParseNumbers(text.substr(5), v, 2, 3, count)) {
            Unreadable("malformed GOTO/ record skipped", text);
            // Example: from Z 5, GOTO/10,20 ends at (10, 20, 5).
            return;
        }
        // Two values: a move in X and Y, Z as it was.
        const Vec3 end{v[0], v[1], count == 3 ? v[2] : m_position.z};
        if (m_circlePending) {
            m_circlePending = false;
            m_circle.start = m_position;
            m_circle.end = end;
            m_circle.endLine = m_line;
            // An arc uses up a waiting RAPID without carrying it, so the flag cannot leak into the
            // next straight move.
            m_rapid = false;
            const CRecordPlace here = m_place;
            m_place.clsLine = m_circleLine;
            m_place.text = m_circleText;
            m_to.Circle(m_place, m_circle);
            m_place = here;
        } else {
            CMoveRecord move;
            move.end = end;
            move.rapid = m_rapid;
            // RAPID holds for one move only. Records in between, such as a FEDRAT/, leave it
            // waiting.
            m_rapid = false;
            m_to.Move(m_place, move);
        }
        MoveTo(end);
        return;
    }
    if (StartsWith(text, "CIRCLE/")) {
        // Centre, axis and radius; what other systems write behind them (tolerances,
        // this system's four fixed fields) is no part of the arc.
        const std::string_view rest = text.substr(7);
        std::size_t cut = std::string_view::npos, from = 0;
        for (int commas = 0; commas < 7; ++commas) {
            const std::size_t at = rest.find(',', from);
            if (at == std::string_view::npos) break;
            // `cut` becomes the position of the seventh comma, the one behind the radius. With
            // fewer commas it stays npos and the whole rest is parsed, which must then give
            // exactly seven numbers.
            if (commas == 6) cut = at;
            from = at + 1;
        }
        if (!ParseNumbers(rest.substr(0, cut), v, 7, 7, count)) {
            Unreadable("malformed CIRCLE/ record skipped (centre, axis and radius expected)", text);
            return;
        }
        const Vec3 axis{v[3], v[4], v[5]};
        const double length = Length(axis);
        // Axes written with few decimals are a little off unit length: 0.7071,0.7071,0 has length
        // 0.99999 and passes. It is scaled to unit length below; a zero axis is refused here, so
        // that division has a length near 1.
        if (std::fabs(length - 1.0) > 1e-3 || v[6] < 0) {
            Unreadable(v[6] < 0 ? "CIRCLE/ with a negative radius skipped" : "CIRCLE/ whose axis is not a unit vector skipped",
                       text);
            return;
        }
        m_circle = CCircleRecord{};
        m_circle.centre = {v[0], v[1], v[2]};
        m_circle.axis = axis * (1.0 / length);
        m_circle.radius = v[6];
        m_circlePending = true;
        m_circleLine = m_line;
        // Copied, because the line's view is gone by the time the GOTO/ arrives.
        m_circleText.assign(m_place.text);
        return;
    }
    if (StartsWith(text, "FEDRAT/")) {
        // FEDRAT/500, FEDRAT/500,MMPM or FEDRAT/MMPM,500; IPR and MMPR are per revolution.
        const CFields f(text.substr(7));
        CFeedRecord feed;
        bool ok = !f.tooMany && f.count >= 1 && f.count <= 2;
        int number = 0;
        // Finds which of the two fields is the number: for MMPM,500 the first fails, so `number`
        // is 1 and the unit is field 1 - 1 = 0.
        if (ok && f.count == 2 && !ParseClsNumber(f.field[0], feed.feed)) number = 1;
        if (ok) ok = ParseClsNumber(f.field[number], feed.feed);
        if (ok && f.count == 2) {
            const std::string_view unit = f.field[1 - number];
            if (unit == "IPR" || unit == "MMPR") feed.perMinute = false;
            else ok = unit == "MMPM" || unit == "IPM";
        }
        if (!ok) {
            Unreadable("malformed FEDRAT/ record skipped", text);
            return;
        }
        m_to.Feed(m_place, feed);
        return;
    }
    if (StartsWith(text, "FROM/")) {
        if (!ParseNumbers(text.substr(5), v, 2, 3, count)) {
            Unreadable("malformed FROM/ record skipped", text);
            return;
        }
        const Vec3 point{v[0], v[1], count == 3 ? v[2] : m_position.z};
        m_to.From(m_place, point);
        // FROM/ is reported wherever it stands, but sets the position only while no GOTO/ has been
        // taken. A later one must not shift the start of the next move.
        if (!m_moved) m_position = point;
        return;
    }
    if (text == "RAPID") {
        m_rapid = true;
        return;
    }
    if (StartsWith(text, "TOOL PATH/")) {
        if (m_header) {
            Unreadable("second TOOL PATH/ ignored", text);
            return;
        }
        m_header = true;
        m_to.Header(m_place, text.substr(10));
        return;
    }
    if (StartsWith(text, "PAINT/")) return;  // display settings of the header and the trailer
    if (text == "END-OF-PATH") {
        m_ended = true;
        m_to.Trailer(m_place, false);
        return;
    }
    if (StartsWith(text, "LOAD/")) {
        // LOAD/TOOL,n or LOAD/TOOL,n,ADJUST,n
        const CFields f(text.substr(5));
        // `adjust` is parsed only to check the record; the call passes on the tool number alone.
        int tool = 0, adjust = 0;
        const bool ok = !f.tooMany && f.field[0] == "TOOL" && (f.count == 2 || f.count == 4) &&
                        ParseRecordInt(f.field[1], tool) &&
                        (f.count == 2 || (f.field[2] == "ADJUST" && ParseRecordInt(f.field[3], adjust)));
        if (!ok) {
            Unreadable("malformed LOAD/TOOL record skipped", text);
            return;
        }
        m_to.ToolLoad(m_place, tool);
        return;
    }
    if (StartsWith(text, "SPINDL/")) {
        // SPINDL/OFF, SPINDL/RPM,n[,CLW|CCLW][,RANGE,r]
        const CFields f(text.substr(7));
        if (f.count == 1 && f.field[0] == "OFF") {
            m_to.SpindleOff(m_place);
            return;
        }
        // Clockwise and range 0 stand when the record leaves those fields out.
        double rpm = 0;
        bool clockwise = true;
        int range = 0;
        bool ok = !f.tooMany && f.count >= 2 && f.field[0] == "RPM" && ParseClsNumber(f.field[1], rpm);
        // `k` walks over the optional fields. In RPM,1200,CCLW,RANGE,2 the direction moves it from
        // 2 to 3, and RANGE with its number must then fill the record exactly: 3 + 2 = 5 fields.
        int k = 2;
        if (ok && k < f.count && (f.field[k] == "CLW" || f.field[k] == "CCLW")) clockwise = f.field[k++] == "CLW";
        if (ok && k < f.count) ok = f.field[k] == "RANGE" && k + 2 == f.count && ParseRecordInt(f.field[k + 1], range);
        if (!ok) {
            Unreadable("malformed SPINDL/ record skipped", text);
            return;
        }
        m_to.SpindleOn(m_place, rpm, clockwise, range);
        return;
    }
    if (StartsWith(text, "COOLNT/")) {
        const std::string_view mode = Trim(text.substr(7));
        if (mode == "OFF") {
            m_to.Coolant(m_place, false);
        } else if (mode == "MIST" || mode == "FLOOD" || mode == "ON") {
            m_to.Coolant(m_place, true);
        } else {
            Unreadable("unknown COOLNT/ mode skipped", text);
        }
        return;
    }
    if (StartsWith(text, "CUTCOM/")) {
        // CUTCOM/LEFT[,n], CUTCOM/RIGHT[,n], CUTCOM/OFF
        const CFields f(text.substr(7));
        int number = 0;
        if (f.count == 1 && f.field[0] == "OFF") {
            m_to.Cutcom(m_place, CutcomSide::Off, 0);
            return;
        }
        const bool left = f.field[0] == "LEFT", right = f.field[0] == "RIGHT";
        // Without a number the side is reported with number 0.
        if ((left || right) && !f.tooMany && (f.count == 1 || (f.count == 2 && ParseRecordInt(f.field[1], number)))) {
            m_to.Cutcom(m_place, left ? CutcomSide::Left : CutcomSide::Right, number);
            return;
        }
        Unreadable("malformed CUTCOM/ record skipped", text);
        return;
    }
    if (text == "STOP" || text == "OPSTOP") {
        m_to.Stop(m_place, text == "OPSTOP");
        return;
    }
    // An unknown record changes neither position nor a waiting RAPID, and reading goes on.
    Unreadable("unknown record skipped", text);
}

void CStartScan::Feed(std::string_view bytes) {
    // Stops within the piece as soon as Line has the answer.
    while (!bytes.empty() && !m_done) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            if (m_partial.size() < CClsRecordReader::kMaxLine) m_partial.append(bytes.substr(0, CClsRecordReader::kMaxLine));
            return;
        }
        if (m_partial.empty()) {
            Line(bytes.substr(0, lf));
        } else {
            m_partial.append(bytes.substr(0, lf));
            Line(m_partial);
            m_partial.clear();
        }
        bytes.remove_prefix(lf + 1);
    }
}

void CStartScan::Line(std::string_view line) {
    const std::string_view text = Trim(line);
    if (StartsWith(text, "FROM/")) {
        m_done = true;
        double v[3];
        int count = 0;
        // All three coordinates are required: unlike Record, this scan tracks no position that
        // could supply a missing Z. The first FROM/ ends the scan even when its numbers cannot be
        // read, and Found then returns false.
        m_found = ParseNumbers(text.substr(5), v, 3, 3, count);
        if (m_found) m_start = {v[0], v[1], v[2]};
    } else if (text == "END-OF-PATH") {
        m_done = true;
    }
}

bool CStartScan::Found(Vec3& start) const {
    // `start` is left as the caller set it when no point was found, so a default may be put there
    // beforehand.
    if (m_found) start = m_start;
    return m_found;
}
