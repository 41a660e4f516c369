// The records of a tool path as calls, one per kind of record: the converter
// makes them block by block as it converts a tape, the CLS reader makes them
// from a file, and every tool (the CLS writer, the check, the fix, the figures,
// the G-code and SVG writers, the drawing path) consumes them as they come.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// Where a record comes from.
struct CRecordPlace {
    // 1-based tape line of the block that made the record; 0 for the header and
    // the trailer, and for records read from a CLS file.
    std::uint64_t tapeLine = 0;
    // 1-based CLS line on which the record starts (its first line: CIRCLE/ for an
    // arc, TOOL PATH/ for the header).
    std::uint64_t clsLine = 0;
    // The block as read from the tape (at most 98 characters, its line end
    // included); for a record read from a CLS file, its line without the line end.
    std::string_view text;
    bool continuesLine = false;  // the block is a piece of a longer tape line, after its first piece
    bool lineGoesOn = false;     // the block is a piece of a longer line that the next block continues
};

struct CFeedRecord {
    double feed = 0;       // FEDRAT/: mm/min
    // The F word's code as the converter read it (single precision); NaN for a
    // record read from a CLS file.
    double code = NAN;
    bool decoded = true;   // false: no row of the feed tables decoded the code, and the feed is the code itself
    bool perMinute = true; // false: a CLS file gave another unit (FEDRAT/...,IPR)
};

struct CMoveRecord {
    Vec3 end;  // GOTO/
    // The tool header's move to the origin: the converter's own position stays
    // where the tape has put the tool, so the next block moves from there.
    bool headerOrigin = false;
    bool rapid = false;  // a RAPID record came before it (CLS files of other systems)
};

// CIRCLE/ and the GOTO/ that ends the arc.
struct CCircleRecord {
    Vec3 centre;
    Vec3 axis;           // unit vector as written: the move turns clockwise seen from its tip
    double radius = 0;
    // Where the converter took the arc to start when it worked out the centre
    // (the end of the last linear or circular block); for a record read from a
    // CLS file, the end of the move before it.
    Vec3 start;
    Vec3 end;            // the GOTO/
    int plane = 0;       // 17, 18, 19 as the converter had it; 0 when the axis is told by the vector alone
    int motion = 0;      // 2 or 3 as the converter had it; 0 as for the plane
    std::uint64_t endLine = 0;  // CLS line of the GOTO/
};

enum class CutcomSide { Left, Right, Off };

// One tool path, record by record. Every call has a default that ignores it,
// so a consumer takes only what it needs.
class CPathRecords {
public:
    virtual ~CPathRecords() = default;

    // TOOL PATH/name, PAINT/PATH, PAINT/TOOL,FULL,1, PAINT/COLOR,4. `name` is the
    // name's bytes as the record holds them.
    virtual void Header(const CRecordPlace& /*place*/, std::string_view /*name*/) {}
    // LOAD/TOOL,n,ADJUST,n (the converter writes 1 for a tape that names no tool).
    virtual void ToolLoad(const CRecordPlace& /*place*/, int /*tool*/) {}
    // FROM/x,y,z: the start point.
    virtual void From(const CRecordPlace& /*place*/, const Vec3& /*point*/) {}
    // SPINDL/RPM,rpm,CLW|CCLW,RANGE,range (the converter: 1260, CLW, 2).
    virtual void SpindleOn(const CRecordPlace& /*place*/, double /*rpm*/, bool /*clockwise*/, int /*range*/) {}
    virtual void SpindleOff(const CRecordPlace& /*place*/) {}
    virtual void Feed(const CRecordPlace& /*place*/, const CFeedRecord& /*feed*/) {}
    // COOLNT/MIST (on) or COOLNT/OFF.
    virtual void Coolant(const CRecordPlace& /*place*/, bool /*on*/) {}
    // CUTCOM/LEFT,n, CUTCOM/RIGHT,n, CUTCOM/OFF (`number` 0).
    virtual void Cutcom(const CRecordPlace& /*place*/, CutcomSide /*side*/, int /*number*/) {}
    // STOP, or OPSTOP when `optional`.
    virtual void Stop(const CRecordPlace& /*place*/, bool /*optional*/) {}
    virtual void Move(const CRecordPlace& /*place*/, const CMoveRecord& /*move*/) {}
    virtual void Circle(const CRecordPlace& /*place*/, const CCircleRecord& /*circle*/) {}
    // [SPINDL/OFF,] PAINT/TOOL,NOMORE, END-OF-PATH: the path is complete.
    virtual void Trailer(const CRecordPlace& /*place*/, bool /*spindleOff*/) {}
    // A line of a CLS file that is no record the path knows, or a record that is
    // not well formed; `reason` says which, in one line. Converters make none.
    virtual void Unreadable(const CRecordPlace& /*place*/, std::string_view /*reason*/) {}
};

