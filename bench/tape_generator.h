// The tape the benchmarks convert: 3D surface machining as dense linear raster
// moves over a wavy surface, with stepover arcs, feed changes, coolant and stop
// functions and N sequence numbers. Deterministic for a given count.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bench {

class CBufferedOut {
public:
    explicit CBufferedOut(std::FILE* f) : m_file(f) {}
    ~CBufferedOut() { Flush(); }
    void Put(const char* s) {
        while (*s) Char(*s++);
    }
    void Char(char c) {
        if (m_used == sizeof m_buf) Flush();
        m_buf[m_used++] = c;
    }
    void Int(long long v) {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        for (char* p = tmp; p != r.ptr; ++p) Char(*p);
    }
    void Word(char letter, long long v) {
        Char(letter);
        Int(v);
    }
    void EndLine() {
        Char('\r');
        Char('\n');
    }
    bool Flush() {
        const bool ok = std::fwrite(m_buf, 1, m_used, m_file) == m_used;
        m_used = 0;
        m_ok = m_ok && ok;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    std::FILE* m_file;
    char m_buf[1 << 16];
    std::size_t m_used = 0;
    bool m_ok = true;
};

// Surface height in hundredths of a millimetre at (x, y) in hundredths.
inline long long Height(long long x, long long y) {
    const double xs = x * 0.0001, ys = y * 0.0001;
    return std::llround(-2500.0 + 3000.0 * std::sin(xs * 4.7) * std::cos(ys * 3.1) +
                        400.0 * std::sin(xs * 17.0 + ys * 9.0));
}

// Writes a tape of `blocks` blocks (at least 8) to `f`; false when a write failed.
inline bool WriteTape(std::FILE* f, long long blocks) {
    CBufferedOut out(f);
    long long n = 0;
    auto block = [&](const char* words) {
        out.Word('N', ++n);
        out.Put(words);
        out.EndLine();
    };

    block("G17T1M6");
    block("G1F4650M3");
    block("M8");

    const long long step = 50;       // 0.5 mm along a raster line
    const long long rowLength = 400; // moves per raster line
    const long long stepover = 80;   // 0.8 mm between lines, made as a half arc
    // Up to four blocks per turn; the loop stops early enough to end on the count.
    long long x = 0, y = 0, z = Height(0, 0);
    long long dir = 1;
    long long moveInRow = 0;
    long long row = 0;
    static const char* const kFeeds[] = {"F4650", "F4720", "F4580", "F4610"};
    int feed = 0;

    while (n < blocks - 6) {
        if (moveInRow == rowLength) {
            // Stepover: half circle in XY to the next line, then reverse direction.
            const long long r = stepover / 2;
            out.Word('N', ++n);
            // G2 with J: the centre lies ahead on the chord, as the converter places it.
            out.Put("G2");
            out.Word('X', 0);
            out.Word('Y', stepover);
            out.Word('J', r);
            out.EndLine();
            y += stepover;
            dir = -dir;
            moveInRow = 0;
            ++row;
            // Back to linear moves; every few lines a new feed or a coolant toggle.
            out.Word('N', ++n);
            out.Put("G1");
            if (row % 5 == 0) out.Put(kFeeds[++feed % 4]);
            if (row % 97 == 0) out.Put("M9");
            else if (row % 97 == 1) out.Put("M8");
            const long long nz = Height(x, y);
            out.Word('Z', nz - z);
            z = nz;
            out.EndLine();
            if (row % 251 == 0) block("M1");
            if (row % 250 == 0) {
                // A new part in the fixture: back to the first line.
                out.Word('N', ++n);
                out.Word('Y', -y);
                out.EndLine();
                y = 0;
            }
            continue;
        }
        // Varying steps along the line and a small sideways wobble, as a CAM
        // system's chordal tolerance gives them.
        const long long nx = x + dir * (step + (moveInRow * 13) % 29);
        const long long ny = y + ((moveInRow % 5) - 2) * 3;
        const long long nz = Height(nx, ny);
        out.Word('N', ++n);
        out.Word('X', nx - x);
        if (ny != y) out.Word('Y', ny - y);
        out.Word('Z', nz - z);
        out.EndLine();
        x = nx;
        y = ny;
        z = nz;
        ++moveInRow;
    }
    while (n < blocks - 2) block("M9");
    block("M5");
    block("M30");
    return out.Flush();
}

}  // namespace bench
