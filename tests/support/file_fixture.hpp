// Unit tests that touch the disk: each runs in a fresh directory of its own, made current, and
// leaves the file table and the system-call seam as it found them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/errors.hpp"
#include "files/file_table.hpp"
#include "platform/posix_files.hpp"
#include "support/process.hpp"

namespace sinedd::testing {

class InTempDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        directory_ = makeTempDirectory();
        std::filesystem::current_path(directory_);
    }

    void TearDown() override {
        platform::replaceReadCall(nullptr);
        platform::replaceWriteCall(nullptr);
        platform::replaceCloseCall(nullptr);
        try {
            closeAllFiles();
        } catch (const RunError&) {
        }
        std::filesystem::current_path(previous_);
        removeTree(directory_);
    }

    std::string path(const std::string& name) const { return directory_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const { writeFile(path(name), bytes); }
    std::string get(const std::string& name) const { return readFile(path(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    std::string directory_;
    std::filesystem::path previous_;
};

}  // namespace sinedd::testing
