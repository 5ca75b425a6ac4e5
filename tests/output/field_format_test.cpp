#include "output/field_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/errors.hpp"
#include "core/wide_integer.hpp"
#include "files/text_to_number.hpp"
#include "support/fixed_stream.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

std::string digitsOf(const DecimalForm& form) { return std::string(form.digits, static_cast<std::size_t>(form.count)); }

struct FormRow {
    float value;
    const char* digits;
    int exponent;
    bool negative;
};

TEST(DecimalForm, SixteenDigitsOfTheStoredValue) {
    const FormRow rows[] = {
        {2.35f, "2349999904632568", -15, false},      // 2.349999904632568359375
        {0.05f, "5000000074505806", -17, false},      // 0.0500000007450580596923828125
        {12345.6f, "12345599609375", -9, false},      // 12345.599609375, all digits
        {1000.0f, "1", 3, false},
        {-120.25f, "12025", -2, true},
        {0.0f, "0", 0, false},
        {-0.0f, "0", 0, false},
        // 2^-149 = 1.40129846432481707092...E-45
        {0x1p-149f, "1401298464324817", -60, false},
        // 2^128 - 2^104 = 340282346638528859811704183484516925440
        {FLT_MAX, "3402823466385289", 23, false},
        // 2^-126 = 1.17549435082228750796...E-38
        {-FLT_MIN, "1175494350822288", -53, true},
        // An exact half beyond the 16th digit goes up: 999.95 is stored as
        // 999.95001220703125 and 1000 + 1/8192 is 1000.0001220703125.
        {999.95f, "9999500122070313", -13, false},
        {1000.0001220703125f, "1000000122070313", -12, false},
    };
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.digits);
        const DecimalForm form = decimalFormOf(row.value);
        EXPECT_EQ(digitsOf(form), row.digits);
        EXPECT_EQ(form.exponent, row.exponent);
        EXPECT_EQ(form.negative, row.negative);
    }
}

TEST(DecimalForm, OfIntegers) {
    const struct {
        std::int16_t value;
        const char* digits;
        int exponent;
        bool negative;
    } rows[] = {
        {1000, "1", 3, false}, {0, "0", 0, false},       {-32768, "32768", 0, true},
        {12000, "12", 3, false}, {365, "365", 0, false}, {-5, "5", 0, true},
    };
    for (const auto& row : rows) {
        const DecimalForm form = decimalFormOf(row.value);
        EXPECT_EQ(digitsOf(form), row.digits) << row.value;
        EXPECT_EQ(form.exponent, row.exponent) << row.value;
        EXPECT_EQ(form.negative, row.negative) << row.value;
    }
}

TEST(DecimalForm, RefusesValuesThatAreNeverStored) {
    EXPECT_RAISES(6, decimalFormOf(INFINITY));
    EXPECT_RAISES(6, decimalFormOf(-INFINITY));
    EXPECT_RAISES(6, decimalFormOf(NAN));
}

DecimalForm formOf(const char* digits, int exponent) {
    DecimalForm form;
    form.count = static_cast<int>(std::char_traits<char>::length(digits));
    std::char_traits<char>::copy(form.digits, digits, static_cast<std::size_t>(form.count));
    form.exponent = exponent;
    return form;
}

TEST(DecimalForm, RoundingLooksAtTheFirstDroppedDigitOnly) {
    const struct {
        const char* digits;
        int exponent;
        int k;
        const char* roundedDigits;
        int roundedExponent;
    } rows[] = {
        {"225", -2, 2, "23", -1},              // 2.25 -> 2.3
        {"2349999904632568", -15, 2, "23", -1},  // 2.3499999... -> 2.3
        {"1234567499999999", 0, 7, "1234567", 9},
        {"1234567500000000", 0, 7, "1234568", 9},
        {"19996", 0, 4, "2", 4},               // carry through nines, zeros dropped again
        {"99995", -1, 4, "1", 4},              // carry out of the first digit
        {"1201", 0, 3, "12", 2},               // the kept digits lose their trailing zero
        {"123", 5, 3, "123", 5},               // nothing to drop
        {"123", 5, 7, "123", 5},
        {"5000000074505806", -17, 0, "1", -1},  // k = 0: 0.05 -> 0.1
        {"4999", -4, 0, "0", 0},                // k = 0: 0.4999 -> 0
        {"9", 0, 0, "1", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.digits) + " to " + std::to_string(row.k));
        DecimalForm form = formOf(row.digits, row.exponent);
        roundDecimalForm(form, row.k);
        EXPECT_EQ(digitsOf(form), row.roundedDigits);
        EXPECT_EQ(form.exponent, row.roundedExponent);
    }
    DecimalForm negative = formOf("4", -2);
    negative.negative = true;
    roundDecimalForm(negative, 0);
    EXPECT_FALSE(negative.negative) << "zero is never negative";
}

