// Reading one day: its maximum and minimum from their fields, each checked and brought into the
// run's unit, and its degree-days.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "degreedays/units.hpp"
#include "files/text_to_number.hpp"
#include "season/columns.hpp"
#include "season/records.hpp"
#include "season/rows.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

// Numbers that mean a missing value: each in the one form decimalKey gives all the ways of
// writing it, and as the single the number rule makes of it, so that a value that is none of
// those singles is told from them without its key.
struct Markers {
    std::vector<std::string> keys;
    std::vector<float> singles;
    void add(const std::string& key);   // a key decimalKey gave
    bool empty() const { return keys.empty(); }
    bool has(std::string_view text, float value) const;
};

// How the run reads every file: what the command line says.
struct ReadSettings {
    std::vector<std::string> missingTexts;     // --missing texts, in lower case
    Markers missingMarkers;                    // --missing numbers
    std::optional<ColumnsOption> columns;      // --columns
    std::optional<TemperatureUnit> unit;       // --unit: that of the thresholds, targets and outputs
};

// Where a file's values are, in what unit, and what it says a missing value is.
struct DayColumns {
    TableColumns columns;
    std::optional<TemperatureUnit> unit;        // the file's, when it says
    std::optional<TemperatureUnit> convertTo;   // set when its temperatures are converted into another
    Markers markers;                            // numbers its metadata states as missing
    std::vector<std::string> missingTexts;      // words its metadata states as missing, in lower case
};

// Whether a field's text (trimmed) means a missing value by its text: empty, NA, N/A, NaN, M,
// - or -- in any case of letters, one of --missing's, or one of the file's.
bool isMissingText(std::string_view text, const ReadSettings& reading, const DayColumns& where = {});
// Whether a number's text is a missing-value marker: -99, -99.9, -999, -999.9, -9999 or
// -9999.9 in any decimal form, or a number --missing or the file's metadata names.
bool isMissingMarker(std::string_view text, float value, const ReadSettings& reading, const DayColumns& where);

// The day of the record as its row: the temperatures that pass their checks, and its degree-days
// when both do and the maximum is not below the minimum. When they are not computed, `reasons`
// says why, as a message shows it ("the maximum is missing (\"NA\")").
DayRow readDay(const Record& record, std::int32_t day, const DayColumns& where, const SeasonSettings& settings,
               const ReadSettings& reading, SingleTextCache& cache, std::string& reasons);

}  // namespace sinedd::season
