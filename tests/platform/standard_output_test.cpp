#include "platform/standard_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/run_end.hpp"
#include "support/child.hpp"
#include "support/raises.hpp"

namespace sinedd::platform {
namespace {

using testing::inChild;

// Each test runs in a child process, whose standard streams it may change at will.

TEST(StandardOutput, AClosedPipeEndsTheRunWithCode141) {
    EXPECT_PASSED(inChild([] {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        try {
            writeStandardOutput("day line\r\n");
            flushStandardOutput();
            ADD_FAILURE() << "the write to a pipe without a reader went through";
        } catch (const StopRequest& stop) {
            // Nothing more is written, and nothing more fails, after the first failure.
            writeStandardOutput("more");
            flushStandardOutput();
            EXPECT_EQ(stop.exitCode, 141);
        }
    }));
}

// Its error number goes where nobody sees it: standard error gets one line that says why, once.
TEST(StandardOutput, AnyOtherFailedWriteIsDeviceError57AndOneLineOnStandardError) {
    EXPECT_PASSED(inChild([] {
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0) << "cannot open /dev/full";
        ::dup2(full, STDOUT_FILENO);
        int error[2];
        ASSERT_EQ(::pipe2(error, O_NONBLOCK), 0);
        ::dup2(error[1], STDERR_FILENO);
        EXPECT_RAISES(57, writeStandardOutput("x"); flushStandardOutput());
        writeStandardOutput("more");
        flushStandardOutput();
        char said[256];
        const ssize_t n = ::read(error[0], said, sizeof said);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(said, static_cast<std::size_t>(n)), "sinedd: standard output: No space left on device\n");
    }));
}

TEST(StandardOutput, EveryByteArrivesThroughANonBlockingPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    constexpr std::size_t kSize = 1 << 20;
    testing::Child child([&] {
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        std::string bytes(kSize, '\0');
        for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>(i * 7);
        writeStandardOutput(bytes);
        flushStandardOutput();
    });
    ::close(ends[1]);
    std::string received;
    char buffer[4096];
    // A slow reader, so that the writer meets a full pipe again and again.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
        if (received.size() % (64 * 1024) < sizeof buffer) ::usleep(1000);
    }
    ::close(ends[0]);
    EXPECT_PASSED(child.wait());
    ASSERT_EQ(received.size(), kSize);
    for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(received[i], static_cast<char>(i * 7)) << i;
}

TEST(StandardOutput, ClosedStandardStreamsAreOpenedOnDevNull) {
    EXPECT_PASSED(inChild([] {
        struct stat null {};
        ASSERT_EQ(::stat("/dev/null", &null), 0);
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        openClosedStandardStreams();
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat status {};
            ASSERT_EQ(::fstat(fd, &status), 0) << "descriptor " << fd;
            EXPECT_EQ(status.st_rdev, null.st_rdev) << "descriptor " << fd;
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, fd == 0 ? O_RDONLY : O_WRONLY) << "descriptor " << fd;
        }
        EXPECT_GT(::open("/dev/null", O_RDONLY), STDERR_FILENO) << "a file opened now lands on a standard stream";
    }));
}

// A bare container may have no /dev/null: the closed streams are held all the same, input at
// its end at once, output refusing every write as a closed stream does (error 57).
TEST(StandardOutput, ClosedStandardStreamsAreHeldWhereThereIsNoNullDevice) {
    const std::vector<std::vector<int>> closings = {{STDIN_FILENO}, {STDOUT_FILENO}, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}};
    for (const std::vector<int>& closed : closings) {
        EXPECT_PASSED(inChild([&] {
            // The line that tells of the failed output is not this test's business.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::close(null);
            for (const int fd : closed) ::close(fd);
            openClosedStandardStreams("/nonexistent/null");
            for (const int fd : closed) {
                ASSERT_NE(::fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " is still closed";
                char byte = 'x';
                EXPECT_EQ(::read(fd, &byte, 1), 0) << "descriptor " << fd << " reads as empty";
                EXPECT_EQ(::write(fd, &byte, 1), -1) << "descriptor " << fd << " takes a write";
            }
            if (closed.front() == STDOUT_FILENO) {
                EXPECT_RAISES(57, writeStandardOutput("x"); flushStandardOutput());
            }
            EXPECT_GT(::open("/", O_RDONLY | O_DIRECTORY), STDERR_FILENO) << "a file opened now lands on a standard stream";
        })) << closed.size() << " closed, the first " << closed.front();
    }
}

}  // namespace
}  // namespace sinedd::platform
