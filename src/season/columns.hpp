// Which columns of a table hold the date, the maximum and the minimum, by their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sinedd::season {

struct TableColumns {
    std::size_t date;
    std::size_t maximum;
    std::size_t minimum;
};

// A column name without case, blanks, underscores, hyphens and points, and without a unit
// after it: "Tmax (°F)", "TMAX_F" and "tmax" are all "tmax".
std::string plainColumnName(std::string_view name);

// The first column named as a date, a maximum and a minimum, when there are all three.
std::optional<TableColumns> findColumns(const std::vector<std::string_view>& names);

}  // namespace sinedd::season
