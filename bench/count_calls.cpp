// Counts the read and write calls of a run file by file. Run the program with
//   LD_PRELOAD=<this library> COUNT_CALLS_OUT=<file>
// and, when it exits, <file> holds a line per file that it read or wrote:
//   <reads> <reads that returned bytes> <bytes read> <writes> <bytes written> <path>
// The kernel's own tally (/proc/<pid>/io) counts every read of the process, the loader's
// included, and cannot say which file a call went to; this one can, since it sees each call.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

struct Tally {
    dev_t device = 0;
    ino_t inode = 0;
    long reads = 0, readsWithBytes = 0, bytesRead = 0;
    long writes = 0, bytesWritten = 0;
    char path[256] = {};
};

constexpr int kFiles = 64;
Tally g_files[kFiles];
int g_fileCount = 0;

ReadFunction realRead() {
    static auto function = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    return function;
}
WriteFunction realWrite() {
    static auto function = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    return function;
}

// The file behind a descriptor, by its device and inode, so that a descriptor number used again
// for another file counts for that one.
Tally* tallyOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return nullptr;
    for (int i = 0; i < g_fileCount; ++i) {
        if (g_files[i].device == status.st_dev && g_files[i].inode == status.st_ino) return &g_files[i];
    }
    if (g_fileCount == kFiles) return nullptr;
    Tally& tally = g_files[g_fileCount++];
    tally.device = status.st_dev;
    tally.inode = status.st_ino;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, tally.path, sizeof tally.path - 1);
    if (length <= 0) std::snprintf(tally.path, sizeof tally.path, "(descriptor %d)", fd);
    return &tally;
}

__attribute__((destructor)) void writeTallies() {
    const char* out = std::getenv("COUNT_CALLS_OUT");
    if (out == nullptr) return;
    const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (int i = 0; i < g_fileCount; ++i) {
        const Tally& t = g_files[i];
        char line[400];
        const int length = std::snprintf(line, sizeof line, "%ld %ld %ld %ld %ld %s\n", t.reads, t.readsWithBytes,
                                          t.bytesRead, t.writes, t.bytesWritten, t.path);
        if (length > 0) realWrite()(fd, line, static_cast<size_t>(length));
    }
    ::close(fd);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    const ssize_t result = realRead()(fd, buffer, count);
    const int saved = errno;
    if (Tally* tally = tallyOf(fd)) {
        ++tally->reads;
        if (result > 0) {
            ++tally->readsWithBytes;
            tally->bytesRead += result;
        }
    }
    errno = saved;
    return result;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    const ssize_t result = realWrite()(fd, buffer, count);
    const int saved = errno;
    if (Tally* tally = tallyOf(fd)) {
        ++tally->writes;
        if (result > 0) tally->bytesWritten += result;
    }
    errno = saved;
    return result;
}
