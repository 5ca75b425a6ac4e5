// Copies of the few dozen bytes that a day's texts are made of, and a look at eight at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sinedd {

// The same as memcpy for fewer than 16 bytes, with two fixed-size copies that may overlap in the
// middle.
[[gnu::always_inline]] inline void copyShortBytes(void* to, const void* from, std::size_t count) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (count >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + count - 8, s + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + count - 4, s + count - 4, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
    }
}

// The same as memcpy. Up to 64 bytes it is done in place with two fixed-size copies that may
// overlap in the middle; the library's call costs more than the copy at these sizes.
[[gnu::always_inline]] inline void copyBytes(void* to, const void* from, std::size_t count) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (count >= 32) {
        if (count > 64) {
            std::memcpy(d, s, count);
            return;
        }
        std::memcpy(d, s, 32);
        std::memcpy(d + count - 32, s + count - 32, 32);
    } else if (count >= 16) {
        std::memcpy(d, s, 16);
        std::memcpy(d + count - 16, s + count - 16, 16);
    } else {
        copyShortBytes(d, s, count);
    }
}

// Whether any of the eight bytes of a word is below `limit` (at most 128), all at once.
constexpr bool anyByteBelow(std::uint64_t word, unsigned limit) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    return ((word - kOnes * limit) & ~word & kHighs) != 0;
}

// The same as memset with a blank.
[[gnu::always_inline]] inline void fillBlanks(void* to, std::size_t count) {
    auto* d = static_cast<unsigned char*>(to);
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
    if (count >= 8) {
        if (count > 16) {
            std::memset(d, ' ', count);
            return;
        }
        std::memcpy(d, &kEightBlanks, 8);
        std::memcpy(d + count - 8, &kEightBlanks, 8);
    } else {
        for (std::size_t i = 0; i < count; ++i) d[i] = ' ';
    }
}

}  // namespace sinedd
