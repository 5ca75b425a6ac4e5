#include "platform/posix_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/signals.hpp"

#if defined(__GLIBC__) && defined(SINEDD_POSIX_HOST)
// The POSIX form under its own name, where the C library gives the GNU one by default.
extern "C" int __xpg_strerror_r(int error, char* text, std::size_t size);
#endif

namespace sinedd::platform {

namespace {

// The system calls under reads, writes, closes and locks, which tests may replace.
struct SystemCalls {
    ReadCall read = &::read;
    WriteCall write = &::write;
    CloseCall close = &::close;
    LockCall lock = &::flock;
    ReadDirectoryCall readDirectory = &::readdir;
};
SystemCalls g_calls;

Opened openedOrFailure(int fd) {
    if (fd >= 0) return Opened{fd, FileFailure::None, 0};
    return Opened{-1, failureOf(errno), errno};
}

// O_NONBLOCK keeps the opening of a first-in-first-out file from waiting for its other end;
// reads and writes afterwards wait as usual.
Opened blockingAgain(Opened opened) {
    if (opened.fd < 0) return opened;
    const int flags = ::fcntl(opened.fd, F_GETFL);
    if (flags < 0 || ::fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(opened.fd);
        return Opened{-1, failureOf(error), error};
    }
    return opened;
}

}  // namespace

namespace {

// The two forms of strerror_r, told apart by what they give: the GNU one its own text or the
// buffer, the POSIX one a status, the text in the buffer.
[[maybe_unused]] const char* messageIn(const char* given, const char*) { return given; }
[[maybe_unused]] const char* messageIn(int status, const char* buffer) { return status == 0 ? buffer : "Unknown error"; }

}  // namespace

std::string systemMessage(int error) {
    char text[256];
    text[0] = '\0';
#if defined(__GLIBC__) && defined(SINEDD_POSIX_HOST)
    return messageIn(::__xpg_strerror_r(error, text, sizeof text), text);
#else
    return messageIn(::strerror_r(error, text, sizeof text), text);
#endif
}

FileFailure failureOf(int errorCode) {
    switch (errorCode) {
        case 0:
            return FileFailure::None;
        case ENOENT:
            return FileFailure::NotFound;
        case ENOTDIR:
            return FileFailure::NotADirectory;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFailure::AccessDenied;
        case EISDIR:
            return FileFailure::IsADirectory;
        case EMFILE:
        case ENFILE:
            return FileFailure::NoHandle;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileFailure::NoSpace;
        case ETXTBSY:
        case EWOULDBLOCK:
            return FileFailure::Busy;
        case ELOOP:
        case ENXIO:
            return FileFailure::Unreachable;
        default:
            return FileFailure::Other;
    }
}

// O_PATH (Linux) or O_SEARCH (POSIX): a directory that may be searched but not read still serves
// to open what is in it. A host with neither opens it for reading, which such a directory
// refuses.
#if defined(O_PATH) && !defined(SINEDD_POSIX_HOST)
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kDirectoryFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

Opened openRootDirectory() { return openedOrFailure(::open("/", kDirectoryFlags)); }

Opened openCurrentDirectory() { return openedOrFailure(::open(".", kDirectoryFlags)); }

Opened openDirectoryAt(int directory, const std::string& name) {
    return openedOrFailure(::openat(directory, name.c_str(), kDirectoryFlags));
}

Opened openForReadingAt(int directory, const std::string& name) {
    return blockingAgain(
        openedOrFailure(::openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)));
}

Opened openNamedForReading(const std::string& path) {
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno == EINTR) {
            if (stopRequested()) return Opened{-1, FileFailure::Stopped, EINTR};
            continue;
        }
        if (fd < 0) return openedOrFailure(fd);
        FileIdentity identity;
        if (identify(fd, identity) && identity.directory) {
            ::close(fd);
            return Opened{-1, FileFailure::IsADirectory, EISDIR};
        }
        return Opened{fd, FileFailure::None, 0};
    }
}

Opened openForWritingAt(int directory, const std::string& name, bool create) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
    return blockingAgain(openedOrFailure(::openat(directory, name.c_str(), flags, 0666)));
}

FileFailure lockFile(int fd, bool exclusive) {
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (g_calls.lock(fd, operation) == 0) return FileFailure::None;
        switch (errno) {
            case EINTR:
                continue;
            case ENOLCK:
            case EOPNOTSUPP:
                return FileFailure::None;
            default:
                return failureOf(errno);
        }
    }
}

Opened openDirectoryToLock(const std::string& path) {
    return openedOrFailure(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileFailure waitForLock(int fd) {
    for (;;) {
        if (g_calls.lock(fd, LOCK_EX) == 0) return FileFailure::None;
        switch (errno) {
            case EINTR:
                if (notedStopSignal() != 0) return FileFailure::Stopped;
                continue;
            case ENOLCK:
            case EOPNOTSUPP:
                return FileFailure::None;
            default:
                return failureOf(errno);
        }
    }
}

std::string resolvedPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path : resolved.string();
}

void replaceLockCall(LockCall call) { g_calls.lock = call != nullptr ? call : &::flock; }

namespace {

void describe(const struct stat& status, FileIdentity& identity) {
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.directory = S_ISDIR(status.st_mode);
    identity.regular = S_ISREG(status.st_mode);
    identity.blockDevice = S_ISBLK(status.st_mode);
    identity.characterDevice = S_ISCHR(status.st_mode);
    identity.fifo = S_ISFIFO(status.st_mode);
    identity.socket = S_ISSOCK(status.st_mode);
}

}  // namespace

bool identify(int fd, FileIdentity& identity) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    describe(status, identity);
    return true;
}

