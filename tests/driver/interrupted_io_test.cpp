// Interrupted and short reads and writes everywhere in a whole run: the weather file's reads,
// the report's writes and standard output's writes are cut short or interrupted at varying
// points, and the run's report and redirected output come out byte for byte as without them.
// A disk that stops taking bytes at a given point still ends the report exactly there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "driver/error_trap.hpp"
#include "platform/posix_files.hpp"
#include "platform/standard_input.hpp"
#include "platform/standard_output.hpp"
#include "support/process.hpp"

namespace sinedd::testing {
namespace {

// Call n of each kind is interrupted when n is a multiple of `every`; the others move at most
// 1 + (n + phase) mod `most` bytes. A disk limit makes the report's writes fail with ENOSPC
// once that many bytes went to it.
struct Injection {
    long every = 0;          // 0: no interruptions
    std::size_t most = 0;    // 0: no short transfers
    long phase = 0;
    long diskLimit = -1;     // -1: no limit
};

Injection g_plan;
long g_reads = 0, g_writes = 0, g_outputs = 0;
long g_taken = 0;

bool interruptedNow(long call) {
    if (g_plan.every == 0 || call % g_plan.every != 0) return false;
    errno = EINTR;
    return true;
}

std::size_t cut(long call, std::size_t count) {
    if (g_plan.most == 0) return count;
    return std::min(count, 1 + static_cast<std::size_t>(call + g_plan.phase) % g_plan.most);
}

ssize_t injectedRead(int fd, void* buffer, std::size_t count) {
    const long call = ++g_reads;
    if (interruptedNow(call)) return -1;
    return ::read(fd, buffer, cut(call, count));
}

ssize_t injectedWrite(int fd, const void* buffer, std::size_t count) {
    const long call = ++g_writes;
    if (interruptedNow(call)) return -1;
    std::size_t size = cut(call, count);
    if (g_plan.diskLimit >= 0) {
        const auto room = static_cast<std::size_t>(g_plan.diskLimit - g_taken);
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        size = std::min(size, room);
    }
    const ssize_t n = ::write(fd, buffer, size);
    if (n > 0) g_taken += n;
    return n;
}

ssize_t injectedOutputWrite(int fd, const void* buffer, std::size_t count) {
    const long call = ++g_outputs;
    if (interruptedNow(call)) return -1;
    return ::write(fd, buffer, cut(call, count));
}

struct Outcome {
    int exitCode = -1;
    std::string shown;    // redirected standard output, the free-space count blanked out
    std::string report;
};

// The run's own directory differs from run to run, and the free space of the disk changes
// with whatever else runs on the machine.
std::string withoutMachineParts(std::string shown, const std::string& run) {
    std::string line = run.substr(1);
    std::replace(line.begin(), line.end(), '/', '\\');
    const std::size_t at = shown.find(line);
    if (at != std::string::npos) shown.replace(at, line.size(), "RUN");
    const std::size_t free = shown.find(" Bytes free\r\n");
    if (free == std::string::npos) return shown;
    std::size_t start = free;
    while (start > 0 && shown[start - 1] >= '0' && shown[start - 1] <= '9') --start;
    return shown.replace(start, free - start, "N");
}

// One whole run in a child of this process, so that its seams, streams and state are its own.
Outcome runInChild(const std::string& weather, const std::string& keys, const Injection& plan, bool inject) {
    // Removed however the run ends, a missing report included.
    struct Directories {
        ~Directories() {
            removeTree(run);
            removeTree(streams);
        }
        const std::string run = makeTempDirectory();
        const std::string streams = makeTempDirectory();
    } directories;
    const std::string& run = directories.run;
    const std::string& streams = directories.streams;
    writeFile(run + "/SITE1.CSV", weather);
    writeFile(streams + "/keys", keys);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open((streams + "/keys").c_str(), O_RDONLY);
        const int out = ::open((streams + "/shown").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(run.c_str()) != 0) ::_exit(200);
        ::close(in);
        ::close(out);
        // What earlier tests of this process left behind is not the run's.
        platform::resetStandardInput();
        resetErrorTrap();
        g_plan = plan;
        g_reads = g_writes = g_outputs = g_taken = 0;
        if (inject) {
            platform::replaceReadCall(&injectedRead);
            platform::replaceWriteCall(&injectedWrite);
            platform::replaceOutputWriteCall(&injectedOutputWrite);
        } else if (plan.diskLimit >= 0) {
            // The same disk, without the interruptions and short transfers.
            g_plan.every = 0;
            g_plan.most = 0;
            platform::replaceWriteCall(&injectedWrite);
        }
        ::_exit(sinedd::runProgram());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 300 + WTERMSIG(status);
    outcome.shown = withoutMachineParts(readFile(streams + "/shown"), run);
    outcome.report = readFile(run + "/SITE1.SIN");
    return outcome;
}

const std::string kDays = [] {
    // Many blocks of each stream, a quoted date across line ends and a Ctrl-Z that ends it all.
    std::string text = "\"Station, 7\",45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n";
    for (int day = 1; day <= 1200; ++day) {
        text += std::to_string(day % 12 + 1) + "/" + std::to_string(day % 28 + 1) + "/2000," + std::to_string(day % 366) +
                "," + std::to_string(20 + day % 17) + ".5," + std::to_string(day % 11) + "\r\n";
    }
    text += "\"a\r\nb\",7,30,10\r\n\x1aignored";
    return text;
}();

const std::vector<Injection> kPlans = {
    {2, 0, 0},  {0, 1, 0},   {3, 1, 0},  {5, 7, 2},   {7, 100, 3},
    {2, 509, 1}, {11, 13, 5}, {4, 512, 0}, {13, 3, 9},
};

TEST(InterruptedIo, AWholeRunComesOutByteForByteAsWithout) {
    const std::string keys = "15\r28\rSITE1\r ";
    const Outcome plain = runInChild(kDays, keys, Injection{}, false);
    ASSERT_EQ(plain.exitCode, 0) << visible(plain.shown.substr(0, 2000));
    // Enough for several block write-outs of the report and flushes of standard output.
    ASSERT_GT(plain.report.size(), 40000u);
    ASSERT_GT(plain.shown.size(), 40000u);
    for (const Injection& plan : kPlans) {
        SCOPED_TRACE("interrupt every " + std::to_string(plan.every) + ", at most " + std::to_string(plan.most) +
                     " bytes, phase " + std::to_string(plan.phase));
        const Outcome injected = runInChild(kDays, keys, plan, true);
        EXPECT_EQ(injected.exitCode, plain.exitCode);
        EXPECT_TRUE(injected.report == plain.report) << "report: " << injected.report.size() << " bytes, "
                                                     << plain.report.size() << " without injection";
        EXPECT_TRUE(injected.shown == plain.shown) << "standard output: " << injected.shown.size() << " bytes, "
                                                   << plain.shown.size() << " without injection";
    }
}

TEST(InterruptedIo, AFullDiskStillEndsTheReportWhereItStoppedTakingBytes) {
    const std::string keys = "15\r28\rSITE1\r  ";
    const Outcome whole = runInChild(kDays, keys, Injection{}, false);
    ASSERT_EQ(whole.exitCode, 0);
    for (const long limit : {0L, 1L, 511L, 512L, 513L, 7777L, 30000L}) {
        const Outcome plain = runInChild(kDays, keys, Injection{0, 0, 0, limit}, false);
        EXPECT_EQ(plain.exitCode, 61) << "disk of " << limit;
        EXPECT_EQ(plain.report, whole.report.substr(0, static_cast<std::size_t>(limit))) << "disk of " << limit;
        for (const Injection& plan : {Injection{2, 7, 1, limit}, Injection{3, 509, 0, limit}, Injection{0, 1, 0, limit}}) {
            SCOPED_TRACE("disk of " + std::to_string(limit) + ", interrupt every " + std::to_string(plan.every) +
                         ", at most " + std::to_string(plan.most) + " bytes");
            const Outcome injected = runInChild(kDays, keys, plan, true);
            EXPECT_EQ(injected.exitCode, plain.exitCode);
            EXPECT_EQ(injected.report, plain.report);
            EXPECT_TRUE(injected.shown == plain.shown) << visible(injected.shown.substr(injected.shown.size() - 200));
        }
    }
}

// The terminal's writes go through the same call: whatever it cuts or interrupts arrives.
TEST(InterruptedIo, WritesToADescriptorArriveWhole) {
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 256);
    for (const Injection& plan : kPlans) {
        g_plan = plan;
        g_outputs = 0;
        const std::string directory = makeTempDirectory();
        const int fd = ::open((directory + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        platform::replaceOutputWriteCall(&injectedOutputWrite);
        const int failure = platform::writeAllBytes(fd, bytes);
        platform::replaceOutputWriteCall(nullptr);
        ::close(fd);
        EXPECT_EQ(failure, 0);
        EXPECT_TRUE(readFile(directory + "/out") == bytes) << "every " << plan.every << ", at most " << plan.most;
        removeTree(directory);
    }
}

}  // namespace
}  // namespace sinedd::testing
