#include "platform/keyboard.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/run_end.hpp"
#include "platform/signals.hpp"
#include "platform/standard_input.hpp"
#include "support/child.hpp"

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

// The keyboard of a real terminal: a pseudo-terminal in raw mode as standard input, in a child
// process, since the keyboard reads descriptor 0 and keeps its state. Gives its master side.
void rawTerminalOnStandardInput(int& master) {
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::dup2(slave, STDIN_FILENO);
}

// Redirected standard input that nothing is written to, and that stays open.
void silentPipeOnStandardInput() {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ::dup2(input[0], STDIN_FILENO);
}

testing::ChildEnd onATerminal(const std::function<void(int master)>& body) {
    return testing::inChild([&] {
        int master = -1;
        ASSERT_NO_FATAL_FAILURE(rawTerminalOnStandardInput(master));
        body(master);
    });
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

// In the child only: one that cannot type ends there, since the waits after it would wait for
// good.
void typeInto(int master, std::string_view bytes) {
    const ssize_t written = ::write(master, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size())) {
        ADD_FAILURE() << "the terminal took " << written << " of " << bytes.size() << " bytes";
        ::_exit(1);
    }
    // Until the terminal has passed them on.
    std::this_thread::sleep_for(20ms);
}

KeyPress character(char code) { return KeyPress::character(static_cast<std::uint8_t>(code)); }

// A key as a failure names it.
std::string shown(KeyPress key) {
    if (key.givesCharacter()) return "character " + std::to_string(key.code);
    return "named key " + std::to_string(static_cast<int>(key.name));
}

// The first check that fails ends the child: a read after it could wait for good.
TEST(TerminalKeys, KeysTypeAheadAndALoneEsc) {
    EXPECT_PASSED(onATerminal([](int master) {
        ASSERT_FALSE(terminalKeyWaiting()) << "before anything was typed";
        typeInto(master, "\x1b[Aq");
        ASSERT_TRUE(terminalKeyWaiting());
        ASSERT_EQ(shown(readTerminalKey().key), shown(KeyPress::named(NamedKey::Up)));
        ASSERT_EQ(shown(readTerminalKey().key), shown(character('q')));
        typeInto(master, "\x1b");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(shown(readTerminalKey().key), shown(character(27)));
        ASSERT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
                  25)
            << "a lone Esc waits for what may follow it";
        typeInto(master, "\xe2\x82\xac");
        ASSERT_EQ(static_cast<int>(readTerminalKey().status), static_cast<int>(DecodeStatus::Refused))
            << "a character without a code page 437 code";
        typeInto(master, "zzz\x1b[");
        ASSERT_EQ(shown(readTerminalKey().key), shown(character('z')));
        discardTerminalTypeAhead();
        ASSERT_FALSE(terminalKeyWaiting()) << "the type-ahead after it discarded";
        typeInto(master, "k");
        ASSERT_EQ(shown(readTerminalKey().key), shown(character('k')));
    }));
}

// A wait for a key wakes up for a termination that arrives while it waits, on a terminal and
// redirected alike.
TEST(TerminalKeys, AWaitWakesUpForATermination) {
    struct Wait {
        const char* what;
        void (*input)();
        void (*wait)();
    };
    const Wait waits[] = {
        {"on a terminal", [] { int master; rawTerminalOnStandardInput(master); }, [] { readTerminalKey(); }},
        {"redirected", [] { silentPipeOnStandardInput(); }, [] { readInputKey(); }},
    };
    for (const Wait& wait : waits) {
        EXPECT_PASSED(testing::inChild([&] {
            ASSERT_NO_FATAL_FAILURE(wait.input());
            installSignalHandlers();
            std::thread([] {
                std::this_thread::sleep_for(100ms);
                ::kill(::getpid(), SIGTERM);
            }).detach();
            EXPECT_EQ(stopOf(wait.wait), 143);
        })) << wait.what;
    }
}

TEST(TerminalKeys, AVanishedTerminalEndsTheWaitAsAHangUp) {
    EXPECT_PASSED(onATerminal([](int master) {
        ::close(master);
        EXPECT_EQ(stopOf([] { readTerminalKey(); }), 129);
    }));
}

// Typed before raw mode, under modes that turned Enter into a line feed: those line feeds are
// Enter, the ones typed afterwards line feeds.
TEST(TerminalKeys, LineFeedsTypedBeforeRawModeAreEnter) {
    EXPECT_PASSED(onATerminal([](int master) {
        typeInto(master, "a\n\n");
        keysTypedWithEnterAsLineFeed(3);
        typeInto(master, "b\n");
        for (const char code : {'a', '\r', '\r', 'b', '\n'}) {
            ASSERT_EQ(shown(readTerminalKey().key), shown(character(code)));
        }
    }));
}

// A stop that has arrived wins over a key already waiting, at every wait.
TEST(TerminalKeys, AStopComesBeforeAKeyAlreadyWaiting) {
    EXPECT_PASSED(testing::inChild([] {
        installSignalHandlers();
        feedStandardInput("x");
        ::raise(SIGTERM);
        EXPECT_EQ(stopOf([] { readInputKey(); }), 143) << "redirected";
    }));
    EXPECT_PASSED(onATerminal([](int master) {
        installSignalHandlers();
        typeInto(master, "x");
        ::raise(SIGUSR1);
        EXPECT_EQ(stopOf([] { readTerminalKey(); }), 128 + SIGUSR1) << "on a terminal";
    }));
}

}  // namespace
}  // namespace sinedd::platform
