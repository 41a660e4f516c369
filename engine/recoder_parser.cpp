// Block parser: address words of one block into raw words, increments, positions
// and modal settings.
#include <array>
#include <cstring>

#include "messages.h"
#include "number_scan.h"
#include "recoder.h"

namespace {

constexpr std::size_t kWordBuffer = 20;  // X Y Z I J K T M: 19 characters and the terminator
constexpr std::size_t kShortBuffer = 12; // F G: 11 characters and the terminator

// 1 + the index of each address letter in ParseBlock's table, 0 for other characters.
constexpr auto kLetterSlot = [] {
    std::array<unsigned char, 256> slots{};
    const char letters[] = "XYZIJKTMFG";
    for (unsigned i = 0; i < 10; ++i) slots[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(i + 1);
    return slots;
}();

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
    m_scale = 0.01;

    // One pass finds the first occurrence of each address letter, which is the
    // only one that counts (G words are visited one by one below).
    const char* at[10] = {};  // X Y Z I J K T M F, then G
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned slot = kLetterSlot[static_cast<unsigned char>(*p)];
        if (slot != 0 && at[slot - 1] == nullptr) at[slot - 1] = p + 1;
    }
    const char* firstG = at[9] != nullptr ? at[9] - 1 : nullptr;
    // Length of the number text behind a letter, cut to what its buffer holds.
    auto number = [](const char* p, std::size_t buffer) -> std::size_t {
        if (p == nullptr) return 0;
        std::size_t n = 0;
        while (n < buffer - 1 && IsNumberChar(p[n])) ++n;
        return n;
    };

    if (const std::size_t n = number(at[0], kWordBuffer)) {
        ScanFloat(at[0], n, m_wordX);
        m_incX = static_cast<double>(m_wordX) * m_scale;
        m_posX = m_posX + m_incX;
    } else {
        m_noX = 1;
        m_incX = 0;
    }
    if (const std::size_t n = number(at[1], kWordBuffer)) {
        ScanFloat(at[1], n, m_wordY);
        m_incY = static_cast<double>(m_wordY) * m_scale;
        m_posY = m_posY + m_incY;
    } else {
        m_noY = 1;
        m_incY = 0;
    }
    if (const std::size_t n = number(at[2], kWordBuffer)) {
        ScanFloat(at[2], n, m_wordZ);
        m_incZ = static_cast<double>(m_wordZ) * m_scale;
        m_posZ = m_posZ + m_incZ;
    } else {
        m_noZ = 1;
        m_incZ = 0;
    }

    if (const std::size_t n = number(at[3], kWordBuffer)) {
        ScanFloat(at[3], n, m_wordI);
        m_incI = static_cast<double>(m_wordI) * m_scale;
    } else {
        m_incI = 0;
    }
    if (const std::size_t n = number(at[4], kWordBuffer)) {
        ScanFloat(at[4], n, m_wordJ);
        m_incJ = static_cast<double>(m_wordJ) * m_scale;
    } else {
        m_incJ = 0;
    }
    if (const std::size_t n = number(at[5], kWordBuffer)) {
        ScanFloat(at[5], n, m_wordK);
        m_incK = static_cast<double>(m_wordK) * m_scale;
    } else {
        m_incK = 0;
    }

    if (const std::size_t n = number(at[6], kWordBuffer)) ScanInt(at[6], n, m_toolNumber);

    if (const std::size_t n = number(at[7], kWordBuffer)) {
        ScanInt(at[7], n, m_wordM);
        m_mCode = m_wordM;
        if (m_mCode == 0) m_stopPending = 1;
    } else {
        m_wordM = 0;
    }

    if (const std::size_t n = number(at[8], kShortBuffer)) {
        ScanFloat(at[8], n, m_wordF);
        m_feedPresent = 1;
    } else {
        m_feedPresent = 0;
    }

    if (firstG == nullptr) return;
    // Every G word, left to right; a G without a number text has no effect. A number
    // text that does not convert leaves m_lastG, whose effect then applies again.
    for (const char* g = firstG; g != nullptr; g = std::strchr(g + 1, 'G')) {
        const std::size_t length = number(g + 1, kShortBuffer);
        if (length == 0) continue;
        ScanInt(g + 1, length, m_lastG);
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