// The nearest value with four decimals, as the CLS file holds it: the double
// that reading the "%.4f" text of `value` gives (negative zero stays negative).
double RoundToCls(double value);
Vec3 RoundToCls(const Vec3& point);

// Hands every record on to `to` with its numbers as the CLS file writes them
// (four decimals), so that a consumer gives the same answers on a tape as on
// its CLS file.
class CClsRounding final : public CPathRecords {
public:
    explicit CClsRounding(CPathRecords& to) : m_to(to) {}

    void Header(const CRecordPlace& place, std::string_view name) override { m_to.Header(place, name); }
    void ToolLoad(const CRecordPlace& place, int tool) override { m_to.ToolLoad(place, tool); }
    void From(const CRecordPlace& place, const Vec3& point) override { m_to.From(place, RoundToCls(point)); }
    void SpindleOn(const CRecordPlace& place, double rpm, bool clockwise, int range) override {
        m_to.SpindleOn(place, rpm, clockwise, range);
    }
    void SpindleOff(const CRecordPlace& place) override { m_to.SpindleOff(place); }
    void Feed(const CRecordPlace& place, const CFeedRecord& feed) override;
    void Coolant(const CRecordPlace& place, bool on) override { m_to.Coolant(place, on); }
    void Cutcom(const CRecordPlace& place, CutcomSide side, int number) override { m_to.Cutcom(place, side, number); }
    void Stop(const CRecordPlace& place, bool optional) override { m_to.Stop(place, optional); }
    void Move(const CRecordPlace& place, const CMoveRecord& move) override;
    void Circle(const CRecordPlace& place, const CCircleRecord& circle) override;
    void Trailer(const CRecordPlace& place, bool spindleOff) override { m_to.Trailer(place, spindleOff); }
    void Unreadable(const CRecordPlace& place, std::string_view reason) override { m_to.Unreadable(place, reason); }

private:
    CPathRecords& m_to;
};

// Hands every record on to each of two consumers, `first` first.
class CRecordsTee final : public CPathRecords {
public:
    CRecordsTee(CPathRecords& first, CPathRecords& second) : m_a(first), m_b(second) {}

    void Header(const CRecordPlace& p, std::string_view name) override { m_a.Header(p, name), m_b.Header(p, name); }
    void ToolLoad(const CRecordPlace& p, int tool) override { m_a.ToolLoad(p, tool), m_b.ToolLoad(p, tool); }
    void From(const CRecordPlace& p, const Vec3& point) override { m_a.From(p, point), m_b.From(p, point); }
    void SpindleOn(const CRecordPlace& p, double rpm, bool cw, int range) override {
        m_a.SpindleOn(p, rpm, cw, range), m_b.SpindleOn(p, rpm, cw, range);
    }
    void SpindleOff(const CRecordPlace& p) override { m_a.SpindleOff(p), m_b.SpindleOff(p); }
    void Feed(const CRecordPlace& p, const CFeedRecord& feed) override { m_a.Feed(p, feed), m_b.Feed(p, feed); }
    void Coolant(const CRecordPlace& p, bool on) override { m_a.Coolant(p, on), m_b.Coolant(p, on); }
    void Cutcom(const CRecordPlace& p, CutcomSide side, int n) override { m_a.Cutcom(p, side, n), m_b.Cutcom(p, side, n); }
    void Stop(const CRecordPlace& p, bool optional) override { m_a.Stop(p, optional), m_b.Stop(p, optional); }
    void Move(const CRecordPlace& p, const CMoveRecord& move) override { m_a.Move(p, move), m_b.Move(p, move); }
    void Circle(const CRecordPlace& p, const CCircleRecord& c) override { m_a.Circle(p, c), m_b.Circle(p, c); }
    void Trailer(const CRecordPlace& p, bool spindleOff) override {
        m_a.Trailer(p, spindleOff), m_b.Trailer(p, spindleOff);
    }
    void Unreadable(const CRecordPlace& p, std::string_view reason) override {
        m_a.Unreadable(p, reason), m_b.Unreadable(p, reason);
    }

private:
    CPathRecords& m_a;
    CPathRecords& m_b;
};

// Number of CLS lines each record takes, as the CLS writer writes them.
namespace cls_lines {
inline constexpr std::uint64_t kHeader = 4;
inline constexpr std::uint64_t kCircle = 2;  // CIRCLE/ and its GOTO/
inline constexpr std::uint64_t kOther = 1;
// The trailer's lines, END-OF-PATH (which has no line end) included.
inline constexpr std::uint64_t Trailer(bool spindleOff) { return spindleOff ? 3 : 2; }
}  // namespace cls_lines
