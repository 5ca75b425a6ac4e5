/*
 * Makes a temporary directory tree for runs, reads and writes whole files in it, and moves the
 * process into a run directory and back. Setup failures stop the process through check, while
 * removal ignores errors. RunPlace changes state of the whole process, so its objects must end in
 * the reverse order of their making.
 */
#include "support/run_scratch.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/checks.hpp"

namespace sinedd::fuzzrun {

using fuzzing::check;
using fuzzing::propertyFailed;

namespace {

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so the pattern is a writable string and afterwards
    // holds the real path. An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sinedd-run-XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made", pattern);
    base_ = pattern;
    run_ = base_ + "/run";
    check(::mkdir(run_.c_str(), 0700) == 0, "a scratch directory can be made", run_);
}

ScratchDirectory::~ScratchDirectory() { removeTree(base_); }

void ScratchDirectory::clear() const {
    for (const std::string& name : entriesOf(run_)) removeTree(run_ + "/" + name);
}

std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    check(dir != nullptr, "the scratch directory can be listed", directory);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives the same empty string as an empty file, and a read error ends
// the loop with the bytes gathered so far.
std::string readWholeFile(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char block[8192];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "a scratch file can be written", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each turn goes on from what is done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        check(n > 0, "a scratch file can be written", path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

int openDescriptorCount() {
    // The listing's own descriptor is among those counted, the same every time.
    return static_cast<int>(entriesOf("/proc/self/fd").size());
}

RunPlace::RunPlace(const std::string& directory) {
    savedDirectory_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The copies start at descriptor 3, out of the way of the dup2 calls onto 0 and 1.
    savedInput_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    savedOutput_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    check(savedDirectory_ >= 0 && savedInput_ >= 0 && savedOutput_ >= 0, "the fuzzing process's places can be kept");
    // Descriptors 0 and 1 are known to be open here, so this one gets another number and closing
    // it leaves both streams in place.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    check(null >= 0, "/dev/null can be opened");
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    check(::chdir(directory.c_str()) == 0, "the run directory can be entered", directory);
}

RunPlace::~RunPlace() {
    // Going back through the descriptor needs no path, so it works even if the old directory was
    // renamed meanwhile.
    if (::fchdir(savedDirectory_) != 0) propertyFailed("the fuzzing process's directory comes back");
    ::dup2(savedInput_, STDIN_FILENO);
    ::dup2(savedOutput_, STDOUT_FILENO);
    ::close(savedInput_);
    ::close(savedOutput_);
    ::close(savedDirectory_);
}

}  // namespace sinedd::fuzzrun
