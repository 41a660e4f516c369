// The terminal's host for the engine: messages as "FILE:LINE: KIND: TEXT" lines
// on standard error, through the job's output so that parallel runs keep the
// order of the tapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "job_runner.h"
#include "recoder_host.h"

class CCliHost final : public CRecoderHost {
public:
    // `quiet`: success messages are not printed. `strict`: a run with warnings,
    // or whose CLS file was kept, counts as not converted.
    CCliHost(std::string sourceName, bool quiet, bool strict, batch::CJobContext& output);

    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
    bool AskYesNo(std::string_view text) override;
    // Prints what the run's outcome leaves to say (a CLS file kept, warnings
    // under --strict); true when the tape counts as converted.
    bool Finish(RunResult result, const std::string& output);

private:
    void Print(std::uint64_t line, std::string_view kind, std::string_view text);

    std::string m_source;
    bool m_quiet;
    bool m_strict;
    batch::CJobContext& m_output;
    std::uint64_t m_warnings = 0;
};
