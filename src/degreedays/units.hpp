// Temperature units: their names, the plausible air temperatures in each, and the one rule by
// which a value in one becomes the stored single of another.
#pragma once

#include <optional>
#include <string_view>

namespace sinedd {

enum class TemperatureUnit { Celsius, Fahrenheit, Kelvin };

// The unit a name stands for, or nothing for a name of no temperature unit. Knows the short
// forms a column heading carries ("C", "°F", "degF") and the spellings of CF `units`
// attributes ("K", "degC", "degree_Celsius", "degrees_F", "kelvin", ...), without regard to
// case, blanks around them, or a blank in place of an underscore.
std::optional<TemperatureUnit> parseTemperatureUnit(std::string_view name);

// "C", "F" or "K".
std::string_view unitSymbol(TemperatureUnit unit);

// The air temperatures a value in the unit may plausibly be, both ends included; outside them a
// reading is no temperature but a fault or a marker. Without a known unit the range takes in
// every unit's plausible values that a reading in Celsius or Fahrenheit may take.
struct PlausibleRange {
    double lowest;
    double highest;
};
PlausibleRange plausibleRange(std::optional<TemperatureUnit> unit);
bool isPlausible(double value, std::optional<TemperatureUnit> unit);

// The stored single of a value read in `from`, wanted in `to`. The value is a double (the
// nearest double to a decimal text, or a stored float widened); the conversion runs in double
// precision in the order written here, and the result is rounded once to the nearest single:
//   F -> C: (x - 32) * 5 / 9             C -> F: x * 9 / 5 + 32
//   K -> C: x - 273.15                   K -> F: (x - 273.15) * 9 / 5 + 32
//   C -> K: x + 273.15                   F -> K: (x - 32) * 5 / 9 + 273.15
// A value already in the wanted unit is only rounded to single. Nothing is raised: a result
// beyond the single range comes out infinite, and the arithmetic then refuses the day.
float convertTemperature(double value, TemperatureUnit from, TemperatureUnit to);

}  // namespace sinedd
