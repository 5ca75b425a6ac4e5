// What the lines before a table's header row say that the reading needs: the unit of the
// temperatures, and a value that stands for a missing one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "degreedays/units.hpp"

namespace sinedd::season {

struct MetadataFacts {
    std::optional<TemperatureUnit> unit;   // the one unit its lines about temperatures give
    bool unitsDisagree = false;            // they give more than one: none holds
    std::vector<std::string> markers;      // numbers stated as missing values, as decimalKey writes them
    std::vector<std::string> missingTexts; // words stated as missing values, in lower case
};

// Adds what one line says. A line about temperatures (it says "temp") gives their unit when it
// writes one: "(C)", "[degF]", "°C", "deg C", "degrees F", "Celsius". A line that says "missing"
// and then, after a colon or an equals sign, a number of at least 99 in size or a word, states
// a missing value: "Missing value: -999", "missing_value = -9999.0", "missing data: M".
void readMetadataLine(std::string_view line, MetadataFacts& facts);

// The unit the facts give, none when they give none or disagree.
std::optional<TemperatureUnit> unitOfMetadata(const MetadataFacts& facts);

}  // namespace sinedd::season
