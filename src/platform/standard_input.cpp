#include "platform/standard_input.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/terminal.hpp"

namespace sinedd::platform {

namespace {

std::string g_buffer;
std::size_t g_position = 0;
bool g_fed = false;
bool g_ended = false;

}  // namespace

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

int readStandardInputByte() {
    if (g_position == g_buffer.size()) {
        if (g_fed || g_ended) return -1;
        // What is waiting to be shown must be there before the input it prompts for.
        refreshTerminal();
        char block[4096];
        ssize_t n;
        do {
            n = ::read(STDIN_FILENO, block, sizeof block);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            g_ended = true;
            return -1;
        }
        g_buffer.assign(block, static_cast<std::size_t>(n));
        g_position = 0;
    }
    return static_cast<unsigned char>(g_buffer[g_position++]);
}

void feedStandardInput(std::string bytes) {
    g_buffer = std::move(bytes);
    g_position = 0;
    g_fed = true;
    g_ended = false;
}

}  // namespace sinedd::platform
