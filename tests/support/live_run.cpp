/*
 * Each run is a child process tied to the test by two pipes: startProgram forks it, and a LiveRun
 * owns the pipe ends and the process id until it is destroyed. Output reaches text_ only through
 * readWaiting, which readUntil calls for whichever runs poll reports. A test types, reads until
 * its condition holds, and asks for the exit code after the output has ended.
 */
#include "support/live_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace sinedd::testing {

StartedProgram startProgram(const std::string& directory, bool ownGroup, bool discardOutput) {
    int in[2], out[2];
    // Close-on-exec keeps runs started later from inheriting these ends: a stray copy of the
    // input's write end would stop closeInput from giving end of file. The copies dup2 makes lack
    // the flag and survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // A run that ends before it has read all its input must not end the test with it.
    ::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (ownGroup) ::setpgid(0, 0);
        ::dup2(in[0], 0);
        const int sink = discardOutput ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : out[1];
        ::dup2(sink, 1);
        ::dup2(sink, 2);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(SINEDD_BINARY, SINEDD_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    return StartedProgram{pid, in[1], out[0]};
}

LiveRun::LiveRun(const std::string& directory) {
    const StartedProgram started = startProgram(directory);
    pid_ = started.pid;
    input_ = started.input;
    output_ = started.output;
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
}

LiveRun::~LiveRun() {
    closeInput();
    if (output_ >= 0) ::close(output_);
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// A pipe may take only part of the bytes, so the loop goes on from where the last write stopped.
void LiveRun::type(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the run takes no more input");
        done += static_cast<std::size_t>(n);
    }
}

void LiveRun::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

// After reaping, the system may give the process id to another process, so nothing is sent.
void LiveRun::signal(int number) {
    if (!reaped_) ::kill(pid_, number);
}

// Needs the non-blocking mode set in the constructor: EAGAIN then means drained but still open,
// while end of file or another error closes the descriptor.
bool LiveRun::readWaiting() {
    while (output_ >= 0) {
        char bytes[65536];
        const ssize_t n = ::read(output_, bytes, sizeof bytes);
        if (n > 0) {
            text_.append(bytes, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        ::close(output_);
        output_ = -1;
    }
    return false;
}

int LiveRun::exitCode() {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!reaped_) {
        const pid_t got = ::waitpid(pid_, &status_, WNOHANG);
        if (got == pid_) {
            reaped_ = true;
            break;
        }
        if (got < 0 || std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(10ms);
    }
    // Death by signal 9 gives 1009, beyond the 0 to 255 of real exit codes. The kept status_ lets
    // a second call answer the same.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 1000 + WTERMSIG(status_);
}

bool readUntil(const std::vector<LiveRun*>& runs, const std::function<bool()>& done, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        std::vector<pollfd> waiting;
        std::vector<LiveRun*> owners;
        for (LiveRun* run : runs) {
            if (run->outputEnded()) continue;
            waiting.push_back(pollfd{run->outputDescriptor(), POLLIN, 0});
            owners.push_back(run);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The last reads may have fulfilled the condition, so it is asked once more.
        if (waiting.empty() || left.count() <= 0) return done();
        // Not long at a time: `done` may look at more than the outputs.
        const int wait = left.count() < 100 ? static_cast<int>(left.count()) : 100;
        if (::poll(waiting.data(), waiting.size(), wait) <= 0) continue;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            // A hang-up can come without POLLIN, so any event leads to a read, which then finds
            // the end.
            if (waiting[i].revents != 0) owners[i]->readWaiting();
        }
    }
    return true;
}

}  // namespace sinedd::testing
