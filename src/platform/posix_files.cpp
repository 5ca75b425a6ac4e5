#include "platform/posix_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/signals.hpp"

namespace sinedd::platform {

namespace {

// The system calls under reads, writes, closes and locks, which tests may replace.
struct SystemCalls {
    ReadCall read = &::read;
    WriteCall write = &::write;
    CloseCall close = &::close;
    LockCall lock = &::flock;
};
SystemCalls g_calls;

Opened openedOrFailure(int fd) {
    if (fd >= 0) return Opened{fd, FileFailure::None};
    return Opened{-1, failureOf(errno)};
}

// O_NONBLOCK keeps the opening of a first-in-first-out file from waiting for its other end;
// reads and writes afterwards wait as usual.
Opened blockingAgain(Opened opened) {
    if (opened.fd < 0) return opened;
    const int flags = ::fcntl(opened.fd, F_GETFL);
    if (flags < 0 || ::fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const FileFailure failure = failureOf(errno);
        ::close(opened.fd);
        return Opened{-1, failure};
    }
    return opened;
}

}  // namespace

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

// O_PATH: a directory that may be searched but not read still serves to open what is in it.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

Opened openRootDirectory() { return openedOrFailure(::open("/", kDirectoryFlags)); }

Opened openCurrentDirectory() { return openedOrFailure(::open(".", kDirectoryFlags)); }

Opened openDirectoryAt(int directory, const std::string& name) {
    return openedOrFailure(::openat(directory, name.c_str(), kDirectoryFlags));
}

Opened openForReadingAt(int directory, const std::string& name) {
    return blockingAgain(
        openedOrFailure(::openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)));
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

void replaceLockCall(LockCall call) { g_calls.lock = call != nullptr ? call : &::flock; }

bool identify(int fd, FileIdentity& identity) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.directory = S_ISDIR(status.st_mode);
    identity.regular = S_ISREG(status.st_mode);
    identity.blockDevice = S_ISBLK(status.st_mode);
    return true;
}

namespace {

std::optional<FileIdentity> regularFileOf(int fd) {
    FileIdentity identity;
    if (identify(fd, identity) && identity.regular) return identity;
    return std::nullopt;
}

}  // namespace

StreamFiles standardStreamFiles() { return {regularFileOf(STDIN_FILENO), regularFileOf(STDOUT_FILENO)}; }

bool listDirectory(int directory, std::vector<std::string>& names) {
    names.clear();
    // fdopendir takes over the descriptor it is given, so it gets a copy.
    const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return false;
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        ::close(copy);
        return false;
    }
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    return complete;
}

Transfer readBlock(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = g_calls.read(fd, buffer, size);
        if (n >= 0) return Transfer{static_cast<std::size_t>(n), FileFailure::None};
        if (errno != EINTR) return Transfer{0, failureOf(errno)};
        // Nothing is half done: a stop that interrupted the read ends the run from here.
        pollSignals();
    }
}

Transfer writeAll(int fd, const unsigned char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // Once the run is ending, a reader that does not read (a first-in-first-out file) must
        // not hold it up.
        if (runIsStopping() && !writableWhileStopping(fd)) return Transfer{done, FileFailure::Stopped};
        const ssize_t n = g_calls.write(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                if (stopRequested()) return Transfer{done, FileFailure::Stopped};
                continue;
            }
            return Transfer{done, failureOf(errno)};
        }
        // A file that takes nothing at all and names no reason is full.
        if (n == 0) return Transfer{done, FileFailure::NoSpace};
        done += static_cast<std::size_t>(n);
    }
    return Transfer{done, FileFailure::None};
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

}  // namespace sinedd::platform
