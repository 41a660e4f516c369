// A tape converted in memory, as `morvex TAPE` would write its CLS, for tests
// that compare what the tool-path side makes of a tape with the real CLS.
#pragma once

#include <string>
#include <string_view>

#include "job_inputs.h"
#include "recoder.h"
#include "tool_path.h"

// The CLS of `tape` converted from `start`; empty when a record could not be written.
inline std::string ConvertToCls(std::string_view tape, const Vec3& start) {
    class CQuiet final : public CRecoderHost {
        void ShowMessage(std::string_view, MessageKind, const CMessageContext&) override {}
        bool AskYesNo(std::string_view) override { return true; }
    } quiet;
    CRecoder engine(&quiet);
    engine.SetJob(MakeJob("T.up", {start.x, start.y, start.z}));
    std::string cls;
    if (!engine.ConvertBuffer(tape, cls)) cls.clear();
    return cls;
}
