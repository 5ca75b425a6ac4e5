// The page: the summary as a table and every station's chart inline, self-contained (no
// scripts, no styles or images from elsewhere), in pieces that go out as the stations are
// reported, so that a run of thousands never holds every chart at once: the head and the
// table's heading, each station's rows, the table's end, each station's chart, the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "season/tally.hpp"

namespace sinedd::season {

std::string pageHead(const SeasonSettings& settings, const std::vector<std::string>& heading);
std::string pageRows(const std::vector<std::vector<std::string>>& rows);
std::string pageTableEnd();
// A station's chart, under its name, without its XML declaration, which has no place inside a page.
std::string pageChart(std::string_view stem, std::string_view chart);
std::string pageEnd();

}  // namespace sinedd::season
