#include "season/chart.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "season/calendar.hpp"
#include "season/numbers.hpp"
#include "season/summary.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

namespace {

constexpr std::string_view kMissingColour = "#cb181d";
constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Lines told apart in the comparison: ten colours, then the same with dashes.
constexpr std::string_view kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                         "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

// The value rounded to `decimals` places, without trailing zeros and never "-0". A chart has
// thousands of coordinates: they are made of whole numbers rather than through printf.
std::string number(double value, int decimals = 2) {
    static constexpr double kScales[] = {1, 10, 100, 1000};
    const double scale = kScales[std::clamp(decimals, 0, 3)];
    if (!std::isfinite(value) || std::fabs(value) * scale >= 9e15) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }
    long long scaled = std::llround(value * scale);
    std::string out;
    if (scaled < 0) {
        out.push_back('-');
        scaled = -scaled;
    }
    const auto whole = static_cast<long long>(scaled / static_cast<long long>(scale));
    long long fraction = scaled % static_cast<long long>(scale);
    char digits[24];
    out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits));
    if (fraction != 0) {
        int places = std::clamp(decimals, 0, 3);
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, fraction).ptr;
        const auto length = static_cast<int>(end - digits);
        out.push_back('.');
        out.append(static_cast<std::size_t>(places - length), '0');
        out.append(digits, static_cast<std::size_t>(length));
    }
    return out;
}

std::string shortest(float value) {
    char text[32];
    return std::string(text, writeShortest(text, value));
}

// One attribute of an SVG element: a number, written as every coordinate of a chart is, or a text
// of the program's own, as it stands.
struct Attribute {
    Attribute(std::string_view called, double quantity) : name(called), value(number(quantity)) {}
    Attribute(std::string_view called, std::string_view text) : name(called), value(text) {}
    Attribute(std::string_view called, const char* text) : name(called), value(text) {}
    std::string_view name;
    std::string value;
};
using Attributes = std::initializer_list<Attribute>;

void appendAttributes(std::string& svg, Attributes attributes) {
    for (const Attribute& attribute : attributes) {
        svg += ' ';
        svg += attribute.name;
        svg += "=\"";
        svg += attribute.value;
        svg += '"';
    }
}

// An element without content, on a line of its own; with `more`, the attributes that follow.
void element(std::string& svg, std::string_view tag, Attributes attributes, Attributes more = {}) {
    svg += '<';
    svg += tag;
    appendAttributes(svg, attributes);
    appendAttributes(svg, more);
    svg += "/>\n";
}

// An element that holds a text from outside (a name, a label), escaped.
void textElement(std::string& svg, std::string_view tag, Attributes attributes, std::string_view content) {
    svg += '<';
    svg += tag;
    appendAttributes(svg, attributes);
    svg += '>';
    svg += xmlEscaped(content);
    svg += "</";
    svg += tag;
    svg += ">\n";
}

// A season's running totals as a chart draws them, whether a station's or the chart of all's.
struct TotalsView {
    std::int32_t start;
    std::int32_t first;
    int stride;
    std::span<const double> total;
};

TotalsView viewOf(const SeasonPoints& points) { return {points.start, points.first, points.stride, points.total}; }

// The days from the season's start to the next one's, or those the season holds.
int seasonLength(const TotalsView& points, const Biofix& biofix) {
    if (biofix.everyYear) {
        const int year = civilDate(points.start).year;
        return static_cast<int>(dayNumberInYear(year + 1, biofix.monthDay) - points.start);
    }
    return static_cast<int>(points.first - points.start) + static_cast<int>(points.total.size()) * points.stride;
}
int seasonLength(const SeasonPoints& points, const Biofix& biofix) { return seasonLength(viewOf(points), biofix); }

double offsetOf(const TotalsView& points, std::size_t i) {
    return static_cast<double>(points.first - points.start) + static_cast<double>(i) * points.stride;
}
double offsetOf(const SeasonPoints& points, std::size_t i) { return offsetOf(viewOf(points), i); }

