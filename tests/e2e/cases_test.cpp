// Every directory under tests/e2e/cases/ is one run of the program with both standard streams
// redirected:
//   files/    what the run's directory holds at the start
//   stdin     the bytes of standard input (absent: none)
//   stdout    the expected standard output; these marks stand for machine-dependent pieces:
//               @@CWD@@     the directory line's path: the run directory without its leading
//                           "/", with "\" for "/"
//               @@DIGITS@@  one or more decimal digits
//               @@LOC@@     a location field, four and four upper-case hex digits with ":"
//   exit      the expected exit code (absent: 0)
//   expect/   files the run must leave, byte for byte. Every other file of files/ must be left
//             as it was, and the run may create nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(SINEDD_SOURCE_DIR) / "tests" / "e2e" / "cases";

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCases)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string directoryLinePath(const std::string& directory) {
    std::string path = directory.substr(1);
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Matches actual bytes against the expected pattern; on failure, gives the offset in actual
// where they part.
bool matchesPattern(const std::string& pattern, const std::string& actual, const std::string& cwd,
                    std::size_t& failedAt) {
    std::size_t p = 0, a = 0;
    while (p < pattern.size()) {
        if (pattern.compare(p, 7, "@@CWD@@") == 0) {
            if (actual.compare(a, cwd.size(), cwd) != 0) break;
            p += 7;
            a += cwd.size();
        } else if (pattern.compare(p, 10, "@@DIGITS@@") == 0) {
            const std::size_t start = a;
            while (a < actual.size() && actual[a] >= '0' && actual[a] <= '9') ++a;
            if (a == start) break;
            p += 10;
        } else if (pattern.compare(p, 7, "@@LOC@@") == 0) {
            if (a + 9 > actual.size()) break;
            bool ok = actual[a + 4] == ':';
            for (int i = 0; i < 9; ++i) {
                if (i != 4) ok = ok && isHex(actual[a + static_cast<std::size_t>(i)]);
            }
            if (!ok) break;
            p += 7;
            a += 9;
        } else {
            if (a >= actual.size() || actual[a] != pattern[p]) break;
            ++p;
            ++a;
        }
    }
    failedAt = a;
    return p == pattern.size() && a == actual.size();
}

std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = readFile(entry.path().string());
        }
    }
    return files;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, Run) {
    const fs::path dir = kCases / GetParam();
    const std::string run = makeTempDirectory();
    if (fs::exists(dir / "files")) copyTree((dir / "files").string(), run);
    const auto before = filesUnder(run);
    const std::string input = fs::exists(dir / "stdin") ? readFile((dir / "stdin").string()) : "";

    const ProcessResult result = runProgram(SINEDD_BINARY, run, input, 120);
    ASSERT_FALSE(result.timedOut) << "the run did not end; its output so far:\n" << visible(result.standardOutput);
    ASSERT_EQ(result.signal, 0) << "killed by signal " << result.signal;

    const int expectedExit = fs::exists(dir / "exit") ? std::stoi(readFile((dir / "exit").string())) : 0;
    EXPECT_EQ(result.exitCode, expectedExit);
    EXPECT_EQ(result.standardError, "");

    if (fs::exists(dir / "stdout")) {
        const std::string expected = readFile((dir / "stdout").string());
        std::size_t failedAt = 0;
        EXPECT_TRUE(matchesPattern(expected, result.standardOutput, directoryLinePath(run), failedAt))
            << "standard output parts from the expected at byte " << failedAt << "\n--- expected:\n"
            << visible(expected) << "\n--- actual:\n"
            << visible(result.standardOutput);
    }

    const auto expectedFiles = filesUnder(dir / "expect");
    const auto after = filesUnder(run);
    for (const auto& [name, bytes] : expectedFiles) {
        const auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " was not written";
        } else {
            EXPECT_EQ(visible(found->second), visible(bytes)) << "in " << name;
        }
    }
    for (const auto& [name, bytes] : after) {
        if (expectedFiles.count(name) != 0) continue;
        const auto original = before.find(name);
        if (original == before.end()) {
            ADD_FAILURE() << "the run created " << name << ":\n" << visible(bytes);
        } else {
            EXPECT_EQ(visible(bytes), visible(original->second)) << name << " was changed";
        }
    }
    for (const auto& [name, bytes] : before) {
        if (after.count(name) == 0 && expectedFiles.count(name) == 0) ADD_FAILURE() << name << " was removed";
    }
    removeTree(run);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace sinedd::testing
