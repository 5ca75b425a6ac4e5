#include "platform/keyboard.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/run_end.hpp"
#include "platform/signals.hpp"
#include "platform/standard_input.hpp"

namespace sinedd::platform {
namespace {

using namespace std::chrono_literals;

TEST(RedirectedKeys, ALineEndOfEitherKindIsOneKey) {
    feedStandardInput("a\r\nb\n\nc\r\r\n");
    std::vector<int> keys;
    for (int key = readInputKey(); key >= 0; key = readInputKey()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{'a', '\r', 'b', '\n', '\n', 'c', '\r', '\r'}));

    feedStandardInput("x\r\n");
    EXPECT_TRUE(inputKeyWaiting());
    EXPECT_EQ(readInputKey(), 'x');
    EXPECT_TRUE(inputKeyWaiting());
    EXPECT_EQ(readInputKey(), '\r');
    EXPECT_FALSE(inputKeyWaiting()) << "the line feed after it is no key of its own";
    EXPECT_EQ(readInputKey(), -1);
}

// The keyboard of a real terminal: a pseudo-terminal in raw mode as standard input, in a process
// of its own (death-test style), since the keyboard reads descriptor 0 and keeps its state.
class TerminalKeys : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs the body with a raw pseudo-terminal on standard input; the body's result is the exit code.
template <class Body>
void withTerminal(Body body) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) ::_exit(90);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::dup2(slave, STDIN_FILENO);
    ::_exit(body(master));
}

void typeInto(int master, std::string_view bytes) {
    if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(91);
    // Until the terminal has passed them on.
    std::this_thread::sleep_for(20ms);
}

TEST_F(TerminalKeys, KeysTypeAheadAndALoneEsc) {
    EXPECT_EXIT(withTerminal([](int master) {
                    if (terminalKeyWaiting()) return 1;
                    typeInto(master, "\x1b[Aq");
                    if (!terminalKeyWaiting()) return 2;
                    if (readTerminalKey().key != KeyPress::named(NamedKey::Up)) return 3;
                    if (readTerminalKey().key != KeyPress::character('q')) return 4;
                    typeInto(master, "\x1b");
                    const auto start = std::chrono::steady_clock::now();
                    if (readTerminalKey().key != KeyPress::character(27)) return 5;
                    if (std::chrono::steady_clock::now() - start < 25ms) return 6;
                    typeInto(master, "\xe2\x82\xac");
                    if (readTerminalKey().status != DecodeStatus::Refused) return 7;
                    typeInto(master, "zzz\x1b[");
                    if (readTerminalKey().key != KeyPress::character('z')) return 8;
                    discardTerminalTypeAhead();
                    if (terminalKeyWaiting()) return 9;
                    typeInto(master, "k");
                    return readTerminalKey().key == KeyPress::character('k') ? 0 : 10;
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalKeys, AWaitWakesUpForATermination) {
    EXPECT_EXIT(withTerminal([](int) {
                    installSignalHandlers();
                    std::thread([] {
                        std::this_thread::sleep_for(100ms);
                        ::kill(::getpid(), SIGTERM);
                    }).detach();
                    try {
                        readTerminalKey();
                    } catch (const StopRequest& stop) {
                        return stop.exitCode == 143 ? 0 : 1;
                    }
                    return 2;
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalKeys, AVanishedTerminalEndsTheWaitAsAHangUp) {
    EXPECT_EXIT(withTerminal([](int master) {
                    ::close(master);
                    try {
                        readTerminalKey();
                    } catch (const StopRequest& stop) {
                        return stop.exitCode == 129 ? 0 : 1;
                    }
                    return 2;
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalKeys, ARedirectedWaitWakesUpForATermination) {
    EXPECT_EXIT(
        {
            int input[2];
            if (::pipe(input) != 0) ::_exit(90);
            ::dup2(input[0], STDIN_FILENO);
            installSignalHandlers();
            std::thread([] {
                std::this_thread::sleep_for(100ms);
                ::kill(::getpid(), SIGTERM);
            }).detach();
            try {
                readInputKey();
            } catch (const StopRequest& stop) {
                ::_exit(stop.exitCode == 143 ? 0 : 1);
            }
            ::_exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sinedd::platform
