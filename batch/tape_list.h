// The tapes that the FILE|DIR arguments of a command stand for: files as named,
// folders as the *.up and *.ptp files in them, in name order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace batch {

// One of the tapes that the arguments stand for.
struct CInputTape {
    // The file as named on the command line, or its folder argument joined with
    // the names below it.
    std::string path;
    // The folders between the folder argument and the file, joined by the
    // platform's separator; empty for a file argument or a tape directly in it.
    std::string folder;
    // Not empty: no tape but what is to be said about `path` instead (a folder
    // without tapes, one that cannot be read).
    std::string problem;
};

// A file argument stands for itself. A folder stands for the *.up and *.ptp
// files in it, in name order, and with `recursive` for those in its folders at
// any depth too, each folder's entries in name order; symbolic links to folders
// are not followed below a folder argument.
std::vector<CInputTape> CollectTapes(const std::vector<std::string>& arguments, bool recursive);

// Whether a file name is a tape's: its extension .up or .ptp in any letter case.
bool IsTapeName(std::string_view name);

// `folder` and `name` joined by the platform's separator; `name` alone when
// `folder` is empty.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace batch
