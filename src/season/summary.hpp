// The summary: one row per station and season.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "season/station.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

using SummaryCells = std::vector<std::vector<std::string>>;

// The summary's columns of numbers (days, missing, total), which a table aligns to the right.
bool isNumberColumn(std::size_t column);

// The cells of the summary, the heading row first: station, season, first, last, days,
// missing, total, then reached_DD per target as typed. Files that could not be read have no row.
SummaryCells summaryCells(const std::vector<const StationResult*>& stations, const SeasonSettings& settings);
// The same in pieces, for a summary put together station by station as they are read.
std::vector<std::string> summaryHeading(const SeasonSettings& settings);
void appendStationRows(SummaryCells& cells, const StationResult& station);
void appendStationCsv(std::string& text, const StationResult& station);

// As CSV (fields quoted as RFC 4180 wants them, LF line ends), or in columns for a terminal:
// numbers to the right, texts to the left, two blanks between, control bytes written out.
std::string summaryCsv(const SummaryCells& cells);
void appendCsvRows(std::string& text, const SummaryCells& cells);
std::string summaryColumns(const SummaryCells& cells);

}  // namespace sinedd::season
