// Runs of the program that go on while the test watches them, several at a time in one
// directory: standard input stays open until the test closes it, and standard output is read
// only when the test reads it (a run whose output is left unread stops at its next write).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace sinedd::testing {

// The program started in `directory` with pipes for its standard streams: the test writes to
// `input` and reads `output`, which standard error shares (or, with discardOutput, both go to
// /dev/null and `output` only ends). In a process group of its own when asked, as a shell gives
// a job, so that it can be stopped.
struct StartedProgram {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};
StartedProgram startProgram(const std::string& directory, bool ownGroup = false, bool discardOutput = false);

class LiveRun {
public:
    // Starts the program in `directory`; standard error goes with standard output.
    explicit LiveRun(const std::string& directory);
    ~LiveRun();   // a run still going is killed
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Bytes for standard input; the run reads them when it wants keys.
    void type(const std::string& bytes);
    void closeInput();
    void signal(int number);

    bool outputEnded() const { return output_ < 0; }
    const std::string& output() const { return text_; }
    // After standard output has ended: the exit code, 1000 + n when signal n ended the run, -1
    // when the process does not end within the deadline.
    int exitCode();

    // What standard output holds now, without waiting; false once it has ended.
    bool readWaiting();
    int outputDescriptor() const { return output_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string text_;
};

// Reads the runs' standard outputs side by side until `done` holds, or every output has ended,
// or the deadline passes; gives `done`'s last answer.
bool readUntil(const std::vector<LiveRun*>& runs, const std::function<bool()>& done, std::chrono::seconds deadline);

}  // namespace sinedd::testing
