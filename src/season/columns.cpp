/*
 * Finds the date, maximum and minimum columns of a table from its header names. plainColumnName
 * first strips a name of case, separators and bracketed parts; findColumns then looks it up in
 * three fixed tables, as it stands and with a trailing unit cut off. The tables therefore have to
 * hold names in that stripped form, or they can never match.
 */
#include "season/columns.hpp"

#include <algorithm>
#include <iterator>

namespace sinedd::season {

namespace {

constexpr std::string_view kDateNames[] = {
    "date", "caldate", "day", "obsdate", "datetime", "observationdate", "dateobs", "ymd", "mdy"};
constexpr std::string_view kMaximumNames[] = {
    "tmax", "tx", "max", "high", "maxtemp", "maxt", "tempmax", "maximum", "hi", "maxtemperature",
    "temperaturemax", "maxairtemp", "airtempmax", "hightemp", "tmpmax", "dailymax", "tmaxobs", "maxtmp",
    "maximumtemperature", "maximumtemp", "maxairtemperature", "maximumairtemperature", "airtemperaturemax", "airmax"};
constexpr std::string_view kMinimumNames[] = {
    "tmin", "tn", "min", "low", "mintemp", "mint", "tempmin", "minimum", "lo", "mintemperature",
    "temperaturemin", "minairtemp", "airtempmin", "lowtemp", "tmpmin", "dailymin", "tminobs", "mintmp",
    "minimumtemperature", "minimumtemp", "minairtemperature", "minimumairtemperature", "airtemperaturemin", "airmin"};
// Units that may follow a name, after the blanks and underscores are gone.
constexpr std::string_view kUnits[] = {"degf", "degc", "deg", "°f", "°c", "°", "f", "c"};

// Taking the array by reference lets N follow the table, so names can be added without a count to
// keep. Only a whole name matches, never a part of one.
template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

// "T_Max (°C)" becomes "tmax". Bytes outside ASCII pass through unchanged, which leaves a degree
// sign outside brackets for the unit table to match. A bracket that is never closed drops the rest
// of the name.
std::string plainColumnName(std::string_view name) {
    std::string plain;
    int bracketDepth = 0;
    for (const char c : name) {
        // A unit in brackets, "(°C)" or "[F]", says nothing about what the column is.
        if (c == '(' || c == '[') {
            ++bracketDepth;
            continue;
        }
        if (c == ')' || c == ']') {
            // A stray closing bracket must not take the depth below zero, or the next opening one
            // would only bring it back to zero and its contents would be kept.
            if (bracketDepth > 0) --bracketDepth;
            continue;
        }
        if (bracketDepth > 0) continue;
        if (c == ' ' || c == '\t' || c == '_' || c == '-' || c == '.') continue;
        plain.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return plain;
}

// Columns are taken from left to right and the first match for a role keeps it: with "tmax" and
// then "high", the second is passed over.
std::optional<TableColumns> findColumns(const std::vector<std::string_view>& names) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    TableColumns found{kNone, kNone, kNone};
    for (std::size_t column = 0; column < names.size(); ++column) {
        const std::string plain = plainColumnName(names[column]);
        // The name as it stands, else without a unit at its end.
        std::vector<std::string> forms{plain};
        for (const std::string_view unit : kUnits) {
            // The size test keeps a name that is nothing but a unit, such as "c", from becoming
            // empty. Several units can fit one name: "tmaxdegf" gives "tmax" without "degf" and
            // "tmaxdeg" without "f", and each form is tried.
            if (plain.size() > unit.size() && plain.ends_with(unit)) {
                forms.push_back(plain.substr(0, plain.size() - unit.size()));
            }
        }
        for (const std::string& form : forms) {
            if (found.date == kNone && among(kDateNames, form)) {
                // Leaving the loop over the forms here keeps one column from filling a second role
                // through another of its forms.
                found.date = column;
                break;
            }
            if (found.maximum == kNone && among(kMaximumNames, form)) {
                found.maximum = column;
                break;
            }
            if (found.minimum == kNone && among(kMinimumNames, form)) {
                found.minimum = column;
                break;
            }
        }
    }
    // A header that names only two of the three gives nothing, so a caller never gets a partly
    // filled result.
    if (found.date == kNone || found.maximum == kNone || found.minimum == kNone) return std::nullopt;
    return found;
}

}  // namespace sinedd::season
