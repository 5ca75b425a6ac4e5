#include "core/bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

namespace sinedd {
namespace {

// A source of distinct bytes, and destinations filled with a byte that neither copy writes, so
// that a byte written outside the count, or one left out inside it, shows.
constexpr std::size_t kRoom = 128 + 64 + 64;
constexpr unsigned char kUntouched = 0xA5;

std::array<unsigned char, kRoom> distinctBytes() {
    std::array<unsigned char, kRoom> bytes{};
    for (std::size_t i = 0; i < kRoom; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

// Every length from 0 to 128 bytes, from and to every offset of a 64-byte line: each fixed-size
// copy of the fast way meets every alignment and every overlap of its two ends.
TEST(Bytes, CopiesAsMemcpyAtEveryLengthAndAlignment) {
    const auto source = distinctBytes();
    for (std::size_t count = 0; count <= 128; ++count) {
        for (std::size_t from = 0; from < 64; ++from) {
            for (std::size_t to = 0; to < 64; ++to) {
                alignas(64) std::array<unsigned char, kRoom> fast;
                alignas(64) std::array<unsigned char, kRoom> general;
                fast.fill(kUntouched);
                general.fill(kUntouched);
                copyBytes(fast.data() + to, source.data() + from, count);
                std::memcpy(general.data() + to, source.data() + from, count);
                ASSERT_EQ(fast, general) << count << " bytes from offset " << from << " to offset " << to;
                if (count < 16) {
                    fast.fill(kUntouched);
                    copyShortBytes(fast.data() + to, source.data() + from, count);
                    ASSERT_EQ(fast, general) << "short copy of " << count << " bytes from " << from << " to " << to;
                }
            }
        }
    }
}

TEST(Bytes, BlanksAsMemsetAtEveryLengthAndAlignment) {
    for (std::size_t count = 0; count <= 128; ++count) {
        for (std::size_t to = 0; to < 64; ++to) {
            alignas(64) std::array<unsigned char, kRoom> fast;
            alignas(64) std::array<unsigned char, kRoom> general;
            fast.fill(kUntouched);
            general.fill(kUntouched);
            fillBlanks(fast.data() + to, count);
            std::memset(general.data() + to, ' ', count);
            ASSERT_EQ(fast, general) << count << " blanks at offset " << to;
        }
    }
}

// Whether any of the word's eight bytes is below the limit, one byte at a time.
bool anyByteBelowOneByOne(std::uint64_t word, unsigned limit) {
    for (int i = 0; i < 8; ++i) {
        if (((word >> (8 * i)) & 0xFF) < limit) return true;
    }
    return false;
}

// Every limit the function takes, with words built to sit on its edges: each byte at the limit,
// just below it, far above it, and with the borrow of a lower byte running into a higher one.
TEST(Bytes, AnyByteBelowAsEachByteLookedAt) {
    std::mt19937_64 random(20260105);
    for (unsigned limit = 0; limit <= 128; ++limit) {
        const unsigned below = limit == 0 ? 0 : limit - 1;
        const unsigned char kinds[] = {static_cast<unsigned char>(limit), static_cast<unsigned char>(below), 0, 0x7F,
                                       0x80, 0xFF, static_cast<unsigned char>(limit + 1)};
        for (int trial = 0; trial < 4000; ++trial) {
            std::uint64_t word = 0;
            for (int i = 0; i < 8; ++i) {
                const unsigned char byte = trial % 2 == 0 ? kinds[random() % std::size(kinds)]
                                                          : static_cast<unsigned char>(random());
                word |= static_cast<std::uint64_t>(byte) << (8 * i);
            }
            ASSERT_EQ(anyByteBelow(word, limit), anyByteBelowOneByOne(word, limit))
                << std::hex << "word " << word << std::dec << ", limit " << limit;
        }
    }
}

}  // namespace
}  // namespace sinedd
