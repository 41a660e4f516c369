// Circular interpolation: CIRCLE/ and its GOTO/ for a G2 or G3 block in the
// selected plane. The centre comes from the magnitudes of the offsets and the
// direction of the chord; the signs of the offset words are not used.
#include <cmath>
#include <cstring>
#include <string>

#include "messages.h"
#include "recoder.h"
#include "text_encoding.h"

namespace {

struct PlaneBinding {
    // Axis vectors as written, for G2 and G3.
    std::string_view axisG2;
    std::string_view axisG3;
};

constexpr PlaneBinding kXY{"0.000000,0.000000,1.000000", "0.000000,0.000000,-1.000000"};
constexpr PlaneBinding kXZ{"0.000000,-1.000000,0.000000", "0.000000,1.000000,0.000000"};
constexpr PlaneBinding kYZ{"1.000000,0.000000,0.000000", "-1.000000,0.000000,0.000000"};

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
    const PlaneBinding* binding = &kXY;
    switch (plane) {
        case 17:
            firstInc = m_incX; secondInc = m_incY;
            firstOffset = m_incI; secondOffset = m_incJ;
            firstStart = m_prevX; secondStart = m_prevY;
            binding = &kXY;
            break;
        case 18:
            firstInc = m_incX; secondInc = m_incZ;
            firstOffset = m_incI; secondOffset = m_incK;
            firstStart = m_prevX; secondStart = m_prevZ;
            binding = &kXZ;
            break;
        default:
            firstInc = m_incY; secondInc = m_incZ;
            firstOffset = m_incJ; secondOffset = m_incK;
            firstStart = m_prevY; secondStart = m_prevZ;
            binding = &kYZ;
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
            // The block as the user wrote it, in the tape's own encoding.
            const std::size_t length = std::strlen(m_blockCopy);
            const bool lineGoesOn = length > 0 && m_blockCopy[length - 1] != '\n' && m_hasNext;
            text.append(TapeTextToUtf8(std::string_view(m_blockCopy, length), m_curContinues, lineGoesOn));
            text.append(format.substr(at + 2));
            ShowMessage(text, MessageKind::Information);
            return;
        }
    }

    double cx = 0, cy = 0, cz = 0;
    switch (plane) {
        case 17: cx = firstCentre; cy = secondCentre; cz = m_posZ; break;
        case 18: cx = firstCentre; cy = m_posY; cz = secondCentre; break;
        default: cx = m_posX; cy = firstCentre; cz = secondCentre; break;
    }

    CClsWriter& out = *m_outFile;
    out.PutRaw("CIRCLE/");
    out.PutFixed4(cx);
    out.PutRaw(",");
    out.PutFixed4(cy);
    out.PutRaw(",");
    out.PutFixed4(cz);
    out.PutRaw(",");
    out.PutRaw(m_motion == 2 ? binding->axisG2 : binding->axisG3);
    out.PutRaw(",");
    out.PutFixed4(radius);
    out.PutRaw(",0.0600,0.0500,");
    out.PutFixed4(0.0);
    out.PutRaw(",");
    out.PutFixed4(0.0);
    out.EndLine();

    out.PutPoint("GOTO/", m_posX, m_posY, m_posZ);
}

void CRecoder::EmitCircleXY() { EmitCircle(17); }
void CRecoder::EmitCircleXZ() { EmitCircle(18); }
void CRecoder::EmitCircleYZ() { EmitCircle(19); }
