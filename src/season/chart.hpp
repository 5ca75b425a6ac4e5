// The charts, as SVG 1.1: a station's latest season, every station's latest season together,
// and the page that holds the summary and the charts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "season/station.hpp"
#include "season/texts.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

// Where the plot lies in the fixed viewBox, and how a value finds its place in it: the x of
// a day is the middle of its slot, days since the season's start; the y of a value is its
// share of the axis's top value above the bottom.
struct ChartFrame {
    static constexpr double kWidth = 960;
    static constexpr double kHeight = 540;
    static constexpr double kLeft = 80;
    static constexpr double kRight = 860;
    static constexpr double kTop = 70;
    static constexpr double kBottom = 450;
    int days = 1;             // the slots along the x axis
    double ddTop = 1.0;       // the left axis: daily degree-days
    double totalTop = 1.0;    // the right axis: the running total
};
double dayX(const ChartFrame& frame, double daysSinceStart);
double ddY(const ChartFrame& frame, double value);
double totalY(const ChartFrame& frame, double value);
// The frame a station's chart uses.
ChartFrame stationFrame(const StationResult& station, const SeasonSettings& settings);

// A round number at or above the value, for the top of an axis: 1, 2, 2.5 or 5 times a
// power of ten.
double axisTop(double value);

std::string stationChart(const StationResult& station, const SeasonSettings& settings);
std::string compareChart(const std::vector<const StationResult*>& stations, const SeasonSettings& settings);
// The page: the summary's cells as a table and each station's chart (charts[i] of
// stations[i], empty for a file not read) inline.
std::string htmlPage(const std::vector<const StationResult*>& stations, const std::vector<std::string>& charts,
                     const std::vector<std::vector<std::string>>& cells, const SeasonSettings& settings);

// The colours the charts draw with, for the tests that look at them.
inline constexpr std::string_view kBarColour = "#6baed6";
inline constexpr std::string_view kTotalColour = "#d94801";
inline constexpr std::string_view kEarlierColour = "#969696";
inline constexpr std::string_view kTargetColour = "#238b45";

}  // namespace sinedd::season
