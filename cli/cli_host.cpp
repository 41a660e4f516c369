#include "cli_host.h"

#include <string>

#include "cli_common.h"
#include "console.h"
#include "messages.h"

CCliHost::CCliHost(std::string sourceName, OverwritePolicy policy, bool quiet, bool strict, CJobOutput& output)
    : m_source(std::move(sourceName)), m_policy(policy), m_quiet(quiet), m_strict(strict), m_output(output) {}

void CCliHost::Print(std::uint64_t line, std::string_view kind, std::string_view text) {
    m_output.Write(cli::MessageLine(m_source, line, kind, text));
}

void CCliHost::FlushPending(std::string_view kind) {
    if (m_hasPending) {
        Print(0, kind, m_pending);
        m_hasPending = false;
    }
}

void CCliHost::ShowMessage(std::string_view text, MessageKind kind, const CMessageContext& context) {
    FlushPending();
    std::string shown(text);
    // What the system said of the failure, after the converter's own words.
    if (!context.systemReason.empty()) {
        shown += " (";
        shown += context.systemReason;
        shown += ')';
    }
    const std::uint64_t line = context.sourceLine;
    if (kind == MessageKind::Information && line == 0) {
        // The success message, or one that ends the run: held back until the
        // outcome tells which.
        m_pending = std::move(shown);
        m_hasPending = true;
        return;
    }
    Print(line, kind == MessageKind::Error ? "error" : "info", shown);
}

bool CCliHost::AskYesNo(std::string_view text) {
    FlushPending();
    switch (m_policy) {
        case OverwritePolicy::Always:
            return true;
        case OverwritePolicy::Never:
            // Skipping existing files is what was asked for; only --strict makes it a failure.
            m_keptByPolicy = true;
            Print(0, m_strict ? "error" : "info", std::string(text) + " — not overwritten (--no-clobber)");
            return false;
        case OverwritePolicy::Ask:
            break;
    }
    if (!console::IsTerminal(stdin)) {
        Print(0, "error", std::string(text) + " — not overwritten; use --yes to overwrite");
        return false;
    }
    const std::string answer = FoldWhitespace(m_output.Ask(m_source + ": " + FoldWhitespace(text) + " [y/N] "));
    const bool yes = answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" ||
                     answer == "д" || answer == "Д" || answer == "да" || answer == "Да";
    if (!yes) Print(0, "error", "not overwritten");
    return yes;
}

void CCliHost::OnProgress(std::uint64_t bytesRead, std::uint64_t) { m_bytesRead = bytesRead; }

void CCliHost::Finish(RunResult result) {
    if (result == RunResult::Converted) {
        if (m_quiet) m_hasPending = false;
        FlushPending();
    } else {
        // The source could not be opened: no CLS file was written.
        FlushPending("error");
    }
}