struct TextRow {
    float value;
    const char* text;
};

TEST(NumberToText, PlainText) {
    const TextRow rows[] = {
        {45.5f, " 45.5"},
        {-120.25f, "-120.25"},
        {1000.0f, " 1000"},
        {10000000.0f, " 1E+07"},
        {0.001f, " .001"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {2.35f, " 2.35"},
        {-0.04f, "-.04"},
        {0.1234567f, " .1234567"},
        {0.0123456789f, " 1.234568E-02"},
        {0.0000001f, " .0000001"},
        {0.00000001f, " 1E-08"},
        {1234567.8f, " 1234568"},  // stored 1234567.75
        {12345678.0f, " 1.234568E+07"},
        {10000005.0f, " 1.000001E+07"},  // the half goes up
        {3.4E38f, " 3.4E+38"},
        {1234567.0f, " 1234567"},
        {-1.5E-7f, "-1.5E-07"},
        {FLT_MAX, " 3.402823E+38"},
        {0x1p-149f, " 1.401298E-45"},
        {1E-40f, " 9.999946E-41"},  // stored 71362 x 2^-149 = 9.99994610...E-41
    };
    for (const TextRow& row : rows) EXPECT_EQ(numberToText(row.value), row.text) << row.text;
}

TEST(IntegerToText, PlainText) {
    EXPECT_EQ(integerToText(0), " 0");
    EXPECT_EQ(integerToText(7), " 7");
    EXPECT_EQ(integerToText(-5), "-5");
    EXPECT_EQ(integerToText(32767), " 32767");
    EXPECT_EQ(integerToText(-32768), "-32768");
}

// Lays one item out through a pattern with a single field: the literals, the field, the
// literals after it.
template <class Item>
std::string throughPattern(std::string_view pattern, Item item) {
    const std::optional<PatternField> field = nextPatternField(pattern, 0);
    if (!field) return "<no field>";
    std::string out(pattern.substr(0, field->start));
    if constexpr (std::is_convertible_v<Item, std::string_view>) {
        formatStringField(out, field->stringWidth, item);
    } else {
        formatNumberField(out, field->numeric, item);
    }
    if (nextPatternField(pattern, field->end)) return "<second field>";
    out.append(pattern.substr(field->end));
    return out;
}

TEST(NumberField, OneDecimal) {
    const TextRow rows[] = {
        {0.0f, "   0.0"},
        {-0.0f, "   0.0"},
        {5.0f, "   5.0"},
        {-5.0f, "  -5.0"},
        {2.25f, "   2.3"},     // exactly 2.25: the half goes up
        {2.35f, "   2.3"},     // stored as 2.3499999046..., below the half
        {-8.25f, "  -8.3"},    // exactly -8.25: halves go away from zero
        {0.05f, "   0.1"},     // stored as 0.0500000007...
        {0.04f, "   0.0"},
        {-0.04f, "  -0.0"},    // rounds to zero and keeps its sign
        {9.96f, "  10.0"},     // carry into a new digit
        {999.95f, "1000.0"},   // stored as 999.9500122...
        {-999.9f, "-999.9"},
        {-1000.0f, "%-1000.0"},
        {9999.95f, "%10000.0"},  // stored as 9999.9501953125, the carry overflows
        {12345.6f, "%12345.6"},
        {1000000.0f, "%1000000.0"},
        {12345678.0f, "%12345678.0"},
        {100000000.0f, "% 100.0E+06"},
        {123456789.0f, "% 123.5E+06"},  // stored 123456792
        {-10000000.0f, "%-100.0E+05"},
        {40.2f, "  40.2"},
        {-40.0f, " -40.0"},
        {0.0123f, "   0.0"},
        {-9999999.0f, "%-9999999.0"},  // seven digits and the sign still fit the "%" form
        {3.4E38f, "% 340.0E+36"},
    };
    for (const TextRow& row : rows) EXPECT_EQ(throughPattern("####.#", row.value), row.text) << row.text;
    EXPECT_EQ(throughPattern("####.#,", 40.2f), "  40.2,");
}

TEST(NumberField, OtherShapes) {
    // Zeros after the point stand before the digits of D; 0.05 is stored a little above.
    EXPECT_EQ(throughPattern("#.##", 0.05f), "0.05");
    EXPECT_EQ(throughPattern("##.###", -0.0625f), "-0.063");
    EXPECT_EQ(throughPattern("#.#", -0.04f), "-.0");  // no free position for the "0"
    EXPECT_EQ(throughPattern("##", 2.5f), " 3");
    EXPECT_EQ(throughPattern("##", 0.4f), " 0");
    EXPECT_EQ(throughPattern("##.#", 1E30f), "% 1.0E+30");
}

TEST(NumberField, DayOfYear) {
    const struct {
        std::int16_t value;
        const char* text;
    } rows[] = {
        {0, "   0"},     {7, "   7"},       {12, "  12"},       {365, " 365"},
        {-5, "  -5"},    {9999, "9999"},    {-999, "-999"},     {10000, "%10000"},
        {-1000, "%-1000"}, {32767, "%32767"}, {-32768, "%-32768"},
    };
    for (const auto& row : rows) EXPECT_EQ(throughPattern("####", row.value), row.text) << row.text;
    EXPECT_EQ(throughPattern("####.#", std::int16_t{7}), "   7.0");
}

// Every 16-bit integer in every field shape lays out as the same value stored as a single does:
// the integers' own short way and the general one agree.
TEST(NumberField, IntegersAsTheirSingles) {
    for (int P = 1; P <= 8; ++P) {
        for (const NumericField field : {NumericField{P, 0, false}, NumericField{P, 1, true}, NumericField{P, 2, true}}) {
            for (int v = -32768; v <= 32767; ++v) {
                char asInteger[kLongestNumberField];
                char asSingle[kLongestNumberField];
                const std::size_t n = formatNumberField(asInteger, field, static_cast<std::int16_t>(v));
                const std::size_t m = formatNumberField(asSingle, field, static_cast<float>(v));
                ASSERT_EQ(std::string_view(asInteger, n), std::string_view(asSingle, m))
                    << v << " in " << P << " positions" << (field.point ? " with a point" : "");
            }
        }
    }
}

// The value's text in the field, or the number of the error it raises.
template <class Format>
std::string laidOut(Format&& format) {
    try {
        char out[kLongestNumberField];
        return std::string(out, format(out));
    } catch (const RunError& error) {
        return "!" + std::to_string(error.number);
    }
}

// The bounds that the fast writers size their buffers by: no text of a shape is longer, and
// the longest values reach them.
TEST(NumberField, TheLongestTextsOfAShapeReachTheirBound) {
    const NumericField shapes[] = {{4, 1, true}, {4, 0, false}, {1, 0, false}, {2, 3, true}, {6, 0, false}, {1, 20, true}};
    const float singles[] = {FLT_MAX, -FLT_MAX, -99999999.0f, 12345678.0f, -1e-45f, 0.05f, -0.05f, -7.5f, 1e10f};
    const std::int16_t integers[] = {-32768, 32767, -9999, 10000, -1, 0, 7};
    for (const NumericField shape : shapes) {
        std::size_t longest = 0;
        for (const float value : singles) {
            const std::size_t length = laidOut([&](char* out) { return formatNumberField(out, shape, value); }).size();
            EXPECT_LE(length, longestSingleText(shape)) << value << " in " << shape.integerPositions << "." << shape.fractionPositions;
            longest = std::max(longest, length);
        }
        EXPECT_EQ(longest, longestSingleText(shape)) << shape.integerPositions << "." << shape.fractionPositions;
        for (const std::int16_t value : integers) {
            const std::size_t length = laidOut([&](char* out) { return formatNumberField(out, shape, value); }).size();
            EXPECT_LE(length, longestIntegerText(shape)) << value << " in " << shape.integerPositions << "." << shape.fractionPositions;
        }
    }
    EXPECT_EQ(laidOut([](char* out) { return formatNumberField(out, NumericField{4, 0, false}, std::int16_t{-32768}); }).size(),
              longestIntegerText({4, 0, false}));
}

TEST(NumberField, AppendsToWhatIsThere) {
    std::string out = "x";
    formatNumberField(out, NumericField{4, 1, true}, 40.2f);
    formatNumberField(out, NumericField{4, 0, false}, std::int16_t{1});
    EXPECT_EQ(out, "x  40.2   1");
}

TEST(StringField, DateField) {
    const struct {
        std::string text;
        const char* shown;
    } rows[] = {
        {"", "         ,"},
        {"a", "a        ,"},
        {"12345678", "12345678 ,"},
        {"  1/ 1/95", "  1/ 1/95,"},
        {"1234567890", "123456789,"},
    };
    for (const auto& row : rows) EXPECT_EQ(throughPattern("\\       \\,", row.text), row.shown) << row.text;
}

TEST(PatternScan, TheSystemsPatterns) {
    const struct {
        const char* pattern;
        FieldKind kind;
        int integerPositions, fractionPositions;
        bool point;
        int stringWidth;
        std::size_t end;
    } rows[] = {
        {"\\       \\,", FieldKind::String, 0, 0, false, 9, 9},
        {"####", FieldKind::Numeric, 4, 0, false, 0, 4},
        {"####.#,", FieldKind::Numeric, 4, 1, true, 0, 6},
        {"####.#", FieldKind::Numeric, 4, 1, true, 0, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        const std::string_view pattern = row.pattern;
        const std::optional<PatternField> field = nextPatternField(pattern, 0);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->kind, row.kind);
        EXPECT_EQ(field->start, 0u);
        EXPECT_EQ(field->end, row.end);
        if (row.kind == FieldKind::String) {
            EXPECT_EQ(field->stringWidth, row.stringWidth);
        } else {
            EXPECT_EQ(field->numeric.integerPositions, row.integerPositions);
            EXPECT_EQ(field->numeric.fractionPositions, row.fractionPositions);
            EXPECT_EQ(field->numeric.point, row.point);
        }
        EXPECT_FALSE(nextPatternField(pattern, field->end)) << "only a literal remains";
    }
}

TEST(PatternScan, LiteralsAndSeveralFields) {
    const std::string_view pattern = "a\\b ## x.#\\ \\";
    const std::optional<PatternField> first = nextPatternField(pattern, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, 4u);  // "a", a lone backslash, "b" and a blank are literals
    EXPECT_EQ(first->numeric.integerPositions, 2);
    EXPECT_FALSE(first->numeric.point);
    const std::optional<PatternField> second = nextPatternField(pattern, first->end);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start, 9u);  // "." without "#" before it is a literal
    EXPECT_EQ(second->numeric.integerPositions, 1);
    const std::optional<PatternField> third = nextPatternField(pattern, second->end);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->kind, FieldKind::String);
    EXPECT_EQ(third->stringWidth, 3);
    EXPECT_EQ(third->end, pattern.size());

    const std::optional<PatternField> trailingPoint = nextPatternField("##.,", 0);
    ASSERT_TRUE(trailingPoint);
    EXPECT_FALSE(trailingPoint->numeric.point);
    EXPECT_EQ(trailingPoint->end, 2u);
}

