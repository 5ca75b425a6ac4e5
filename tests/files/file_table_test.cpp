#include "files/file_table.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/run_end.hpp"
#include "platform/signals.hpp"
#include "support/child.hpp"
#include "support/file_fixture.hpp"
#include "support/line_ends.hpp"
#include "support/raises.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

// What the hooks saw and what they are to do; reset by each test that sets a hook.
struct CallLog {
    std::vector<std::size_t> readSizes;
    std::vector<std::size_t> writeSizes;
    std::size_t acceptBeforeFailing = static_cast<std::size_t>(-1);
    int failWith = 0;
    std::size_t accepted = 0;
};
CallLog g_log;

ssize_t countingRead(int fd, void* buffer, std::size_t count) {
    g_log.readSizes.push_back(count);
    return ::read(fd, buffer, count);
}

ssize_t failingRead(int, void*, std::size_t) {
    errno = EIO;
    return -1;
}

ssize_t countingWrite(int fd, const void* buffer, std::size_t count) {
    g_log.writeSizes.push_back(count);
    return ::write(fd, buffer, count);
}

// Takes up to acceptBeforeFailing bytes in all, then fails with failWith.
ssize_t fillingWrite(int fd, const void* buffer, std::size_t count) {
    g_log.writeSizes.push_back(count);
    const std::size_t room = g_log.acceptBeforeFailing - g_log.accepted;
    if (room == 0) {
        errno = g_log.failWith;
        return -1;
    }
    const std::size_t taken = count < room ? count : room;
    const ssize_t n = ::write(fd, buffer, taken);
    if (n > 0) g_log.accepted += static_cast<std::size_t>(n);
    return n;
}

int failingClose(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}

// A byte at a time, as a reader takes them from the cursor.
int takeChar(int fileNumber) {
    ReadCursor& cursor = readCursor(fileNumber);
    if (cursor.next == cursor.end && !refillCursor(fileNumber)) return kEndOfFile;
    return *cursor.next++;
}

void writeFileChar(int fileNumber, std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    writeFileText(fileNumber, std::string_view(&c, 1));
}

std::string numbered(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>('a' + i % 23);
    return bytes;
}

std::string takeAll(int fileNumber) {
    std::string taken;
    for (int c = takeChar(fileNumber); c != kEndOfFile; c = takeChar(fileNumber)) taken += static_cast<char>(c);
    return taken;
}

class FileTable : public InTempDirectory {
protected:
    void SetUp() override {
        InTempDirectory::SetUp();
        g_log = CallLog{};
    }
};

// A regular file is read 64 KiB at a time, anything else a block at a time: no read per byte,
// and none after the end was met.
TEST_F(FileTable, ReadsWholeBlocksAndEveryByteInOrder) {
    const std::string bytes = numbered(70000) + std::string("\0\xFF\r\n", 4);
    put("DATA.CSV", bytes);
    platform::replaceReadCall(&countingRead);
    openFile("DATA.csv", "I", 1);
    EXPECT_EQ(takeAll(1), bytes);
    EXPECT_EQ(takeChar(1), kEndOfFile);
    EXPECT_TRUE(atEndOfFile(1));
    EXPECT_EQ(g_log.readSizes, (std::vector<std::size_t>{65536, 65536, 65536}));

    closeAllFiles();
    g_log = CallLog{};
    ASSERT_EQ(::mkfifo(path("PIPE.CSV").c_str(), 0600), 0);
    openFile("PIPE.csv", "I", 1);
    const int writer = ::open(path("PIPE.CSV").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, numbered(1500).data(), 1500), 1500);
    ::close(writer);
    EXPECT_EQ(takeAll(1), numbered(1500));
    EXPECT_EQ(g_log.readSizes, (std::vector<std::size_t>{512, 512, 512, 512}));
}

// Fails every read that would reach past offset 1024, as a disk with a bad spot there would.
ssize_t readFailingPast1024(int fd, void* buffer, std::size_t count) {
    g_log.readSizes.push_back(count);
    if (::lseek(fd, 0, SEEK_CUR) + static_cast<off_t>(count) > 1024) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buffer, count);
}

ssize_t readFailingPast65536(int fd, void* buffer, std::size_t count) {
    if (::lseek(fd, 0, SEEK_CUR) + static_cast<off_t>(count) > 65536) {
        errno = EIO;
        return -1;
    }
    return ::read(fd, buffer, count);
}

