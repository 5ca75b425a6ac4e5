#include "platform/whole_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace sinedd::platform {

namespace {

// The hidden names of the files in progress, where the end of a stopped process can read them
// without allocating: fixed buffers, each claimed by one file at a time. Initialised at compile
// time, so that the two megabytes stay untouched zero pages until a file needs its slot.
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

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The longest name the directory's file system takes.
std::size_t longestNameIn(const std::string& directory) {
    const long limit = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// A hidden name of this process never used before by it.
std::string nextHiddenName(const std::string& path) {
    static std::atomic<unsigned long> made{0};
    return hiddenName(path, static_cast<long>(::getpid()), made.fetch_add(1), longestNameIn(directoryOf(path)));
}

// Puts the file at a hidden name beside its final one by `make` (false, with errno, when it
// could not), that name held in a slot for removeUnfinishedFiles. A name left by an earlier
// process of the same number is passed over.
template <typename Make>
bool nameBeside(WholeFile& file, const Make& make) {
    for (;;) {
        const std::string name = nextHiddenName(file.path);
        file.slot = claimSlot(name);
        if (make(name)) {
            file.temporary = name;
            return true;
        }
        const int error = errno;
        releaseSlot(file.slot);
        file.slot = -1;
        errno = error;
        if (error != EEXIST) return false;
    }
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int abandonedWith(WholeFile& file, int error) {
    abandonWholeFile(file);
    return error;
}

}  // namespace

std::string hiddenName(const std::string& path, long process, unsigned long count, std::size_t longestName) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string tail = "." + std::to_string(process) + "-" + std::to_string(count);
    // The process and the count make the name unique; the final name's part only helps a
    // person see whose it is, and gives way. Cut where a character starts.
    const std::size_t room = longestName > tail.size() + 2 ? longestName - tail.size() - 1 : 1;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return directoryOf(path) + "." + name + tail;
}

int beginWholeFile(const std::string& path, WholeFile& file, bool readable) {
    file = WholeFile{};
    file.path = path;
    // Where the file system can, the file has no name at all until it is whole: nothing is left
    // behind by a process killed outright, and the directory is not held while its inode is
    // made. That is Linux's O_TMPFILE, and the name comes by way of /proc, so a host without
    // either writes under a hidden name, as does a file system that refuses it.
    const int access = readable ? O_RDWR : O_WRONLY;
#if defined(O_TMPFILE) && !defined(SINEDD_POSIX_HOST)
    static const bool procAtHand = ::access("/proc/self/fd", X_OK) == 0;
    const std::string directory = directoryOf(path);
    // twin: a hidden temporary name renamed into place
    file.fd = procAtHand ? ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | access | O_CLOEXEC, 0666) : -1;
#else
    file.fd = -1;
#endif
    if (file.fd >= 0) {
        file.unnamed = true;
        return 0;
    }
    const bool made = nameBeside(file, [&](const std::string& name) {
        file.fd = ::open(name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return file.fd >= 0;
    });
    return made ? 0 : abandonedWith(file, errno);
}

int commitWholeFile(WholeFile& file) {
    if (file.unnamed) {
        // Given the final name at once when it is free; else a hidden one, renamed over the old file.
        const std::string self = descriptorPath(file.fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST) return abandonedWith(file, errno);
            const bool named = nameBeside(file, [&](const std::string& name) {
                return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
            });
            if (!named) return abandonedWith(file, errno);
        }
        file.unnamed = false;
        // From here the file has a name: should the close fail, it is no longer under it.
        if (file.temporary.empty()) file.temporary = file.path;
    }
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0 && errno != EINTR) return abandonedWith(file, errno);
    if (file.temporary != file.path && ::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
        return abandonedWith(file, errno);
    }
    file.temporary.clear();
    releaseSlot(file.slot);
    file.slot = -1;
    return 0;
}

void abandonWholeFile(WholeFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    file.unnamed = false;
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    file.temporary.clear();
    releaseSlot(file.slot);
    file.slot = -1;
}

void removeUnfinishedFiles() {
    for (Slot& slot : g_slots) {
        if (slot.used.load()) ::unlink(slot.path);
    }
}

}  // namespace sinedd::platform
