// The exact characters made of numbers and texts: plain forms and field patterns.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/text.hpp"

namespace sinedd {

// |value| = digits x 10^exponent; digits has 1 to 16 decimal digits without trailing zeros
// ("0" for zero, which is never negative). Only the first `count` characters of digits
// are meaningful.
struct DecimalForm {
    bool negative = false;
    char digits[16] = {'0'};
    int count = 1;
    int exponent = 0;
};

// The exact value of the single rounded to 16 significant digits (to nearest, an exact half
// away from zero). Infinite and undefined values are never stored, so they raise 6 here.
DecimalForm decimalFormOf(float value);
DecimalForm decimalFormOf(std::int16_t value);
// decimalFormOf a single with its exact digits worked out in `Wide`, a 128-bit unsigned integer:
// the compiler's own (NativeUint128, where it has one) or TwoLimbs (core/wide_integer);
// decimalFormOf is this on Uint128. Both give the same form.
template <class Wide>
DecimalForm decimalFormIn(float value);

// Rounds to k significant digits by the first dropped digit only (halves away from zero),
// then drops trailing zeros again.
void roundDecimalForm(DecimalForm& form, int k);

// Plain forms: a sign character ("-" or a blank), then the digits; no trailing blank.
Text numberToText(float value);
Text integerToText(std::int16_t value);

// The shape of a numeric field: P integer positions, F fraction positions, with or without
// a decimal point.
struct NumericField {
    int integerPositions = 0;
    int fractionPositions = 0;
    bool point = false;
};

// The value laid out in the field (fit, overflow "%" and exponent forms), written to `out`,
// which has room for kLongestNumberField characters; gives the length. Every writer below may
// write up to that many characters from `out` on (whole windows and cached texts at once), not
// only the ones it counts in its length: a caller that lays out several fields in a row leaves
// that room after the last.
inline constexpr std::size_t kLongestNumberField = 64;
// A numeric field of more positions than this (the point counted) is refused, by the pattern
// scan and by the layout; it is what bounds the texts below.
inline constexpr int kLargestField = 24;

// The most characters that a single, or a 16-bit integer, laid out in the field can take: the
// fixed form in its P + 1 + F positions; a "%" in front and up to four more integer positions
// than the field has; or a "%", the sign, P - 1 digits, the fraction and an exponent of "E",
// a sign and two digits (a single's never has three).
constexpr std::size_t longestSingleText(NumericField field) {
    const int fraction = field.point ? 1 + field.fractionPositions : 0;
    return static_cast<std::size_t>(1 + field.integerPositions + 4 + fraction);
}
// A 16-bit integer needs six positions at most ("-32768"): outside the fixed form it takes a
// "%" and those six at most.
constexpr std::size_t longestIntegerText(NumericField field) {
    const int fraction = field.point ? 1 + field.fractionPositions : 0;
    const int integer = field.integerPositions >= 6 ? field.integerPositions : 1 + 6;
    return static_cast<std::size_t>(integer + fraction);
}
static_assert(longestSingleText({kLargestField, 0, false}) <= kLongestNumberField &&
                  longestSingleText({1, kLargestField - 2, true}) <= kLongestNumberField,
              "the widest field's texts must fit the room every writer has");
std::size_t formatNumberField(char* out, NumericField field, float value);
std::size_t formatNumberField(char* out, NumericField field, std::int16_t value);

// The same, appended to out.
// Raises 5 for a shape the pattern scan would refuse. Allocates nothing when out has room.
void formatNumberField(std::string& out, NumericField field, float value);
void formatNumberField(std::string& out, NumericField field, std::int16_t value);
// The first w characters of the text, blanks after a shorter one: written to `out`, which has
// room for w characters (giving w), or appended to out.
inline std::size_t formatStringField(char* out, int width, std::string_view text) {
    const auto w = static_cast<std::size_t>(width > 0 ? width : 0);
    const std::string_view shown = text.substr(0, w);
    copyBytes(out, shown.data(), shown.size());
    fillBlanks(out + shown.size(), w - shown.size());
    return w;
}
void formatStringField(std::string& out, int width, std::string_view text);

// The texts of single values laid out before, kept in a small table. The text of a
// value in a field depends on nothing else, and a caller that lays out the same values again
// and again (every day line goes to the screen and then to the report, and temperatures repeat
// from day to day) keeps one and passes it in.
struct NumberFieldCache {
    // 4096 sets of two: a season's temperatures and degree-days in tenths (a few thousand
    // values) mostly stay, in 256 KiB, and the set is the top bits of one multiplication.
    static constexpr int kSetBits = 12;
    // A text up to this long is kept; longer ones (none of a field of "####.#", whose longest
    // is 11) are laid out every time. With the key and the length it makes a slot of 32 bytes.
    static constexpr std::size_t kLongestKept = 23;
    struct Slot {
        std::uint64_t key = 0;     // the value's bits and the field's shape (cacheKey); 0: empty
        std::uint8_t length = 0;
        char text[kLongestKept];   // copied out whole, whatever its length
    };
    // Two values that fall on the same set are both kept, on one cache line: the one met last
    // comes first.
    struct alignas(64) Set {
        Slot slots[2];
    };
    static_assert(sizeof(Set) == 64, "a set is one cache line");
    static_assert(kLongestKept <= kLongestNumberField, "a cached text is copied out whole into the writer's room");
    // The value and the shape in one word, never 0: every part of the shape is in it, so texts of
    // two shapes never meet however the sets fall. A shape beyond 32767 positions is not kept.
    static bool fitsKey(NumericField field) {
        return field.integerPositions >= 1 && field.integerPositions <= 0x7FFF && field.fractionPositions >= 0 &&
               field.fractionPositions <= 0x7FFF;
    }
    static std::uint64_t cacheKey(std::uint32_t bits, NumericField field) {
        return bits | static_cast<std::uint64_t>(field.integerPositions) << 32 |
               static_cast<std::uint64_t>(field.fractionPositions) << 47 | static_cast<std::uint64_t>(field.point) << 62;
    }
    // The set of a value in a field: the value's bits folded (the low bits of a single's
    // significand are mostly zero for values in tenths) and spread by the golden ratio's
    // multiplier; the fraction positions added so that a value's texts of different shapes tend
    // to fall apart. The key decides, not the set: any two keys may share one.
    static std::size_t setIndex(std::uint32_t bits, NumericField field) {
        constexpr std::uint32_t kGoldenRatio32 = 0x9E3779B1u;
        const std::uint32_t mixed = (bits ^ (bits >> 15)) * kGoldenRatio32 + static_cast<std::uint32_t>(field.fractionPositions);
        return mixed >> (32 - kSetBits);
    }
    std::vector<Set> sets = std::vector<Set>(std::size_t{1} << kSetBits);
};
// The part of the cached formatNumberField below that lays out a value the cache does not hold:
// its text, kept in the set when it fits.
std::size_t layOutAndKeep(char* out, NumericField field, float value, NumberFieldCache::Set& set);

// As formatNumberField, through the cache; the same text in every case. `out` has room for
// kLongestNumberField characters. A text the cache holds is copied where the caller is.
inline std::size_t formatNumberField(char* out, NumericField field, float value, NumberFieldCache& cache) {
    if (!NumberFieldCache::fitsKey(field)) return formatNumberField(out, field, value);
    const auto bits = std::bit_cast<std::uint32_t>(value);
    NumberFieldCache::Set& set = cache.sets[NumberFieldCache::setIndex(bits, field)];
    const std::uint64_t key = NumberFieldCache::cacheKey(bits, field);
    // twin: formatNumberField without the cache
    for (const NumberFieldCache::Slot& slot : set.slots) {
        if (slot.key == key) {
            __builtin_memcpy(out, slot.text, sizeof slot.text);
            return slot.length;
        }
    }
    return layOutAndKeep(out, field, value, set);
}

// One field found by scanning a pattern. The characters before it, from where the scan
// started, are literals.
enum class FieldKind { Numeric, String };
struct PatternField {
    FieldKind kind = FieldKind::Numeric;
    NumericField numeric;        // for FieldKind::Numeric
    int stringWidth = 0;         // for FieldKind::String
    std::size_t start = 0;       // index of the field's first character in the pattern
    std::size_t end = 0;         // index just after the field
};

// The next field at or after `from`; a numeric field too wide to lay out is marked, not raised.
// At compile time too: a fast writer takes its widths from the same patterns the statements scan.
constexpr std::optional<PatternField> findPatternField(std::string_view pattern, std::size_t from, bool& tooWide) {
    tooWide = false;
    for (std::size_t i = from; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            std::size_t j = i + 1;
            while (j < pattern.size() && pattern[j] == ' ') ++j;
            if (j < pattern.size() && pattern[j] == '\\') {
                PatternField field;
                field.kind = FieldKind::String;
                field.stringWidth = static_cast<int>(j - i + 1);
                field.start = i;
                field.end = j + 1;
                return field;
            }
            continue;  // a backslash without its closing one is a literal
        }
        if (pattern[i] != '#') continue;

        PatternField field;
        field.start = i;
        std::size_t j = i;
        while (j < pattern.size() && pattern[j] == '#') ++j;
        const std::size_t integerPositions = j - i;
        std::size_t fractionPositions = 0;
        // The point belongs to the field only when "#" follow it.
        if (j + 1 < pattern.size() && pattern[j] == '.' && pattern[j + 1] == '#') {
            field.numeric.point = true;
            const std::size_t first = ++j;
            while (j < pattern.size() && pattern[j] == '#') ++j;
            fractionPositions = j - first;
        }
        const std::size_t width = integerPositions + (field.numeric.point ? 1 + fractionPositions : 0);
        tooWide = width > static_cast<std::size_t>(kLargestField);
        field.numeric.integerPositions = static_cast<int>(integerPositions);
        field.numeric.fractionPositions = static_cast<int>(fractionPositions);
        field.end = j;
        return field;
    }
    return std::nullopt;
}

// The next field at or after `from`, or nullopt when only literals remain. Raises 5 for a
// numeric field of 25 or more positions (the point counted).
std::optional<PatternField> nextPatternField(std::string_view pattern, std::size_t from);

// A pattern scanned once. A scan only ever starts at the pattern's start or just after one of
// its fields, so its fields in order, each with the literals that follow it up to the next
// field or the end, are all that scanning it can meet. When the last field is a numeric field
// too wide to lay out (tooWide), a scan that reaches it raises 5 there.
struct PatternPiece {
    PatternField field;
    std::string_view literalsAfter;
};

struct FieldPattern {
    std::string_view text;            // the caller keeps the text alive
    std::string_view leadingLiterals;  // before the first field (the whole text without one)
    std::vector<PatternPiece> pieces;
    bool tooWide = false;
};

FieldPattern scanFieldPattern(std::string_view text);

}  // namespace sinedd
