// The summary: one row per station and season.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "degreedays/units.hpp"
#include "season/station.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

using SummaryCells = std::vector<std::vector<std::string>>;

// How the cells write a total: exactly (the shortest text that reads back to the same double,
// as the CSV keeps it), or with one decimal, as sinedd's report shows degree-days (the terminal
// and the page).
enum class Figures { Exact, Shown };

// The columns of numbers, by their headings, which a table aligns to the right.
bool isNumberColumn(std::string_view heading);

// The headings: station, season, first, last, days, missing, total, reached_DD per target as
// typed, unit, lower, upper, biofix, partial, and with --normal normal_total and days_ahead.
std::vector<std::string> summaryHeading(const SeasonSettings& settings);
// The rows of the stations, the heading row first. Files that could not be read have no row.
SummaryCells summaryCells(const std::vector<const StationResult*>& stations, const SeasonSettings& settings,
                          Figures figures = Figures::Exact);
// The same in pieces, for a summary put together station by station as they are read.
void appendStationRows(SummaryCells& cells, const StationResult& station, const SeasonSettings& settings,
                       Figures figures);
void appendStationCsv(std::string& text, const StationResult& station, const SeasonSettings& settings);

// A total with one decimal ("4897.7").
std::string shownTotal(double total);
// The unit's symbol, empty for none.
std::string unitText(std::optional<TemperatureUnit> unit);

// As CSV (fields quoted as RFC 4180 wants them, LF line ends), or in columns for a terminal:
// numbers to the right, texts to the left, two blanks between, control bytes written out.
std::string summaryCsv(const SummaryCells& cells);
void appendCsvRows(std::string& text, const SummaryCells& cells);
std::string summaryColumns(const SummaryCells& cells);

}  // namespace sinedd::season
