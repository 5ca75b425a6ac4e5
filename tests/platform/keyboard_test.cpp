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

// Every byte is a key, either byte of a CR LF line end too: pairing them is the answer
// editor's business, not the keyboard's.
TEST(RedirectedKeys, EveryByteIsAKey) {
    feedStandardInput("a\r\nb\n\nc\r\r\n");
    std::vector<int> keys;
    for (int key = readInputKey(); key >= 0; key = readInputKey()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{'a', '\r', '\n', 'b', '\n', '\n', 'c', '\r', '\r', '\n'}));

    feedStandardInput("x\r\n");
    for (const int key : {'x', '\r', '\n'}) {
        EXPECT_TRUE(inputKeyWaiting());
        EXPECT_EQ(readInputKey(), key);
    }
    EXPECT_FALSE(inputKeyWaiting());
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

// The exit code of the stop that a wait for a key ends with, or 2 when the wait gives a key.
template <class Wait>
int stopOf(Wait wait) {
    try {
        wait();
    } catch (const StopRequest& stop) {
        return stop.exitCode;
    }
    return 2;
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

// Each body exits with the code of the stop its wait ends with.
TEST_F(TerminalKeys, AWaitWakesUpForATermination) {
    EXPECT_EXIT(withTerminal([](int) {
                    installSignalHandlers();
                    std::thread([] {
                        std::this_thread::sleep_for(100ms);
                        ::kill(::getpid(), SIGTERM);
                    }).detach();
                    return stopOf([] { readTerminalKey(); });
                }),
                ::testing::ExitedWithCode(143), "");
}

TEST_F(TerminalKeys, AVanishedTerminalEndsTheWaitAsAHangUp) {
    EXPECT_EXIT(withTerminal([](int master) {
                    ::close(master);
                    return stopOf([] { readTerminalKey(); });
                }),
                ::testing::ExitedWithCode(129), "");
}

// Typed before raw mode, under modes that turned Enter into a line feed: those line feeds are
// Enter, the ones typed afterwards line feeds.
TEST_F(TerminalKeys, LineFeedsTypedBeforeRawModeAreEnter) {
    EXPECT_EXIT(withTerminal([](int master) {
                    typeInto(master, "a\n\n");
                    keysTypedWithEnterAsLineFeed(3);
                    typeInto(master, "b\n");
                    for (const int code : {'a', '\r', '\r', 'b', '\n'}) {
                        if (readTerminalKey().key != KeyPress::character(static_cast<std::uint8_t>(code))) return code;
                    }
                    return 0;
                }),
                ::testing::ExitedWithCode(0), "");
}

// A stop that has arrived wins over a key already waiting, at every wait.
TEST_F(TerminalKeys, AStopComesBeforeAKeyAlreadyWaiting) {
    EXPECT_EXIT(
        {
            installSignalHandlers();
            feedStandardInput("x");
            ::raise(SIGTERM);
            ::_exit(stopOf([] { readInputKey(); }));
        },
        ::testing::ExitedWithCode(143), "");
    EXPECT_EXIT(withTerminal([](int master) {
                    installSignalHandlers();
                    typeInto(master, "x");
                    ::raise(SIGUSR1);
                    return stopOf([] { readTerminalKey(); });
                }),
                ::testing::ExitedWithCode(128 + SIGUSR1), "");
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
            ::_exit(stopOf([] { readInputKey(); }));
        },
        ::testing::ExitedWithCode(143), "");
}

}  // namespace
}  // namespace sinedd::platform
