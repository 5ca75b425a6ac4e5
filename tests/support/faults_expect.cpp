/*
 * Gives tests of faulted runs values they can compare whole. defaultReportOf builds an expected
 * line holding the @@LOC@@ mark, and matchesWithLocation accepts any well-formed location in its
 * place. The other two cut the screen text at a prompt and turn a directory into a map.
 */
#include "support/faults_expect.hpp"

#include <filesystem>

#include "support/process.hpp"

namespace sinedd::testing {

namespace fs = std::filesystem;

namespace {

// Nine characters, hex digits but for the colon at index 4: "00A1:3F2C" passes, "00a1:3F2C" does
// not. Testing the length first keeps the indexing inside the text.
bool isLocation(const std::string& text, std::size_t at) {
    if (at + 9 > text.size()) return false;
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = text[at + i];
        const bool ok = i == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool matchesWithLocation(const std::string& expected, const std::string& text) {
    static const std::string kMark = "@@LOC@@";
    std::size_t e = 0, t = 0;
    while (e < expected.size()) {
        // The mark is 7 characters long but uses up 9 of the text, hence two separate positions.
        if (expected.compare(e, kMark.size(), kMark) == 0) {
            if (!isLocation(text, t)) return false;
            e += kMark.size();
            t += 9;
        } else {
            if (t >= text.size() || text[t] != expected[e]) return false;
            ++e;
            ++t;
        }
    }
    return t == text.size();
}

std::string shownAfterAnswers(const std::string& standardOutput, const std::string& baseName) {
    const std::string prompt = "Filename w/o ext. (.csv):    " + baseName + "\r\n";
    const std::size_t at = standardOutput.find(prompt);
    if (at == std::string::npos) return "";
    return standardOutput.substr(at + prompt.size());
}

std::string defaultReportOf(const std::string& message) {
    return "\r\n" + message + " in line No line number in module MORLAN   at address @@LOC@@\r\n";
}

std::map<std::string, std::string> treeOf(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = entry.path().lexically_relative(directory).string();
        // Links come first because is_directory and is_regular_file follow them.
        if (entry.is_symlink()) {
            files[name] = "<link " + fs::read_symlink(entry.path()).string() + ">";
        } else if (entry.is_directory()) {
            files[name] = "<dir>";
        } else if (entry.is_regular_file()) {
            files[name] = readFile(entry.path().string());
        }
    }
    return files;
}

}  // namespace sinedd::testing