// A large read that fails gives way to block reads of the same bytes: the blocks before the
// failing one come out, and the failure comes with that block, as it would block by block.
TEST_F(FileTable, AFailedLargeReadIsReadAgainBlockByBlock) {
    put("DATA.CSV", numbered(3000));
    platform::replaceReadCall(&readFailingPast1024);
    openFile("DATA.csv", "I", 1);
    std::string taken;
    EXPECT_RAISES(75, for (;;) taken += static_cast<char>(takeChar(1)));
    EXPECT_EQ(taken, numbered(1024));
    EXPECT_EQ(g_log.readSizes, (std::vector<std::size_t>{65536, 512, 512, 512}));
}

TEST_F(FileTable, ControlZEndsTheFileAndIsNeverConsumed) {
    put("DATA.CSV", std::string("ab\x1A" "cd\r\n", 7));
    openFile("DATA.csv", "I", 1);
    EXPECT_EQ(takeChar(1), 'a');
    EXPECT_FALSE(atEndOfFile(1));
    EXPECT_EQ(takeChar(1), 'b');
    EXPECT_TRUE(atEndOfFile(1));
    EXPECT_EQ(takeChar(1), kEndOfFile);
    EXPECT_EQ(takeChar(1), kEndOfFile);
    EXPECT_TRUE(atEndOfFile(1));
}

