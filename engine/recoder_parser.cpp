// Block parser: address words of one block into raw words, increments, positions
// and modal settings.
#include <cstring>

#include "messages.h"
#include "number_scan.h"
#include "recoder.h"

namespace {

constexpr std::size_t kWordBuffer = 20;  // X Y Z I J K T M: 19 characters and the terminator
constexpr std::size_t kShortBuffer = 12; // F G: 11 characters and the terminator

std::size_t NumberLength(const char* p) {
    std::size_t n = 0;
    while (IsNumberChar(p[n])) ++n;
    return n;
}

}  // namespace

int CRecoder::ExtractWord(const char* text, char letter, char* dest, std::size_t destSize) const {
    const char* at = std::strchr(text, letter);
    if (at == nullptr || letter == '\0') return 0;
    std::size_t length = NumberLength(at + 1);
    if (length == 0) return 0;
    // A text longer than the buffer is cut to what the buffer holds.
    if (length > destSize - 1) length = destSize - 1;
    std::memcpy(dest, at + 1, length);
    dest[length] = '\0';
    return static_cast<int>(length);
}

void CRecoder::ParseBlock(char* text) {
    char word[kWordBuffer];
    m_scale = 0.01;

    if (ExtractWord(text, 'X', word, kWordBuffer) != 0) {
        ScanFloat(word, m_wordX);
        m_incX = static_cast<double>(m_wordX) * m_scale;
        m_posX = m_posX + m_incX;
    } else {
        m_noX = 1;
        m_incX = 0;
    }
    if (ExtractWord(text, 'Y', word, kWordBuffer) != 0) {
        ScanFloat(word, m_wordY);
        m_incY = static_cast<double>(m_wordY) * m_scale;
        m_posY = m_posY + m_incY;
    } else {
        m_noY = 1;
        m_incY = 0;
    }
    if (ExtractWord(text, 'Z', word, kWordBuffer) != 0) {
        ScanFloat(word, m_wordZ);
        m_incZ = static_cast<double>(m_wordZ) * m_scale;
        m_posZ = m_posZ + m_incZ;
    } else {
        m_noZ = 1;
        m_incZ = 0;
    }

    if (ExtractWord(text, 'I', word, kWordBuffer) != 0) {
        ScanFloat(word, m_wordI);
        m_incI = static_cast<double>(m_wordI) * m_scale;
    } else {
        m_incI = 0;
    }
    if (ExtractWord(text, 'J', word, kWordBuffer) != 0) {
        ScanFloat(word, m_wordJ);
        m_incJ = static_cast<double>(m_wordJ) * m_scale;
    } else {
        m_incJ = 0;
    }
    if (ExtractWord(text, 'K', word, kWordBuffer) != 0) {
        ScanFloat(word, m_wordK);
        m_incK = static_cast<double>(m_wordK) * m_scale;
    } else {
        m_incK = 0;
    }

    if (ExtractWord(text, 'T', word, kWordBuffer) != 0) ScanInt(word, m_toolNumber);

    if (ExtractWord(text, 'M', word, kWordBuffer) != 0) {
        ScanInt(word, m_wordM);
        m_mCode = m_wordM;
        if (m_mCode == 0) m_stopPending = 1;
    } else {
        m_wordM = 0;
    }

    char shortWord[kShortBuffer];
    if (ExtractWord(text, 'F', shortWord, kShortBuffer) != 0) {
        ScanFloat(shortWord, m_wordF);
        m_feedPresent = 1;
    } else {
        m_feedPresent = 0;
    }

    // Every G word, left to right; a G without a number text has no effect. A number
    // text that does not convert leaves m_lastG, whose effect then applies again.
    for (const char* g = std::strchr(text, 'G'); g != nullptr; g = std::strchr(g + 1, 'G')) {
        std::size_t length = NumberLength(g + 1);
        if (length == 0) continue;
        if (length > kShortBuffer - 1) length = kShortBuffer - 1;
        std::memcpy(shortWord, g + 1, length);
        shortWord[length] = '\0';
        ScanInt(shortWord, m_lastG);
        switch (m_lastG) {
            case 1:
            case 2:
            case 3:
                m_motion = m_lastG;
                break;
            case 4:
                m_dwell = 4;
                m_posX = m_posX - m_incX;
                break;
            case 17:
            case 19:
                m_plane = m_lastG;
                break;
            case 18:
                m_plane = 18;
                ShowMessage(msg::kIndramat, MessageKind::Information);
                break;
            case 41:
            case 42:
                m_cutcom = m_lastG;
                break;
            default:
                break;
        }
    }
}
