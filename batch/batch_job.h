// One job of a planned run: the engine run over one tape with the host of the
// program that runs it (the command line's lines, the dialog's boxes).
#pragma once

#include <cstddef>
#include <string>

#include "job_runner.h"
#include "output_plan.h"
#include "path_records.h"
#include "recoder_host.h"
#include "recoder_job.h"

namespace batch {

// What every job of a run shares.
struct CRunSettings {
    Vec3 start;  // start point of the tool, mm
    OverwritePolicy policy = OverwritePolicy::Ask;
};

enum class JobOutcome {
    NotRun,     // the run was stopped before the job started
    Converted,  // the CLS file is written
    Kept,       // an existing CLS file was kept (-n, or the question answered No)
    Failed,     // no CLS file: a problem of the plan, or the engine's run failed
    Stopped,    // the run was stopped while the job ran; no CLS file written
};

struct CJobReport {
    JobOutcome outcome = JobOutcome::NotRun;
    bool engineRan = false;
    RunResult result = RunResult::Converted;  // when the engine ran
    // When the engine did not run: why (the plan's problem, a folder that could
    // not be made), as the text of an error line about the tape.
    std::string problem;
};

// Runs job `index` of `plan` through a fresh engine, whose messages and
// question go to `host`. With `job`, its progress is reported there and a stop
// of the run ends it. A job with a problem in the plan does not run.
CJobReport RunPlannedJob(const CPlan& plan, std::size_t index, const CRunSettings& settings, CRecoderHost& host,
                         CJobContext* job = nullptr);

// Counts of a run's outcomes over its tapes.
struct COutcomeCounts {
    std::size_t converted = 0, kept = 0, failed = 0;
    std::size_t stopped = 0;  // stopped while running, or not started
    void Add(JobOutcome outcome);
};

}  // namespace batch