void polyline(std::string& svg, const TotalsView& points, const ChartFrame& frame, Attributes attributes) {
    svg += "<polyline";
    appendAttributes(svg, {{"fill", "none"}});
    appendAttributes(svg, attributes);
    svg += " points=\"";
    for (std::size_t i = 0; i < points.total.size(); ++i) {
        if (i > 0) svg += ' ';
        svg += number(dayX(frame, offsetOf(points, i))) + "," + number(totalY(frame, points.total[i]));
    }
    svg += "\"/>\n";
}
void polyline(std::string& svg, const SeasonPoints& points, const ChartFrame& frame, Attributes attributes) {
    polyline(svg, viewOf(points), frame, attributes);
}

void text(std::string& svg, double x, double y, std::string_view anchor, std::string_view content,
          Attributes extra = {}) {
    svg += "<text";
    appendAttributes(svg, {{"x", x}, {"y", y}, {"text-anchor", anchor}});
    appendAttributes(svg, extra);
    svg += '>';
    svg += xmlEscaped(content);
    svg += "</text>\n";
}

std::string svgStart(double width, double height, std::string_view title, std::string_view description) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    svg += "<svg";
    appendAttributes(svg, {{"xmlns", "http://www.w3.org/2000/svg"},
                           {"version", "1.1"},
                           {"width", width},
                           {"height", height},
                           {"viewBox", "0 0 " + number(width) + " " + number(height)},
                           {"font-family", "DejaVu Sans, Arial, sans-serif"},
                           {"font-size", 13}});
    svg += ">\n";
    textElement(svg, "title", {}, title);
    textElement(svg, "desc", {}, description);
    element(svg, "rect", {{"x", 0.0}, {"y", 0.0}, {"width", width}, {"height", height}, {"fill", "#ffffff"}});
    return svg;
}

// The x axis's ticks: the first of each month, or of each year for a season of years, with
// the season's start as day 0.
void dateTicks(std::string& svg, const ChartFrame& frame, std::int32_t start) {
    const bool years = frame.days > 800;
    const double slot = (ChartFrame::kRight - ChartFrame::kLeft) / frame.days;
    int lastLabelYear = -1;
    double lastLabelX = -1000;
    for (int offset = 0; offset < frame.days; ++offset) {
        const CivilDate date = civilDate(start + offset);
        if (date.day != 1 || (years && date.month != 1)) continue;
        const double x = dayX(frame, offset) - slot / 2;
        element(svg, "line", {{"x1", x}, {"y1", ChartFrame::kBottom}, {"x2", x}, {"y2", ChartFrame::kBottom + 6}, {"stroke", "#000000"}});
        std::string label = years ? std::to_string(date.year) : std::string(kMonthNames[date.month - 1]);
        if (!years && (lastLabelYear != date.year)) label += " " + std::to_string(date.year);
        if (x - lastLabelX < (years ? 36 : 24)) continue;
        text(svg, x + 2, ChartFrame::kBottom + 20, "start", label, {{"font-size", 11}});
        lastLabelYear = date.year;
        lastLabelX = x;
    }
}

// A tick's value with the decimals its axis's step needs, so that the labels of an axis of
// small values stay apart (0.0025, 0.005 … rather than 0, 0.01, 0.01).
std::string tickLabel(double value, double step) {
    int decimals = 0;
    for (double scaled = step; decimals < 12; ++decimals, scaled *= 10) {
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled)) break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string label = text;
    if (label.find('.') != std::string::npos) {
        label.erase(label.find_last_not_of('0') + 1);
        if (label.back() == '.') label.pop_back();
    }
    return label == "-0" ? "0" : label;
}

// A vertical axis at x with five ticks from 0 to top, labels on the side given.
void valueAxis(std::string& svg, double x, double top, bool leftSide, std::string_view colour, std::string_view title,
               bool totalAxis, const ChartFrame& frame) {
    element(svg, "line", {{"x1", x}, {"y1", ChartFrame::kTop}, {"x2", x}, {"y2", ChartFrame::kBottom}, {"stroke", colour}});
    for (int tick = 0; tick <= 4; ++tick) {
        const double value = top * tick / 4;
        const double y = totalAxis ? totalY(frame, value) : ddY(frame, value);
        const double outer = leftSide ? x - 5 : x + 5;
        element(svg, "line", {{"x1", x}, {"y1", y}, {"x2", outer}, {"y2", y}, {"stroke", colour}});
        text(svg, leftSide ? x - 8 : x + 8, y + 4, leftSide ? "end" : "start", tickLabel(value, top / 4),
             {{"font-size", 11}, {"fill", colour}});
    }
    const double titleX = leftSide ? x - 55 : x + 62;
    const double middle = (ChartFrame::kTop + ChartFrame::kBottom) / 2;
    textElement(svg, "text",
                {{"x", titleX}, {"y", middle}, {"text-anchor", "middle"}, {"fill", colour},
                 {"transform", "rotate(-90 " + number(titleX) + " " + number(middle) + ")"}},
                title);
}

