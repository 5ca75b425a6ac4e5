// The one rule by which text becomes a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/extended.hpp"

namespace sinedd {

// Reads a number from the front of the text and ignores what follows it. Text that holds no
// number gives 0. Raises 6 when the magnitude reaches the largest double, 13 when a type mark
// ("%", "&", "@") is not satisfied. Callers store the result with storeSingle.
double textToNumber(std::string_view text);

// The same rule on either implementation of the arithmetic between stores (core/extended):
// textToNumber is this on `Extended`. Instantiated for SoftExtended, and for NativeExtended
// where the processor has it.
template <class Real>
double textToNumberIn(std::string_view text);

// The rule's scaling: mantissa x 10^power (mantissa > 0, power from -346 to 314) rounded once to
// the 64-bit significand. scaleExactly works it out in integers, whatever the power;
// scaleByPowerOfTen is that, but where 10^|power| is exact in the format (|power| <= 27) one
// multiplication or division of the format's own gives it.
template <class Real>
Real scaleExactly(std::uint64_t mantissa, int power);
template <class Real>
Real scaleByPowerOfTen(std::uint64_t mantissa, int power);

// The singles of short texts converted before, kept in a small table. The value of a
// text depends on nothing else, and the fields of a weather file repeat from day to day: a
// caller that converts them one after the other keeps one and passes it in.
struct SingleTextCache {
    // 2048 sets of two: the distinct texts of a season's days (days of year, temperatures in
    // tenths) mostly stay, in 64 KiB.
    static constexpr int kSetBits = 11;
    // A text is kept whole in one word, so the key is compared at once: up to eight bytes, which
    // holds every day of year and temperature written with one decimal.
    static constexpr std::size_t kLongestText = 8;
    // The key is the word and the length together: the word alone does not tell "1" from "1"
    // and a zero byte.
    struct Slot {
        std::uint64_t bytes = 0;   // the text, its first byte lowest, zeros after it
        float value = 0;
        std::uint8_t length = 0;   // 0: the slot is empty
    };
    // Two texts that fall on the same set are both kept, in half a cache line: the one met last
    // comes first.
    struct alignas(32) Set {
        Slot slots[2];
    };
    static_assert(sizeof(Slot) == 16 && sizeof(Set) == 32, "two slots in half a cache line");
    std::vector<Set> sets = std::vector<Set>(std::size_t{1} << kSetBits);
};
// The part of singleOfText below that converts a short text the cache does not hold: its value,
// kept in the text's set (`bytes` is the text's shortTextBytes).
float convertAndKeep(std::string_view text, std::uint64_t bytes, SingleTextCache::Set& set);
// The same for a text too long or too short to be kept: storeSingle(textToNumber(text)). Out of
// line, as convertAndKeep is, so that the general conversion stays out of the caller's loop.
[[gnu::noinline]] float convertText(std::string_view text);

// The text's bytes in one word, the first byte lowest on any machine, read without passing its
// end (1 to 8 of them): two four-byte pieces that overlap when it is shorter than eight, or its
// first, middle and last byte.
inline std::uint64_t shortTextBytes(const char* text, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (length >= 4) {
        const auto head = loadLittleEndian<std::uint32_t>(p);
        const auto tail = loadLittleEndian<std::uint32_t>(p + length - 4);
        return head | static_cast<std::uint64_t>(tail) << (8 * (length - 4));
    }
    return p[0] | static_cast<std::uint64_t>(p[length / 2]) << (8 * (length / 2)) |
           static_cast<std::uint64_t>(p[length - 1]) << (8 * (length - 1));
}

// The set of a text: its word and length spread by the golden ratio's multiplier, whose top
// bits change with every byte of the word. The key decides, not the set: any two texts may share
// one.
inline SingleTextCache::Set& setOfText(SingleTextCache& cache, std::uint64_t bytes, std::size_t length) {
    constexpr std::uint64_t kGoldenRatio64 = 0x9E3779B97F4A7C15ull;
    const std::uint64_t mixed = (bytes + length) * kGoldenRatio64;
    return cache.sets[static_cast<std::size_t>(mixed >> (64 - SingleTextCache::kSetBits))];
}

// storeSingle(textToNumber(text)) through the cache: the same value, or the same error, which
// leaves nothing in it. A text the cache holds is looked up where the caller is.
inline float singleOfText(std::string_view text, SingleTextCache& cache) {
    const std::size_t length = text.size();
    if (length - 1 >= SingleTextCache::kLongestText) return convertText(text);
    const std::uint64_t bytes = shortTextBytes(text.data(), length);
    SingleTextCache::Set& set = setOfText(cache, bytes, length);
    // twin: convertText
    for (const SingleTextCache::Slot& slot : set.slots) {
        if (slot.length == length && slot.bytes == bytes) return slot.value;
    }
    return convertAndKeep(text, bytes, set);
}

}  // namespace sinedd
