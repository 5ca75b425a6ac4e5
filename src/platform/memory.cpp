#include "platform/memory.hpp"

#include <cstdlib>

namespace sinedd::platform {

namespace {

// Enough for the exceptions of an error's way out and for drawing the terminal's last frame.
constexpr std::size_t kReserveBytes = 256 * 1024;

void* g_reserve = nullptr;

}  // namespace

bool holdMemoryReserve() {
    if (g_reserve == nullptr) g_reserve = std::malloc(kReserveBytes);
    return g_reserve != nullptr;
}

void releaseMemoryReserve() {
    std::free(g_reserve);
    g_reserve = nullptr;
}

}  // namespace sinedd::platform
