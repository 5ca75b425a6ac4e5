/*
 * Sorts days into seasons that run from one biofix to the next and keeps each season's summary row
 * and chart points. countDay expects the start that seasonStart gives for the day and opens a
 * season whenever it differs from the last one's. Days must therefore come in date order, or a
 * season would get two rows.
 */
#include "season/tally.hpp"

#include <cmath>

namespace sinedd::season {

std::int32_t seasonStart(const Biofix& biofix, std::int32_t day) {
    if (!biofix.everyYear) return day >= biofix.date ? biofix.date : kNoDay;
    const int year = civilDate(day).year;
    const std::int32_t thisYear = dayNumberInYear(year, biofix.monthDay);
    // With a biofix of 1 March, 10 February 2021 belongs to the season begun on 1 March 2020.
    return day >= thisYear ? thisYear : dayNumberInYear(year - 1, biofix.monthDay);
}

namespace {

void keepPoint(SeasonPoints& points, std::int32_t day, float dd, double total) {
    if ((day - points.first) % points.stride != 0) return;
    // At stride 1, the day 4096 after the first finds 4096 points: 2048 stay, the stride becomes 2
    // and that day is kept.
    if (points.dd.size() == kMostPoints) {
        // Every second point goes, and the stride doubles; the day in hand stays only if it
        // falls on the new stride.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < points.dd.size(); i += 2, ++kept) {
            points.dd[kept] = points.dd[i];
            points.total[kept] = points.total[i];
        }
        points.dd.resize(kept);
        points.total.resize(kept);
        points.stride *= 2;
        if ((day - points.first) % points.stride != 0) return;
    }
    points.dd.push_back(dd);
    points.total.push_back(total);
}

}  // namespace

void countDay(Tally& tally, const SeasonSettings& settings, std::int32_t day, std::int32_t start, float dd) {
    if (start == kNoDay) return;
    if (tally.seasons.empty() || tally.seasons.back().start != start) {
        SeasonSummary fresh;
        fresh.start = start;
        fresh.first = day;
        fresh.reached.assign(settings.targets.size(), kNoDay);
        tally.seasons.push_back(std::move(fresh));
        tally.total = 0.0;
        if (settings.keepChart) {
            if (tally.chart.size() == kChartSeasons) tally.chart.pop_front();
            SeasonPoints points;
            points.start = start;
            points.first = day;
            tally.chart.push_back(std::move(points));
        }
    }
    SeasonSummary& season = tally.seasons.back();
    season.last = day;
    ++season.days;
    // NaN must stay out of the total, which it would turn into NaN for the rest of the season.
    if (std::isnan(dd)) {
        ++season.missing;
    } else {
        tally.total += static_cast<double>(dd);
    }
    season.total = tally.total;
    for (std::size_t i = 0; i < settings.targets.size(); ++i) {
        if (season.reached[i] == kNoDay && tally.total >= settings.targets[i].value) season.reached[i] = day;
    }
    if (settings.keepChart) keepPoint(tally.chart.back(), day, dd, tally.total);
}

}  // namespace sinedd::season
