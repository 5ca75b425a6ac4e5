#include "season/host.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "season/season_error.hpp"

namespace sinedd::season {

namespace {

// The temporary names of the outputs in progress, where a signal handler can read them:
// fixed buffers, each claimed by one output at a time. Initialised at compile time, so that
// the two megabytes stay untouched zero pages until an output needs its slot.
constexpr int kSlots = 512;
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX]{};
};
constinit Slot g_slots[kSlots];
std::mutex g_slotClaims;

int claimSlot(const std::string& temporary) {
    if (temporary.size() >= PATH_MAX) return -1;
    const std::lock_guard<std::mutex> hold(g_slotClaims);
    for (int i = 0; i < kSlots; ++i) {
        if (!g_slots[i].used.load()) {
            std::memcpy(g_slots[i].path, temporary.c_str(), temporary.size() + 1);
            g_slots[i].used.store(true);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) g_slots[slot].used.store(false);
}

extern "C" void removeOutputsAndEnd(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.used.load()) unlink(slot.path);
    }
    // Ended as the signal would have ended it, so that the caller sees which one did.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

[[noreturn]] void fail(const std::string& what, int error) {
    throw SeasonError{kExitTrouble, what + ": " + systemMessage(error)};
}

}  // namespace

std::string systemMessage(int error) {
    char text[256];
    return strerror_r(error, text, sizeof text);
}

std::size_t readBytes(int fd, char* bytes, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, bytes, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) fail("read", errno);
    }
}

void writeBytes(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

int openForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SeasonError{kExitTrouble, systemMessage(errno)};
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        throw SeasonError{kExitTrouble, systemMessage(EISDIR)};
    }
    return fd;
}

void closeFile(int fd) { close(fd); }

bool isDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> weatherFilesIn(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) fail(directory, errno);
    // The summary may be going to a file of this very directory (`sinedd-season . > all.csv`):
    // like the season outputs, it is the program's own and no station.
    struct stat output {};
    struct stat here {};
    const bool outputIsFile = fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode);
    const bool outputIsHere = outputIsFile && fstat(dirfd(listing), &here) == 0 && here.st_dev == output.st_dev;
    const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
    std::vector<std::string> names;
    // The entry's own type and inode number answer for most files without a stat of each,
    // which a directory of a thousand stations would otherwise wait for before any is read.
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= 4 || name.front() == '.' || !(name.ends_with(".csv") || name.ends_with(".CSV")) ||
            name.ends_with(".season.csv")) {
            continue;
        }
        if (outputIsHere && entry->d_ino == output.st_ino) continue;
        if (entry->d_type == DT_DIR) continue;
        // twin: stat of each entry
        if (entry->d_type != DT_REG) {
            // A link or a file system that does not say: its target decides. One that cannot
            // be looked at stays in, for its opening to say why.
            struct stat status {};
            if (stat((prefix + std::string(name)).c_str(), &status) == 0) {
                if (S_ISDIR(status.st_mode)) continue;
                if (outputIsFile && status.st_dev == output.st_dev && status.st_ino == output.st_ino) continue;
            }
        }
        names.emplace_back(name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name.insert(0, prefix);
    return names;
}

void makeDirectories(const std::string& path) {
    if (path.empty() || isDirectory(path)) return;
    const std::size_t slash = path.find_last_of('/', path.size() - 2);
    if (slash != std::string::npos && slash > 0) makeDirectories(path.substr(0, slash));
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail(path, errno);
}

namespace {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A hidden name beside the file's own, of this process and never used before by it.
std::string siblingName(const std::string& path) {
    static std::atomic<unsigned long> made{0};
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return directoryOf(path) + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(made.fetch_add(1));
}

// Puts the output's file at a hidden name beside its final one by `make` (false, with errno,
// when it could not), that name held in a slot for the signal handler to remove. A name left
// by an earlier process of the same number is passed over.
template <typename Make>
bool nameBeside(Output& output, const Make& make) {
    for (;;) {
        const std::string name = siblingName(output.path);
        output.slot = claimSlot(name);
        if (make(name)) {
            output.temporary = name;
            return true;
        }
        const int error = errno;
        releaseSlot(output.slot);
        output.slot = -1;
        errno = error;
        if (error != EEXIST) return false;
    }
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

Output beginOutput(const std::string& path) {
    Output output;
    output.path = path;
    // Where the file system can, the file has no name at all until it is whole: nothing is
    // left behind by a run killed outright, and the directory is not held while its inode is made.
    // The name comes by way of /proc, so a host without it writes under a temporary name.
    static const bool procAtHand = access("/proc/self/fd", X_OK) == 0;
    const std::string directory = directoryOf(path);
    // twin: a hidden temporary name renamed into place
    output.fd = procAtHand ? open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (output.fd >= 0) {
        output.unnamed = true;
        return output;
    }
    const bool made = nameBeside(output, [&](const std::string& name) {
        output.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return output.fd >= 0;
    });
    if (!made) fail(path, errno);
    return output;
}

void commitOutput(Output& output) {
    if (output.unnamed) {
        // Given the final name at once when it is free; else a temporary one, renamed over the old file.
        const std::string self = descriptorPath(output.fd);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, output.path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST) {
                const int error = errno;
                abandonOutput(output);
                fail(output.path, error);
            }
            const bool named = nameBeside(output, [&](const std::string& name) {
                return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
            });
            if (!named) {
                const int error = errno;
                abandonOutput(output);
                fail(output.path, error);
            }
        }
        output.unnamed = false;
    }
    if (close(output.fd) != 0) {
        const int error = errno;
        output.fd = -1;
        if (output.temporary.empty()) unlink(output.path.c_str());
        abandonOutput(output);
        fail(output.path, error);
    }
    output.fd = -1;
    if (!output.temporary.empty() && rename(output.temporary.c_str(), output.path.c_str()) != 0) {
        const int error = errno;
        abandonOutput(output);
        fail(output.path, error);
    }
    output.temporary.clear();
    releaseSlot(output.slot);
    output.slot = -1;
}

void abandonOutput(Output& output) {
    if (output.fd >= 0) close(output.fd);
    output.fd = -1;
    output.unnamed = false;
    if (!output.temporary.empty()) unlink(output.temporary.c_str());
    output.temporary.clear();
    releaseSlot(output.slot);
    output.slot = -1;
}

void writeOutputFile(const std::string& path, const std::string& text) {
    Output output = beginOutput(path);
    try {
        writeBytes(output.fd, text.data(), text.size());
    } catch (const SeasonError& error) {
        abandonOutput(output);
        throw SeasonError{error.status, path + ": " + error.message};
    }
    commitOutput(output);
}

void removeOutputsOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        // A signal ignored at the start stays ignored, as the shell meant.
        if (now.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeOutputsAndEnd;
        sigemptyset(&handler.sa_mask);
        sigaction(signal, &handler, nullptr);
    }
}

bool isTerminal(int fd) { return isatty(fd) == 1; }

unsigned processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace sinedd::season
