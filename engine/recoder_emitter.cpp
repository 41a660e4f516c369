// Block emitter: the records of one parsed block, and the requests it keeps
// pending for later blocks.
#include "cls_writer.h"
#include "recoder.h"

void CRecoder::EmitMove(const CMoveRecord& move) {
    if (m_writer != nullptr) {
        m_writer->Move(Place(), move);
    } else {
        m_out->Move(Place(), move);
    }
}

void CRecoder::EmitCutcom(CutcomSide side) {
    // A tape that names no tool compensates with tool 1.
    m_out->Cutcom(Place(), side, m_toolNumber != 0 ? m_toolNumber : 1);
}

void CRecoder::EmitRequestsOfMove() {
    switch (m_mCode) {
        case 7:
        case 8:
            m_out->Coolant(Place(), true);
            m_mCode = 0;
            break;
        case 9:
            m_out->Coolant(Place(), false);
            m_mCode = 0;
            break;
        case 5:
            m_out->SpindleOff(Place());
            m_mCode = 0;
            break;
        default: break;  // stays pending for a block without coordinates
    }
    if (m_lastG == 40) {
        m_out->Cutcom(Place(), CutcomSide::Off, 0);
        m_lastG = 0;
    }
    if (m_cutcom == 41) {
        EmitCutcom(CutcomSide::Left);
        m_cutcom = 0;
    }
    if (m_cutcom == 42) {
        EmitCutcom(CutcomSide::Right);
        m_cutcom = 0;
    }
}

void CRecoder::EmitBlock() {
    CPathRecords& out = *m_out;

    if (m_feedPresent) {
        // Tool header, once per run, at the first block with a feed.
        if (m_toolPending) {
            out.ToolLoad(Place(), m_toolNumber != 0 ? m_toolNumber : 1);
            out.From(Place(), Vec3{m_fromX, m_fromY, m_fromZ});
            out.SpindleOn(Place(), 1260, true, 2);
            CMoveRecord origin;
            origin.headerOrigin = true;
            EmitMove(origin);
            m_toolPending = false;
        }
        EmitFeed(static_cast<double>(m_wordF));
        m_feedPresent = false;
    }

    // A dwell writes nothing more and consumes nothing pending.
    if (m_dwell == 4) return;

    if (m_noX && m_noY && m_noZ) {
        if (m_stopPending) {
            out.Stop(Place(), false);
            m_stopPending = false;
        }
        switch (m_mCode) {
            case 1: out.Stop(Place(), true); break;
            case 7:
            case 8: out.Coolant(Place(), true); break;
            case 9: out.Coolant(Place(), false); break;
            case 5:
                out.SpindleOff(Place());
                m_spindleStopped = true;
                break;
            default: break;
        }
        m_mCode = 0;
        return;
    }

    if (m_motion == 1) {
        // Requests of earlier blocks that a linear move writes first; most moves find none.
        if (m_mCode != 0 || m_lastG == 40 || m_cutcom != 0) EmitRequestsOfMove();
        CMoveRecord move;
        move.end = Vec3{m_posX, m_posY, m_posZ};
        EmitMove(move);
        m_prevX = m_posX;
        m_prevY = m_posY;
        m_prevZ = m_posZ;
        return;
    }

    // A circular block (G2 or G3).
    switch (m_plane) {
        case 17:
            EmitCircle(17);
            m_incI = 0;
            m_incJ = 0;
            break;
        case 18:
            EmitCircle(18);
            m_incI = 0;
            m_incK = 0;
            break;
        case 19:
            EmitCircle(19);
            m_incJ = 0;
            m_incK = 0;
            break;
        default:
            ShowMessage(MessageId::UnknownPlane, msg::kUnknownPlane);
            return;
    }
    m_prevX = m_posX;
    m_prevY = m_posY;
    m_prevZ = m_posZ;
}