std::string reachedText(const Target& target, std::int32_t reached) {
    return target.text + " DD: " + (reached == kNoDay ? "not reached" : "reached " + isoDate(reached));
}

}  // namespace

std::string biofixText(const Biofix& biofix) {
    if (!biofix.everyYear) return isoDate(biofix.date);
    return std::to_string(biofix.monthDay.month) + "/" + std::to_string(biofix.monthDay.day);
}

std::string thresholdsText(const SeasonSettings& settings) {
    return "degree-days between " + shortest(settings.lower) + " and " + shortest(settings.upper);
}

double dayX(const ChartFrame& frame, double daysSinceStart) {
    return ChartFrame::kLeft + (daysSinceStart + 0.5) * (ChartFrame::kRight - ChartFrame::kLeft) / frame.days;
}

double ddY(const ChartFrame& frame, double value) {
    return ChartFrame::kBottom - value / frame.ddTop * (ChartFrame::kBottom - ChartFrame::kTop);
}

double totalY(const ChartFrame& frame, double value) {
    return ChartFrame::kBottom - value / frame.totalTop * (ChartFrame::kBottom - ChartFrame::kTop);
}

double axisTop(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (step * power >= value) return step * power;
    }
    return 10 * power;
}

ChartFrame stationFrame(const StationResult& station, const SeasonSettings& settings) {
    ChartFrame frame;
    const auto& chart = station.tally.chart;
    if (chart.empty()) return frame;
    double ddMost = 0;
    double totalMost = 0;
    for (const SeasonPoints& points : chart) {
        frame.days = std::max(frame.days, seasonLength(points, settings.biofix));
        for (const double total : points.total) totalMost = std::max(totalMost, total);
    }
    for (const float dd : chart.back().dd) {
        if (!std::isnan(dd)) ddMost = std::max(ddMost, static_cast<double>(dd));
    }
    for (const Target& target : settings.targets) totalMost = std::max(totalMost, target.value);
    frame.ddTop = axisTop(ddMost);
    frame.totalTop = axisTop(totalMost);
    return frame;
}

