#include "degreedays/units.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace sinedd {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(TemperatureUnits, NamesOfHeadingsAndCfAttributes) {
    struct Row {
        const char* name;
        std::optional<TemperatureUnit> unit;
    };
    const Row rows[] = {
        {"C", TemperatureUnit::Celsius},
        {"degC", TemperatureUnit::Celsius},
        {"deg_C", TemperatureUnit::Celsius},
        {"degree_Celsius", TemperatureUnit::Celsius},
        {"degrees Celsius", TemperatureUnit::Celsius},
        {"\xC2\xB0" "C", TemperatureUnit::Celsius},
        {" celsius ", TemperatureUnit::Celsius},
        {"F", TemperatureUnit::Fahrenheit},
        {"degF", TemperatureUnit::Fahrenheit},
        {"degrees_F", TemperatureUnit::Fahrenheit},
        {"\xC2\xBA" "F", TemperatureUnit::Fahrenheit},
        {"Fahrenheit", TemperatureUnit::Fahrenheit},
        {"K", TemperatureUnit::Kelvin},
        {"kelvin", TemperatureUnit::Kelvin},
        {"degK", TemperatureUnit::Kelvin},
        {"degrees  K", TemperatureUnit::Kelvin},
        // No temperature unit, or not one alone.
        {"", std::nullopt},
        {"m s-1", std::nullopt},
        {"degrees", std::nullopt},
        {"degrees_north", std::nullopt},
        {"CK", std::nullopt},
        {"kelvins2", std::nullopt},
        {"\xC2\xB0", std::nullopt},
        {"1", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.name + "\"");
        EXPECT_EQ(parseTemperatureUnit(row.name), row.unit);
    }
}

TEST(TemperatureUnits, PlausibleRangesIncludeTheirEnds) {
    struct Row {
        std::optional<TemperatureUnit> unit;
        double lowest, highest;
    };
    const Row rows[] = {
        {TemperatureUnit::Celsius, -90, 60},
        {TemperatureUnit::Fahrenheit, -130, 140},
        {TemperatureUnit::Kelvin, 183, 333},
        {std::nullopt, -130, 140},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unit ? std::string(unitSymbol(*row.unit)) : std::string("unknown"));
        EXPECT_TRUE(isPlausible(row.lowest, row.unit));
        EXPECT_TRUE(isPlausible(row.highest, row.unit));
        EXPECT_FALSE(isPlausible(std::nextafter(row.lowest, -1e9), row.unit));
        EXPECT_FALSE(isPlausible(std::nextafter(row.highest, 1e9), row.unit));
        EXPECT_FALSE(isPlausible(std::nan(""), row.unit));
    }
}

// Expected singles derived apart: the same operations in Python's IEEE doubles, then numpy's
// rounding to float32. Each input lies where the rule's order of operations decides the single:
// the algebraically equal forms (x - 32) * (5 / 9), (x - 32) / 1.8, x * 1.8 + 32 and
// x * 9 / 5 - 459.67 give the neighbouring single.
TEST(TemperatureUnits, TheConversionKeepsItsOrderOfOperationsAndRoundsOnce) {
    using U = TemperatureUnit;
    struct Row {
        double value;
        U from, to;
        std::uint32_t single;
    };
    const Row rows[] = {
        {83.30640468597412, U::Fahrenheit, U::Celsius, 0x41E4074Au},
        {-14.303486214743721, U::Celsius, U::Fahrenheit, 0x40C81E84u},
        {244.55934997134736, U::Kelvin, U::Fahrenheit, 0xC19BB492u},
        // A stored float of 273.15 K widened is not 273.15: a little below freezing.
        {static_cast<double>(273.15f), U::Kelvin, U::Celsius, 0xB6CCCCCDu},
        {20.5, U::Celsius, U::Kelvin, 0x4392D333u},
        // In the unit wanted: only rounded to single.
        {0.1, U::Celsius, U::Celsius, 0x3DCCCCCDu},
        {-40.0, U::Fahrenheit, U::Celsius, 0xC2200000u},
        {-40.0, U::Celsius, U::Fahrenheit, 0xC2200000u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.value << " " << unitSymbol(row.from) << " -> " << unitSymbol(row.to));
        EXPECT_EQ(bitsOf(convertTemperature(row.value, row.from, row.to)), row.single);
    }
    // Beyond the single range: infinite, for the arithmetic to refuse, never a throw.
    EXPECT_TRUE(std::isinf(convertTemperature(1e39, TemperatureUnit::Celsius, TemperatureUnit::Celsius)));
}

}  // namespace
}  // namespace sinedd