// The first line end decides, wherever it falls: a line feed not followed by a carriage return
// gets one before each line feed of the file; anything else leaves every byte as it is.
TEST_F(FileTable, AFileOfUnixLinesGetsACarriageReturnBeforeEachLineFeed) {
    const std::string far(65535, 'x');   // a first line feed as the first large read's last byte
    struct Row {
        const char* what;
        std::string bytes;
        bool unix;
    };
    const Row rows[] = {
        {"line feeds", "ab\ncd\n\nef", true},
        {"a line feed first", "\nab\r\ncd", true},
        {"a line feed alone", "\n", true},
        {"a held line feed, then a byte", far + "\ny\nz", true},
        {"a held line feed at the end", far + "\n", true},
        {"a held line feed, then a carriage return", far + "\n\ry\nz", false},
        {"line feed and carriage return", "ab\n\rcd\n", false},
        {"carriage return and line feed", "ab\r\ncd\nef\r\n", false},
        {"a carriage return first", "ab\rcd\nef\n", false},
        {"a Ctrl-Z first", "ab\x1A\ncd\n", false},
        {"no line end", "abc", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        put("DATA.CSV", row.bytes);
        openFile("DATA.csv", "I", 1);
        const std::string expected = row.unix ? withCarriageReturnBeforeEachLineFeed(row.bytes) : row.bytes;
        const std::string shown = expected.substr(0, expected.find('\x1A'));
        EXPECT_EQ(takeAll(1), shown);
        EXPECT_TRUE(atEndOfFile(1));
        closeAllFiles();
    }
}

// Made longer by its carriage returns, a regular file still comes in whole blocks, as the same
// file written with CR LF would; a read that fails comes after the bytes before it.
TEST_F(FileTable, UnixLinesComeInTheBlocksOfTheirCarriageReturnFile) {
    std::string bytes;
    for (int line = 0; line < 20000; ++line) bytes += numbered(static_cast<std::size_t>(line % 17)) + "\n";
    put("DATA.CSV", bytes);
    openFile("DATA.csv", "I", 1);
    const std::string expected = withCarriageReturnBeforeEachLineFeed(bytes);
    std::string taken;
    std::vector<std::size_t> blocks;
    ReadCursor& cursor = readCursor(1);
    while (refillCursor(1)) {
        blocks.push_back(static_cast<std::size_t>(cursor.end - cursor.next));
        taken.append(reinterpret_cast<const char*>(cursor.next), blocks.back());
        cursor.next = cursor.end;
    }
    EXPECT_EQ(taken, expected);
    ASSERT_EQ(blocks.size(), (expected.size() + kFileBlockSize - 1) / kFileBlockSize);
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_EQ(blocks[i], kFileBlockSize) << "block " << i;
    closeAllFiles();

    // Failing in the first large read, and in a later one while the bytes of the one before
    // are still being given their carriage returns.
    std::string lines;
    for (int line = 0; line < 8000; ++line) lines += "abcdefghi\n";
    for (const auto& [reads, failsPast] : {std::pair{&readFailingPast1024, 1024}, {&readFailingPast65536, 65536}}) {
        SCOPED_TRACE(failsPast);
        put("DATA.CSV", lines);
        platform::replaceReadCall(reads);
        openFile("DATA.csv", "I", 1);
        std::string before;
        EXPECT_RAISES(75, for (;;) before += static_cast<char>(takeChar(1)));
        EXPECT_EQ(before, withCarriageReturnBeforeEachLineFeed(lines.substr(0, static_cast<std::size_t>(failsPast))));
        closeAllFiles();
    }
}

// From another program, the first line feed may end what it has written so far; the bytes
// after it, when they come, decide.
TEST_F(FileTable, AFifoOfUnixLinesIsDecidedByTheByteAfterItsFirstLineFeed) {
    for (const bool unix : {true, false}) {
        SCOPED_TRACE(unix ? "a line feed" : "a line feed and a carriage return");
        ASSERT_EQ(::mkfifo(path("PIPE.CSV").c_str(), 0600), 0);
        openFile("PIPE.csv", "I", 1);
        const int writer = ::open(path("PIPE.CSV").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, "ab\n", 3), 3);
        EXPECT_EQ(takeChar(1), 'a');
        EXPECT_EQ(takeChar(1), 'b');
        const std::string rest = unix ? std::string("c\n") + numbered(1000) + "\n" : std::string("\rc\n");
        ASSERT_EQ(::write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        ::close(writer);
        const std::string all = "ab\n" + rest;
        EXPECT_EQ(takeAll(1), (unix ? withCarriageReturnBeforeEachLineFeed(all) : all).substr(2));
        closeAllFiles();
        fs::remove(path("PIPE.CSV"));
    }
}

// The reader gives a byte back by moving the cursor back, within its block: the first byte of
// a block included, and also after the end test brought that block in.
TEST_F(FileTable, AByteGivenBackComesAgainAlsoAtABlocksStart) {
    put("DATA.CSV", numbered(1030));
    openFile("DATA.csv", "I", 1);
    ReadCursor& cursor = readCursor(1);
    std::string taken;
    for (std::size_t i = 0; i < 1030; ++i) {
        ASSERT_FALSE(atEndOfFile(1));
        const unsigned char* at = cursor.next;
        const int c = takeChar(1);
        ASSERT_EQ(cursor.next, at + 1) << "byte " << i;
        --cursor.next;
        ASSERT_FALSE(atEndOfFile(1));
        ASSERT_EQ(takeChar(1), c);
        taken += static_cast<char>(c);
    }
    EXPECT_EQ(taken, numbered(1030));
    EXPECT_TRUE(atEndOfFile(1));
}

TEST_F(FileTable, EndTestIsTrueRightAfterTheLastByteWithOrWithoutALineEnd) {
    for (const std::string& bytes : {std::string("x\r\n"), std::string("x"), std::string("x\r\n\x1A")}) {
        put("DATA.CSV", bytes);
        openFile("DATA.csv", "I", 1);
        EXPECT_FALSE(atEndOfFile(1));
        takeChar(1);
        if (bytes.size() > 1) {
            takeChar(1);
            takeChar(1);
        }
        EXPECT_TRUE(atEndOfFile(1)) << visible(bytes);
        closeAllFiles();
    }
    put("DATA.CSV", "x\r\n ");
    openFile("DATA.csv", "I", 1);
    takeChar(1), takeChar(1), takeChar(1);
    EXPECT_FALSE(atEndOfFile(1)) << "a space is no end";
    EXPECT_EQ(takeChar(1), ' ');
}

TEST_F(FileTable, NumbersAndModesRaiseTheirErrors) {
    put("DATA.CSV", "x");
    EXPECT_RAISES(52, openFile("DATA.csv", "I", 0));
    EXPECT_RAISES(52, openFile("DATA.csv", "I", 256));
    EXPECT_RAISES(52, takeChar(1));
    EXPECT_RAISES(52, atEndOfFile(1));
    EXPECT_RAISES(52, isOpenForWriting(0));
    EXPECT_RAISES(52, writeFileChar(2, 'x'));
    // The name rules come before the number.
    EXPECT_RAISES(64, openFile("", "I", 0));

    openFile("DATA.csv", "I", 1);
    openFile("OUT.SIN", "O", 2);
    openFile("DATA.csv", "I", 255);
    EXPECT_RAISES(55, openFile("OTHER.SIN", "O", 1));
    EXPECT_FALSE(isOpenForWriting(1));
    EXPECT_TRUE(isOpenForWriting(2));
    EXPECT_RAISES(54, atEndOfFile(2));
    EXPECT_RAISES(54, takeChar(2));
    EXPECT_RAISES(54, writeFileChar(1, 'x'));
    EXPECT_RAISES(54, writeFileText(255, "x"));
}

TEST_F(FileTable, AFileHeldByAnotherNumberIsAlreadyOpen) {
    put("DATA.CSV", "old weather");
    fs::create_symlink("DATA.CSV", path("DATA.SIN"));
    openFile("DATA.csv", "I", 1);
    // The report name resolves to the weather file itself: refused, and nothing is cut.
    EXPECT_RAISES(55, openFile("DATA.SIN", "O", 2));
    EXPECT_RAISES(52, isOpenForWriting(2));
    closeAllFiles();
    EXPECT_EQ(get("DATA.CSV"), "old weather");

    openFile("OUT.SIN", "O", 2);
    EXPECT_RAISES(55, openFile("OUT.SIN", "I", 1));
    EXPECT_RAISES(55, openFile("OUT.SIN", "O", 3));
    // Two numbers may read one file.
    openFile("DATA.csv", "I", 1);
    openFile("DATA.SIN", "I", 3);
    EXPECT_EQ(takeChar(3), 'o');
}

TEST_F(FileTable, WritingFileIsEmptiedOnlyAtItsFirstWriteOut) {
    put("OLD.SIN", numbered(700));
    openFile("OLD.SIN", "O", 2);
    EXPECT_EQ(get("OLD.SIN"), numbered(700)) << "opening leaves the old content";
    writeFileText(2, "new");
    EXPECT_EQ(get("OLD.SIN"), numbered(700)) << "bytes in the buffer are not yet written";
    closeAllFiles();
    EXPECT_EQ(get("OLD.SIN"), "new") << "nothing is added at closing";

    put("OLD.SIN", numbered(700));
    openFile("OLD.SIN", "O", 2);
    writeFileText(2, std::string(512, 'z'));
    EXPECT_EQ(get("OLD.SIN"), std::string(512, 'z')) << "the first write-out replaces the old text whole";
    closeAllFiles();

    openFile("OLD.SIN", "O", 2);
    closeAllFiles();
    EXPECT_EQ(get("OLD.SIN"), "") << "a report to which nothing was written is left empty";

    openFile("NEW.SIN", "O", 2);
    EXPECT_TRUE(exists("NEW.SIN")) << "a missing file is created at opening";
    closeAllFiles();
    EXPECT_EQ(get("NEW.SIN"), "");
}

TEST_F(FileTable, WritesGoOutInWholeBlocks) {
    platform::replaceWriteCall(&countingWrite);
    openFile("OUT.SIN", "O", 2);
    const std::string bytes = numbered(1300);
    for (std::size_t i = 0; i < 700; ++i) writeFileChar(2, static_cast<std::uint8_t>(bytes[i]));
    writeFileText(2, std::string_view(bytes).substr(700));
    EXPECT_EQ(g_log.writeSizes, (std::vector<std::size_t>{512, 512}));
    closeAllFiles();
    EXPECT_EQ(g_log.writeSizes, (std::vector<std::size_t>{512, 512, 276}));
    EXPECT_EQ(get("OUT.SIN"), bytes);
}

TEST_F(FileTable, FullDiskKeepsWhatItTookAndClosesTheFile) {
    for (const int code : {ENOSPC, EDQUOT, EFBIG}) {
        g_log = CallLog{};
        g_log.acceptBeforeFailing = 700;
        g_log.failWith = code;
        platform::replaceWriteCall(&fillingWrite);
        openFile("OUT.SIN", "O", 2);
        writeFileText(2, numbered(512));
        EXPECT_RAISES(61, writeFileText(2, numbered(600)));
        EXPECT_RAISES(52, writeFileChar(2, 'x')) << "the report is closed at once";
        EXPECT_NO_THROW(closeAllFiles()) << "the end of the run has nothing left to write";
        EXPECT_EQ(get("OUT.SIN"), numbered(512) + numbered(188)) << "error " << code;
    }
}

// The first write takes 100 bytes; a termination signal interrupts the second.
ssize_t writeStoppedAtTheSecond(int fd, const void* buffer, std::size_t count) {
    g_log.writeSizes.push_back(count);
    if (g_log.writeSizes.size() == 1) return ::write(fd, buffer, 100);
    if (g_log.writeSizes.size() == 2) {
        ::raise(SIGTERM);
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buffer, count);
}

// A stop that interrupts a write (a reader that does not read) ends the run from there; what
// the file did not take yet is written at the end, so the file loses nothing it was given.
TEST_F(FileTable, AStopInAWriteKeepsWhatTheFileDidNotTake) {
    openFile("OUT.SIN", "O", 2);
    EXPECT_PASSED(inChild([] {
        platform::installSignalHandlers();
        platform::replaceWriteCall(&writeStoppedAtTheSecond);
        try {
            writeFileText(2, numbered(600));
            ADD_FAILURE() << "the stop was not raised in the write";
        } catch (const StopRequest& stop) {
            EXPECT_EQ(stop.exitCode, 143);
        }
        closeAllFiles();
    }));
    EXPECT_EQ(get("OUT.SIN"), numbered(512)) << "the block the write was given, whole";
}

TEST_F(FileTable, OtherWriteRefusalDropsTheBufferAndKeepsTheFile) {
    g_log.acceptBeforeFailing = 0;
    g_log.failWith = EIO;
    platform::replaceWriteCall(&fillingWrite);
    openFile("OUT.SIN", "O", 2);
    EXPECT_RAISES(75, writeFileText(2, numbered(512)));
    platform::replaceWriteCall(nullptr);
    EXPECT_TRUE(isOpenForWriting(2));
    writeFileText(2, "after");
    closeAllFiles();
    EXPECT_EQ(get("OUT.SIN"), "after");
}

TEST_F(FileTable, CloseAllFreesEveryNumberThenRaisesTheFirstFailure) {
    put("DATA.CSV", "x");
    openFile("DATA.csv", "I", 1);
    openFile("A.SIN", "O", 2);
    openFile("B.SIN", "O", 3);
    writeFileText(2, "for a");
    writeFileText(3, "for b");
    g_log.acceptBeforeFailing = 0;
    g_log.failWith = ENOSPC;
    platform::replaceWriteCall(&fillingWrite);
    EXPECT_RAISES(61, closeAllFiles());
    for (const int number : {1, 2, 3}) EXPECT_RAISES(52, isOpenForWriting(number));
    EXPECT_NO_THROW(closeAllFiles()) << "a second call finds no failure again";
    openFile("A.SIN", "O", 2);  // the numbers are free again
}

TEST_F(FileTable, FailedReadAndFailedCloseRaise75) {
    put("DATA.CSV", "x");
    openFile("DATA.csv", "I", 1);
    platform::replaceReadCall(&failingRead);
    EXPECT_RAISES(75, takeChar(1));
    platform::replaceReadCall(nullptr);
    platform::replaceCloseCall(&failingClose);
    EXPECT_RAISES(75, closeAllFiles());
    platform::replaceCloseCall(nullptr);
    EXPECT_RAISES(52, takeChar(1));
}

// In a child process: the limit must not reach the test process.
TEST_F(FileTable, NoDescriptorLeftIsTooManyFiles) {
    put("DATA.CSV", "x");
    for (const char* mode : {"I", "O"}) {
        EXPECT_PASSED(inChild([&] {
            ASSERT_TRUE(useUpDescriptors());
            EXPECT_RAISES(67, openFile(std::string(mode) == "I" ? "DATA.csv" : "DATA.SIN", mode, 1));
        })) << "mode " << mode;
    }
}

// A program that is running may not be written: another program holds the file.
TEST_F(FileTable, ReportHeldByARunningProgramIsPermissionDenied) {
    fs::copy_file("/bin/sleep", path("BUSY.SIN"));
    fs::permissions(path("BUSY.SIN"), fs::perms::owner_all);
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::execl(path("BUSY.SIN").c_str(), "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the exec has happened the file is not yet busy.
    bool busy = false;
    for (int tries = 0; tries < 200 && !busy; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code ignored;
        busy = fs::read_symlink("/proc/" + std::to_string(sleeper) + "/exe", ignored) == fs::path(path("BUSY.SIN"));
    }
    ASSERT_TRUE(busy);
    try {
        openFile("BUSY.SIN", "O", 2);
        ADD_FAILURE() << "the running program was opened for writing";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, 70);
    }
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

}  // namespace
}  // namespace sinedd::testing
