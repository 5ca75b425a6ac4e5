/*
 * Gives a fuzz process a scratch directory and a way back to where it started.
 * makeScratchDirectory rewrites the arguments, makes the directory and opens g_startDirectory, so
 * it has to run before an InDirectory is built: the destructor returns through that descriptor.
 * unitsFail returns through it too before it hands the message to propertyFailed, and skips this
 * step while the descriptor is still -1. removeScratch runs at exit and deletes what g_scratch
 * names.
 */
#include "support/units_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/checks.hpp"


namespace sinedd::fuzz_units {

namespace {

std::string g_scratch;
int g_startDirectory = -1;  // the directory the process started in

// Runs from atexit, where an escaping exception would terminate the process, so the error code
// overload is used and its result dropped.
void removeScratch() {
    if (g_scratch.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

// The engine's options that name a file or a directory.
constexpr std::string_view kPathOptions[] = {
    "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=",
    "-features_dir=",    "-seed_inputs=",         "-mutation_graph_file=",
};

// An empty path stays empty, so a bare -dict= does not turn into the current directory; corpus
// under /home/f becomes /home/f/corpus.
std::string absolute(const std::string& cwd, std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    return cwd + "/" + std::string(path);
}

}  // namespace

void unitsFail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    char message[4096];
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    // The engine writes the failing input into the current directory when no artifact path
    // is given: the one it started in, not the scratch directory that goes with the process.
    if (g_startDirectory >= 0 && ::fchdir(g_startDirectory) != 0) std::fputs("cannot go back\n", stderr);
    fuzzing::propertyFailed(message);
}

std::string makeScratchDirectory(int* argc, char*** argv) {
    const std::string cwd = std::filesystem::current_path().string();
    // The rewritten arguments live as long as the process.
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    if (argc != nullptr && argv != nullptr && *argv != nullptr) {
        texts.clear();
        for (int i = 0; i < *argc; ++i) {
            const std::string_view argument((*argv)[i]);
            std::string rewritten(argument);
            if (i > 0 && !argument.empty() && argument.front() != '-') {
                rewritten = absolute(cwd, argument);
            } else {
                for (const std::string_view option : kPathOptions) {
                    if (argument.substr(0, option.size()) == option) {
                        rewritten = std::string(option) + absolute(cwd, argument.substr(option.size()));
                    }
                }
            }
            texts.push_back(rewritten);
        }
        pointers.clear();
        // Taken once texts is complete: growing the vector moves its strings, and pointers taken
        // earlier could dangle.
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        *argv = pointers.data();
    }

    // mkdtemp writes the final name over the six X, so this has to be a writable array.
    char pattern[] = "/tmp/SFXXXXXX";
    if (::mkdtemp(pattern) == nullptr) unitsFail("cannot make a scratch directory");
    g_scratch = pattern;
    std::atexit(removeScratch);
    // O_PATH is enough for fchdir and needs no read permission on the directory.
    g_startDirectory = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (g_startDirectory < 0) unitsFail("cannot hold the directory the process started in");
    return g_scratch;
}

InDirectory::InDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) unitsFail("cannot enter %s", path.c_str());
}

InDirectory::~InDirectory() {
    if (::fchdir(g_startDirectory) != 0) unitsFail("cannot go back to the directory the process started in");
}

}  // namespace sinedd::fuzz_units
