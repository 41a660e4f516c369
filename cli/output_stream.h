// Writing what a command generates as it goes (a plot, a fixed tape, G-code):
// batch::WriteOutputStream, with its failure printed.
#pragma once

#include <functional>
#include <string>

#include "cli_common.h"
#include "output_rules.h"

namespace cli {

// Checks `output` against `rules`, opens it (a temporary file renamed into
// place, or a descriptor written in place) and lets `make` write to it. `make`
// returns false, with `why` set, when it could not make its bytes (the input
// could not be read); nothing is then put in place. Returns kExitOk, or
// kExitFailed after an "OUTPUT: error: ..." line (or "INPUT: error: WHY") on
// standard error.
int WriteOutputStream(const std::string& output, const COutputRules& rules, const batch::OutputMaker& make,
                      const std::string& input = {});

}  // namespace cli
