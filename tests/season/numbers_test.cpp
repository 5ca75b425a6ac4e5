// Which texts are temperatures, with the values of the program's number rule, and the
// shortest texts the CSV writes of them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>

#include "season/numbers.hpp"

namespace sinedd::season::testing {
namespace {

// The rows go through one table and one shared cache, so a result left over from an earlier text
// would show up as a mismatch in a later row. Refused texts carry 0.0f only to fill the column; it
// is not compared.
TEST(PlainNumbers, OnlyPlainDecimalFormsAreValues) {
    struct Case {
        const char* text;
        NumberKind kind;
        float value;
    };
    // Too large and too small are treated differently: 1e400 is out of range, while -1e-400 rounds
    // to zero and remains a value. Exponent and leading zeros have to be weighed together:
    // .000001e44 is 1e38 and fits, .000001e45 is 1e39 and does not.
    const Case cases[] = {
        {"50", NumberKind::Value, 50.0f},
        {" -5.25\t", NumberKind::Value, -5.25f},
        {"+7", NumberKind::Value, 7.0f},
        {".5", NumberKind::Value, 0.5f},
        {"5.", NumberKind::Value, 5.0f},
        {"1e3", NumberKind::Value, 1000.0f},
        {"2.5E-1", NumberKind::Value, 0.25f},
        {"-0", NumberKind::Value, 0.0f},
        {"0.000000000000000000000000000000000000000000001", NumberKind::Value, 1.4e-45f},
        // The largest single, and the first text that rounds beyond it.
        {"3.4028235e38", NumberKind::Value, FLT_MAX},
        {"3.4028236e38", NumberKind::OutOfRange, 0.0f},
        {"1e39", NumberKind::OutOfRange, 0.0f},
        {"1e400", NumberKind::OutOfRange, 0.0f},
        // The same edge with the digits after the point: no integer digit to measure by.
        {".34028235e39", NumberKind::Value, FLT_MAX},
        {"0.0034028235e41", NumberKind::Value, FLT_MAX},
        {"-00.034028236e40", NumberKind::OutOfRange, 0.0f},
        {".5e39", NumberKind::OutOfRange, 0.0f},
        {"0.1e40", NumberKind::OutOfRange, 0.0f},
        {"0.1e400", NumberKind::OutOfRange, 0.0f},
        {".000001e44", NumberKind::Value, 1e38f},
        {".000001e45", NumberKind::OutOfRange, 0.0f},
        {"-1e-400", NumberKind::Value, 0.0f},
        {"", NumberKind::NotNumber, 0.0f},
        {"-", NumberKind::NotNumber, 0.0f},
        {".", NumberKind::NotNumber, 0.0f},
        {"1e", NumberKind::NotNumber, 0.0f},
        {"1.2.3", NumberKind::NotNumber, 0.0f},
        {"1 000", NumberKind::NotNumber, 0.0f},
        {"12abc", NumberKind::NotNumber, 0.0f},
        {"7%", NumberKind::NotNumber, 0.0f},
        {"&H1F", NumberKind::NotNumber, 0.0f},
        {"2D2", NumberKind::NotNumber, 0.0f},
        {"--5", NumberKind::NotNumber, 0.0f},
        {"1,5", NumberKind::NotNumber, 0.0f},
    };
    SingleTextCache cache;
    for (const Case& c : cases) {
        const ReadNumber number = readPlainNumber(c.text, cache);
        EXPECT_EQ(number.kind, c.kind) << c.text;
        // The comparison is by value, so "-0" passes against 0.0f whichever sign the zero has.
        if (c.kind == NumberKind::Value) {
            EXPECT_EQ(number.value, c.value) << c.text;
        }
    }
}

TEST(PlainNumbers, TheDecimalMarkIsAPointACommaOrTheFieldsOwn) {
    SingleTextCache cache;
    EXPECT_EQ(readPlainNumber("1,5", cache, DecimalMark::Comma).value, 1.5f);
    EXPECT_EQ(readPlainNumber("-12,25", cache, DecimalMark::Comma).value, -12.25f);
    EXPECT_EQ(readPlainNumber("1.5", cache, DecimalMark::Comma).kind, NumberKind::NotNumber);
    EXPECT_EQ(readPlainNumber("1,5", cache, DecimalMark::Point).kind, NumberKind::NotNumber);
    // Per field: a comma and no point is a decimal comma; anything else keeps the point.
    EXPECT_EQ(readPlainNumber("  -1,1", cache, DecimalMark::PerField).value, -1.1f);
    EXPECT_EQ(readPlainNumber("  -1.1", cache, DecimalMark::PerField).value, -1.1f);
    EXPECT_EQ(readPlainNumber("1,5e1", cache, DecimalMark::PerField).value, 15.0f);
    EXPECT_EQ(readPlainNumber("1.000,5", cache, DecimalMark::PerField).kind, NumberKind::NotNumber);
    EXPECT_EQ(readPlainNumber("1,2,3", cache, DecimalMark::PerField).kind, NumberKind::NotNumber);
}

// The value a conversion of units starts from is the double nearest the text, which the
// number rule's single is not: 0.1 is 0x1.999999999999ap-4 as a double.
TEST(PlainNumbers, TheNearestDoubleOfEachForm) {
    EXPECT_EQ(nearestDouble("0.1"), 0x1.999999999999ap-4);
    EXPECT_EQ(nearestDouble(" +50.2 ", DecimalMark::PerField), 50.2);
    EXPECT_EQ(nearestDouble("-1,1", DecimalMark::PerField), -1.1);
    EXPECT_EQ(nearestDouble("2.5E-1"), 0.25);
    EXPECT_EQ(nearestDouble(".5"), 0.5);
}

TEST(PlainNumbers, OneKeyForEveryDecimalFormOfAValue) {
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"-999", "-999"},   {"-999.0", "-999"},   {" -0999.000 ", "-999"}, {"-99,90", "-99.9"},
        {"-9999.", "-9999"}, {"+99.9", "99.9"},   {"0.0", "0"},            {"-0", "0"},
        {".5", "0.5"},       {"-.50", "-0.5"},    {"12", "12"},            {"-1e3", ""},
        {"-", ""},           {"", ""},            {"-99 9", ""},           {"9.9.9", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decimalKey(c.text), c.key) << c.text;
}

TEST(ShortestTexts, ReadBackToTheSameValue) {
    char text[32];
    // Both zeros are written without a sign. 51.949997 needs all its digits because 51.95 would
    // read back as a neighbouring single.
    const std::pair<float, const char*> singles[] = {
        {40.15f, "40.15"}, {0.0f, "0"}, {-0.0f, "0"}, {-5.25f, "-5.25"}, {1e-5f, "1e-05"}, {FLT_MAX, "3.4028235e+38"},
        {51.949997f, "51.949997"}, {1234567.0f, "1234567"},
    };
    for (const auto& [value, expected] : singles) {
        // What writeShortest returns bounds the string, so the check relies on no terminating zero
        // in the buffer.
        EXPECT_EQ(std::string(text, writeShortest(text, value)), expected) << expected;
    }
    // 40.15 stored as a single, summed as a double ten times.
    double total = 0;
    // The single nearest 40.15 is about 40.1500015, and widening it to a double keeps that error,
    // so the total is near 401.500015 and not 401.5.
    for (int i = 0; i < 10; ++i) total += static_cast<double>(40.15f);
    const std::string written(text, writeShortest(text, total));
    // The digits of such a sum are not spelled out here; the rule checked is that reading them
    // back gives exactly the same double.
    EXPECT_EQ(std::strtod(written.c_str(), nullptr), total);
    EXPECT_EQ(std::string(text, writeShortest(text, 78.5)), "78.5");
}

}  // namespace
}  // namespace sinedd::season::testing
