// Which columns of a table hold the date (or its parts), the maximum and the minimum: by their
// names, against one table of the names weather services give them, or as --columns says.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "degreedays/units.hpp"

namespace sinedd::season {

// How a row gives its date: one column, or a year with its day of the year, or a year, a month
// and a day of the month.
enum class DateForm { Single, YearDay, YearMonthDay };

struct DateColumns {
    DateForm form = DateForm::Single;
    std::array<std::size_t, 3> at{};   // in the order the form names them
};

struct TableColumns {
    DateColumns date;
    std::size_t maximum = 0;
    std::size_t minimum = 0;
};

// A column name as the table knows it: ASCII letters and digits only, in lower case, without
// what stands in brackets: "Max Temp (°C)" is "maxtemp", "Date/Time" is "datetime", "T.Max"
// is "tmax".
std::string plainColumnName(std::string_view name);

// The unit a column's name gives its values: in brackets ("(°C)", "[degF]", "(deg c)",
// "(degrees F)") or as its last part ("TMAX_F", "max_temp_c", "tmax degF"). Nothing for a
// name that says none.
std::optional<TemperatureUnit> unitOfColumnName(std::string_view name);

// A column whose name says it holds a flag, a quality code, an indicator or a source
// ("Max Temp Flag", "QN_4", "ind", "tmax_source"): never a value, nor a date.
bool isFlagColumn(std::string_view name);

// What a line says as a header row.
struct HeaderLook {
    std::optional<TableColumns> columns;   // a date, a maximum and a minimum, each once
    std::string ambiguity;   // set when two columns could be the same thing: which they are
    std::string partial;     // set when it names some of them: "names a maximum and a minimum but no date"
};
HeaderLook lookAtHeader(const std::vector<std::string_view>& names);

// --columns=DATE,MAX,MIN: each a column's name or its number from 1, the date also a year and a
// day of the year (YEAR+DOY) or a year, a month and a day (YEAR+MONTH+DAY).
struct ColumnChoice {
    std::string name;         // as typed, when chosen by name
    std::size_t number = 0;   // from 1, when chosen by number
};
struct ColumnsOption {
    std::vector<ColumnChoice> date;   // one, two or three
    ColumnChoice maximum;
    ColumnChoice minimum;
};
// nullopt with `error` set for a text it cannot take.
std::optional<ColumnsOption> parseColumnsOption(std::string_view text, std::string& error);
bool choosesByNumbersOnly(const ColumnsOption& option);
// The columns the option picks on a header row (any line, when it chooses by numbers only);
// nullopt with `problem` set when a name is not there, is there twice, or a number is beyond
// the line.
std::optional<TableColumns> resolveColumnsOption(const ColumnsOption& option, const std::vector<std::string_view>& names,
                                                 std::string& problem);

}  // namespace sinedd::season
