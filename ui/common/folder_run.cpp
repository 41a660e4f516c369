/*
 * Builds the texts of a folder run: the tape count, the overwrite question, the progress, the
 * message lines, and the closing summary and list. FolderTapes supplies the entries, and TapeCount
 * and NoTapesReason tell tapes from other entries by an empty problem text. CFolderPaths takes the
 * folder out of paths and messages, so that lines can name a tape by its name alone. FolderSummary
 * and FolderReportText read a finished CFolderOutcome and change nothing in it. Russian word
 * endings are chosen from the count, by one rule for a plain count and another for a count after
 * "из".
 */
#include "folder_run.h"

#include "file_io.h"
#include "user_language.h"

CFolderPaths::CFolderPaths(const std::string& folder) : m_folder(batch::JoinPath(folder, "")) {
    m_prefix = m_folder;
    // "/" or "C:\": the separators of every path would go with it; text stays whole.
    if (!folder.empty() && morvex::IsPathSeparator(folder.back())) m_prefix.clear();
}

std::string CFolderPaths::Name(const std::string& path) const {
    // The size test keeps the folder's own path from becoming an empty name. It goes by m_folder,
    // so a root folder is still left out here although m_prefix is cleared for it.
    if (!m_folder.empty() && path.size() > m_folder.size() && path.compare(0, m_folder.size(), m_folder) == 0)
        return path.substr(m_folder.size());
    return path;
}

std::string CFolderPaths::Shorten(std::string_view text) const {
    // An empty prefix would match at the same place forever, because the search moves on by the
    // prefix's length.
    if (m_prefix.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(m_prefix); at != std::string_view::npos; at = text.find(m_prefix, from)) {
        // With the prefix "/d/", the text "a /d/x /d/y" is kept as the pieces "a ", "x " and,
        // after the loop, "y".
        out.append(text.substr(from, at - from));
        from = at + m_prefix.size();
    }
    out.append(text.substr(from));
    return out;
}

std::vector<batch::CInputTape> FolderTapes(const std::string& folder) { return batch::CollectTapes({folder}, false); }

std::size_t TapeCount(const std::vector<batch::CInputTape>& tapes) {
    std::size_t count = 0;
    for (const batch::CInputTape& tape : tapes) count += tape.problem.empty() ? 1 : 0;
    return count;
}

std::string TapesText(std::size_t count) {
    // The last two digits overrule the last one for 11 to 14: 21 gives "21 лента" and 22 gives "22
    // ленты", but 11, 12 and 111 take "лент".
    const std::size_t last = count % 10, lastTwo = count % 100;
    const char* word = "лент";
    if (last == 1 && lastTwo != 11) {
        word = "лента";
    } else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        word = "ленты";
    }
    return std::to_string(count) + " " + word;
}

std::string OfTapesText(std::size_t count) {
    // After "из" two forms are enough: 1 and 21 take "ленты", while 2, 11 and 22 take "лент".
    return std::to_string(count) + (count % 10 == 1 && count % 100 != 11 ? " ленты" : " лент");
}

std::string FolderFieldText(std::size_t tapes) { return "<" + TapesText(tapes) + ">"; }

std::string NoTapesText(const std::string& folder) {
    return "В папке\n [ " + folder + " ] \n нет управляющих лент (*.up, *.ptp)";
}

std::string NoTapesReason(const std::vector<batch::CInputTape>& tapes) {
    // The plain empty folder is recognised by its translated text, so this message must stay word
    // for word the one the tape list puts into the entry's problem.
    const std::string empty = morvex::Tr("no *.up or *.ptp files in this folder");
    for (const batch::CInputTape& tape : tapes)
        if (!tape.problem.empty() && tape.problem != empty) return tape.problem;
    return {};
}

std::string ReplaceAllQuestion(const std::vector<std::string>& existing, std::size_t tapes) {
    constexpr std::size_t kListed = 10;
    std::string text = "У " + std::to_string(existing.size()) + " из " + OfTapesText(tapes) +
                       " папки уже есть файл CLS:\n";
    for (std::size_t i = 0; i < existing.size() && i < kListed; ++i) text += "   " + existing[i] + "\n";
    // With 12 existing files, ten names are listed and this line counts the other 2.
    if (existing.size() > kListed) text += "   . . . и ещё " + std::to_string(existing.size() - kListed) + "\n";
    text += existing.size() == 1 ? "\nЗаменить его?\n(Нет: оставить его как есть и преобразовать остальные ленты)"
                                 : "\nЗаменить их все?\n(Нет: оставить их как есть и преобразовать остальные ленты)";
    return text;
}

