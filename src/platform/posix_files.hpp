// The file system calls behind the file table and the name lookup, in one thin seam: every
// read, write and close goes through here, so tests can put interruptions, short writes and
// failures in their way.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sinedd::platform {

// Why a call failed, in the terms that the callers turn into error numbers.
enum class FileFailure {
    None,
    NotFound,        // no such file or directory
    NotADirectory,   // a part of the path is not a directory
    AccessDenied,    // permissions, a read-only file system
    IsADirectory,    // a directory where a file is wanted
    NoHandle,        // the process or the system has no descriptor left
    NoSpace,         // the disk, the quota or the file size limit is reached
    Busy,            // another program holds the file (a lease, a running program)
    Unreachable,     // the name leads nowhere usable: a loop of symbolic links, a FIFO that
                     // no program reads
    Stopped,         // a stop of the run came first: a termination signal interrupted the
                     // transfer, or the run is ending and the file would make it wait
    Other,
};
FileFailure failureOf(int errorCode);

struct Opened {
    int fd = -1;
    FileFailure failure = FileFailure::None;
    int error = 0;   // the system's own number, for a message in its words
};

// The system's words for an error number (strerror's), in any thread.
std::string systemMessage(int error);

// Directories as descriptors, so that a name is looked up part by part in the directory that
// the previous part opened, whatever the length of the path above it.
Opened openRootDirectory();
Opened openCurrentDirectory();
Opened openDirectoryAt(int directory, const std::string& name);  // ".." is the parent

// Symbolic links are followed. A first-in-first-out file does not block the opening.
Opened openForReadingAt(int directory, const std::string& name);
// Opens the file a user named to be read, whatever it is: unlike openForReadingAt, the opening
// of a first-in-first-out file waits for its writer, as the user who named it expects. A
// directory is IsADirectory. A stop of the run (stopRequested) ends a wait with Stopped.
Opened openNamedForReading(const std::string& path);
// Never truncates; with `create`, a missing file is made with mode 0666 less the umask.
Opened openForWritingAt(int directory, const std::string& name, bool create);

// A lock on the whole file for as long as the descriptor stays open: exclusive for the one that
// writes it, shared among those that read it. It never waits: a lock that stands in the way,
// also one taken through another opening in this process, is Busy. A file system that keeps no
// locks lets the file go unlocked (None).
FileFailure lockFile(int fd, bool exclusive);

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool directory = false;
    bool regular = false;
    bool blockDevice = false;
    bool characterDevice = false;
    bool fifo = false;
    bool socket = false;
};
bool identify(int fd, FileIdentity& identity);
// The same of a path, a symbolic link followed; gives 0 or the system's error number.
int identifyPath(const std::string& path, FileIdentity& identity);

// Makes the directory and those above it that are missing (mode 0777 less the umask); gives 0
// or the system's error number.
int makeDirectories(const std::string& path);

// The regular files that standard input and standard output are, for those that are one;
// without an allocation, since it is asked after a report may have been created.
struct StreamFiles {
    std::optional<FileIdentity> input;
    std::optional<FileIdentity> output;
};
StreamFiles standardStreamFiles();

// A directory opened to be locked (lockFile, waitForLock): the lock of a whole directory.
Opened openDirectoryToLock(const std::string& path);
// Waits for an exclusive lock on the whole file as long as another holds one. Gives None, or
// Stopped when a noted stop (noteStopSignals) ends the wait; a file system that keeps no locks
// lets it go unlocked (None).
FileFailure waitForLock(int fd);

// The path as the file system resolves it, absolute: links and "." and ".." of the part that
// exists resolved, the rest as written; the path itself when it cannot be made so.
std::string resolvedPath(const std::string& path);

// Tests: the system call under lockFile; nullptr puts back the system's own.
using LockCall = int (*)(int fd, int operation);
void replaceLockCall(LockCall call);

// The names of a directory's entries, without "." and ".."; false when it cannot be read to its end.
bool listDirectory(int directory, std::vector<std::string>& names);

// A directory's entry as the directory itself tells it, without a look at the file: most file
// systems say what it is, so that a directory of thousands needs no stat of each.
struct DirectoryEntry {
    enum class Type { Regular, Directory, Other, Unknown };   // Unknown: a link, or not told
    std::string name;
    std::uint64_t inode = 0;
    Type type = Type::Unknown;
};
// Every entry but "." and ".."; gives 0, or the system's error number when the directory could
// not be opened or read to its end (a listing that fails mid-way is no complete one).
int readDirectoryEntries(int directory, std::vector<DirectoryEntry>& entries);
// Tests: the call that reads the next entry; nullptr puts back the system's own.
using ReadDirectoryCall = struct dirent* (*)(DIR* stream);
void replaceReadDirectoryCall(ReadDirectoryCall call);

struct Transfer {
    std::size_t bytes = 0;
    FileFailure failure = FileFailure::None;
    int error = 0;   // the system's own number; ENOSPC for a write that took nothing
};
// Up to `size` bytes; 0 bytes without a failure is the end of the file. Interruptions are
// retried, after acting on the signal (pollSignals: a stop ends the run from here); a stop noted
// by a program that acts on it itself (noteStopSignals) gives Stopped.
Transfer readBlock(int fd, unsigned char* buffer, std::size_t size);
// All `count` bytes: short writes and interruptions are retried for the rest, except that a
// stop gives Stopped: a termination signal that interrupts a write, and, once the run is
// stopping, a file that takes no more within a short grace (writableWhileStopping). On a
// failure, `bytes` is what the file took before it.
Transfer writeAll(int fd, const unsigned char* bytes, std::size_t count);
// Everything `from` holds, from its start, written to the end of what `to` has so far (a
// scratch file copied into its place); gives 0 or the system's error number.
int appendFileTo(int from, int to);
// Cuts the file to zero length; a file that has no length (a device, a pipe) counts as cut.
FileFailure truncateToZero(int fd);
// The descriptor is gone afterwards whatever the result (an interruption included).
FileFailure closeFile(int fd);

// Tests: the system calls under readBlock, writeAll and closeFile; nullptr puts back the
// system's own.
using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t count);
using WriteCall = ssize_t (*)(int fd, const void* buffer, std::size_t count);
using CloseCall = int (*)(int fd);
void replaceReadCall(ReadCall call);
void replaceWriteCall(WriteCall call);
void replaceCloseCall(CloseCall call);
// Tests: every call the system's own again.
void resetSystemCalls();

// Whether the descriptor is a terminal.
bool isTerminal(int fd);
// The processors this process may run on, 1 at least.
unsigned processorCount();

}  // namespace sinedd::platform
