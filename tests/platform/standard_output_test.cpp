#include "platform/standard_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "core/run_end.hpp"
#include "core/errors.hpp"

namespace sinedd::platform {
namespace {

// Runs `body` in a child process, whose standard streams it may change at will; gives the
// child's exit code.
int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST(StandardOutput, AClosedPipeEndsTheRunWithCode141) {
    const int code = inChild([] {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (::pipe(ends) != 0) return 1;
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        try {
            writeStandardOutput("day line\r\n");
            flushStandardOutput();
        } catch (const StopRequest& stop) {
            // Nothing more is written, and nothing more fails, after the first failure.
            writeStandardOutput("more");
            flushStandardOutput();
            return stop.exitCode == 141 ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(code, 0);
}

TEST(StandardOutput, AnyOtherFailedWriteIsDeviceError57) {
    const int code = inChild([] {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0) return 1;
        ::dup2(full, STDOUT_FILENO);
        try {
            writeStandardOutput("x");
            flushStandardOutput();
        } catch (const RunError& error) {
            return error.number == 57 ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(code, 0);
}

TEST(StandardOutput, EveryByteArrivesThroughANonBlockingPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    constexpr std::size_t kSize = 1 << 20;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        std::string bytes(kSize, '\0');
        for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>(i * 7);
        writeStandardOutput(bytes);
        flushStandardOutput();
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string received;
    char buffer[4096];
    // A slow reader, so that the writer meets a full pipe again and again.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
        if (received.size() % (64 * 1024) < sizeof buffer) ::usleep(1000);
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(received.size(), kSize);
    for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(received[i], static_cast<char>(i * 7)) << i;
}

TEST(StandardOutput, ClosedStandardStreamsAreOpenedOnDevNull) {
    const int code = inChild([] {
        struct stat null {};
        if (::stat("/dev/null", &null) != 0) return 1;
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        openClosedStandardStreams();
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat status {};
            if (::fstat(fd, &status) != 0 || status.st_rdev != null.st_rdev) return 10 + fd;
            const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
            if (mode != (fd == 0 ? O_RDONLY : O_WRONLY)) return 20 + fd;
        }
        // A file opened now does not land on a standard stream.
        return ::open("/dev/null", O_RDONLY) > STDERR_FILENO ? 0 : 30;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace sinedd::platform
