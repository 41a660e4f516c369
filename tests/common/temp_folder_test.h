// A test fixture with a folder of its own: made empty before each test, in the
// system's temporary folder under a name of the process and the test, and
// removed after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_bytes.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

class CTempFolderTest : public ::testing::Test {
protected:
    explicit CTempFolderTest(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("morvex-" + m_prefix + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        test_files::RemoveTree(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { test_files::RemoveTree(dir); }

    std::filesystem::path dir;

private:
    std::string m_prefix;
};
