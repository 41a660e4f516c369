// A folder converted at once from the dialog, by the command line's rules for a
// folder argument (its *.up and *.ptp files, any letter case, in name order;
// collisions found before anything runs; a fresh converter for every tape),
// and the texts the dialogs show for it: the tape count of the chosen folder,
// the one overwrite question, the progress and the final list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch_job.h"
#include "messages.h"
#include "recoder_job.h"
#include "tape_list.h"

// A tape of a folder run and what came of it.
struct CFolderTape {
    std::string name;    // the tape's name in the folder
    std::string output;  // its CLS file's name; empty for an entry that is no tape
    batch::JobOutcome outcome = batch::JobOutcome::NotRun;
    bool started = false;  // its job ran (or would have, but for a problem of the plan)
    int warnings = 0;
    // Its warnings and errors as the command line prints them for the folder,
    // without the line end and with the folder left out of every path:
    // "NAME:LINE: KIND: TEXT". At most kListedWarnings warnings are listed (a
    // tape may give one for each of millions of blocks); errors always are.
    std::vector<std::string> lines;
    int warningsNotListed = 0;
    static constexpr int kListedWarnings = 100;
};

struct CFolderOutcome {
    std::string folder;  // as chosen (native separators, no closing separator)
    std::vector<CFolderTape> tapes;
    batch::COutcomeCounts counts;  // over the entries that are tapes
    int warnings = 0;
    // CLS files of the folder's tapes that were there before the run, and what
    // the one question decided for them (Always: replaced, Never: kept).
    std::vector<std::string> existing;
    OverwritePolicy policy = OverwritePolicy::Never;
    bool stopped = false;  // "Отмена" ended the run
};

// The folder's name and paths below it, as the dialog shows them: the folder
// left out of every path that starts with it.
class CFolderPaths {
public:
    explicit CFolderPaths(const std::string& folder);
    // A path of an entry of the folder, as its name in the folder.
    std::string Name(const std::string& path) const;
    // `text` with the folder and its separator left out wherever they stand.
    std::string Shorten(std::string_view text) const;

private:
    std::string m_folder;  // the folder with its separator
    std::string m_prefix;  // the same, left out of texts; empty for a root folder
};

// The tapes a folder stands for, as the command line collects a folder
// argument (without -r); a folder without tapes, or one that cannot be read, is
// one entry with its problem.
std::vector<batch::CInputTape> FolderTapes(const std::string& folder);
// How many of the entries are tapes.
std::size_t TapeCount(const std::vector<batch::CInputTape>& tapes);

// "1 лента", "3 ленты", "12 лент".
std::string TapesText(std::size_t count);
// The same after "из": "из 1 ленты", "из 3 лент", "из 21 ленты".
std::string OfTapesText(std::size_t count);
// What field 1008 shows for a chosen folder: "<12 лент>".
std::string FolderFieldText(std::size_t tapes);
// The message for a folder that holds no tape to convert.
std::string NoTapesText(const std::string& folder);
// Why a folder without tapes has none, when it is not simply empty (it cannot
// be read): the tape list's own words; else empty.
std::string NoTapesReason(const std::vector<batch::CInputTape>& tapes);

// The question asked once before a folder run replaces existing CLS files (their
// names, at most ten of them listed): Yes replaces them all, No keeps them all.
std::string ReplaceAllQuestion(const std::vector<std::string>& existing, std::size_t tapes);

// The progress window's text of a folder run.
std::string FolderProgressText(const std::string& folderName, std::size_t done, std::size_t total);

// A message of the engine as a line of the list (the command line's form).
std::string FolderMessageLine(const std::string& name, std::uint64_t line, Severity severity, std::string_view text,
                              std::string_view reason);

// The final list's first lines: the folder and the counts.
std::string FolderSummary(const CFolderOutcome& outcome);
// The final list itself: the tapes converted (with their warnings), kept, not
// converted (with the reason), stopped and not started, one per line.
std::string FolderReportText(const CFolderOutcome& outcome);
