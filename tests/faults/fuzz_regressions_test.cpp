// Replays every input the fuzzer once failed on (fuzz/regressions) and the seed
// corpus through the same whole-conversion checks as the fuzz target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "conversion_check.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesIn(const char* folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzRegressions, EveryFindingStaysFixed) {
    for (const auto& file : FilesIn(MORVEX_FUZZ_REGRESSIONS)) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(morvex::invariants::CheckTape(faults::ReadAll(file)), "");
    }
}

TEST(FuzzRegressions, SeedCorpusHolds) {
    const auto files = FilesIn(MORVEX_FUZZ_CORPUS);
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(morvex::invariants::CheckTape(faults::ReadAll(file)), "");
    }
}

// The checks themselves catch what they are meant to catch.
TEST(FuzzRegressions, InvariantsRejectBrokenOutput) {
    using morvex::invariants::Check;
    const std::string head = "TOOL PATH/A.UP\r\nPAINT/PATH\r\nPAINT/TOOL,FULL,1\r\nPAINT/COLOR,4\r\n";
    const std::string tail = "SPINDL/OFF\r\nPAINT/TOOL,NOMORE\r\nEND-OF-PATH";
    EXPECT_EQ(Check(head + "GOTO/1.0000,-0.0000,20.5000\r\n" + tail, "A.UP"), "");
    const char* const broken[] = {
        "GOTO/1.0000,2.0000\r\n",                // two fields
        "GOTO/1.000,2.0000,3.0000\r\n",          // three decimals
        "GOTO/1,2.0000,3.0000\r\n",              // no point
        "FEDRAT/nan\r\n",                        // not a number
        "GOTO/inf,0.0000,0.0000\r\n",            // infinite
        "GOTO/1.0000,2.0000,3.0000\n",           // lone LF
        "STOP\rGOTO/1.0000,2.0000,3.0000\r\n",   // lone CR
        "CIRCLE/1.0000,2.0000,3.0000,0.000000,0.000000,1.000000,-5.0000,0.0600,0.0500,0.0000,0.0000\r\n",
        "LOAD/TOOL,0,ADJUST,0\r\n",
        "X100\r\n",                              // not a record
    };
    for (const char* b : broken) {
        SCOPED_TRACE(b);
        EXPECT_NE(Check(head + b + tail, "A.UP"), "");
    }
    EXPECT_NE(Check(head + tail + "\r\n", "A.UP"), "");          // line end after END-OF-PATH
    EXPECT_NE(Check("TOOL PATH/B.UP" + head.substr(14) + tail, "A.UP"), "");  // wrong name
}

}  // namespace
