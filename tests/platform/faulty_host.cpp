// Loaded ahead of the C library into a program under test, it makes the host fail the way
// hosts fail rarely: FAULTY_WRITE_MATCH=TEXT makes every write to a file whose name holds TEXT
// (as /proc shows it: with " (deleted)" after it for a file without a name) take nothing and
// name no reason (it returns 0); FAULTY_LISTING_AFTER=N makes every directory listing fail (EIO) after
// its first N entries; FAULTY_THREADS=N lets N threads start and no more (EAGAIN), as a process
// limit or an address space without room for their stacks would. Everything else goes through.
#include <dirent.h>
#include <pthread.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

bool writesNothing(int fd) {
    const char* wanted = std::getenv("FAULTY_WRITE_MATCH");
    if (wanted == nullptr || *wanted == '\0') return false;
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length < 0) return false;
    target[length] = '\0';
    return std::strstr(target, wanted) != nullptr;
}

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using ReadDirectoryFunction = dirent* (*)(DIR*);

std::mutex g_counts;
std::map<DIR*, long> g_entries;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

dirent* readEntry(const char* name, DIR* stream) {
    const char* after = std::getenv("FAULTY_LISTING_AFTER");
    if (after != nullptr) {
        const std::lock_guard<std::mutex> hold(g_counts);
        if (g_entries[stream]++ >= std::atol(after)) {
            errno = EIO;
            return nullptr;
        }
    }
    return next<ReadDirectoryFunction>(name)(stream);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    static std::atomic<long> started{0};
    const char* most = std::getenv("FAULTY_THREADS");
    if (most != nullptr && started.fetch_add(1) >= std::atol(most)) return EAGAIN;
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    return next<Create>("pthread_create")(thread, attributes, start, argument);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    if (count > 0 && writesNothing(fd)) return 0;
    return next<WriteFunction>("write")(fd, bytes, count);
}

extern "C" dirent* readdir(DIR* stream) { return readEntry("readdir", stream); }
extern "C" dirent64* readdir64(DIR* stream) { return reinterpret_cast<dirent64*>(readEntry("readdir64", stream)); }

extern "C" int closedir(DIR* stream) {
    {
        const std::lock_guard<std::mutex> hold(g_counts);
        g_entries.erase(stream);
    }
    return next<int (*)(DIR*)>("closedir")(stream);
}
