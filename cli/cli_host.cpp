/*
 * Prints the engine's messages and questions for one tape and decides whether that tape counts as
 * converted. ShowMessage counts the warnings as they pass, and Finish reads that count, so Finish
 * must come after the engine has run. Output goes through the job context, which the host holds by
 * reference and which must outlive it.
 */
#include "cli_host.h"

#include <string>

#include "cli_common.h"
#include "console.h"
#include "messages.h"
#include "user_language.h"

using morvex::Fill;
using morvex::Tr;

CCliHost::CCliHost(std::string sourceName, bool quiet, bool strict, batch::CJobContext& output)
    : m_source(std::move(sourceName)), m_quiet(quiet), m_strict(strict), m_output(output) {}

void CCliHost::Print(std::uint64_t line, std::string_view kind, std::string_view text) {
    m_output.Write(cli::MessageLine(m_source, line, kind, text));
}

void CCliHost::ShowMessage(std::string_view text, MessageKind, const CMessageContext& context) {
    // Counted before the quiet test, so that --strict sees the same warnings with or without
    // --quiet.
    if (context.severity == Severity::Warning) ++m_warnings;
    if (m_quiet && context.severity == Severity::Info) return;
    std::string shown(text);
    // What the system said of the failure, after the converter's own words.
    if (!context.systemReason.empty()) {
        shown += " (";
        shown += context.systemReason;
        shown += ')';
    }
    Print(context.sourceLine, SeverityName(context.severity), shown);
}

bool CCliHost::AskYesNo(std::string_view text) {
    // Without a terminal nobody can answer, so the question becomes an error and standard input is
    // not read.
    if (!console::IsTerminal(stdin)) {
        Print(0, "error", Fill(Tr("%1 — not overwritten; use --yes to overwrite"), {text}));
        return false;
    }
    const std::string answer = FoldWhitespace(m_output.Ask(Fill(Tr("%1: %2 [y/N] "), {m_source, FoldWhitespace(text)})));
    // Whatever is not listed here, an empty answer included, means no.
    const bool yes = answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" ||
                     answer == "д" || answer == "Д" || answer == "да" || answer == "Да";
    if (!yes) Print(0, "error", Tr("not overwritten"));
    return yes;
}

bool CCliHost::Finish(RunResult result, const std::string& output) {
    switch (result) {
        case RunResult::Converted:
            // The CLS file stays in place; only the verdict on the tape changes.
            if (m_strict && m_warnings > 0) {
                Print(0, "error",
                      m_warnings == 1
                          ? Fill(Tr("%1 is written, with 1 warning; not counted as converted (--strict)"), {output})
                          : Fill(Tr("%1 is written, with %2 warnings; not counted as converted (--strict)"),
                                 {output, std::to_string(m_warnings)}));
                return false;
            }
            return true;
        case RunResult::Kept:
            if (m_strict) {
                Print(0, "error", Fill(Tr("%1 exists, kept (--no-clobber); not counted as converted (--strict)"), {output}));
                return false;
            }
            if (!m_quiet) Print(0, "info", Fill(Tr("%1 exists, kept (--no-clobber)"), {output}));
            return true;
        default:
            // The other outcomes count as not converted, and no line is added for them here.
            return false;
    }
}