std::string stationChart(const StationResult& station, const SeasonSettings& settings) {
    const auto& chart = station.tally.chart;
    const ChartFrame frame = stationFrame(station, settings);
    const std::string heading = station.stem + ": " + thresholdsText(settings) + ", biofix " + biofixText(settings.biofix);
    if (chart.empty()) {
        std::string svg = svgStart(ChartFrame::kWidth, ChartFrame::kHeight, heading,
                                   "No day of the file falls in a season, so there is nothing to draw.");
        text(svg, ChartFrame::kWidth / 2, 40, "middle", heading, {{"font-size", 16}, {"font-weight", "bold"}});
        text(svg, ChartFrame::kWidth / 2, ChartFrame::kHeight / 2, "middle", "no day in a season");
        svg += "</svg>\n";
        return svg;
    }
    const SeasonPoints& latest = chart.back();
    const SeasonSummary& summary = station.tally.seasons.back();
    std::string description = "Season from " + isoDate(latest.start) + ", days " + isoDate(summary.first) +
                              " to " + isoDate(summary.last) + " (" + std::to_string(summary.days) + " days, " +
                              std::to_string(summary.missing) + " missing): running total " +
                              number(summary.total, 1) + " degree-days.";
    for (std::size_t i = 0; i < settings.targets.size(); ++i) {
        description += " " + reachedText(settings.targets[i], summary.reached[i]) + ".";
    }
    if (chart.size() > 1) {
        description += " Thin grey lines: the running totals of the " + std::to_string(chart.size() - 1) +
                       " earlier seasons, by days since their biofix.";
    }
    description += " Bars: each day's degree-days (left axis); line: the running total (right axis).";

    std::string svg = svgStart(ChartFrame::kWidth, ChartFrame::kHeight, heading + ", season " + isoDate(latest.start),
                               description);
    text(svg, ChartFrame::kWidth / 2, 28, "middle", heading, {{"font-size", 16}, {"font-weight", "bold"}});
    text(svg, ChartFrame::kWidth / 2, 48, "middle",
         "season from " + isoDate(latest.start) + ": " + number(summary.total, 1) + " DD by " + isoDate(summary.last),
         {{"font-size", 12}});
    // The plot's frame and a light grid at the total axis's ticks.
    for (int tick = 1; tick <= 4; ++tick) {
        const double y = totalY(frame, frame.totalTop * tick / 4);
        element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", y}, {"x2", ChartFrame::kRight}, {"y2", y}, {"stroke", "#e0e0e0"}});
    }
    // The bars: each day's degree-days; below the axis, a red mark for each missing day.
    const double slot = (ChartFrame::kRight - ChartFrame::kLeft) / frame.days * latest.stride;
    const double barWidth = std::max(slot * 0.8, 0.5);
    svg += "<g";
    appendAttributes(svg, {{"fill", kBarColour}});
    svg += ">\n";
    for (std::size_t i = 0; i < latest.dd.size(); ++i) {
        const float dd = latest.dd[i];
        if (std::isnan(dd) || dd <= 0) continue;
        const double top = ddY(frame, dd);
        element(svg, "rect", {{"x", dayX(frame, offsetOf(latest, i)) - barWidth / 2}, {"y", top}, {"width", barWidth},
                              {"height", ChartFrame::kBottom - top}});
    }
    svg += "</g>\n<g";
    appendAttributes(svg, {{"fill", kMissingColour}});
    svg += ">\n";
    for (std::size_t i = 0; i < latest.dd.size(); ++i) {
        if (!std::isnan(latest.dd[i])) continue;
        element(svg, "rect", {{"x", dayX(frame, offsetOf(latest, i)) - barWidth / 2}, {"y", ChartFrame::kBottom + 1},
                              {"width", barWidth}, {"height", 4}});
    }
    svg += "</g>\n";
    // The earlier seasons, thin, under the latest one's line, each with its year at its end
    // unless that would print over the year of a later one.
    std::vector<std::pair<double, double>> labelled;
    for (std::size_t s = chart.size() - 1; s-- > 0;) {
        const SeasonPoints& earlier = chart[s];
        polyline(svg, earlier, frame, {{"stroke", kEarlierColour}, {"stroke-width", 1.2}});
        if (earlier.total.empty()) continue;
        const std::size_t last = earlier.total.size() - 1;
        const double x = dayX(frame, offsetOf(earlier, last)) + 3;
        const double y = totalY(frame, earlier.total[last]) + 3;
        bool crowded = false;
        for (const auto& [otherX, otherY] : labelled) crowded = crowded || (std::fabs(otherX - x) < 30 && std::fabs(otherY - y) < 10);
        if (crowded) continue;
        labelled.emplace_back(x, y);
        text(svg, x, y, "start", std::to_string(civilDate(earlier.start).year), {{"font-size", 9}, {"fill", "#737373"}});
    }
    polyline(svg, latest, frame, {{"stroke", kTotalColour}, {"stroke-width", 2.5}, {"stroke-linejoin", "round"}});
    // The targets: a dashed line at each, with the date the latest season reached it.
    for (std::size_t i = 0; i < settings.targets.size(); ++i) {
        const double y = totalY(frame, settings.targets[i].value);
        element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", y}, {"x2", ChartFrame::kRight}, {"y2", y}},
                {{"stroke", kTargetColour}, {"stroke-width", 1.5}, {"stroke-dasharray", "6 4"}});
        const std::int32_t reached = summary.reached[i];
        if (reached != kNoDay) {
            const double x = dayX(frame, reached - latest.start);
            element(svg, "line", {{"x1", x}, {"y1", y}, {"x2", x}, {"y2", ChartFrame::kBottom}},
                    {{"stroke", kTargetColour}, {"stroke-width", 1}, {"stroke-dasharray", "3 3"}});
            element(svg, "circle", {{"cx", x}, {"cy", y}, {"r", 4}, {"fill", kTargetColour}});
        }
        // The label on a pale ground, so that it stays legible over the bars.
        const std::string label = reachedText(settings.targets[i], reached);
        element(svg, "rect", {{"x", ChartFrame::kLeft + 3}, {"y", y - 17}, {"width", 6.6 * static_cast<double>(label.size()) + 6},
                              {"height", 15}, {"fill", "#ffffff"}, {"fill-opacity", "0.85"}});
        text(svg, ChartFrame::kLeft + 6, y - 5, "start", label, {{"font-size", 12}, {"fill", kTargetColour}});
    }
    // Axes last, over everything.
    element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", ChartFrame::kBottom}, {"x2", ChartFrame::kRight},
                          {"y2", ChartFrame::kBottom}, {"stroke", "#000000"}});
    valueAxis(svg, ChartFrame::kLeft, frame.ddTop, true, "#08519c", "daily DD (bars)", false, frame);
    valueAxis(svg, ChartFrame::kRight, frame.totalTop, false, kTotalColour, "running total DD (line)", true, frame);
    dateTicks(svg, frame, latest.start);
    text(svg, (ChartFrame::kLeft + ChartFrame::kRight) / 2, ChartFrame::kBottom + 42, "middle",
         "days since the biofix (" + isoDate(latest.start) + ")", {{"font-size", 12}});
    // The legend, above the plot on the right.
    const double legendY = 62;
    double x = ChartFrame::kRight - 450;
    element(svg, "rect", {{"x", x}, {"y", legendY - 9}, {"width", 10}, {"height", 10}, {"fill", kBarColour}});
    text(svg, x + 14, legendY, "start", "daily DD", {{"font-size", 11}});
    x += 80;
    element(svg, "line", {{"x1", x}, {"y1", legendY - 4}, {"x2", x + 18}, {"y2", legendY - 4}},
            {{"stroke", kTotalColour}, {"stroke-width", 2.5}});
    text(svg, x + 22, legendY, "start", "running total", {{"font-size", 11}});
    x += 105;
    if (chart.size() > 1) {
        element(svg, "line", {{"x1", x}, {"y1", legendY - 4}, {"x2", x + 18}, {"y2", legendY - 4}, {"stroke", kEarlierColour}});
        text(svg, x + 22, legendY, "start",
             (chart.size() > 2 ? "seasons " : "season ") + std::to_string(civilDate(chart.front().start).year) +
                 (chart.size() > 2 ? "-" + std::to_string(civilDate(chart[chart.size() - 2].start).year) : ""),
             {{"font-size", 11}});
    }
    x += 135;
    element(svg, "rect", {{"x", x}, {"y", legendY - 6}, {"width", 10}, {"height", 4}, {"fill", kMissingColour}});
    text(svg, x + 14, legendY, "start", "missing day", {{"font-size", 11}});
    svg += "</svg>\n";
    return svg;
}