TEST(PatternScan, NumericFieldOf25PositionsRaises5) {
    EXPECT_TRUE(nextPatternField(std::string(24, '#'), 0));
    EXPECT_TRUE(nextPatternField(std::string(20, '#') + ".###", 0));
    EXPECT_RAISES(5, nextPatternField(std::string(25, '#'), 0));
    EXPECT_RAISES(5, nextPatternField(std::string(20, '#') + ".####", 0));
    EXPECT_RAISES(5, nextPatternField("ab " + std::string(23, '#') + ".#", 0));
    std::string out;
    EXPECT_RAISES(5, formatNumberField(out, NumericField{25, 0, false}, 1.0f));
}

// Formatting and reading back: a single of at most six significant digits shows them and
// reads back as itself; a value with one decimal shows it in "####.#" and reads back too.
TEST(RoundTrip, FormatThenRead) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> digits(100000, 999999);
    std::uniform_int_distribution<int> power(-45, 32);
    for (int i = 0; i < 20000; ++i) {
        const std::string decimal = std::to_string(digits(random)) + "E" + std::to_string(power(random));
        const float value = storeSingle(textToNumber(decimal));
        if (!std::isfinite(value) || value == 0.0f || std::fpclassify(value) == FP_SUBNORMAL) continue;
        const Text text = numberToText(value);
        ASSERT_EQ(storeSingle(textToNumber(text)), value) << decimal << " shown as " << text;
    }
    for (int tenths = -99999; tenths <= 999999; tenths += 7) {
        const float value = storeSingle(textToNumber(std::to_string(tenths) + "E-1"));
        std::string shown = throughPattern("####.#", value);
        if (!shown.empty() && shown[0] == '%') shown.erase(0, 1);
        ASSERT_EQ(storeSingle(textToNumber(shown)), value) << tenths << " tenths shown as " << shown;
    }
}


