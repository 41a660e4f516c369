// One whole in-memory conversion of arbitrary bytes, checked against the
// invariants of the CLS output. Used by the fuzz target and by the replay test.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "cls_invariants.h"
#include "recoder.h"

namespace morvex::invariants {

// Answers every question with Yes, counts messages and checks the engine's
// state after every block.
class CCheckingHost final : public CRecoderHost {
public:
    void ShowMessage(std::string_view text, MessageKind kind) override {
        ++m_messages;
        if (kind == MessageKind::Error) ++m_errors;
        if (text.empty() && m_problem.empty()) m_problem = "an empty message was shown";
    }
    bool AskYesNo(std::string_view) override {
        ++m_questions;
        return true;
    }
    void OnBlockDone(const CRecoder& e) override {
        ++m_blocks;
        if (!m_problem.empty()) return;
        const double values[] = {e.m_posX,  e.m_posY,  e.m_posZ,  e.m_prevX, e.m_prevY,
                                 e.m_prevZ, e.m_incX,  e.m_incY,  e.m_incZ,  e.m_incI,
                                 e.m_incJ,  e.m_incK,  e.m_wordX, e.m_wordY, e.m_wordZ,
                                 e.m_wordI, e.m_wordJ, e.m_wordK, e.m_wordF};
        for (double v : values) {
            if (!std::isfinite(v)) {
                m_problem = "a value that is not finite after the block on source line " +
                            std::to_string(e.m_sourceLine);
                return;
            }
        }
        const int flags[] = {e.m_noX, e.m_noY, e.m_noZ, e.m_feedPresent, e.m_stopPending,
                             e.m_toolPending, e.m_spindleStopped};
        for (int f : flags) {
            if (f != 0 && f != 1) {
                m_problem = "a flag other than 0 or 1 on source line " + std::to_string(e.m_sourceLine);
                return;
            }
        }
        if (e.m_dwell != 0 && e.m_dwell != 4) m_problem = "m_dwell is neither 0 nor 4";
        if (e.m_sourceLine < m_lastLine || e.m_sourceLine == 0)
            m_problem = "source line numbers go backwards or are 0";
        m_lastLine = e.m_sourceLine;
        if (e.m_outFile == nullptr) m_problem = "no output during a block";
    }
    void NewRun() { m_lastLine = 0; }

    std::uint64_t m_messages = 0;
    std::uint64_t m_errors = 0;
    std::uint64_t m_questions = 0;
    std::uint64_t m_blocks = 0;
    std::uint64_t m_lastLine = 0;
    std::string m_problem;
};

inline constexpr std::string_view kFuzzFileName = "FUZZ.UP";

// Converts `tape` twice on one engine (the second run inherits the modal state
// of the first, with another start point) and checks both outputs, then once more
// through the background reader and writer of file runs: the same bytes again.
// Returns an empty string when everything holds, else a description of the fault.
inline std::string CheckTape(std::string_view tape) {
    CCheckingHost host;
    CRecoder engine(&host);
    engine.m_fileName = std::string(kFuzzFileName);
    engine.m_fileTitle = "FUZZ";
    engine.m_pathName = "FUZZ.UP";

    struct Start { double x, y, z; };
    static constexpr Start kStarts[] = {{0, 0, 0}, {12345.6789, -999999.9999, 0.1}};
    std::string firstCls;
    for (const Start& s : kStarts) {
        engine.m_startX = s.x;
        engine.m_startY = s.y;
        engine.m_startZ = s.z;
        host.NewRun();
        std::string cls;
        const bool ok = engine.ConvertBuffer(tape, cls);
        if (!host.m_problem.empty()) return host.m_problem;
        if (!ok) return "ConvertBuffer reported a failed record";
        if (host.m_errors != 0) return "an error message during an in-memory conversion";
        if (host.m_questions != 0) return "a question during an in-memory conversion";
        std::string why = Check(cls, kFuzzFileName);
        if (!why.empty()) return why;
        if (firstCls.empty()) firstCls = cls;
    }

    // File runs read the source and write the records in threads of their own:
    // a fresh engine doing so must write the same bytes as the first run above.
    CCheckingHost otherHost;
    CRecoder other(&otherHost);
    other.m_fileName = std::string(kFuzzFileName);
    CMemorySource bytes(tape);
    CTextReader reader(bytes, CRecoder::kLineChunk);
    std::string cls;
    CStringSink sink(cls);
    {
        CClsWriter writer(sink, /*background=*/true);
        other.ConvertStream(reader, writer);
        if (!writer.Flush()) return "the background writer failed on a memory sink";
    }
    if (cls != firstCls) return "the background reader and writer gave other bytes than the direct run";
    return {};
}

}  // namespace morvex::invariants
