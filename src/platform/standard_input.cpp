#include "platform/standard_input.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/signals.hpp"

namespace sinedd::platform {

namespace {

std::string g_buffer;
std::size_t g_position = 0;
bool g_fed = false;
bool g_ended = false;
int g_previous = -1;

// False at the end of the input.
bool fill() {
    if (g_position < g_buffer.size()) return true;
    if (g_fed || g_ended) return false;
    char block[4096];
    ssize_t n;
    do {
        // What is written so far goes out before a wait, so that whoever feeds the input sees
        // what it answers.
        waitUntilReadable(STDIN_FILENO);
        n = ::read(STDIN_FILENO, block, sizeof block);
    } while (n < 0 && (errno == EINTR || errno == EAGAIN));
    if (n <= 0) {
        g_ended = true;
        return false;
    }
    g_buffer.assign(block, static_cast<std::size_t>(n));
    g_position = 0;
    return true;
}

}  // namespace

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

int readStandardInputByte() {
    if (!fill()) return -1;
    g_previous = static_cast<unsigned char>(g_buffer[g_position++]);
    return g_previous;
}

int peekStandardInputByte() {
    if (!fill()) return -1;
    return static_cast<unsigned char>(g_buffer[g_position]);
}

int previousStandardInputByte() { return g_previous; }

void feedStandardInput(std::string bytes) {
    g_buffer = std::move(bytes);
    g_position = 0;
    g_fed = true;
    g_ended = false;
    g_previous = -1;
}

void resetStandardInput() {
    g_buffer.clear();
    g_position = 0;
    g_fed = false;
    g_ended = false;
    g_previous = -1;
}

}  // namespace sinedd::platform
