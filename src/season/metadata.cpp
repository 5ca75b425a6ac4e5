/*
 * Gathers facts from free-text lines into a MetadataFacts that the caller passes in again for each
 * line. Units are taken only from lines holding "temp", while missing values are looked for in
 * every line. The code here finds places where a unit seems to be written, and
 * parseTemperatureUnit decides what each one means. Once two units conflict, the facts hold none,
 * whatever later lines say.
 */
#include "season/metadata.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "season/numbers.hpp"

namespace sinedd::season {

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Changes ASCII letters only, byte for byte, so a position found in the result also fits the
// original text; readMissingValue relies on this.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowered);
    return lower;
}

// The units a line writes, in the order met.
std::vector<TemperatureUnit> unitsWritten(std::string_view line) {
    std::vector<TemperatureUnit> units;
    auto add = [&](std::optional<TemperatureUnit> unit) {
        if (unit) units.push_back(*unit);
    };
    // In brackets.
    for (std::size_t open = line.find_first_of("(["); open != std::string_view::npos;
         open = line.find_first_of("([", open + 1)) {
        // Either closing bracket ends the text, and the search resumes just after the opening one,
        // so "(air (C))" offers "air (C" first and then "C".
        const std::size_t close = line.find_first_of(")]", open + 1);
        if (close == std::string_view::npos) break;
        add(parseTemperatureUnit(line.substr(open + 1, close - open - 1)));
    }
    // A degree sign before C or F, in UTF-8 or in Latin-1, where the letter ends a word.
    for (std::size_t i = 0; i < line.size(); ++i) {
        std::size_t letter = 0;
        if (line[i] == '\xC2' && i + 1 < line.size() && (line[i + 1] == '\xB0' || line[i + 1] == '\xBA')) {
            letter = i + 2;
        } else if ((line[i] == '\xB0' || line[i] == '\xBA') && (i == 0 || line[i - 1] != '\xC2')) {
            // The look at the byte before keeps the second byte of a UTF-8 sign from counting as a
            // Latin-1 sign.
            letter = i + 1;
        } else {
            continue;
        }
        if (letter >= line.size() || (letter + 1 < line.size() && isLetter(line[letter + 1]))) continue;
        add(parseTemperatureUnit(std::string(1, line[letter])));
    }
    // Words: "degC", "Celsius", and "deg", "degree" or "degrees" before "C" or "F".
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        // Any byte but a letter ends a word, so "deg. C" and "deg_C" both give "deg" and "c".
        if (isLetter(c)) {
            word.push_back(lowered(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "degc" || w == "degf" || w == "celsius" || w == "fahrenheit") add(parseTemperatureUnit(w));
        if ((w == "deg" || w == "degree" || w == "degrees") && i + 1 < words.size() &&
            (words[i + 1] == "c" || words[i + 1] == "f")) {
            add(parseTemperatureUnit(words[i + 1]));
        }
    }
    return units;
}

void addUnit(MetadataFacts& facts, TemperatureUnit unit) {
    // Without this return, a third line would find the unit empty after the reset and set it
    // again.
    if (facts.unitsDisagree) return;
    if (facts.unit && *facts.unit != unit) {
        facts.unitsDisagree = true;
        facts.unit.reset();
        return;
    }
    facts.unit = unit;
}

void readMissingValue(const std::string& lower, std::string_view line, MetadataFacts& facts) {
    const std::size_t missing = lower.find("missing");
    if (missing == std::string::npos) return;
    // The last mark in the line counts, and only after "missing": "Station: 5 missing" states
    // nothing.
    const std::size_t mark = lower.find_last_of(":=");
    if (mark == std::string::npos || mark < missing) return;
    std::string_view rest = line.substr(mark + 1);
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    const std::size_t end = rest.find_first_of(" \t,;)");
    const std::string_view value = rest.substr(0, end);
    if (value.empty()) return;
    // The key is empty for text that is no plain decimal, which sends "M" on to the word test
    // below; "-9999.0" becomes "-9999".
    const std::string key = decimalKey(value);
    if (!key.empty()) {
        // A count ("Missing days: 3") is no marker; markers stand far from any temperature.
        if (std::fabs(std::strtod(key.c_str(), nullptr)) >= 99) facts.markers.push_back(key);
        return;
    }
    if (value.size() <= 8 && std::all_of(value.begin(), value.end(), isLetter)) {
        facts.missingTexts.push_back(lowerCase(value));
    }
}

}  // namespace

void readMetadataLine(std::string_view line, MetadataFacts& facts) {
    const std::string lower = lowerCase(line);
    if (lower.find("temp") != std::string::npos) {
        for (const TemperatureUnit unit : unitsWritten(line)) addUnit(facts, unit);
    }
    readMissingValue(lower, line, facts);
}

std::optional<TemperatureUnit> unitOfMetadata(const MetadataFacts& facts) {
    return facts.unitsDisagree ? std::nullopt : facts.unit;
}

}  // namespace sinedd::season