std::string FolderProgressText(const std::string& folderName, std::size_t done, std::size_t total) {
    return "Преобразование папки " + folderName + ": готово " + std::to_string(done) + " из " + OfTapesText(total) +
           " . . .";
}

std::string FolderMessageLine(const std::string& name, std::uint64_t line, Severity severity, std::string_view text,
                              std::string_view reason) {
    std::string shown(text);
    // The system's reason after the converter's own words.
    if (!reason.empty()) shown += " (" + std::string(reason) + ")";
    std::string out = name;
    if (line != 0) out += ":" + std::to_string(line);
    out += ": ";
    out += SeverityName(severity);
    out += ": ";
    // Folding comes after the reason is joined on, so it covers the text and the reason but not
    // the name.
    out += FoldWhitespace(shown);
    return out;
}

std::string FolderSummary(const CFolderOutcome& outcome) {
    std::size_t tapes = 0;
    // An entry without an output name is no tape, so it is left out of the total.
    for (const CFolderTape& tape : outcome.tapes) tapes += tape.output.empty() ? 0 : 1;
    std::string text = "Папка: " + outcome.folder + "\n";
    text += "Лент: " + std::to_string(tapes) + ". Преобразовано: " + std::to_string(outcome.counts.converted) +
            ", оставлено: " + std::to_string(outcome.counts.kept) +
            ", не преобразовано: " + std::to_string(outcome.counts.failed);
    if (outcome.counts.stopped > 0) text += ", остановлено: " + std::to_string(outcome.counts.stopped);
    text += ". Предупреждений: " + std::to_string(outcome.warnings) + ".";
    if (outcome.stopped) text += "\nПреобразование остановлено (\"Отмена\").";
    return text;
}

namespace {

// One heading of the report and the test that picks its tapes.
struct CSection {
    const char* title;
    bool (*holds)(const CFolderTape&);
};

bool IsConverted(const CFolderTape& t) { return t.outcome == batch::JobOutcome::Converted; }
bool IsKept(const CFolderTape& t) { return t.outcome == batch::JobOutcome::Kept; }
bool IsFailed(const CFolderTape& t) { return t.outcome == batch::JobOutcome::Failed; }
bool IsStopped(const CFolderTape& t) { return t.outcome == batch::JobOutcome::Stopped; }
bool IsNotRun(const CFolderTape& t) { return t.outcome == batch::JobOutcome::NotRun; }

// The rows stand in the order the report shows them. The tests compare against different outcomes,
// so a tape falls under one heading at most; a new outcome needs a row here, or its tapes vanish
// from the list.
constexpr CSection kSections[] = {
    {"Преобразованы", IsConverted},
    {"Оставлены прежние файлы CLS", IsKept},
    {"Не преобразованы", IsFailed},
    {"Остановлены, файл CLS не записан (прежний оставлен)", IsStopped},
    {"Не начаты", IsNotRun},
};

}  // namespace

std::string FolderReportText(const CFolderOutcome& outcome) {
    std::string text;
    for (const CSection& section : kSections) {
        // The count stands in the heading, so the tapes are gone through once to count and again
        // to print; a section without tapes gets no heading.
        std::size_t count = 0;
        for (const CFolderTape& tape : outcome.tapes) count += section.holds(tape) ? 1 : 0;
        if (count == 0) continue;
        if (!text.empty()) text += "\n";
        text += std::string(section.title) + " (" + std::to_string(count) + "):\n";
        for (const CFolderTape& tape : outcome.tapes) {
            if (!section.holds(tape)) continue;
            // The CLS name follows for converted, kept and stopped tapes; a failed or unstarted
            // one shows its own name alone.
            text += "   " + tape.name;
            if (!tape.output.empty() && tape.outcome != batch::JobOutcome::Failed &&
                tape.outcome != batch::JobOutcome::NotRun)
                text += " -> " + tape.output;
            if (tape.warnings > 0) text += "   (предупреждений: " + std::to_string(tape.warnings) + ")";
            text += "\n";
            for (const std::string& line : tape.lines) text += "      " + line + "\n";
            if (tape.warningsNotListed > 0)
                text += "      . . . и ещё предупреждений: " + std::to_string(tape.warningsNotListed) + "\n";
        }
    }
    return text;
}
