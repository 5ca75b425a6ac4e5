// Copies of the few dozen bytes that a day's texts are made of, and a look at eight at once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sinedd {

// The same as memcpy for N to 2N bytes: the first N and the last N, which may overlap in the
// middle, each in one fixed-size copy.
template <std::size_t N>
[[gnu::always_inline]] inline void copyBothEnds(unsigned char* d, const unsigned char* s, std::size_t count) {
    std::memcpy(d, s, N);
    std::memcpy(d + count - N, s + count - N, N);
}

// The same as memcpy for fewer than 16 bytes.
[[gnu::always_inline]] inline void copyShortBytes(void* to, const void* from, std::size_t count) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // twin: memcpy
    if (count >= 8) {
        copyBothEnds<8>(d, s, count);
    } else if (count >= 4) {
        copyBothEnds<4>(d, s, count);
    } else {
        for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
    }
}

// The same as memcpy. Up to 64 bytes it is done in place with fixed-size copies; the library's
// call costs more than the copy at these sizes.
[[gnu::always_inline]] inline void copyBytes(void* to, const void* from, std::size_t count) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // twin: memcpy
    if (count >= 32) {
        if (count > 64) {
            std::memcpy(d, s, count);
            return;
        }
        copyBothEnds<32>(d, s, count);
    } else if (count >= 16) {
        copyBothEnds<16>(d, s, count);
    } else {
        copyShortBytes(d, s, count);
    }
}

// Bytes put together into a word and taken apart from one, the first byte lowest on every
// machine: a key made of them, or characters written from them, are the same on either byte
// order. On a little-endian machine each is one plain load or store.
template <class Word>
[[gnu::always_inline]] inline Word loadLittleEndian(const void* from) {
    Word word;
    std::memcpy(&word, from, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        const auto* bytes = static_cast<const unsigned char*>(from);
        word = 0;
        for (std::size_t i = 0; i < sizeof word; ++i) word |= static_cast<Word>(static_cast<Word>(bytes[i]) << (8 * i));
    }
    return word;
}

template <class Word>
[[gnu::always_inline]] inline void storeLittleEndian(void* to, Word word) {
    if constexpr (std::endian::native == std::endian::big) {
        auto* bytes = static_cast<unsigned char*>(to);
        for (std::size_t i = 0; i < sizeof word; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    } else {
        std::memcpy(to, &word, sizeof word);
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
    // twin: memset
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
