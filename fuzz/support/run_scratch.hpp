// A directory of its own for each run of the whole program inside the fuzzing process, and the
// standard streams taken away from whatever the fuzzing process has on them.
#pragma once

#include <string>
#include <vector>

namespace sinedd::fuzzrun {

// A fresh directory under the system's temporary directory, removed when the process ends;
// runs happen in its subdirectory "run", so that the directory above shows anything a run
// creates beside its own.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& base() const { return base_; }
    const std::string& run() const { return run_; }
    // Empties the run directory.
    void clear() const;

private:
    std::string base_;
    std::string run_;
};

// The names in a directory, sorted.
std::vector<std::string> entriesOf(const std::string& directory);
std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);
// The descriptors the process has open, to see that a run leaves none behind.
int openDescriptorCount();

// While alive: the current directory is `directory`, and descriptors 0 and 1 are /dev/null, so
// that the program sees neither a terminal nor the fuzzing engine's own streams. All comes back
// at its end.
class RunPlace {
public:
    explicit RunPlace(const std::string& directory);
    ~RunPlace();
    RunPlace(const RunPlace&) = delete;
    RunPlace& operator=(const RunPlace&) = delete;

private:
    int savedDirectory_ = -1;
    int savedInput_ = -1;
    int savedOutput_ = -1;
};

}  // namespace sinedd::fuzzrun
