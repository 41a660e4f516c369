// Block emitter: the CLS records of one parsed block, and the requests it keeps
// pending for later blocks.
#include "messages.h"
#include "recoder.h"

void CRecoder::EmitCutcom(std::string_view keyword) {
    m_outFile->PutRaw(keyword);
    m_outFile->PutRaw(",");
    if (m_toolNumber != 0) {
        m_outFile->PutInt(m_toolNumber);
    } else {
        m_outFile->PutRaw("1");
    }
    m_outFile->EndLine();
}

void CRecoder::EmitBlock() {
    CClsWriter& out = *m_outFile;

    // Tool header, once per run, at the first block with a feed.
    if (m_toolPending == 1 && m_feedPresent == 1) {
        if (m_toolNumber != 0) {
            out.PutRaw("LOAD/TOOL,");
            out.PutInt(m_toolNumber);
            out.PutRaw(",ADJUST,");
            out.PutInt(m_toolNumber);
            out.EndLine();
        } else {
            out.Put("LOAD/TOOL,1,ADJUST,1\n");
        }
        out.PutPoint("FROM/", m_fromX, m_fromY, m_fromZ);
        out.Put("SPINDL/RPM,1260,CLW,RANGE,2\n");
        out.Put("GOTO/0.0000,0.0000,0.0000\n");
        m_toolPending = 0;
    }

    if (m_feedPresent == 1) {
        EmitFeed(static_cast<double>(m_wordF));
        m_feedPresent = 0;
    }

    // A dwell writes nothing more and consumes nothing pending.
    if (m_dwell == 4) return;

    if (m_noX == 1 && m_noY == 1 && m_noZ == 1) {
        if (m_stopPending == 1) {
            out.Put("STOP\n");
            m_stopPending = 0;
        }
        switch (m_mCode) {
            case 1: out.Put("OPSTOP\n"); break;
            case 7:
            case 8: out.Put("COOLNT/MIST\n"); break;
            case 9: out.Put("COOLNT/OFF\n"); break;
            case 5:
                out.Put("SPINDL/OFF\n");
                m_spindleStopped = 1;
                break;
            default: break;
        }
        m_mCode = 0;
        return;
    }

    if (m_motion == 1) {
        switch (m_mCode) {
            case 7:
            case 8:
                out.Put("COOLNT/MIST\n");
                m_mCode = 0;
                break;
            case 9:
                out.Put("COOLNT/OFF\n");
                m_mCode = 0;
                break;
            case 5:
                out.Put("SPINDL/OFF\n");
                m_mCode = 0;
                break;
            default: break;  // stays pending for a block without coordinates
        }
        if (m_lastG == 40) {
            out.Put("CUTCOM/OFF\n");
            m_lastG = 0;
        }
        if (m_cutcom == 41) {
            EmitCutcom("CUTCOM/LEFT");
            m_cutcom = 0;
        }
        if (m_cutcom == 42) {
            EmitCutcom("CUTCOM/RIGHT");
            m_cutcom = 0;
        }
        out.PutPoint("GOTO/", m_posX, m_posY, m_posZ);
        m_prevX = m_posX;
        m_prevY = m_posY;
        m_prevZ = m_posZ;
        return;
    }

    if (m_motion == 2 || m_motion == 3) {
        switch (m_plane) {
            case 17:
                EmitCircleXY();
                m_incI = 0;
                m_incJ = 0;
                break;
            case 18:
                EmitCircleXZ();
                m_incI = 0;
                m_incK = 0;
                break;
            case 19:
                EmitCircleYZ();
                m_incJ = 0;
                m_incK = 0;
                break;
            default:
                ShowMessage(msg::kUnknownPlane, MessageKind::Information);
                return;
        }
        m_prevX = m_posX;
        m_prevY = m_posY;
        m_prevZ = m_posZ;
    }
}
