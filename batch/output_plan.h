// Where each tape of a run writes its CLS file, and which tapes must not run:
// found for the whole run before any tape is converted, so that the outcome
// does not depend on the order in which parallel jobs finish.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tape_list.h"

namespace batch {

struct CPlanOptions {
    // With exactly one tape: its CLS file ("-" and names of descriptors are
    // written in place). Empty: beside the tape.
    std::string output;
    // Not empty: every CLS file under this folder, at the place of its tape
    // below its folder argument (a file argument's directly in it).
    std::string outputDir;
    // Threads that look up the files (most of the plan's time for many tapes).
    unsigned threads = 1;
};

inline constexpr std::size_t kNoTape = static_cast<std::size_t>(-1);

// One entry of the run: a tape and where its CLS goes, or a problem entry of
// the tape list (which has no output).
struct CPlannedJob {
    // The output of the tape's engine job (MakeJob): empty for beside the tape.
    std::string output;
    // The CLS file the job writes, as it is named to the user.
    std::string outputPath;
    // With an output folder: the folder that is to exist before the run.
    std::string folder;
    // An earlier tape of the run with the same CLS file: this one is not run.
    std::size_t sameAs = kNoTape;
    // Another tape of the run that the CLS file is, or links to: this one is
    // not run. (A CLS file that is its own tape is the engine's to refuse.)
    std::size_t ontoTape = kNoTape;
};

struct CPlan {
    std::vector<CInputTape> tapes;
    std::vector<CPlannedJob> jobs;  // jobs[i] for tapes[i]

    // Whether entry i is a tape (not a problem entry of the list).
    bool IsTape(std::size_t i) const { return tapes[i].problem.empty(); }
    std::size_t TapeCount() const;
    // Why entry i is not to be converted (its error text), or empty when it is.
    std::string ProblemOf(std::size_t i) const;
};

// The plan of a run over `tapes`. Two tapes whose CLS files are one file (the
// folder resolved through links and "..", the name in one letter case where the
// file system ignores it) are a collision: the first is converted, each later
// one names it as its problem. A CLS file that is another tape of the run, by
// any name (a symbolic or hard link), is refused whatever order the jobs run in.
CPlan PlanRun(std::vector<CInputTape> tapes, const CPlanOptions& options);

}  // namespace batch
