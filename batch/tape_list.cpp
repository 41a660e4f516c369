/*
 * Turns a command's arguments into a flat list of tapes in argument order. Each folder argument is
 * walked depth first, and its entries are appended to the same list that takes the file arguments.
 * Trouble with a folder becomes an entry with its `problem` set, so one bad folder does not end
 * the collection.
 */
#include "tape_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "user_language.h"

namespace batch {

using morvex::Fill;
using morvex::Tr;

namespace fs = std::filesystem;

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string joined = folder;
    // A folder such as "/" already ends in a separator and gets no second one.
    if (!morvex::IsPathSeparator(joined.back())) joined += morvex::PathSeparator();
    return joined + name;
}

bool IsTapeName(std::string_view name) {
    // Only the last dot counts: "part.1.UP" gives "up" and is a tape, while "part.up.bak" is not.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == "up" || ext == "ptp";
}

namespace {

// Adds the tapes of `folder` (shown as `shown`, `relative` below its argument)
// to `out`; a folder that cannot be read is a problem entry.
void CollectFolder(const std::string& shown, const std::string& relative, bool recursive,
                   std::vector<CInputTape>& out) {
    struct CEntry {
        std::string name;
        bool folder;
    };
    std::vector<CEntry> entries;
    std::error_code ec;
    for (const morvex::CFolderEntry& entry : morvex::ListFolder(shown, ec)) {
        if (entry.isFolder) {
            // A link to a folder is never followed: no loops, no tapes from elsewhere.
            if (recursive && !entry.isLink) entries.push_back({entry.name, true});
        } else if (IsTapeName(entry.name)) {
            entries.push_back({entry.name, false});
        }
    }
    // Entries gathered before the error are dropped, so a folder read only in part yields one
    // problem and no tapes.
    if (ec) {
        out.push_back({shown, relative, Fill(Tr("cannot read the folder (%1)"), {morvex::ReasonText(ec)})});
        return;
    }
    // Files and folders are sorted together, by byte value: "a.up", folder "b", "c.up" puts the
    // tapes of "b" in the middle, and "Z.up" comes before "a.up".
    std::sort(entries.begin(), entries.end(), [](const CEntry& a, const CEntry& b) { return a.name < b.name; });
    for (const CEntry& entry : entries) {
        if (entry.folder) {
            // `relative` starts empty, so the first level gives "sub" and the next "sub" joined
            // with its child, never a leading separator.
            CollectFolder(JoinPath(shown, entry.name), JoinPath(relative, entry.name), recursive, out);
        } else {
            out.push_back({JoinPath(shown, entry.name), relative, {}});
        }
    }
}

}  // namespace

std::vector<CInputTape> CollectTapes(const std::vector<std::string>& arguments, bool recursive) {
    std::vector<CInputTape> tapes;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        // A name that does not exist is no directory either and goes on as a tape.
        if (!fs::is_directory(morvex::ToFsPath(argument), ec)) {
            tapes.push_back({argument, {}, {}});
            continue;
        }
        const std::size_t first = tapes.size();
        CollectFolder(argument, {}, recursive, tapes);
        // An unreadable folder has already added its problem entry, so it is not also reported as
        // having no tapes.
        if (tapes.size() == first) {
            tapes.push_back({argument, {},
                             recursive ? Tr("no *.up or *.ptp files in this folder or below it")
                                       : Tr("no *.up or *.ptp files in this folder")});
        }
    }
    return tapes;
}

}  // namespace batch
