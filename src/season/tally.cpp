/*
 * Adds a station's days one at a time into a Tally and then sets its latest season against the
 * mean of the complete seasons before it. countDay takes a day with the start that seasonStart
 * gives for it; a start other than the last season's closes that season and opens the next. Days
 * must come in order and with the same settings throughout, since the running total, the newest
 * chart entry and the reached dates all belong to the last season. compareWithNormal comes after
 * the last day, because a season joins the normal only once another follows it.
 */
#include "season/tally.hpp"

#include <algorithm>
#include <cmath>

namespace sinedd::season {

std::string biofixText(const Biofix& biofix) {
    if (!biofix.everyYear) return isoDate(biofix.date);
    return std::to_string(biofix.monthDay.month) + "/" + std::to_string(biofix.monthDay.day);
}

std::int32_t seasonStart(const Biofix& biofix, std::int32_t day) {
    if (!biofix.everyYear) return day >= biofix.date ? biofix.date : kNoDay;
    const int year = civilDate(day).year;
    const std::int32_t thisYear = dayNumberInYear(year, biofix.monthDay);
    // A day before this year's biofix belongs to the season begun the year before: with a biofix
    // of 3/1, 15 February 2024 gives 1 March 2023, while 1 March 2024 gives itself.
    return day >= thisYear ? thisYear : dayNumberInYear(year - 1, biofix.monthDay);
}

namespace {

void keepPoint(SeasonPoints& points, std::int32_t day, float dd, double total) {
    if ((day - points.first) % points.stride != 0) return;
    if (points.dd.size() == kMostPoints) {
        // Every second point goes, and the stride doubles; the day in hand stays only if it
        // falls on the new stride.
        std::size_t kept = 0;
        // Copying forward in place works because kept never passes i: no point is overwritten
        // before it is read. Of 4096 points 2048 stay, and the first is still that of
        // points.first.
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

// The season that just ended joins the normal, when it is whole.
void addToNormal(Tally& tally) {
    const SeasonSummary& ended = tally.seasons.back();
    if (ended.partial) return;
    Normal& normal = tally.normal;
    const std::vector<double>& running = tally.running;
    if (normal.sums.size() < running.size()) normal.sums.resize(running.size(), 0.0);
    for (std::size_t day = 0; day < running.size(); ++day) normal.sums[day] += running[day];
    // sums can be longer than days: after seasons of 365 and 366 days the last sum holds one
    // season only, so days stays at 365 and compareWithNormal reads no further.
    normal.days = normal.seasons == 0 ? running.size() : std::min(normal.days, running.size());
    ++normal.seasons;
    if (normal.firstStart == kNoDay) normal.firstStart = ended.start;
    normal.lastStart = ended.start;
}

bool keepsNormal(const SeasonSettings& settings) { return settings.normal && settings.biofix.everyYear; }

}  // namespace

void countDay(Tally& tally, const SeasonSettings& settings, std::int32_t day, std::int32_t start, float dd) {
    if (start == kNoDay) return;
    if (tally.seasons.empty() || tally.seasons.back().start != start) {
        // This has to come before running is cleared and the new season is pushed, since
        // addToNormal reads the ended season from both.
        if (keepsNormal(settings) && !tally.seasons.empty()) addToNormal(tally);
        tally.running.clear();
        SeasonSummary fresh;
        fresh.start = start;
        fresh.first = day;
        // Only a file's first season can begin after its biofix: a gap has its missing days.
        fresh.partial = tally.seasons.empty() && day > start;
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
    // Taken only now, as the push_back above may move the seasons in memory.
    SeasonSummary& season = tally.seasons.back();
    season.last = day;
    ++season.days;
    // A NaN once added would stay in the total for the rest of the season, so a missing day is
    // counted and leaves the total level.
    if (std::isnan(dd)) {
        ++season.missing;
    } else {
        tally.total += static_cast<double>(dd);
    }
    season.total = tally.total;
    for (std::size_t i = 0; i < settings.targets.size(); ++i) {
        // Only the first day at or above the target is kept.
        if (season.reached[i] == kNoDay && tally.total >= settings.targets[i].value) season.reached[i] = day;
    }
    if (settings.keepChart) keepPoint(tally.chart.back(), day, dd, tally.total);
    // A missing day takes a place too, so that the index stays the day of the season, counted from
    // 0.
    if (keepsNormal(settings)) tally.running.push_back(tally.total);
}

std::string compareWithNormal(Tally& tally, const SeasonSettings& settings) {
    if (!settings.normal || tally.seasons.empty()) return {};
    if (!settings.biofix.everyYear) return tally.normalNote = "no normal: a biofix on one date makes one season";
    const Normal& normal = tally.normal;
    if (normal.seasons < kLeastNormalSeasons) {
        return tally.normalNote = "no normal: " + std::to_string(normal.seasons) + " earlier complete season" +
                                  (normal.seasons == 1 ? "" : "s") + ", at least " +
                                  std::to_string(kLeastNormalSeasons) + " needed";
    }
    SeasonSummary& latest = tally.seasons.back();
    // Counted from 0 at the biofix, as the places in the normal's sums are. A season longer than
    // the shortest in the normal may lie past its end, and then normalTotal stays empty.
    const auto today = static_cast<std::size_t>(latest.last - latest.start);
    if (today < normal.days) latest.normalTotal = normal.at(today);
    // Level with the normal where it stands still (a winter's days of nothing): no days either way.
    if (latest.normalTotal && *latest.normalTotal == latest.total) {
        latest.daysAhead = 0;
        return {};
    }
    // Finds the first day on which the normal had come as far. With today at 100, a normal that
    // gets there on day 107 gives 7 days ahead, and on day 95 gives -5. If it never gets there,
    // daysAhead stays empty.
    for (std::size_t day = 0; day < normal.days; ++day) {
        if (normal.at(day) >= latest.total) {
            latest.daysAhead = static_cast<int>(day) - static_cast<int>(today);
            break;
        }
    }
    return {};
}

}  // namespace sinedd::season
