// The page: each station's latest season (a short table and its chart), then the summary of
// every season as one table; self-contained (no scripts, no styles or images from elsewhere),
// in pieces that go out as the stations are reported, so that a run of thousands never holds
// every chart at once: the head, each station's section, the table's heading, its rows, its
// end, the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "degreedays/units.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

using PageCells = std::vector<std::vector<std::string>>;

std::string pageHead(const SeasonSettings& settings, std::optional<TemperatureUnit> unit);
// A station's section: its name, its latest season's row (the last of `rows`, the summary's
// cells under `heading`) as a short table, and its chart without the XML declaration, which has
// no place inside a page. A station without a season has its chart alone.
std::string pageStation(std::string_view stem, const std::vector<std::string>& heading, const PageCells& rows,
                        std::string_view chart);
std::string pageTableStart(const std::vector<std::string>& heading);
std::string pageRows(const std::vector<std::string>& heading, const PageCells& rows);
std::string pageTableEnd();
std::string pageEnd();

}  // namespace sinedd::season