void addCompareLine(CompareLines& lines, const StationResult& station) {
    if (station.unreadable || station.tally.chart.empty() || station.tally.seasons.empty()) return;
    const SeasonPoints& latest = station.tally.chart.back();
    const SeasonSummary& season = station.tally.seasons.back();
    lines.lines.push_back(CompareLines::Line{station.stem, latest.start, latest.first, latest.stride, season.last,
                                             season.total, lines.totals.size(), latest.total.size()});
    lines.totals.insert(lines.totals.end(), latest.total.begin(), latest.total.end());
}

std::string compareChart(const CompareLines& lines, const SeasonSettings& settings) {
    const auto& drawn = lines.lines;
    auto viewOfLine = [&](const CompareLines::Line& line) {
        return TotalsView{line.start, line.first, line.stride,
                          std::span<const double>(lines.totals).subspan(line.begin, line.count)};
    };
    ChartFrame frame;
    double totalMost = 0;
    for (const CompareLines::Line& line : drawn) {
        frame.days = std::max(frame.days, seasonLength(viewOfLine(line), settings.biofix));
        for (const double total : viewOfLine(line).total) totalMost = std::max(totalMost, total);
    }
    for (const Target& target : settings.targets) totalMost = std::max(totalMost, target.value);
    frame.totalTop = axisTop(totalMost);

    constexpr std::size_t kLegendColumns = 5;
    constexpr std::size_t kMostInLegend = 60;
    const std::size_t legendEntries = std::min(drawn.size(), kMostInLegend) + (drawn.size() > kMostInLegend ? 1 : 0);
    const std::size_t legendRows = (legendEntries + kLegendColumns - 1) / kLegendColumns;
    const double height = ChartFrame::kHeight + 18.0 * static_cast<double>(legendRows);
    const std::string heading = "Running totals of the latest season: " + thresholdsText(settings) + ", biofix " +
                                biofixText(settings.biofix);
    std::string description = std::to_string(drawn.size()) + " stations.";
    for (const CompareLines::Line& line : drawn) {
        description += " " + line.stem + ": season " + isoDate(line.start) + ", " + number(line.total, 1) + " DD by " +
                       isoDate(line.last) + ".";
    }
    std::string svg = svgStart(ChartFrame::kWidth, height, heading, description);
    text(svg, ChartFrame::kWidth / 2, 30, "middle", heading, {{"font-size", 16}, {"font-weight", "bold"}});
    for (int tick = 1; tick <= 4; ++tick) {
        const double y = totalY(frame, frame.totalTop * tick / 4);
        element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", y}, {"x2", ChartFrame::kRight}, {"y2", y}, {"stroke", "#e0e0e0"}});
    }
    for (const Target& target : settings.targets) {
        const double y = totalY(frame, target.value);
        element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", y}, {"x2", ChartFrame::kRight}, {"y2", y}},
                {{"stroke", kTargetColour}, {"stroke-width", 1.5}, {"stroke-dasharray", "6 4"}});
        text(svg, ChartFrame::kLeft + 6, y - 5, "start", target.text + " DD", {{"font-size", 12}, {"fill", kTargetColour}});
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const std::string colour(kPalette[i % 10]);
        if ((i / 10) % 2 == 1) {
            polyline(svg, viewOfLine(drawn[i]), frame, {{"stroke", colour}, {"stroke-width", 1.8}, {"stroke-dasharray", "6 3"}});
        } else {
            polyline(svg, viewOfLine(drawn[i]), frame, {{"stroke", colour}, {"stroke-width", 1.8}});
        }
    }
    element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", ChartFrame::kBottom}, {"x2", ChartFrame::kRight},
                          {"y2", ChartFrame::kBottom}, {"stroke", "#000000"}});
    valueAxis(svg, ChartFrame::kLeft, frame.totalTop, true, "#000000", "running total DD", true, frame);
    // Ticks of the days since the biofix, every 30 days or every year.
    const int step = frame.days > 800 ? 365 : 30;
    for (int day = 0; day <= frame.days; day += step) {
        const double x = dayX(frame, day) - (ChartFrame::kRight - ChartFrame::kLeft) / frame.days / 2;
        element(svg, "line", {{"x1", x}, {"y1", ChartFrame::kBottom}, {"x2", x}, {"y2", ChartFrame::kBottom + 6}, {"stroke", "#000000"}});
        text(svg, x, ChartFrame::kBottom + 20, "middle", std::to_string(day), {{"font-size", 11}});
    }
    text(svg, (ChartFrame::kLeft + ChartFrame::kRight) / 2, ChartFrame::kBottom + 42, "middle",
         "days since the biofix", {{"font-size", 12}});
    for (std::size_t i = 0; i < legendEntries; ++i) {
        const double x = ChartFrame::kLeft + static_cast<double>(i % kLegendColumns) * 160;
        const double y = ChartFrame::kHeight - 20 + 18.0 * static_cast<double>(i / kLegendColumns);
        if (i == kMostInLegend) {
            text(svg, x, y, "start", "and " + std::to_string(drawn.size() - kMostInLegend) + " more", {{"font-size", 11}});
            break;
        }
        const std::string colour(kPalette[i % 10]);
        if ((i / 10) % 2 == 1) {
            element(svg, "line", {{"x1", x}, {"y1", y - 4}, {"x2", x + 18}, {"y2", y - 4}},
                    {{"stroke", colour}, {"stroke-width", 2}, {"stroke-dasharray", "6 3"}});
        } else {
            element(svg, "line", {{"x1", x}, {"y1", y - 4}, {"x2", x + 18}, {"y2", y - 4}}, {{"stroke", colour}, {"stroke-width", 2}});
        }
        text(svg, x + 22, y, "start", drawn[i].stem, {{"font-size", 11}});
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace sinedd::season