int identifyPath(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno;
    describe(status, identity);
    return 0;
}

int makeDirectories(const std::string& path) {
    FileIdentity identity;
    if (path.empty() || (identifyPath(path, identity) == 0 && identity.directory)) return 0;
    const std::size_t slash = path.size() > 1 ? path.find_last_of('/', path.size() - 2) : std::string::npos;
    if (slash != std::string::npos && slash > 0) {
        if (const int error = makeDirectories(path.substr(0, slash)); error != 0) return error;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    // Something else of that name (a file) is no directory to write into.
    if (identifyPath(path, identity) != 0 || !identity.directory) return ENOTDIR;
    return 0;
}

namespace {

std::optional<FileIdentity> regularFileOf(int fd) {
    FileIdentity identity;
    if (identify(fd, identity) && identity.regular) return identity;
    return std::nullopt;
}

}  // namespace

StreamFiles standardStreamFiles() { return {regularFileOf(STDIN_FILENO), regularFileOf(STDOUT_FILENO)}; }

namespace {

DirectoryEntry::Type typeOf(unsigned char type) {
    switch (type) {
        case DT_REG:
            return DirectoryEntry::Type::Regular;
        case DT_DIR:
            return DirectoryEntry::Type::Directory;
        case DT_LNK:
        case DT_UNKNOWN:
            return DirectoryEntry::Type::Unknown;
        default:
            return DirectoryEntry::Type::Other;
    }
}

}  // namespace

int readDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    // fdopendir takes over the descriptor it is given, so it gets a copy.
    const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return errno;
    struct CloseStream {
        void operator()(DIR* stream) const { ::closedir(stream); }
    };
    const std::unique_ptr<DIR, CloseStream> stream(::fdopendir(copy));
    if (!stream) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    for (;;) {
        // The end of the listing and its failure differ only by errno.
        errno = 0;
        const dirent* entry = g_calls.readDirectory(stream.get());
        if (entry == nullptr) return errno;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        entries.push_back(DirectoryEntry{entry->d_name, static_cast<std::uint64_t>(entry->d_ino), typeOf(entry->d_type)});
    }
}

bool listDirectory(int directory, std::vector<std::string>& names) {
    names.clear();
    std::vector<DirectoryEntry> entries;
    const int error = readDirectoryEntries(directory, entries);
    names.reserve(entries.size());
    for (DirectoryEntry& entry : entries) names.push_back(std::move(entry.name));
    return error == 0;
}

void replaceReadDirectoryCall(ReadDirectoryCall call) { g_calls.readDirectory = call != nullptr ? call : &::readdir; }

Transfer readBlock(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = g_calls.read(fd, buffer, size);
        if (n >= 0) return Transfer{static_cast<std::size_t>(n), FileFailure::None, 0};
        if (errno != EINTR) return Transfer{0, failureOf(errno), errno};
        // Nothing is half done: a stop that interrupted the read ends the run from here.
        pollSignals();
        if (notedStopSignal() != 0) return Transfer{0, FileFailure::Stopped, EINTR};
    }
}

Transfer writeAll(int fd, const unsigned char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // Once the run is ending, a reader that does not read (a first-in-first-out file) must
        // not hold it up.
        if (runIsStopping() && !writableWhileStopping(fd)) return Transfer{done, FileFailure::Stopped, EINTR};
        const ssize_t n = g_calls.write(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                if (stopRequested()) return Transfer{done, FileFailure::Stopped, EINTR};
                continue;
            }
            return Transfer{done, failureOf(errno), errno};
        }
        // A file that takes nothing at all and names no reason is full.
        if (n == 0) return Transfer{done, FileFailure::NoSpace, ENOSPC};
        done += static_cast<std::size_t>(n);
    }
    return Transfer{done, FileFailure::None, 0};
}

int appendFileTo(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) return errno;
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::unique_ptr<unsigned char[]> piece(new unsigned char[kPiece]);
    for (;;) {
        const Transfer got = readBlock(from, piece.get(), kPiece);
        if (got.failure != FileFailure::None) return got.error;
        if (got.bytes == 0) return 0;
        const Transfer put = writeAll(to, piece.get(), got.bytes);
        if (put.failure != FileFailure::None) return put.error;
    }
}

FileFailure truncateToZero(int fd) {
    if (::ftruncate(fd, 0) == 0) return FileFailure::None;
    if (errno == EINVAL) return FileFailure::None;
    return failureOf(errno);
}

FileFailure closeFile(int fd) {
    // On Linux the descriptor is released even when close is interrupted; trying again could
    // close a descriptor that another open has reused meanwhile.
    if (g_calls.close(fd) == 0 || errno == EINTR) return FileFailure::None;
    return failureOf(errno);
}

void replaceReadCall(ReadCall call) { g_calls.read = call != nullptr ? call : &::read; }
void replaceWriteCall(WriteCall call) { g_calls.write = call != nullptr ? call : &::write; }
void replaceCloseCall(CloseCall call) { g_calls.close = call != nullptr ? call : &::close; }
void resetSystemCalls() { g_calls = SystemCalls{}; }

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// The processors this process may run on where Linux says (a container or taskset may give it
// fewer than the machine has), else those online.
unsigned processorCount() {
#if defined(__linux__) && !defined(SINEDD_POSIX_HOST)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) return static_cast<unsigned>(online);
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace sinedd::platform
