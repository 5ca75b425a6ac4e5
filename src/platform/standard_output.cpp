#include "platform/standard_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace sinedd::platform {

namespace {

std::string g_buffer;
std::string* g_sink = nullptr;
constexpr std::size_t kFlushAt = 16 * 1024;

}  // namespace

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void writeStandardOutput(std::string_view bytes) {
    if (g_sink != nullptr) {
        g_sink->append(bytes);
        return;
    }
    g_buffer.append(bytes);
    if (g_buffer.size() >= kFlushAt) flushStandardOutput();
}

void flushStandardOutput() {
    std::size_t done = 0;
    while (done < g_buffer.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, g_buffer.data() + done, g_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    g_buffer.clear();
}

void captureStandardOutput(std::string* sink) { g_sink = sink; }

}  // namespace sinedd::platform
