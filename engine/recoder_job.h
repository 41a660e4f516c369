// What one conversion is to do: the job a host gives the engine.
#pragma once

#include <string>

#include "path_records.h"

// What a run does when its CLS file exists already.
enum class OverwritePolicy {
    Ask,     // ask the host (AskYesNo)
    Always,  // replace it without asking
    Never,   // keep it without asking: the run ends as Kept
};

struct CRecoderJob {
    std::string source;     // path of the tape
    std::string fileName;   // its name with extension: the TOOL PATH/ record carries it
    std::string fileTitle;  // its name without the last extension: the CLS file is named after it
    // Where the CLS goes; empty: beside the source, as fileTitle + ".cls". "-"
    // and names of descriptors (/dev/stdout) are written in place.
    std::string output;
    Vec3 start;             // start point of the tool, mm
    OverwritePolicy overwrite = OverwritePolicy::Ask;
};

// The one way a job is filled: the names come from the source's path.
CRecoderJob MakeJob(const std::string& source, const Vec3& start = {}, const std::string& output = {},
                    OverwritePolicy overwrite = OverwritePolicy::Ask);

// The CLS file the job writes: its output, or the source's folder, the title and ".cls".
std::string OutputPathOf(const CRecoderJob& job);
