// A lock on a file as another program holds it: through an opening of its own, which flock
// tells apart from any other opening, also one in the same process.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace sinedd::testing {

class HeldLock {
public:
    // `operation` is LOCK_EX or LOCK_SH; the lock is taken without waiting, or not at all.
    HeldLock(const std::string& path, int operation) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && ::flock(fd_, operation | LOCK_NB) == 0;
    }
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// Whether another program could take the lock now.
inline bool lockable(const std::string& path, int operation) { return HeldLock(path, operation).held(); }

}  // namespace sinedd::testing
