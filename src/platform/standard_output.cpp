#include "platform/standard_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/end_of_run.hpp"
#include "errors/errors.hpp"

namespace sinedd::platform {

namespace {

std::string g_buffer;
std::string* g_sink = nullptr;
bool g_broken = false;
constexpr std::size_t kFlushAt = 16 * 1024;
constexpr int kBrokenPipeExit = 141;
constexpr int kDeviceIoError = 57;

}  // namespace

void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0 || opened == fd) continue;
        // The lower descriptors are open by now, so the lowest free one is this one; should
        // it not be, it is moved into place.
        ::dup2(opened, fd);
        ::close(opened);
    }
}

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int writeAllBytes(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

void writeStandardOutput(std::string_view bytes) {
    if (g_sink != nullptr) {
        g_sink->append(bytes);
        return;
    }
    if (g_broken) return;
    g_buffer.append(bytes);
    if (g_buffer.size() >= kFlushAt) flushStandardOutput();
}

void flushStandardOutput() {
    if (g_buffer.empty()) return;
    const int failure = writeAllBytes(STDOUT_FILENO, g_buffer);
    g_buffer.clear();
    if (failure == 0) return;
    // The failure itself ends the run; what is written after it has nowhere to go.
    g_broken = true;
    if (failure == EPIPE) throw StopRequest{kBrokenPipeExit};
    raiseError(kDeviceIoError);
}

void captureStandardOutput(std::string* sink) { g_sink = sink; }

}  // namespace sinedd::platform
