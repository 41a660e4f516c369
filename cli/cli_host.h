// The terminal's host for the engine: messages as "FILE:LINE: KIND: TEXT" on stderr.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "recoder.h"

enum class OverwritePolicy { Ask, Always, Never };

class CCliHost final : public CRecoderHost {
public:
    CCliHost(std::string sourceName, OverwritePolicy policy, bool quiet, std::FILE* err = stderr);

    void ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) override;
    bool AskYesNo(std::string_view text) override;
    // Prints what the run left to say: a message that ended the run as an error,
    // the success message only when not quiet.
    void Finish(RunResult result);
    // Prints a message of the run as a whole in the same format.
    void Report(std::string_view kind, std::string_view text);

private:
    void Print(std::uint64_t line, std::string_view kind, std::string_view text);
    void FlushPending(std::string_view kind = "info");

    std::string m_source;
    OverwritePolicy m_policy;
    bool m_quiet;
    std::FILE* m_err;
    std::string m_pending;  // the last message of the run as a whole, held back
    bool m_hasPending = false;
};
