// What the tests of the subcommands share: calling one as the command line does,
// with its output captured, and a fresh folder for each test's files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace command_test {

namespace fs = std::filesystem;

inline const std::string kData = MORVEX_TOOLPATH_TEST_DATA;
inline const std::string kGolden = MORVEX_SOURCE_DIR "/tests/data/golden";
inline const std::string kExamples = MORVEX_SOURCE_DIR "/examples";

// Runs `command` with `args` (args[0] the subcommand's name); stdout and stderr captured.
inline int Invoke(int (*command)(int, char**), std::vector<std::string> args, std::string* out = nullptr,
                  std::string* err = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = command(static_cast<int>(args.size()), argv.data());
    const std::string o = testing::internal::GetCapturedStdout();
    const std::string e = testing::internal::GetCapturedStderr();
    if (out) *out = o;
    if (err) *err = e;
    return status;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own for each test, removed after it.
class Commands : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("morvex-path-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path m_dir;
};

}  // namespace command_test
