/*
 * Compares messages to tell which error numbers the table knows, ends the process with a report on
 * stderr when a property breaks, and renders raw bytes as printable ASCII for such reports.
 */
#include "support/checks.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/errors.hpp"

namespace sinedd::fuzzing {

// 0 has no row of its own: every number outside the table gets its message.
bool isTableErrorNumber(int number) { return messageFor(number) != messageFor(0); }

void propertyFailed(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

std::string visibleBytes(std::string_view bytes, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped too, so a \x in the result never comes straight from the input:
        // byte 0x5C becomes \x5C, high half first.
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

}  // namespace sinedd::fuzzing
