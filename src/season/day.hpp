// Reading one day: its maximum and minimum from their fields, each checked, and its degree-days.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_to_number.hpp"
#include "season/columns.hpp"
#include "season/records.hpp"
#include "season/rows.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

// The texts that mean a missing value besides the built-in ones, compared without case.
struct ReadSettings {
    std::vector<std::string> missingTexts;   // lower case
};
// Whether a field's text (trimmed) means a missing value: empty, NA, N/A, M, NaN, -9999 in any
// case of letters, or one of the reading's own.
bool isMissingText(std::string_view text, const ReadSettings& reading);

// Where a file's values are, and how its numbers are written.
struct DayColumns {
    TableColumns columns;
    bool decimalComma = false;
};

// The day of the record as its row: the temperatures that pass their checks, and its degree-days
// when both do and the maximum is not below the minimum. When they are not computed, `reasons`
// says why, as a message shows it ("the maximum is missing (\"NA\")").
DayRow readDay(const Record& record, std::int32_t day, const DayColumns& where, const SeasonSettings& settings,
               const ReadSettings& reading, SingleTextCache& cache, std::string& reasons);

}  // namespace sinedd::season
