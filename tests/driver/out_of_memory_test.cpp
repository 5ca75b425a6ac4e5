// A run whose allocations start failing at any one of them: from that allocation on none
// succeeds, and the run still ends through its error path with 7 (14 where the allocation was a
// text's: the texts' space is exhausted), the default report before the first day and the
// handler after, never by an abort, and it leaves no report when it failed before opening one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <regex>
#include <string>

#include "driver/error_trap.hpp"
#include "driver/run.hpp"
#include "platform/standard_input.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace {

// Allocations left before every one fails; negative: no limit. Only a run's child sets it.
long g_allocationsLeft = -1;

void* allocate(std::size_t size) {
    if (g_allocationsLeft == 0) return nullptr;
    if (g_allocationsLeft > 0) --g_allocationsLeft;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// The whole test program's allocations go through these; outside a run's child they never fail.
void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;   // 300 + n when signal n ended it
    std::string shown;
    bool reportLeft = false;
};

Outcome runWithAllocations(long allowed, const std::string& directory) {
    fs::remove(directory + "/SITE1.SIN");
    const std::string shown = directory + "/../shown-" + std::to_string(::getpid());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open((directory + "/../keys").c_str(), O_RDONLY);
        const int out = ::open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(directory.c_str()) != 0) ::_exit(200);
        ::close(in);
        ::close(out);
        platform::resetStandardInput();
        resetErrorTrap();
        g_allocationsLeft = allowed;
        ::_exit(sinedd::runProgram());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 300 + WTERMSIG(status);
    outcome.shown = readFile(shown);
    outcome.reportLeft = fs::exists(directory + "/SITE1.SIN");
    fs::remove(shown);
    return outcome;
}

// The listing's free space changes while other tests write to the disk.
std::string withoutFreeSpace(const std::string& shown) {
    static const std::regex freeSpace("[0-9]+ Bytes free");
    return visible(std::regex_replace(shown, freeSpace, "N Bytes free"));
}

TEST(OutOfMemory, EveryAllocationThatFailsEndsTheRunWithError7) {
    const std::string top = makeTempDirectory();
    const std::string directory = top + "/run";
    fs::create_directory(directory);
    writeFile(top + "/keys", "50\r86\rSITE1\r  ");
    std::string weather = kStationHeader;
    for (int day = 1; day <= 40; ++day) weather += "1/" + std::to_string(day % 28 + 1) + "/2000," + std::to_string(day) + ",6" + std::to_string(day % 10) + ".5,31\r\n";
    writeFile(directory + "/SITE1.CSV", weather);

    const Outcome whole = runWithAllocations(-1, directory);
    ASSERT_EQ(whole.exitCode, 0) << visible(whole.shown);
    const std::string firstDay = " 1/2/2000,";
    long allowed = 0;
    int defaultReports = 0, handled = 0, outOfMemory = 0;
    for (; allowed < 100000; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        const Outcome run = runWithAllocations(allowed, directory);
        if (run.exitCode == 0) break;
        const bool text = run.shown.find("Out of string space") != std::string::npos ||
                          run.shown.find("\r\n 14 \r\n") != std::string::npos;
        if (run.exitCode == 255) {
            ++defaultReports;
            const std::string message = text ? "\r\nOut of string space in line " : "\r\nOut of memory in line ";
            ASSERT_NE(run.shown.find(message), std::string::npos) << visible(run.shown);
            // The report's opening is the step at 1F3A:00F9; before it, no file of that name.
            const std::size_t at = run.shown.rfind(" at address 1F3A:");
            ASSERT_NE(at, std::string::npos) << visible(run.shown);
            if (std::stoi(run.shown.substr(at + 17, 4), nullptr, 16) <= 0x00F9) {
                EXPECT_FALSE(run.reportLeft) << visible(run.shown);
            }
        } else {
            ASSERT_EQ(run.exitCode, text ? 14 : 7) << visible(run.shown);
            ++handled;
            // The trap is armed in the day loop only.
            EXPECT_NE(run.shown.find(firstDay), std::string::npos) << visible(run.shown);
        }
        if (!text) ++outOfMemory;
        // What came before the error's own text is the whole run's, up to where memory ran out.
        const std::string own = run.exitCode == 255 ? "\r\nOut of " : text ? "\r\n 14 \r\n" : "\r\n 7 \r\n";
        const std::size_t ending = run.shown.find(own);
        ASSERT_NE(ending, std::string::npos);
        EXPECT_EQ(withoutFreeSpace(run.shown.substr(0, ending)), withoutFreeSpace(whole.shown.substr(0, ending)));
    }
    EXPECT_LT(allowed, 100000) << "the run never ended";
    EXPECT_GT(defaultReports, 0);
    EXPECT_GT(outOfMemory, 0) << "no allocation but a text's failed";
    removeTree(top);
    RecordProperty("allocations_of_a_run", std::to_string(allowed));
    RecordProperty("handled", std::to_string(handled));
}

}  // namespace
}  // namespace sinedd::testing
