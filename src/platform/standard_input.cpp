#include "platform/standard_input.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/signals.hpp"

namespace sinedd::platform {

namespace {

// Standard input as far as it is read: the block read last, the next byte in it, whether the
// input has ended, the byte given last; for tests, whether the block is all there is.
struct StandardInput {
    std::string buffer;
    std::size_t position = 0;
    bool fed = false;
    bool ended = false;
    int previous = -1;
};
StandardInput g_input;

// False at the end of the input.
bool fill() {
    if (g_input.position < g_input.buffer.size()) return true;
    if (g_input.fed || g_input.ended) return false;
    char block[4096];
    // The block's room is taken at the first read: a read after memory has run out needs none.
    g_input.buffer.reserve(sizeof block);
    ssize_t n;
    do {
        // What is written so far goes out before a wait, so that whoever feeds the input sees
        // what it answers.
        waitUntilReadable(STDIN_FILENO);
        n = ::read(STDIN_FILENO, block, sizeof block);
    } while (n < 0 && (errno == EINTR || errno == EAGAIN));
    if (n <= 0) {
        g_input.ended = true;
        return false;
    }
    g_input.buffer.assign(block, static_cast<std::size_t>(n));
    g_input.position = 0;
    return true;
}

}  // namespace

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

int readStandardInputByte() {
    if (!fill()) return -1;
    g_input.previous = static_cast<unsigned char>(g_input.buffer[g_input.position++]);
    return g_input.previous;
}

int peekStandardInputByte() {
    if (!fill()) return -1;
    return static_cast<unsigned char>(g_input.buffer[g_input.position]);
}

int previousStandardInputByte() { return g_input.previous; }

void feedStandardInput(std::string bytes) {
    g_input.buffer = std::move(bytes);
    g_input.position = 0;
    g_input.fed = true;
    g_input.ended = false;
    g_input.previous = -1;
}

void resetStandardInput() { g_input = StandardInput{}; }

}  // namespace sinedd::platform
