// Circular interpolation: CIRCLE/ and its GOTO/ for a G2 or G3 block in the
// selected plane. The centre comes from the magnitudes of the offsets and the
// direction of the chord; the signs of the offset words are not used.
#include <cmath>
#include <string>

#include "recoder.h"
#include "text_encoding.h"

namespace {

enum class ChordCase { A, B, C, D, Full };

// The case by the signs of the chord's two in-plane components.
ChordCase CaseOf(double first, double second) {
    if (first == 0 && second == 0) return ChordCase::Full;
    if ((first < 0 && second > 0) || (first == 0 && second > 0) || (first < 0 && second == 0))
        return ChordCase::A;
    if ((first < 0 && second < 0) || (first == 0 && second < 0)) return ChordCase::B;
    if ((first > 0 && second < 0) || (first > 0 && second == 0)) return ChordCase::C;
    return ChordCase::D;
}

}  // namespace

void CRecoder::EmitCircle(int plane) {
    double firstInc = 0, secondInc = 0, firstOffset = 0, secondOffset = 0;
    double firstStart = 0, secondStart = 0;
    switch (plane) {
        case 17:
            firstInc = m_incX; secondInc = m_incY;
            firstOffset = m_incI; secondOffset = m_incJ;
            firstStart = m_prevX; secondStart = m_prevY;
            break;
        case 18:
            firstInc = m_incX; secondInc = m_incZ;
            firstOffset = m_incI; secondOffset = m_incK;
            firstStart = m_prevX; secondStart = m_prevZ;
            break;
        default:
            firstInc = m_incY; secondInc = m_incZ;
            firstOffset = m_incJ; secondOffset = m_incK;
            firstStart = m_prevY; secondStart = m_prevZ;
            break;
    }

    double a = std::fabs(firstOffset);
    double b = std::fabs(secondOffset);
    const double radius = std::sqrt(a * a + b * b);
    if (m_motion == 2) {
        a = -a;
        b = -b;
    }

    double firstCentre = 0, secondCentre = 0;
    switch (CaseOf(firstInc, secondInc)) {
        case ChordCase::A: firstCentre = firstStart - a; secondCentre = secondStart - b; break;
        case ChordCase::B: firstCentre = firstStart + a; secondCentre = secondStart - b; break;
        case ChordCase::C: firstCentre = firstStart + a; secondCentre = secondStart + b; break;
        case ChordCase::D: firstCentre = firstStart - a; secondCentre = secondStart + b; break;
        case ChordCase::Full: {
            const std::string_view format = msg::kFullCircle;
            const std::size_t at = format.find("%s");
            std::string text;
            text.reserve(format.size() + kLineBuffer);
            text.append(format.substr(0, at));
            // The block as the user wrote it, in the tape's own encoding, up to a
            // NUL character if it holds one.
            auto block = [this] {
                return m_place.text.substr(0, m_place.text.find('\0'));
            };
            const bool lineGoesOn = !block().empty() && block().back() != '\n' && NextFollows();
            // (NextFollows may have moved the block in hand.)
            text.append(TapeTextToUtf8(block(), m_place.continuesLine, lineGoesOn));
            text.append(format.substr(at + 2));
            ShowMessage(MessageId::FullCircle, text);
            return;
        }
    }

    double cx = 0, cy = 0, cz = 0;
    switch (plane) {
        case 17: cx = firstCentre; cy = secondCentre; cz = m_posZ; break;
        case 18: cx = firstCentre; cy = m_posY; cz = secondCentre; break;
        default: cx = m_posX; cy = firstCentre; cz = secondCentre; break;
    }

    CCircleRecord circle;
    circle.centre = Vec3{cx, cy, cz};
    // The axis vector: G2 the cross product of the plane's first and second
    // axes (X × Y = +Z, X × Z = −Y, Y × Z = +X), G3 its opposite.
    const double sense = m_motion == 2 ? 1.0 : -1.0;
    switch (plane) {
        case 17: circle.axis = Vec3{0, 0, sense}; break;
        case 18: circle.axis = Vec3{0, -sense, 0}; break;
        default: circle.axis = Vec3{sense, 0, 0}; break;
    }
    circle.radius = radius;
    circle.start = Vec3{m_prevX, m_prevY, m_prevZ};
    circle.end = Vec3{m_posX, m_posY, m_posZ};
    circle.plane = plane;
    circle.motion = m_motion;
    const CRecordPlace& place = Place(cls_lines::kCircle);
    circle.endLine = place.clsLine + 1;
    m_out->Circle(place, circle);
}
