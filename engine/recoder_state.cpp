// State of the converter: creation, the per-block reset and the run-start settings.
#include <cstring>

#include "recoder.h"

CRecoder::CRecoder(CRecoderHost* host)
    : m_host(host),
      m_startX(0), m_startY(0), m_startZ(0),
      m_fromX(0), m_fromY(0), m_fromZ(0),
      m_plane(0), m_motion(0), m_cutcom(0), m_lastG(0), m_stopPending(0), m_mCode(0),
      m_toolNumber(0), m_toolPending(0), m_spindleStopped(0),
      m_scale(0),
      m_incX(0), m_incY(0), m_incZ(0),
      m_incI(0), m_incJ(0), m_incK(0),
      m_posX(0), m_posY(0), m_posZ(0),
      m_prevX(0), m_prevY(0), m_prevZ(0),
      m_wordX(0), m_wordY(0), m_wordZ(0),
      m_wordI(0), m_wordJ(0), m_wordK(0),
      m_wordF(0), m_wordM(0),
      m_feedPresent(0), m_dwell(0), m_noX(0), m_noY(0), m_noZ(0),
      m_hasCur(false), m_hasNext(false),
      m_sourceLine(0),
      m_inFile(nullptr), m_outFile(nullptr) {
    std::memset(m_lines, 0, sizeof m_lines);
    m_curLine = m_lines[0];
    m_nextLine = m_lines[1];
    std::memset(m_blockCopy, 0, sizeof m_blockCopy);
}

void CRecoder::ClearBlock() {
    m_noX = 0;
    m_noY = 0;
    m_noZ = 0;
    m_wordX = 0;
    m_wordY = 0;
    m_wordZ = 0;
    m_wordI = 0;
    m_wordJ = 0;
    m_wordK = 0;
    m_dwell = 0;
    m_feedPresent = 0;
    m_wordF = 0;
}

// Settings of a new run; the modal state (plane, pending requests) carries over.
void CRecoder::StartRunState() {
    m_fromX = static_cast<float>(m_startX);
    m_fromY = static_cast<float>(m_startY);
    m_fromZ = static_cast<float>(m_startZ);
    m_motion = 1;
    ClearBlock();
    m_toolNumber = 0;
    m_spindleStopped = 0;
    m_prevX = m_fromX;
    m_prevY = m_fromY;
    m_prevZ = m_fromZ;
    m_posX = m_prevX;
    m_posY = m_prevY;
    m_posZ = m_prevZ;
    m_toolPending = 1;
}

void CRecoder::ShowMessage(std::string_view text, MessageKind kind, std::string_view systemReason) {
    if (m_host != nullptr) m_host->ShowMessage(text, kind, CMessageContext{m_sourceLine, systemReason});
}

bool CRecoder::AskYesNo(std::string_view text) {
    return m_host != nullptr && m_host->AskYesNo(text);
}