// Through the cache, a value in a field gives the text it gives without it, the first time and
// every time after, among values and shapes that share sets and push each other out: short and
// long texts, overflowing ones, values that raise and shapes that do.
TEST(NumberFieldCache, GivesTheTextWithoutTheCache) {
    std::vector<float> values;
    for (int tenths = -2000; tenths <= 20000; tenths += 3) values.push_back(static_cast<float>(tenths) / 10.0f);
    std::mt19937 random(20261223);
    for (int i = 0; i < 4000; ++i) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    for (const float value : {0.0f, -0.0f, 0.05f, -0.05f, 1e30f, -1e30f, FLT_MAX, INFINITY, NAN}) values.push_back(value);
    const NumericField shapes[] = {{4, 1, true}, {4, 1, true}, {2, 0, false}, {1, 3, true}, {6, 2, true},
                                   {20, 0, false}, {0, 1, true}, {4, 0, true}, {4, 0, false}};
    NumberFieldCache cache;
    for (int round = 0; round < 2; ++round) {
        for (const float value : values) {
            for (const NumericField shape : shapes) {
                const std::string expected = laidOut([&](char* out) { return formatNumberField(out, shape, value); });
                ASSERT_EQ(laidOut([&](char* out) { return formatNumberField(out, shape, value, cache); }), expected)
                    << std::hexfloat << value << " in " << shape.integerPositions << "." << shape.fractionPositions
                    << (shape.point ? " with" : " without") << " a point, round " << round + 1;
            }
        }
    }
}

