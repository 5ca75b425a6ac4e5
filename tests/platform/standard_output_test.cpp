#include "platform/standard_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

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

TEST(StandardOutput, AnyOtherFailedWriteIsDeviceError57) {
    EXPECT_PASSED(inChild([] {
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0) << "cannot open /dev/full";
        ::dup2(full, STDOUT_FILENO);
        EXPECT_RAISES(57, writeStandardOutput("x"); flushStandardOutput());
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

}  // namespace
}  // namespace sinedd::platform
