// Replays the fuzz findings and the seed corpus through the checks of the
// tool-path fuzz target: CLS reader, tape check and SVG plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "path_check.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PathRegressions, FindingsAndSeedsHold) {
    for (const char* folder : {MORVEX_FUZZ_REGRESSIONS, MORVEX_FUZZ_CORPUS}) {
        for (const auto& file : FilesIn(folder)) {
            SCOPED_TRACE(file.string());
            EXPECT_EQ(morvex::invariants::CheckPathBytes(faults::ReadAll(file)), "");
        }
    }
}

}  // namespace
