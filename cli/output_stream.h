// Writing what a command generates as it goes (a plot, a fixed tape, G-code,
// figures): the output rules of cli::WriteOutput for bytes that are never held
// whole.
#pragma once

#include <functional>
#include <string>

#include "cli_common.h"
#include "cls_writer.h"

namespace cli {

// Checks `output` against `rules`, opens it (a temporary file renamed into
// place, or a descriptor written in place) and lets `write` write to it. `write`
// returns false, with `why` set, when it could not make its bytes (the input
// could not be read); nothing is then put in place. Returns kExitOk, or
// kExitFailed after an "OUTPUT: error: ..." line (or "INPUT: error: WHY") on
// standard error.
int WriteOutputStream(const std::string& output, const COutputRules& rules,
                      const std::function<bool(CByteSink& sink, std::string& why)>& write,
                      const std::string& input = {});

}  // namespace cli
