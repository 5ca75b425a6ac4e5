/*
 * Runs a test's step in a forked child and brings back what went wrong there and how the child
 * ended. In the child, a listener writes each failure to a pipe as a record, and an exception that
 * escapes the step goes the same way. In the parent, Child keeps the process id and the read end;
 * wait() reads to end of file, reaps the child, then splits the bytes into words. The reaped_ flag
 * keeps the destructor from killing, and wait() from reaping, a child already collected.
 */
#include "support/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace sinedd::testing {

namespace {

// The child works on its copy of this pointer, so it must be set before the fork or within the
// step.
std::string (*g_describeOther)() = nullptr;

// One word on the pipe: its length, then its bytes. A signal the step set a handler for may
// interrupt the write.
void send(int fd, const std::string& word) {
    // The length is in host byte order, as both ends are the same program: "ab" travels as four
    // bytes of length and two of text.
    const auto size = static_cast<std::uint32_t>(word.size());
    std::string record(reinterpret_cast<const char*>(&size), sizeof size);
    record += word;
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Sends each failure the moment it is reported, so that what the child found before it died
// by a signal or an exit of its own still reaches the test. No streams: a child may have no
// descriptor left, and then the undefined-behaviour sanitizer cannot check their objects.
class WordsToThePipe : public ::testing::EmptyTestEventListener {
public:
    explicit WordsToThePipe(int fd) : fd_(fd) {}

    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        // Skips are sent as well, so a skipped step does not count as passed.
        if (result.type() == ::testing::TestPartResult::kSuccess) return;
        std::string word;
        if (result.file_name() != nullptr) {
            word = std::string(result.file_name()) + ":" + std::to_string(result.line_number()) + ": ";
        }
        if (result.type() == ::testing::TestPartResult::kSkip) word += "skipped: ";
        send(fd_, word + result.message());
    }

private:
    int fd_;
};

// Call only inside a handler: the bare throw rethrows the exception in flight, and with none it
// would terminate the process.
std::string thrownWords() {
    try {
        throw;
    } catch (const std::exception& error) {
        return std::string("let out a std::exception: ") + error.what();
    } catch (...) {
        const std::string words = g_describeOther != nullptr ? g_describeOther() : "";
        return "let out " + (words.empty() ? std::string("an exception of an unknown kind") : words);
    }
}

// Exits with 0 even after failures or an exception, so the words must be looked at too. Leaving by
// _exit keeps the child from running the test program's exit handlers.
[[noreturn]] void runChild(int fd, const std::function<void()>& step) {
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // The child's failures are the test's to print; the child's standard output may be anything.
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new WordsToThePipe(fd));
    try {
        step();
    } catch (...) {
        send(fd, thrownWords());
    }
    ::_exit(0);
}

std::string endOf(const ChildEnd& end) {
    if (end.signal != 0) return "was ended by signal " + std::to_string(end.signal) + " (" + strsignal(end.signal) + ")";
    if (end.exitCode >= 0) return "exited with code " + std::to_string(end.exitCode);
    return "ended in no known way";
}

}  // namespace

bool useUpDescriptors() {
    // dup gives the lowest free number, and the limit is one above the highest number allowed.
    // With 0, 1 and 2 open, next is 3, and a limit of 3 refuses every new descriptor.
    const int next = ::dup(0);
    if (next >= 0) ::close(next);
    const rlimit none{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
    return next >= 0 && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
}

void describeOtherExceptionsWith(std::string (*describe)()) { g_describeOther = describe; }

Child::Child(const std::function<void()>& step) {
    int ends[2];
    // Close-on-exec keeps a program started by the step from holding the write end, which would
    // delay end of file in wait().
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // What this process has buffered is not written twice.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::close(ends[0]);
        runChild(ends[1], step);
    }
    ::close(ends[1]);
    // The parent has closed its write end by now; left open, it would keep wait() reading forever.
    words_ = ends[0];
}

Child::~Child() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    if (words_ >= 0) ::close(words_);
}

bool Child::reap(int options) {
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, options);
        if (got < 0 && errno == EINTR) continue;
        if (got != pid_) return false;
        status_ = status;
        // A stopped child can still run on, so only a real end marks it as reaped.
        if (!WIFSTOPPED(status)) reaped_ = true;
        return true;
    }
}

std::optional<int> Child::stopped() {
    if (reaped_ || !reap(WUNTRACED) || !WIFSTOPPED(status_)) return std::nullopt;
    return WSTOPSIG(status_);
}

ChildEnd Child::wait() {
    std::string bytes;
    // Reading comes before reaping: a child with more words than the pipe holds would block in its
    // write while the parent waited for its end.
    while (words_ >= 0) {
        char buffer[4096];
        const ssize_t n = ::read(words_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(words_);
            words_ = -1;
        } else {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (!reaped_) reap(0);

    ChildEnd end;
    if (reaped_ && WIFEXITED(status_)) end.exitCode = WEXITSTATUS(status_);
    if (reaped_ && WIFSIGNALED(status_)) end.signal = WTERMSIG(status_);
    std::size_t at = 0;
    std::uint32_t size = 0;
    while (at + sizeof size <= bytes.size()) {
        std::memcpy(&size, bytes.data() + at, sizeof size);
        at += sizeof size;
        end.words.push_back(bytes.substr(at, size));
        at += size;
    }
    // Only a short last record carries `at` past the end. A length of 5 followed by 3 bytes gives
    // 9 against a size of 7; its word was already pushed, so back() exists.
    if (at > bytes.size()) end.words.back() += " [cut short]";
    return end;
}

::testing::AssertionResult passed(const ChildEnd& end) {
    if (end.words.empty() && end.exitCode == 0) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (end.words.empty()) failure << "the child said nothing wrong\n";
    for (const std::string& word : end.words) failure << "in the child: " << word << "\n";
    return failure << "the child " << endOf(end) << "\n";
}

ChildEnd inChild(const std::function<void()>& step) { return Child(step).wait(); }

}  // namespace sinedd::testing
