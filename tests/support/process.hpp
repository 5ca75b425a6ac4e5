// Running the program as a separate process, for tests that need the real thing.
#pragma once

#include <string>

namespace sinedd::testing {

struct ProcessResult {
    int exitCode = -1;      // -1 when the process did not exit normally
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;
    std::string standardOutput;
    std::string standardError;
};

// Runs `program` in `directory` with the given bytes as standard input and standard output
// and error collected; kills it after timeoutSeconds.
ProcessResult runProgram(const std::string& program, const std::string& directory, const std::string& input,
                         int timeoutSeconds = 60);

// Whole files and directories, for fixtures.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// A fresh directory under the system's temporary directory; removed by removeTree.
std::string makeTempDirectory();
void removeTree(const std::string& path);
void copyTree(const std::string& from, const std::string& to);

// Bytes with line ends and control bytes made visible, for failure messages.
std::string visible(const std::string& bytes);

}  // namespace sinedd::testing
