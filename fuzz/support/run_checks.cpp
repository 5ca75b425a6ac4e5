/*
 * Answers from a fixed list of its own whether an error number is accepted, stops the process on a
 * broken property and renders bytes as printable text.
 */
#include "support/run_checks.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace sinedd::fuzzrun {

bool isTableErrorNumber(int number) {
    static constexpr std::array<int, 43> kNumbers = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                                                     25, 27, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62,
                                                     63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 80};
    for (const int n : kNumbers) {
        if (n == number) return true;
    }
    return false;
}

void propertyFailed(std::string_view what, std::string_view detail) {
    // The precision bounds the print, because a string_view need not end in a zero byte.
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
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    // The limit counts input bytes, not output characters: with a limit of 2, the bytes 0A 41 42
    // give \x0A, then A, then the dots.
    if (bytes.size() > limit) out += "...";
    return out;
}

}  // namespace sinedd::fuzzrun
