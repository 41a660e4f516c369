/*
 * Passes the work on to batch::WriteOutputStream and turns its result into an exit code, blaming
 * the input by name when reading it failed and a name was given, else the output.
 */
#include "output_stream.h"

namespace cli {

int WriteOutputStream(const std::string& output, const COutputRules& rules, const batch::OutputMaker& make,
                      const std::string& input) {
    const batch::CWriteResult result = batch::WriteOutputStream(output, rules, make);
    if (result.written) return kExitOk;
    PrintError(MessageLine(result.inputFailed && !input.empty() ? input : output, 0, "error", result.error));
    return kExitFailed;
}

}  // namespace cli
