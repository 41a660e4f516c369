// State of the converter: creation, the per-block reset and the run-start settings.
#include "recoder.h"

CRecoder::CRecoder(CRecoderHost* host) : m_host(host) {}

void CRecoder::ClearBlock() {
    m_noX = false;
    m_noY = false;
    m_noZ = false;
    m_wordX = 0;
    m_wordY = 0;
    m_wordZ = 0;
    m_wordI = 0;
    m_wordJ = 0;
    m_wordK = 0;
    m_dwell = 0;
    m_feedPresent = false;
    m_wordF = 0;
}

// Settings of a new run; the modal state (plane, pending requests) carries over.
void CRecoder::StartRunState() {
    m_fromX = static_cast<float>(m_job.start.x);
    m_fromY = static_cast<float>(m_job.start.y);
    m_fromZ = static_cast<float>(m_job.start.z);
    m_motion = 1;
    ClearBlock();
    m_toolNumber = 0;
    m_spindleStopped = false;
    m_prevX = m_fromX;
    m_prevY = m_fromY;
    m_prevZ = m_fromZ;
    m_posX = m_prevX;
    m_posY = m_prevY;
    m_posZ = m_prevZ;
    m_toolPending = true;
}

void CRecoder::ShowMessage(MessageId id, std::string_view text, std::string_view systemReason) {
    if (m_host == nullptr) return;
    CMessageContext context;
    context.id = id;
    context.severity = SeverityOf(id);
    context.sourceLine = m_sourceLine;
    context.systemReason = systemReason;
    if (m_sourceLine != 0) context.block = m_place.text;
    // The box: the error icon for the run's failures to create and write its file,
    // no icon for the rest, as the original converter shows them.
    const MessageKind kind = context.severity == Severity::Error && id != MessageId::SourceNotFound
                                 ? MessageKind::Error
                                 : MessageKind::Information;
    m_host->ShowMessage(text, kind, context);
}

bool CRecoder::AskYesNo(std::string_view text) { return m_host != nullptr && m_host->AskYesNo(text); }
