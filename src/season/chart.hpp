// The charts, as SVG 1.1: a station's latest season, and every station's latest season together.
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
// What the chart of all needs of each station: its latest season's running totals, all in one
// array, so that ten thousand stations take a few allocations rather than ten thousand that
// the stations' other memory would be scattered between.
struct CompareLines {
    struct Line {
        std::string stem;
        std::int32_t start;
        std::int32_t first;
        int stride;
        std::int32_t last;   // the season's last day in the file
        double total;        // the season's total
        std::size_t begin;   // where its totals are in `totals`
        std::size_t count;
    };
    std::vector<Line> lines;
    std::vector<double> totals;
};
// A station's line, none for a file not read.
void addCompareLine(CompareLines& lines, const StationResult& station);
std::string compareChart(const CompareLines& lines, const SeasonSettings& settings);
// The thresholds and the biofix as the headings of charts and page say them.
std::string thresholdsText(const SeasonSettings& settings);
std::string biofixText(const Biofix& biofix);

// The colours the charts draw with, for the tests that look at them.
inline constexpr std::string_view kBarColour = "#6baed6";
inline constexpr std::string_view kTotalColour = "#d94801";
inline constexpr std::string_view kEarlierColour = "#969696";
inline constexpr std::string_view kTargetColour = "#238b45";

}  // namespace sinedd::season
