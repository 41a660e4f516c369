// Where a command writes what it generates (an SVG picture, a fixed tape,
// G-code, figures): never over one of its inputs, an existing file only when
// the rules allow it, and through a temporary file renamed into place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CByteSink;

namespace batch {

struct COutputRules {
    // The files the command reads: none of them may be the output, by name or by
    // identity (a hard link, a symbolic link, /dev/stdout redirected to it).
    std::vector<std::string> inputs;
    // Replace an existing file without asking.
    bool replace = false;
    // Whether an existing file may be replaced without `replace`, judged by its
    // first bytes (for example: it is an SVG picture). Null: never.
    std::function<bool(std::string_view head)> replaceable;
};

struct CWriteResult {
    bool written = false;
    std::string error;  // why not: the text of an "OUTPUT: error: TEXT" line
    // The bytes could not be made (their input could not be read): `error` says
    // why, of the input rather than of the output.
    bool inputFailed = false;
};

// Makes the bytes of an output as they are written: writes them to `sink`;
// false, with `why` set, when they could not all be made.
using OutputMaker = std::function<bool(CByteSink& sink, std::string& why)>;

// Writes `bytes` to `output` under `rules`, through a temporary file renamed
// into place; "-" (standard output) and names that reach a descriptor
// (/dev/stdout) are written in place.
CWriteResult WriteOutput(const std::string& output, std::string_view bytes, const COutputRules& rules);
// The same for bytes that are never held whole (a plot, G-code, a fixed tape):
// nothing is put in place unless `make` made them all and every write took.
CWriteResult WriteOutputStream(const std::string& output, const COutputRules& rules, const OutputMaker& make);

}  // namespace batch
