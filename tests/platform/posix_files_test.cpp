/*
 * Checks how the file functions behave when the system calls beneath them are interrupted, cut
 * short or refused. A test installs a substitute for write, read, close or readdir, calls the
 * platform function on a real descriptor in a temporary directory, then compares the reported
 * failure and count with what the file holds. The substitutes that fail by turn share one call
 * counter, which the fixture sets to zero before each test.
 */
#include "platform/posix_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/file_fixture.hpp"

namespace sinedd::testing {
namespace {

using platform::FileFailure;

int g_calls = 0;

// Every other call is interrupted; the others take at most 7 bytes.
ssize_t interruptedShortWrite(int fd, const void* buffer, std::size_t count) {
    if (++g_calls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buffer, std::min<std::size_t>(count, 7));
}

// The first two calls fail and from the third on the real read runs, so a second readBlock in the
// same test meets no interruption.
ssize_t interruptedRead(int fd, void* buffer, std::size_t count) {
    if (++g_calls < 3) {
        errno = EINTR;
        return -1;
    }
    return ::read(fd, buffer, count);
}

// Zero is no error and leaves errno alone, so the caller has to judge it by the count.
ssize_t writeNothing(int, const void*, std::size_t) { return 0; }

ssize_t failAfterTen(int fd, const void* buffer, std::size_t count) {
    if (g_calls++ == 0) return ::write(fd, buffer, std::min<std::size_t>(count, 10));
    errno = EDQUOT;
    return -1;
}

// The first two entries, then a failure of the disk.
dirent* failingThirdEntry(DIR* stream) {
    // A null entry means the end of the directory as well as a failure; only errno tells them
    // apart.
    if (++g_calls > 2) {
        errno = EIO;
        return nullptr;
    }
    return ::readdir(stream);
}

// The descriptor is really closed before the error is reported, so closing it again could hit a
// file that has since been given the same number.
int interruptedClose(int fd) {
    ::close(fd);
    errno = EINTR;
    return -1;
}

class PosixFiles : public InTempDirectory {
protected:
    void SetUp() override {
        InTempDirectory::SetUp();
        g_calls = 0;
    }
    // O_TRUNC lets one test open the file twice and start from empty each time.
    int openOut() { return ::open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }
};

TEST_F(PosixFiles, WriteAllRetriesInterruptionsAndShortWrites) {
    platform::replaceWriteCall(&interruptedShortWrite);
    const int fd = openOut();
    const std::string bytes(100, 'w');
    const platform::Transfer done =
        platform::writeAll(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ::close(fd);
    EXPECT_EQ(done.failure, FileFailure::None);
    // At 7 bytes a write, 100 bytes take 15 writes (14 × 7 = 98, then 2), each after one
    // interruption: 30 calls.
    EXPECT_EQ(done.bytes, 100u);
    EXPECT_EQ(get("out"), bytes);
}

TEST_F(PosixFiles, WriteAllTellsWhatTheFileTookBeforeItFailed) {
    const std::string bytes(100, 'w');
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    platform::replaceWriteCall(&failAfterTen);
    int fd = openOut();
    platform::Transfer done = platform::writeAll(fd, data, bytes.size());
    ::close(fd);
    EXPECT_EQ(done.failure, FileFailure::NoSpace);
    EXPECT_EQ(done.bytes, 10u);
    EXPECT_EQ(get("out"), bytes.substr(0, 10));

    platform::replaceWriteCall(&writeNothing);
    fd = openOut();
    done = platform::writeAll(fd, data, bytes.size());
    ::close(fd);
    EXPECT_EQ(done.failure, FileFailure::NoSpace) << "a write that takes nothing must not loop forever";
}

TEST_F(PosixFiles, ReadBlockRetriesInterruptions) {
    put("in", "block");
    platform::replaceReadCall(&interruptedRead);
    const int fd = ::open(path("in").c_str(), O_RDONLY);
    unsigned char buffer[512];
    const platform::Transfer got = platform::readBlock(fd, buffer, sizeof buffer);
    EXPECT_EQ(got.failure, FileFailure::None);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got.bytes), "block");
    // Zero bytes without a failure is how the end of the file shows.
    EXPECT_EQ(platform::readBlock(fd, buffer, sizeof buffer).bytes, 0u);
    ::close(fd);
}

TEST_F(PosixFiles, InterruptedCloseCountsAsClosed) {
    platform::replaceCloseCall(&interruptedClose);
    EXPECT_EQ(platform::closeFile(openOut()), FileFailure::None);
}

TEST_F(PosixFiles, APipeHasNoLengthToCut) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(platform::truncateToZero(ends[1]), FileFailure::None);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(PosixFiles, ListingLeavesOutTheDirectoryAndItsParent) {
    put("b.csv", "");
    put("a.CSV", "");
    const platform::Opened here = platform::openCurrentDirectory();
    ASSERT_GE(here.fd, 0);
    std::vector<std::string> names;
    ASSERT_TRUE(platform::listDirectory(here.fd, names));
    // The system gives directory entries in no set order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.CSV", "b.csv"}));
    ::close(here.fd);
}

TEST_F(PosixFiles, AListingThatFailsMidWaySaysSo) {
    for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv"}) put(name, "");
    const platform::Opened here = platform::openCurrentDirectory();
    ASSERT_GE(here.fd, 0);
    platform::replaceReadDirectoryCall(&failingThirdEntry);
    std::vector<platform::DirectoryEntry> entries;
    EXPECT_EQ(platform::readDirectoryEntries(here.fd, entries), EIO);
    // Without this the count would already be past two and the listing would fail on its first
    // entry instead of midway.
    g_calls = 0;
    std::vector<std::string> names;
    EXPECT_FALSE(platform::listDirectory(here.fd, names));
    platform::replaceReadDirectoryCall(nullptr);
    // The descriptor and vector were both used by the failed listing, yet exactly the four files
    // must come back: none skipped, none left over.
    EXPECT_EQ(platform::readDirectoryEntries(here.fd, entries), 0);
    EXPECT_EQ(entries.size(), 4u);
    for (const platform::DirectoryEntry& entry : entries) {
        EXPECT_EQ(entry.type, platform::DirectoryEntry::Type::Regular) << entry.name;
    }
    ::close(here.fd);
}

}  // namespace
}  // namespace sinedd::testing
