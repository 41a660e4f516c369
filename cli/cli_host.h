// The terminal's host for the engine: messages as "FILE:LINE: KIND: TEXT" lines
// on standard error, through the job's output so that parallel runs keep the
// order of the tapes.
#pragma once

#include <string>
#include <string_view>

#include "job_runner.h"
#include "recoder.h"

enum class OverwritePolicy { Ask, Always, Never };

class CCliHost final : public CRecoderHost {
public:
    // `strict`: a tape kept by Never is a failure, reported as an error.
    CCliHost(std::string sourceName, OverwritePolicy policy, bool quiet, bool strict, CJobOutput& output);

    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
    bool AskYesNo(std::string_view text) override;
    void OnProgress(std::uint64_t bytesRead, std::uint64_t bytesTotal) override;
    // Prints what the run left to say: a message that ended the run as an error,
    // the success message only when not quiet.
    void Finish(RunResult result);
    // The output existed and Never kept it.
    bool KeptByPolicy() const { return m_keptByPolicy; }
    // Bytes of the tape the run has read.
    std::uint64_t BytesRead() const { return m_bytesRead; }

private:
    void Print(std::uint64_t line, std::string_view kind, std::string_view text);
    void FlushPending(std::string_view kind = "info");

    std::string m_source;
    OverwritePolicy m_policy;
    bool m_quiet;
    bool m_strict;
    CJobOutput& m_output;
    std::string m_pending;  // the last message of the run as a whole, held back
    bool m_hasPending = false;
    bool m_keptByPolicy = false;
    std::uint64_t m_bytesRead = 0;
};
