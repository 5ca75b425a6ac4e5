// A step run in a child process of its own, for what must not reach the test process: a limit,
// a user, signal dispositions, standard streams. The step checks with the usual EXPECT_ and
// ASSERT_ macros; each failure it meets goes back to the test through a pipe as it happens, with
// its file and line, so that a test that fails says what the child expected and what it saw,
// and how the child ended, not only a status:
//
//     EXPECT_PASSED(inChild([] { ...; EXPECT_EQ(stopCode(), 143); }));
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sinedd::testing {

struct ChildEnd {
    int exitCode = -1;                // -1 when it did not exit
    int signal = 0;                   // the signal that ended it, 0 when none did
    std::vector<std::string> words;   // each failure it met and each exception it let out
};

class Child {
public:
    // Forks; the child runs `step` and exits with 0 once it returns, whatever it found.
    explicit Child(const std::function<void()>& step);
    ~Child();   // a child not waited for is killed
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the child is stopped, and gives the signal that stopped it; nothing when the
    // child ended instead (wait() then says how).
    std::optional<int> stopped();
    // Its words, once it has gone, and how it ended.
    ChildEnd wait();

private:
    bool reap(int options);

    pid_t pid_ = -1;
    int words_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Runs `step` in a child process and waits for it.
ChildEnd inChild(const std::function<void()>& step);

// Success when the child met no failure, let nothing out and exited with 0; else its words and
// its end.
::testing::AssertionResult passed(const ChildEnd& end);

// For a child only: lowers its limit of descriptors to the lowest free number, so that none can
// be opened from here on while those open stay open. False when the limit could not be set.
bool useUpDescriptors();

// Words for an exception that is no std::exception, asked inside the handler that caught it
// ("" when it is not known). The unit tests add the run's own ends and errors this way: the
// other test programs do not link them.
void describeOtherExceptionsWith(std::string (*describe)());

}  // namespace sinedd::testing

// EXPECT_TRUE(passed(end)), without the expression's text in the message (most often a whole
// step): only the child's words and its end. More words may be streamed in.
#define EXPECT_PASSED(...)                                                                     \
    switch (0)                                                                                 \
    case 0:                                                                                    \
    default:                                                                                   \
        if (const ::testing::AssertionResult sinedd_passed_ = ::sinedd::testing::passed(__VA_ARGS__)) \
            ;                                                                                  \
        else                                                                                   \
            GTEST_NONFATAL_FAILURE_(sinedd_passed_.message())
