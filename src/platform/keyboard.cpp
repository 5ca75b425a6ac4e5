#include "platform/keyboard.hpp"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <stdexcept>

#include "core/run_end.hpp"
#include "platform/signals.hpp"
#include "platform/standard_input.hpp"
#include "platform/terminal.hpp"

namespace sinedd::platform {

namespace {

// How long a lone ESC waits for the rest of a sequence.
constexpr int kEscapeSilenceMs = 30;
constexpr long kLastKeyPauseMs = 250;

// The keys of the process: what the terminal sent and is not decoded yet, and for tests, the
// bursts of bytes that stand in for the terminal.
struct Keyboard {
    KeyDecoder decoder;
    // Bytes still to come that were typed under modes that made Enter a line feed.
    std::size_t enterAsLineFeed = 0;
    bool fed = false;
    std::list<std::string> bursts;   // a list, unlike a deque, takes no memory until used
};
Keyboard g_keyboard;

enum class Wait { Input, Silence, Signal, Gone };

// A terminal in raw mode reads nothing, or fails, only when it is gone: the run ends as it does
// when the terminal hangs up.
[[noreturn]] void terminalGone() { throw StopRequest{128 + SIGHUP}; }

// Waits up to timeoutMs (-1: no limit) for the terminal to have bytes.
Wait waitForTerminal(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalWakeDescriptor(), POLLIN, 0}};
    const int count = fds[1].fd >= 0 ? 2 : 1;
    if (timeoutMs < 0) refreshTerminal();
    const int ready = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
    if (ready == 0) return Wait::Silence;
    if (ready < 0) return errno == EINTR ? Wait::Signal : Wait::Gone;
    if (count == 2 && fds[1].revents != 0) return Wait::Signal;
    return Wait::Input;
}

// Takes what the terminal holds into the decoder.
void receive() {
    char bytes[256];
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        const auto count = static_cast<std::size_t>(n);
        const std::size_t typedBefore = std::min(count, g_keyboard.enterAsLineFeed);
        std::replace(bytes, bytes + typedBefore, '\n', '\r');
        g_keyboard.enterAsLineFeed -= typedBefore;
        pushBytes(g_keyboard.decoder, std::string_view(bytes, count));
        return;
    }
    if (n < 0 && errno == EAGAIN) return;
    terminalGone();
}

Decoded readFedKey() {
    for (;;) {
        Decoded decoded = takeKey(g_keyboard.decoder);
        if (decoded.status == DecodeStatus::Incomplete) decoded = forceKey(g_keyboard.decoder);
        if (decoded.status != DecodeStatus::Nothing) return decoded;
        if (g_keyboard.bursts.empty()) throw std::runtime_error("the test typed no further key");
        pushBytes(g_keyboard.decoder, g_keyboard.bursts.front());
        g_keyboard.bursts.pop_front();
    }
}

}  // namespace

Decoded readTerminalKey() {
    if (g_keyboard.fed) return readFedKey();
    for (;;) {
        pollSignals();
        const Decoded decoded = takeKey(g_keyboard.decoder);
        if (decoded.status == DecodeStatus::Key || decoded.status == DecodeStatus::Refused) return decoded;
        const bool incomplete = decoded.status == DecodeStatus::Incomplete;
        switch (waitForTerminal(incomplete ? kEscapeSilenceMs : -1)) {
            case Wait::Input: receive(); break;
            case Wait::Silence: return forceKey(g_keyboard.decoder);
            case Wait::Signal: break;
            case Wait::Gone: terminalGone();
        }
    }
}

bool terminalKeyWaiting() {
    if (holdsBytes(g_keyboard.decoder)) return true;
    if (g_keyboard.fed) return false;
    if (waitForTerminal(0) == Wait::Input) receive();
    return holdsBytes(g_keyboard.decoder);
}

void discardTerminalTypeAhead() {
    clearDecoder(g_keyboard.decoder);
    // Bursts still to come are keys not pressed yet.
    if (g_keyboard.fed) return;
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    g_keyboard.enterAsLineFeed = 0;
}

void keysTypedWithEnterAsLineFeed(std::size_t count) { g_keyboard.enterAsLineFeed = count; }

int readInputKey() {
    // A stop that has arrived comes before any byte already read in.
    pollSignals();
    return readStandardInputByte();
}

bool inputKeyWaiting() { return peekStandardInputByte() >= 0; }

void pauseBeforeLastKey() {
    if (g_keyboard.fed) return;
    // The message the pause follows is shown at once, not after it.
    refreshTerminal();
    timespec left{0, kLastKeyPauseMs * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void feedKeyboard(std::vector<std::string> bursts) {
    g_keyboard.fed = true;
    clearDecoder(g_keyboard.decoder);
    g_keyboard.bursts.assign(bursts.begin(), bursts.end());
}

void resetKeyboard() { g_keyboard = Keyboard{}; }

}  // namespace sinedd::platform