// Keys that the cache's own set function puts in one set, so that a lookup has to tell them
// apart by the whole key: one value in two shapes that differ in one part only (the integer
// positions, the fraction positions, the point; 4.1 and 5.1 also share bits of their integer
// positions with the fraction positions, so that a key that lays one over the other gives one
// text for both), and, in one shape wide enough to show a
// single's every bit, two values whose bits differ in one bit only, for each of the 32; then a
// third key of the set that pushes one out. A key without some part of the shape, or of the
// value's bits, gives one text for the other here.
TEST(NumberFieldCache, KeysOfOneSetAreToldApartByTheWholeKey) {
    struct Key {
        float value;
        NumericField shape;
    };
    const auto setOf = [](const Key& key) { return NumberFieldCache::setIndex(std::bit_cast<std::uint32_t>(key.value), key.shape); };
    const auto text = [](const Key& key) {
        return laidOut([&](char* out) { return formatNumberField(out, key.shape, key.value); });
    };
    std::mt19937 random(20261224);
    std::vector<std::pair<Key, Key>> pairs;
    // Shapes that differ in one part.
    const std::pair<NumericField, NumericField> shapePairs[] = {
        {{4, 1, true}, {6, 1, true}}, {{4, 1, true}, {5, 1, true}}, {{4, 1, true}, {4, 2, true}},
        {{4, 0, true}, {4, 0, false}}};
    for (const auto& [one, other] : shapePairs) {
        for (int tries = 0; tries < 1000000; ++tries) {
            const Key a{static_cast<float>(random() % 20000) / 10.0f, one};
            const Key b{a.value, other};
            if (setOf(a) != setOf(b) || text(a) == text(b)) continue;
            pairs.push_back({a, b});
            break;
        }
    }
    ASSERT_EQ(pairs.size(), std::size(shapePairs)) << "shapes that differ in one part never shared a set";
    // Values whose bits differ only in their low half, only in their high half, only in the
    // middle, in a shape that shows 20 decimals and stays short enough to be kept. (The few bits
    // of one byte alone only move a key by steps that never land in the same set.)
    const NumericField wide{1, 20, true};
    for (const std::uint32_t part : {0x0000FFFFu, 0xFFFF0000u, 0x00FFFF00u}) {
        const std::size_t before = pairs.size();
        for (int tries = 0; tries < 1000000 && pairs.size() == before; ++tries) {
            const auto bits = static_cast<std::uint32_t>(random());
            const Key a{std::bit_cast<float>(bits), wide};
            const Key b{std::bit_cast<float>((bits & ~part) | (static_cast<std::uint32_t>(random()) & part)), wide};
            if (!std::isfinite(a.value) || !std::isfinite(b.value) || setOf(a) != setOf(b) || text(a) == text(b) ||
                text(a).size() > NumberFieldCache::kLongestKept || text(b).size() > NumberFieldCache::kLongestKept) {
                continue;
            }
            pairs.push_back({a, b});
        }
        ASSERT_GT(pairs.size(), before) << "no two values of one set differ only in bits " << std::hex << part;
    }
    for (const auto& [a, b] : pairs) {
        Key c = a;
        for (int tries = 0; tries < 1000000 && setOf(c) != setOf(a); ++tries) {
            c.value = std::bit_cast<float>(0x3F800000u | (static_cast<std::uint32_t>(random()) & 0x007FFFFFu));
        }
        ASSERT_EQ(setOf(c), setOf(a));
        NumberFieldCache cache;
        const Key order[] = {a, b, a, b, c, a, c, b, b, a};
        for (const Key& key : order) {
            ASSERT_EQ(laidOut([&](char* out) { return formatNumberField(out, key.shape, key.value, cache); }), text(key))
                << std::hexfloat << key.value << " in " << key.shape.integerPositions << "."
                << key.shape.fractionPositions << (key.shape.point ? " with" : " without") << " a point, sharing a set with "
                << a.value << " and " << b.value;
        }
    }
}

