/*
 * Fixture helpers for whole files and directories, plus a plain way to run the program. Files are
 * read and written in binary mode, so carriage returns and control bytes stay exact. runProgram
 * only fills in the options and leaves the process handling to runCommand.
 */
#include "support/process.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/command.hpp"

namespace sinedd::testing {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string makeTempDirectory() {
    std::string pattern = (fs::temp_directory_path() / "sinedd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Resolves symbolic links in the temporary path, so that it compares equal to what the system
    // reports as the current directory.
    return fs::canonical(pattern).string();
}

// The error code overload keeps a failed removal from throwing, for instance out of a test's
// teardown.
void removeTree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void copyTree(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string visible(const std::string& bytes) {
    std::string out;
    // Unsigned, so that byte E9 prints as \xE9 rather than as a sign-extended negative number.
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            // The real line feed after the written one keeps long output split into lines.
            out += "\\n\n";
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

ProcessResult runProgram(const std::string& program, const std::string& directory, const std::string& input,
                         int timeoutSeconds) {
    CommandOptions options;
    options.directory = directory;
    options.input = input;
    options.timeoutSeconds = timeoutSeconds;
    // Returning by value as ProcessResult drops the peak memory figure.
    return runCommand({program}, options);
}

}  // namespace sinedd::testing
