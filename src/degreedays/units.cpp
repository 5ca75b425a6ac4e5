#include "degreedays/units.hpp"

#include <string>

namespace sinedd {

namespace {

struct UnitName {
    std::string_view name;   // lower case, underscores for blanks, without a degree sign
    TemperatureUnit unit;
};

// After the normalisation of normalisedName: a leading degree sign ("°C", "ºF") is dropped, so
// "c" stands for both "C" and "°C".
constexpr UnitName kNames[] = {
    {"c", TemperatureUnit::Celsius},
    {"degc", TemperatureUnit::Celsius},
    {"deg_c", TemperatureUnit::Celsius},
    {"degree_c", TemperatureUnit::Celsius},
    {"degrees_c", TemperatureUnit::Celsius},
    {"degreec", TemperatureUnit::Celsius},
    {"degreesc", TemperatureUnit::Celsius},
    {"celsius", TemperatureUnit::Celsius},
    {"deg_celsius", TemperatureUnit::Celsius},
    {"degree_celsius", TemperatureUnit::Celsius},
    {"degrees_celsius", TemperatureUnit::Celsius},
    {"centigrade", TemperatureUnit::Celsius},
    {"degree_centigrade", TemperatureUnit::Celsius},
    {"degrees_centigrade", TemperatureUnit::Celsius},
    {"f", TemperatureUnit::Fahrenheit},
    {"degf", TemperatureUnit::Fahrenheit},
    {"deg_f", TemperatureUnit::Fahrenheit},
    {"degree_f", TemperatureUnit::Fahrenheit},
    {"degrees_f", TemperatureUnit::Fahrenheit},
    {"degreef", TemperatureUnit::Fahrenheit},
    {"degreesf", TemperatureUnit::Fahrenheit},
    {"fahrenheit", TemperatureUnit::Fahrenheit},
    {"deg_fahrenheit", TemperatureUnit::Fahrenheit},
    {"degree_fahrenheit", TemperatureUnit::Fahrenheit},
    {"degrees_fahrenheit", TemperatureUnit::Fahrenheit},
    {"k", TemperatureUnit::Kelvin},
    {"degk", TemperatureUnit::Kelvin},
    {"deg_k", TemperatureUnit::Kelvin},
    {"degree_k", TemperatureUnit::Kelvin},
    {"degrees_k", TemperatureUnit::Kelvin},
    {"degreek", TemperatureUnit::Kelvin},
    {"degreesk", TemperatureUnit::Kelvin},
    {"kelvin", TemperatureUnit::Kelvin},
    {"kelvins", TemperatureUnit::Kelvin},
    {"deg_kelvin", TemperatureUnit::Kelvin},
    {"degree_kelvin", TemperatureUnit::Kelvin},
    {"degrees_kelvin", TemperatureUnit::Kelvin},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Lower case, blanks around it gone, inner blanks as underscores, a degree sign (U+00B0, or the
// masculine ordinal U+00BA that keyboards give in its place) dropped wherever it stands.
std::string normalisedName(std::string_view name) {
    while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\xC2' && i + 1 < name.size() && (name[i + 1] == '\xB0' || name[i + 1] == '\xBA')) {
            ++i;
            continue;
        }
        if (isBlank(c)) {
            if (out.empty() || out.back() != '_') out.push_back('_');
        } else if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::optional<TemperatureUnit> parseTemperatureUnit(std::string_view name) {
    const std::string key = normalisedName(name);
    for (const UnitName& known : kNames) {
        if (known.name == key) return known.unit;
    }
    return std::nullopt;
}

std::string_view unitSymbol(TemperatureUnit unit) {
    switch (unit) {
    case TemperatureUnit::Celsius: return "C";
    case TemperatureUnit::Fahrenheit: return "F";
    case TemperatureUnit::Kelvin: return "K";
    }
    return "?";
}

PlausibleRange plausibleRange(std::optional<TemperatureUnit> unit) {
    if (!unit) return {-130.0, 140.0};
    switch (*unit) {
    case TemperatureUnit::Celsius: return {-90.0, 60.0};
    case TemperatureUnit::Fahrenheit: return {-130.0, 140.0};
    case TemperatureUnit::Kelvin: return {183.0, 333.0};
    }
    return {-130.0, 140.0};
}

bool isPlausible(double value, std::optional<TemperatureUnit> unit) {
    const PlausibleRange range = plausibleRange(unit);
    return value >= range.lowest && value <= range.highest;
}

float convertTemperature(double value, TemperatureUnit from, TemperatureUnit to) {
    // Each line keeps the rule's order of operations: the build allows no reassociation and no
    // fused multiply-add, so every machine rounds the same steps.
    double x = value;
    if (from != to) {
        switch (from) {
        case TemperatureUnit::Celsius: break;
        case TemperatureUnit::Fahrenheit: x = (x - 32.0) * 5.0 / 9.0; break;
        case TemperatureUnit::Kelvin: x = x - 273.15; break;
        }
        // x is now in Celsius: the rule's steps out of it, in its order.
        switch (to) {
        case TemperatureUnit::Celsius: break;
        case TemperatureUnit::Fahrenheit: x = x * 9.0 / 5.0 + 32.0; break;
        case TemperatureUnit::Kelvin: x = x + 273.15; break;
        }
    }
    return static_cast<float>(x);
}

}  // namespace sinedd
