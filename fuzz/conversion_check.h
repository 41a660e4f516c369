// One whole in-memory conversion of arbitrary bytes, checked against the
// invariants of the CLS output. Used by the fuzz target and by the replay test.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "cls_invariants.h"
#include "cls_writer.h"
#include "job_inputs.h"
#include "recoder_probe.h"
#include "text_reader.h"

namespace morvex::invariants {

// Answers every question with Yes, counts messages and checks the engine's
// state and the block's event after every block.
class CCheckingHost final : public CRecoderHost {
public:
    void Watch(CRecoder* engine) { m_engine = engine; }
    bool WantsBlockEvents() const override { return true; }
    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override {
        ++m_messages;
        if (kind == MessageKind::Error) ++m_errors;
        if (text.empty() && m_problem.empty()) m_problem = "an empty message was shown";
        if (context.sourceLine == 0 && m_problem.empty()) m_problem = "a message of a block without its line";
    }
    bool AskYesNo(std::string_view) override {
        ++m_questions;
        return true;
    }
    void OnBlockDone(const CBlockEvent& block) override {
        ++m_blocks;
        if (!m_problem.empty()) return;
        if (block.text.size() > 98) m_problem = "a block longer than 98 characters";
        if (block.recordsWritten < m_lastRecords) m_problem = "the records written go backwards";
        m_lastRecords = block.recordsWritten;
        if (block.continuesLine != m_lineGoesOn) m_problem = "a piece of a line not marked as such";
        m_lineGoesOn = block.lineGoesOn;
        CRecoderProbe probe(*m_engine);
        if (block.sourceLine != probe.SourceLine()) m_problem = "the event's line is not the block's";
        const CRecoderState& e = probe.State();
        const double values[] = {e.m_posX,  e.m_posY,  e.m_posZ,  e.m_prevX, e.m_prevY,
                                 e.m_prevZ, e.m_incX,  e.m_incY,  e.m_incZ,  e.m_incI,
                                 e.m_incJ,  e.m_incK,  e.m_wordX, e.m_wordY, e.m_wordZ,
                                 e.m_wordI, e.m_wordJ, e.m_wordK, e.m_wordF};
        for (double v : values) {
            if (!std::isfinite(v)) {
                m_problem = "a value that is not finite after the block on source line " +
                            std::to_string(block.sourceLine);
                return;
            }
        }
        if (e.m_dwell != 0 && e.m_dwell != 4) m_problem = "m_dwell is neither 0 nor 4";
        if (block.sourceLine < m_lastLine || block.sourceLine == 0)
            m_problem = "source line numbers go backwards or are 0";
        if (block.sourceLine == m_lastLine && !block.continuesLine)
            m_problem = "two blocks on one line that is not cut";
        m_lastLine = block.sourceLine;
    }
    void NewRun() {
        m_lastLine = 0;
        m_lastRecords = 0;
        m_lineGoesOn = false;
    }

    std::uint64_t m_messages = 0;
    std::uint64_t m_errors = 0;
    std::uint64_t m_questions = 0;
    std::uint64_t m_blocks = 0;
    std::uint64_t m_lastLine = 0;
    std::uint64_t m_lastRecords = 0;
    bool m_lineGoesOn = false;
    CRecoder* m_engine = nullptr;
    std::string m_problem;
};

inline constexpr std::string_view kFuzzFileName = "FUZZ.UP";

// A source that hands out one byte a read.
class CByteAtATime final : public CByteSource {
public:
    explicit CByteAtATime(std::string_view bytes) : m_bytes(bytes) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        if (size == 0 || m_pos == m_bytes.size()) return 0;
        buffer[0] = m_bytes[m_pos++];
        return 1;
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// Converts `tape` twice on one engine (the second run inherits the modal state
// of the first, with another start point) and checks both outputs. Returns an
// empty string when everything holds, else a description of the fault.
inline std::string CheckTape(std::string_view tape) {
    CCheckingHost host;
    CRecoder engine(&host);
    host.Watch(&engine);
    // A second engine runs the same jobs on the tape read a byte at a time: every
    // block is then copied out of the reader's buffer instead of scanned where it
    // lies, and the CLS and the messages must be the same.
    CCheckingHost copiedHost;
    CRecoder copiedEngine(&copiedHost);
    copiedHost.Watch(&copiedEngine);
    static constexpr Vec3 kStarts[] = {{0, 0, 0}, {12345.6789, -999999.9999, 0.1}};
    for (const Vec3& s : kStarts) {
        engine.SetJob(MakeJob(std::string(kFuzzFileName), s));
        host.NewRun();
        std::string cls;
        const bool ok = engine.ConvertBuffer(tape, cls);
        if (!host.m_problem.empty()) return host.m_problem;
        if (!ok) return "ConvertBuffer reported a failed record";
        if (host.m_errors != 0) return "an error message during an in-memory conversion";
        if (host.m_questions != 0) return "a question during an in-memory conversion";
        std::string why = Check(cls, kFuzzFileName);
        if (!why.empty()) return why;

        copiedEngine.SetJob(MakeJob(std::string(kFuzzFileName), s));
        copiedHost.NewRun();
        CByteAtATime bytes(tape);
        CTextReader reader(bytes);
        std::string copied;
        CStringSink sink(copied);
        CClsWriter writer(sink);
        copiedEngine.Convert(reader, writer);
        writer.Flush();
        if (!copiedHost.m_problem.empty()) return copiedHost.m_problem;
        if (copied != cls) return "the tape read a byte at a time converts to another CLS";
        if (copiedHost.m_messages != host.m_messages || copiedHost.m_blocks != host.m_blocks)
            return "the tape read a byte at a time gives other messages or blocks";
    }
    return {};
}

}  // namespace morvex::invariants