#if defined(__SIZEOF_INT128__)
// The exact digits of a single come out the same from two 64-bit limbs as from the compiler's
// 128-bit integer: a million singles spread over all of them, both signs, every exponent.
TEST(DecimalForm, TheSameDigitsFromTwoLimbs) {
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 4093) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(value)) continue;
        const DecimalForm native = decimalFormIn<NativeUint128>(value);
        const DecimalForm limbs = decimalFormIn<TwoLimbs>(value);
        ASSERT_EQ(digitsOf(limbs), digitsOf(native)) << std::hexfloat << value;
        ASSERT_EQ(limbs.exponent, native.exponent) << std::hexfloat << value;
        ASSERT_EQ(limbs.negative, native.negative) << std::hexfloat << value;
    }
}
#endif

// The text forms of a fixed stream of singles, and of every 16-bit integer in the day of year's
// field, hash the same on every machine: what puts the characters together (words of bytes,
// 128-bit integers) is the same on either byte order and width.
TEST(NumberField, FixedStreamOfTextsHashesTheSameEverywhere) {
    testing::FixedStream stream(20270401);
    testing::ResultHash hash;
    NumberFieldCache cache;
    const NumericField value{4, 1, true};
    const NumericField wide{2, 12, true};
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t kind = stream.below(4);
        const std::uint64_t bits = stream.next();
        const std::uint64_t tenths = stream.below(40000);
        float x = kind == 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(bits))
                            : static_cast<float>(static_cast<double>(tenths) / 10.0 - 2000.0);
        if (!std::isfinite(x)) x = 0;
        hash.add(numberToText(x));
        hash.add(laidOut([&](char* out) { return formatNumberField(out, value, x); }));
        hash.add(laidOut([&](char* out) { return formatNumberField(out, value, x, cache); }));
        hash.add(laidOut([&](char* out) { return formatNumberField(out, wide, x); }));
    }
    for (int day = -32768; day <= 32767; ++day) {
        const auto integer = static_cast<std::int16_t>(day);
        hash.add(integerToText(integer));
        hash.add(laidOut([&](char* out) { return formatNumberField(out, NumericField{4, 0, false}, integer); }));
    }
    EXPECT_EQ(hash.value, 0x80f0cdb5299ce12eu) << "the hash: 0x" << std::hex << hash.value;
}

}  // namespace
}  // namespace sinedd
