/*
 * Builds SVG charts as strings: one station's seasons with daily bars and running totals, and a
 * comparison of the latest season of many stations. Each chart first works out a ChartFrame (days
 * across, value at the top of an axis) from what it will draw, then turns days and values into
 * positions through dayX, ddY and totalY with that frame. Elements are appended in painting order,
 * so a later one covers an earlier one. For the comparison, addCompareLine copies each station's
 * totals into one shared buffer, and compareChart reads them back from there.
 */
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

// Fills both the marks under the axis and their sample in the legend, so the two stay matched.
constexpr std::string_view kMissingColour = "#cb181d";
// Indexed by month - 1, since CivilDate counts months from 1.
constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Lines told apart in the comparison: six colours that readers of every kind of colour vision
// tell apart (none of them the targets' black), each solid, then dashed, dotted, dash-dotted,
// so that a page printed in grey still tells them apart.
constexpr std::string_view kPalette[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9"};
// The empty entry means a solid line: compareChart then leaves the stroke-dasharray attribute out
// altogether.
constexpr std::string_view kPaletteDashes[] = {"", "10 3", "2 3", "10 3 2 3"};

// The value rounded to `decimals` places, without trailing zeros and never "-0". A chart has
// thousands of coordinates: they are made of whole numbers rather than through printf.
std::string number(double value, int decimals = 2) {
    // The scale and the digit count further down clamp `decimals` to 0..3 alike. They have to
    // agree, or the zeros after the point would be miscounted.
    static constexpr double kScales[] = {1, 10, 100, 1000};
    const double scale = kScales[std::clamp(decimals, 0, 3)];
    // llround has no usable result for NaN, infinity or a value outside long long, so those go
    // through printf. The limit of 9e15 also lies just under 2^53, up to which a double holds each
    // whole number exactly.
    if (!std::isfinite(value) || std::fabs(value) * scale >= 9e15) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }
    // Rounding to a whole number first is what rules out "-0": -0.004 with two decimals becomes
    // the integer 0, which has no sign. From here on the work is on integers, so no binary noise
    // reaches the digits.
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
        // Drops trailing zeros and counts the places left. 1.5 scales to 150: whole 1, fraction
        // 50, which becomes 5 with one place. The loop ends because the fraction is not 0 here.
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        const auto end = std::to_chars(digits, digits + sizeof digits, fraction).ptr;
        const auto length = static_cast<int>(end - digits);
        out.push_back('.');
        // Restores the zeros that an integer fraction loses in front. 1.05 scales to 105, so the
        // fraction is 5, one digit long with two places: one '0' goes in before it, where "1.5"
        // would otherwise come out.
        out.append(static_cast<std::size_t>(places - length), '0');
        out.append(digits, static_cast<std::size_t>(length));
    }
    return out;
}

// writeShortest gives the number of characters it wrote, which sets the string's length; the
// buffer is not read as a terminated string.
std::string shortest(float value) {
    char text[32];
    return std::string(text, writeShortest(text, value));
}

// One attribute of an SVG element: a number, written as every coordinate of a chart is, or a text
// of the program's own, as it stands.
struct Attribute {
    // Whole numbers convert to double here, but a literal 0 would be ambiguous, as it is also a
    // null pointer for the const char* constructor. That is why zero coordinates are written as
    // 0.0.
    Attribute(std::string_view called, double quantity) : name(called), value(number(quantity)) {}
    Attribute(std::string_view called, std::string_view text) : name(called), value(text) {}
    Attribute(std::string_view called, const char* text) : name(called), value(text) {}
    // The name is only a view, and callers pass literals. The value is owned, because number() and
    // the built-up strings are temporaries.
    std::string_view name;
    std::string value;
};
using Attributes = std::initializer_list<Attribute>;

// Values go in unescaped, so a text from outside belongs in an element's content, through
// textElement or text, and not in an attribute. The list is only borrowed: its attributes live
// until the end of the caller's full expression, so it must not be kept.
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
    // `start` is the season's biofix day and `first` the day of total[0], which may be later.
    // Entry i stands for day first + i * stride. The span owns nothing, so the totals must outlive
    // the view.
    std::int32_t start;
    std::int32_t first;
    int stride;
    std::span<const double> total;
};

TotalsView viewOf(const SeasonPoints& points) { return {points.start, points.first, points.stride, points.total}; }

// The days from the season's start to the next one's, or those the season holds.
int seasonLength(const TotalsView& points, const Biofix& biofix) {
    // With a yearly biofix the length runs to the same month and day of the next year, even if the
    // data stop earlier, so an unfinished season leaves room on the right. A start of 1 March 2019
    // gives 366 days, as 29 February 2020 falls inside.
    if (biofix.everyYear) {
        const int year = civilDate(points.start).year;
        return static_cast<int>(dayNumberInYear(year + 1, biofix.monthDay) - points.start);
    }
    // Without a yearly biofix the data set the length: a first day 10 days after the start and 20
    // totals at a stride of 7 give 10 + 140 = 150 days.
    return static_cast<int>(points.first - points.start) + static_cast<int>(points.total.size()) * points.stride;
}
int seasonLength(const SeasonPoints& points, const Biofix& biofix) { return seasonLength(viewOf(points), biofix); }

// The days from the biofix to entry i, as dayX wants them. With the first day 3 after the start
// and a stride of 2, entry 4 lies at 3 + 8 = 11. A season whose data begin late is thus drawn at
// its true place, not at the left edge.
double offsetOf(const TotalsView& points, std::size_t i) {
    return static_cast<double>(points.first - points.start) + static_cast<double>(i) * points.stride;
}
double offsetOf(const SeasonPoints& points, std::size_t i) { return offsetOf(viewOf(points), i); }

// Each total becomes one "x,y" pair in order. Without totals the element is still written, with an
// empty list of points, which draws nothing.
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

// Writes its content through xmlEscaped, so names and labels may be passed as they are. y is the
// text's baseline, which explains the small offsets callers add to line it up with a tick or a
// mark.
void text(std::string& svg, double x, double y, std::string_view anchor, std::string_view content,
          Attributes extra = {}) {
    svg += "<text";
    appendAttributes(svg, {{"x", x}, {"y", y}, {"text-anchor", anchor}});
    appendAttributes(svg, extra);
    svg += '>';
    svg += xmlEscaped(content);
    svg += "</text>\n";
}

// Opens the document and leaves the root element open: the caller must append the closing svg tag.
// The white background comes first, so that everything added later is painted over it.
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
    // Beyond 800 days, month labels would crowd, so only 1 January gets a tick and the label is
    // the bare year.
    const bool years = frame.days > 800;
    const double slot = (ChartFrame::kRight - ChartFrame::kLeft) / frame.days;
    int lastLabelYear = -1;
    double lastLabelX = -1000;
    for (int offset = 0; offset < frame.days; ++offset) {
        const CivilDate date = civilDate(start + offset);
        if (date.day != 1 || (years && date.month != 1)) continue;
        // dayX gives the middle of a day; taking off half a day's width puts the tick on the day's
        // left edge, where the month begins.
        const double x = dayX(frame, offset) - slot / 2;
        element(svg, "line", {{"x1", x}, {"y1", ChartFrame::kBottom}, {"x2", x}, {"y2", ChartFrame::kBottom + 6}, {"stroke", "#000000"}});
        std::string label = years ? std::to_string(date.year) : std::string(kMonthNames[date.month - 1]);
        // The year is added only when it differs from that of the last label actually written. A
        // season from October 2019 reads "Oct 2019", "Nov", "Dec", "Jan 2020".
        if (!years && (lastLabelYear != date.year)) label += " " + std::to_string(date.year);
        // Too close to the label before it, a tick stays unlabelled. lastLabelYear and lastLabelX
        // are left alone in that case, so a year skipped here appears on the next label that is
        // written. The start value of -1000 lets the first label through.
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
    // Counts how often the step must be multiplied by ten to become whole: 0.0025 gives 0.025,
    // 0.25, 2.5, 25, so four decimals. The tolerance absorbs binary rounding, as few decimal steps
    // are exact in a double, and the cap of 12 ends the loop for steps that never come out whole.
    for (double scaled = step; decimals < 12; ++decimals, scaled *= 10) {
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled)) break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string label = text;
    // Only a text with a point loses its trailing zeros, otherwise "100" would shrink to "1".
    // "0.0050" becomes "0.005", and "0.0000" becomes "0." and then "0".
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
        // `top` must belong to the scale that totalAxis selects: frame.totalTop when true,
        // frame.ddTop when false. With the other one, the ticks would not span the axis.
        const double y = totalAxis ? totalY(frame, value) : ddY(frame, value);
        const double outer = leftSide ? x - 5 : x + 5;
        element(svg, "line", {{"x1", x}, {"y1", y}, {"x2", outer}, {"y2", y}, {"stroke", colour}});
        // The label is given the spacing between ticks (top / 4), not its own value, so that each
        // label on the axis is rounded by the same rule.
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

// kNoDay is a marker and not a date, so it has to be tested before isoDate sees it.
std::string reachedText(const Target& target, std::int32_t reached) {
    return target.text + " DD: " + (reached == kNoDay ? "not reached" : "reached " + isoDate(reached));
}

}  // namespace

// Without a unit the two thresholds stand as bare numbers, with no symbol after them.
std::string thresholdsText(const SeasonSettings& settings, std::optional<TemperatureUnit> unit) {
    const std::string symbol = unit ? " \xC2\xB0" + std::string(unitSymbol(*unit)) : std::string();
    return "degree-days between " + shortest(settings.lower) + " and " + shortest(settings.upper) + symbol;
}

// The half day centres a point in its day's slot: day 0 lies half a slot right of kLeft, and the
// last day, days - 1, half a slot left of kRight. frame.days must not be 0.
double dayX(const ChartFrame& frame, double daysSinceStart) {
    return ChartFrame::kLeft + (daysSinceStart + 0.5) * (ChartFrame::kRight - ChartFrame::kLeft) / frame.days;
}

// SVG's y grows downwards, so the value is taken off the bottom: 0 lies on kBottom and ddTop on
// kTop. Nothing is clamped, so a value above ddTop would land outside the plot, and ddTop must not
// be 0. totalY works the same way with totalTop.
double ddY(const ChartFrame& frame, double value) {
    return ChartFrame::kBottom - value / frame.ddTop * (ChartFrame::kBottom - ChartFrame::kTop);
}

double totalY(const ChartFrame& frame, double value) {
    return ChartFrame::kBottom - value / frame.totalTop * (ChartFrame::kBottom - ChartFrame::kTop);
}

// The smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not below the value: 37 has
// power 10, and 10, 20 and 25 are too small, so it gives 50; 230 gives 250. The result is above 0
// for zero, negative, NaN or infinite input too (1.0), which ddY and totalY need, as they divide
// by it.
double axisTop(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (step * power >= value) return step * power;
    }
    return 10 * power;
}

// Finds the ranges that hold what stationChart draws: the longest season, and the highest total
// among the seasons, the targets and the normal. With no season, the frame keeps its defaults.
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
    // Only the latest season is drawn with bars, so only its days count for the left axis. Missing
    // days are NaN and are passed over.
    for (const float dd : chart.back().dd) {
        if (!std::isnan(dd)) ddMost = std::max(ddMost, static_cast<double>(dd));
    }
    for (const Target& target : settings.targets) totalMost = std::max(totalMost, target.value);
    // The same test decides whether stationChart draws the normal, so the axis makes room for that
    // line exactly when it is there. It also ensures days > 0, without which days - 1 would be no
    // valid index.
    if (hasNormal(station.tally, settings)) {
        const Normal& normal = station.tally.normal;
        totalMost = std::max(totalMost, normal.at(normal.days - 1));
    }
    frame.ddTop = axisTop(ddMost);
    frame.totalTop = axisTop(totalMost);
    return frame;
}

// A normal is an average by days since the biofix, so it is used only with a biofix that returns
// each year, and only from kLeastNormalSeasons seasons upwards.
bool hasNormal(const Tally& tally, const SeasonSettings& settings) {
    return settings.normal && settings.biofix.everyYear && tally.normal.seasons >= kLeastNormalSeasons &&
           tally.normal.days > 0;
}

// 0.03 gives "<0.1", while 0 and 0.05 go on to shownTotal. The result can hold a raw '<', so it
// must reach the SVG through a function that escapes.
std::string chartTotal(double total) {
    // A season of a few hundredths is not one of nothing.
    if (total > 0 && total < 0.05) return "<0.1";
    return shownTotal(total);
}

namespace {

// The width a text of the charts' font takes at a size, generously: wider than DejaVu Sans and
// Arial set it for any text of ASCII letters, digits and punctuation (0.72 em a character, their
// widest capitals aside), and a full em for anything else.
double textWidth(std::string_view content, double size) {
    double width = 0;
    for (std::size_t i = 0; i < content.size();) {
        // Steps by whole UTF-8 characters, so one of several bytes counts once, at a full em. The
        // minimum of 1 keeps the loop moving should the length come back as 0. "2019" at size 9
        // takes 4 * 0.72 * 9 = 25.92.
        const std::size_t length = std::max<std::size_t>(utf8Length(content.substr(i)), 1);
        width += static_cast<unsigned char>(content[i]) < 0x80 ? 0.72 : 1.0;
        i += length;
    }
    return width * size;
}

// A label at the end of an earlier season's line.
struct EndLabel {
    // endX and endY stay at the end of the season's line. placeLabels fills in x, y and anchor,
    // and the chart compares both to see whether a label has moved.
    double endX;
    double endY;
    std::string content;
    double x = 0;
    double y = 0;
    std::string_view anchor = "start";
};

// Every label inside the plot, clear of the axes and their labels, and none over another: those
// whose spans along x meet are moved apart along y, keeping their order.
void placeLabels(std::vector<EndLabel>& labels) {
    constexpr double kSize = 9;
    constexpr double kGap = 10;   // between baselines
    constexpr double kHighest = ChartFrame::kTop + kSize;
    constexpr double kLowest = ChartFrame::kBottom - 3;
    for (EndLabel& label : labels) {
        const double width = textWidth(label.content, kSize);
        // A label stands right of its line's end if its estimated width fits before the plot's
        // edge. Otherwise it goes to the left and is anchored at its end, so that it grows away
        // from the right axis.
        if (label.endX + 3 + width <= ChartFrame::kRight - 2) {
            label.x = label.endX + 3;
            label.anchor = "start";
        } else {
            label.x = label.endX - 3;
            label.anchor = "end";
        }
        label.y = std::clamp(label.endY + 3, kHighest, kLowest);
    }
    struct Span {
        double from;
        double to;
    };
    // The anchor says which side of x the text covers, so a label on the left of its line's end
    // spans from x - width to x.
    auto span = [&](const EndLabel& label) {
        const double width = textWidth(label.content, kSize);
        return label.anchor == "start" ? Span{label.x, label.x + width} : Span{label.x - width, label.x};
    };
    auto meet = [&](const EndLabel& a, const EndLabel& b) {
        const Span first = span(a);
        const Span second = span(b);
        return first.from <= second.to && second.from <= first.to;
    };
    std::vector<std::size_t> order(labels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices and not the labels themselves, so the caller's order is kept; stable, so
    // labels at the same height keep their order from one run to the next.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return labels[a].y < labels[b].y; });
    // Down from the highest, each below those above it that it meets; then up from the lowest,
    // each above the bottom and above those below it that it meets.
    for (std::size_t k = 0; k < order.size(); ++k) {
        EndLabel& label = labels[order[k]];
        // Compared with each label above, not just the nearest, because the nearest may not meet
        // it along x while a farther one does.
        for (std::size_t m = 0; m < k; ++m) {
            const EndLabel& above = labels[order[m]];
            if (meet(label, above) && label.y < above.y + kGap) label.y = above.y + kGap;
        }
    }
    for (std::size_t k = order.size(); k-- > 0;) {
        EndLabel& label = labels[order[k]];
        // The way down can push labels past the bottom; this pulls them back and hands the shift
        // upwards. Two meeting labels both at kLowest become kLowest and kLowest + 10 on the way
        // down, then kLowest - 10 and kLowest here.
        label.y = std::min(label.y, kLowest);
        for (std::size_t m = k + 1; m < order.size(); ++m) {
            const EndLabel& below = labels[order[m]];
            if (meet(label, below) && label.y > below.y - kGap) label.y = below.y - kGap;
        }
    }
    // The way up has no upper bound of its own, so a tall stack may pass the top; this brings its
    // labels back inside the plot.
    for (EndLabel& label : labels) label.y = std::clamp(label.y, kHighest, kLowest);
}

}  // namespace

std::string stationChart(const StationResult& station, const SeasonSettings& settings) {
    const auto& chart = station.tally.chart;
    const ChartFrame frame = stationFrame(station, settings);
    const std::string heading =
        station.stem + ": " + thresholdsText(settings, station.unit) + ", biofix " + biofixText(settings.biofix);
    if (chart.empty()) {
        std::string svg = svgStart(ChartFrame::kWidth, ChartFrame::kHeight, heading,
                                   "No day of the file falls in a season, so there is nothing to draw.");
        text(svg, ChartFrame::kWidth / 2, 40, "middle", heading, {{"font-size", 16}, {"font-weight", "bold"}});
        text(svg, ChartFrame::kWidth / 2, ChartFrame::kHeight / 2, "middle", "no day in a season");
        svg += "</svg>\n";
        return svg;
    }
    // The last entries of `chart` and `seasons` are taken as the same season, and summary.reached
    // is indexed like settings.targets. Both pairings must hold for the texts and marks to match
    // the line.
    const SeasonPoints& latest = chart.back();
    const SeasonSummary& summary = station.tally.seasons.back();
    const bool normal = hasNormal(station.tally, settings);
    const std::string from = summary.partial ? ", from the file's first day, " + isoDate(summary.first) : std::string();
    std::string description = "Season from " + isoDate(latest.start) + from + ", days " + isoDate(summary.first) +
                              " to " + isoDate(summary.last) + " (" + std::to_string(summary.days) + " days, " +
                              std::to_string(summary.missing) + " missing): running total " + chartTotal(summary.total) +
                              " degree-days.";
    for (std::size_t i = 0; i < settings.targets.size(); ++i) {
        description += " " + reachedText(settings.targets[i], summary.reached[i]) + ".";
    }
    std::string against;   // the season against its normal, as the subtitle says it
    if (normal) {
        const Normal& n = station.tally.normal;
        // Built in pieces that each begin with two characters of punctuation. A normal shown as
        // 250 with daysAhead at -3 gives "; normal 250, 3 days behind"; the subtitle appends it as
        // it stands, and the description drops the first two characters to join it with its own
        // comma.
        if (summary.normalTotal) against = "; normal " + chartTotal(*summary.normalTotal);
        if (summary.daysAhead) {
            const int days = *summary.daysAhead;
            against += days == 0 ? ", within a day of it"
                                 : ", " + std::to_string(std::abs(days)) + (std::abs(days) == 1 ? " day " : " days ") +
                                       (days > 0 ? "ahead" : "behind");
        }
        description += " Dashed purple line: the normal, the mean running total of the " + std::to_string(n.seasons) +
                       " complete seasons " + std::to_string(civilDate(n.firstStart).year) + " to " +
                       std::to_string(civilDate(n.lastStart).year) + " by days since their biofix" +
                       (against.empty() ? "" : ", " + against.substr(2)) + ".";
    } else if (!station.tally.normalNote.empty()) {
        description += " " + station.tally.normalNote + ".";
    }
    if (chart.size() > 1) {
        description += " Thin grey lines: the running totals of the " + std::to_string(chart.size() - 1) +
                       " earlier seasons, by days since their biofix, each labelled with its year where it ends.";
    }
    description += " Bars: each day's degree-days (left axis); line: the running total (right axis).";

    std::string svg = svgStart(ChartFrame::kWidth, ChartFrame::kHeight, heading + ", season " + isoDate(latest.start),
                               description);
    text(svg, ChartFrame::kWidth / 2, 28, "middle", heading, {{"font-size", 16}, {"font-weight", "bold"}});
    text(svg, ChartFrame::kWidth / 2, 46, "middle",
         "season from " + isoDate(latest.start) + from + ": " + chartTotal(summary.total) + " DD by " +
             isoDate(summary.last) + against,
         {{"font-size", 12}});
    // The plot's frame and a light grid at the total axis's ticks.
    for (int tick = 1; tick <= 4; ++tick) {
        const double y = totalY(frame, frame.totalTop * tick / 4);
        element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", y}, {"x2", ChartFrame::kRight}, {"y2", y}, {"stroke", "#e0e0e0"}});
    }
    // The bars: each day's degree-days; below the axis, a red mark for each missing day.
    const double slot = (ChartFrame::kRight - ChartFrame::kLeft) / frame.days * latest.stride;
    // In a long season a slot can be narrower than a pixel; the floor of 0.5 keeps the bars
    // visible, even if they then overlap a little.
    const double barWidth = std::max(slot * 0.8, 0.5);
    svg += "<g";
    appendAttributes(svg, {{"fill", kBarColour}});
    svg += ">\n";
    for (std::size_t i = 0; i < latest.dd.size(); ++i) {
        const float dd = latest.dd[i];
        // A missing day gets its red mark in the next loop, and a day of zero would only add an
        // element without height.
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
    // The earlier seasons, thin, under the latest one's line, each with its year where it ends.
    std::vector<EndLabel> labels;
    // Starts at the latest season's index and lowers it before use, so the latest is left out and
    // the loop runs from the newest earlier season back to the oldest. With a single season the
    // body does not run.
    for (std::size_t s = chart.size() - 1; s-- > 0;) {
        const SeasonPoints& earlier = chart[s];
        polyline(svg, earlier, frame, {{"stroke", kEarlierColour}, {"stroke-width", 1.2}});
        // Without a total there is no end to label, and size() - 1 would wrap round.
        if (earlier.total.empty()) continue;
        const std::size_t last = earlier.total.size() - 1;
        labels.push_back({dayX(frame, offsetOf(earlier, last)), totalY(frame, earlier.total[last]),
                          std::to_string(civilDate(earlier.start).year)});
    }
    placeLabels(labels);
    for (const EndLabel& label : labels) {
        // A label moved away from its line's end is tied to it.
        if (std::fabs(label.y - 3 - label.endY) > 4) {
            element(svg, "line", {{"x1", label.endX}, {"y1", label.endY}, {"x2", label.x}, {"y2", label.y - 3}},
                    {{"stroke", kEarlierColour}, {"stroke-width", 0.6}});
        }
        text(svg, label.x, label.y, label.anchor, label.content, {{"font-size", 9}, {"fill", "#737373"}});
    }
    if (normal) {
        const Normal& n = station.tally.normal;
        // The view passed to polyline only points into this vector, so it has to live until the
        // call is done. Index and day since the biofix are the same here, hence first equal to
        // start and a stride of 1.
        std::vector<double> values(n.days);
        for (std::size_t day = 0; day < n.days; ++day) values[day] = n.at(day);
        polyline(svg, TotalsView{latest.start, latest.start, 1, values}, frame,
                 {{"stroke", kNormalColour}, {"stroke-width", 2}, {"stroke-dasharray", "8 4"}});
    }
    // Drawn after the earlier seasons and the normal, so that the main line lies on top of them.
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
        // The label on a pale ground, so that it stays legible over the bars; above its line,
        // but below one at the top of the plot, where it would run into the legend.
        const std::string label = reachedText(settings.targets[i], reached);
        // The ground is 15 high, so starting 17 above the line leaves a gap of 2. When that would
        // reach over kTop, it starts 3 below the line instead. The text hangs on `ground`, so both
        // move together.
        const double ground = y - 17 < ChartFrame::kTop ? y + 3 : y - 17;
        // The width is an estimate of 6.6 per byte of the label, plus 3 on either side: the ground
        // starts at kLeft + 3 and the text at kLeft + 6.
        element(svg, "rect", {{"x", ChartFrame::kLeft + 3}, {"y", ground}, {"width", 6.6 * static_cast<double>(label.size()) + 6},
                              {"height", 15}, {"fill", "#ffffff"}, {"fill-opacity", "0.85"}});
        text(svg, ChartFrame::kLeft + 6, ground + 12, "start", label, {{"font-size", 12}, {"fill", kTargetColour}});
    }
    if (!normal && !station.tally.normalNote.empty()) {
        text(svg, ChartFrame::kRight - 6, ChartFrame::kTop + 14, "end", station.tally.normalNote,
             {{"font-size", 11}, {"fill", "#525252"}});
    }
    // Axes last, over everything.
    element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", ChartFrame::kBottom}, {"x2", ChartFrame::kRight},
                          {"y2", ChartFrame::kBottom}, {"stroke", "#000000"}});
    // The two calls pair each axis with its own scale: ddTop with false for the bars, totalTop
    // with true for the line.
    valueAxis(svg, ChartFrame::kLeft, frame.ddTop, true, "#08519c", "daily DD (bars)", false, frame);
    valueAxis(svg, ChartFrame::kRight, frame.totalTop, false, kTotalColour, "running total DD (line)", true, frame);
    dateTicks(svg, frame, latest.start);
    text(svg, (ChartFrame::kLeft + ChartFrame::kRight) / 2, ChartFrame::kBottom + 42, "middle",
         "days since the biofix (" + isoDate(latest.start) + ")", {{"font-size", 12}});
    // The legend, above the plot from its left, each entry as wide as its text.
    constexpr double kLegendY = 62;
    constexpr double kLegendSize = 11;
    double x = ChartFrame::kLeft;
    // Writes the text beside a sample and then moves x to the next entry, so each sample has to be
    // drawn before its call. "daily DD" at size 11 moves x by 22 + 63.36 + 18 = 103.36.
    auto entryText = [&](std::string_view content) {
        text(svg, x + 22, kLegendY, "start", content, {{"font-size", kLegendSize}});
        x += 22 + textWidth(content, kLegendSize) + 18;
    };
    element(svg, "rect", {{"x", x + 4}, {"y", kLegendY - 9}, {"width", 10}, {"height", 10}, {"fill", kBarColour}});
    entryText("daily DD");
    element(svg, "line", {{"x1", x}, {"y1", kLegendY - 4}, {"x2", x + 18}, {"y2", kLegendY - 4}},
            {{"stroke", kTotalColour}, {"stroke-width", 2.5}});
    entryText("running total");
    if (chart.size() > 1) {
        element(svg, "line", {{"x1", x}, {"y1", kLegendY - 4}, {"x2", x + 18}, {"y2", kLegendY - 4}, {"stroke", kEarlierColour}});
        // The latest season is not part of this entry, so the range ends at the last but one:
        // seasons from 2017 to 2020 give "seasons 2017-2019", and a single earlier one gives
        // "season 2019".
        entryText((chart.size() > 2 ? "seasons " : "season ") + std::to_string(civilDate(chart.front().start).year) +
                  (chart.size() > 2 ? "-" + std::to_string(civilDate(chart[chart.size() - 2].start).year) : ""));
    }
    if (normal) {
        const Normal& n = station.tally.normal;
        element(svg, "line", {{"x1", x}, {"y1", kLegendY - 4}, {"x2", x + 18}, {"y2", kLegendY - 4}},
                {{"stroke", kNormalColour}, {"stroke-width", 2}, {"stroke-dasharray", "8 4"}});
        entryText("normal of " + std::to_string(n.seasons) + " seasons " + std::to_string(civilDate(n.firstStart).year) +
                  "-" + std::to_string(civilDate(n.lastStart).year));
    }
    element(svg, "rect", {{"x", x + 4}, {"y", kLegendY - 6}, {"width", 10}, {"height", 4}, {"fill", kMissingColour}});
    entryText("missing day");
    svg += "</svg>\n";
    return svg;
}

// A station that could not be read or has no season is passed over without a trace, so the chart's
// count of stations covers only those with a line.
void addCompareLine(CompareLines& lines, const StationResult& station) {
    if (station.unreadable || station.tally.chart.empty() || station.tally.seasons.empty()) return;
    const SeasonPoints& latest = station.tally.chart.back();
    const SeasonSummary& season = station.tally.seasons.back();
    // The buffer's size is read before the totals are appended and marks where they begin: with
    // 365 values present, a station of 200 gets begin 365 and count 200. Positions stay valid when
    // the vector grows and reallocates; pointers or spans would not.
    lines.lines.push_back(CompareLines::Line{station.stem, latest.start, latest.first, latest.stride, season.last,
                                             season.total, season.partial, lines.totals.size(), latest.total.size()});
    lines.totals.insert(lines.totals.end(), latest.total.begin(), latest.total.end());
}

std::string compareChart(const CompareLines& lines, const SeasonSettings& settings, std::optional<TemperatureUnit> unit) {
    const auto& drawn = lines.lines;
    // Makes a view of one line's part of the shared buffer on demand. `lines` is const here, so
    // the buffer does not move while the views are in use.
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
    // Targets above the highest total still have to fit, so they raise the axis as well.
    for (const Target& target : settings.targets) totalMost = std::max(totalMost, target.value);
    frame.totalTop = axisTop(totalMost);

    // The legend: entries in columns as wide as the widest name (within bounds), rows of them
    // below the plot; a name too long for its column is cut where the column ends.
    constexpr std::size_t kMostInLegend = 60;
    constexpr double kLegendSize = 11;
    constexpr double kMark = 26;   // the line's sample and the room after it
    constexpr double kSpace = 14;  // between columns
    // Beyond 60 stations the legend stops naming them, and one further entry says how many are
    // left. The lines themselves are drawn for each station.
    const std::size_t shownEntries = std::min(drawn.size(), kMostInLegend);
    double widest = 0;
    for (std::size_t i = 0; i < shownEntries; ++i) widest = std::max(widest, textWidth(drawn[i].stem, kLegendSize));
    constexpr double kLegendWidth = ChartFrame::kRight - ChartFrame::kLeft;
    // The upper bound keeps one very long name from making a column wider than the plot; the clip
    // paths then cut it.
    const double column = std::clamp(kMark + widest + kSpace, 100.0, kLegendWidth);
    const auto columns = std::max<std::size_t>(1, static_cast<std::size_t>(kLegendWidth / column));
    const std::size_t legendEntries = shownEntries + (drawn.size() > kMostInLegend ? 1 : 0);
    // Division rounded up: 7 entries in 3 columns give (7 + 2) / 3 = 3 rows. Each row adds 18 to
    // the picture's height, so the plot itself keeps its size.
    const std::size_t legendRows = (legendEntries + columns - 1) / columns;
    const double height = ChartFrame::kHeight + 18.0 * static_cast<double>(legendRows);
    const std::string heading = "Running totals of the latest season: " + thresholdsText(settings, unit) + ", biofix " +
                                biofixText(settings.biofix);
    std::string description = std::to_string(drawn.size()) + " stations.";
    for (const CompareLines::Line& line : drawn) {
        description += " " + line.stem + ": season " + isoDate(line.start) +
                       (line.partial ? " (from the file's first day)" : "") + ", " + chartTotal(line.total) + " DD by " +
                       isoDate(line.last) + ".";
    }
    description += " Black dashed lines: the targets.";
    std::string svg = svgStart(ChartFrame::kWidth, height, heading, description);
    text(svg, ChartFrame::kWidth / 2, 30, "middle", heading, {{"font-size", 16}, {"font-weight", "bold"}});
    for (int tick = 1; tick <= 4; ++tick) {
        const double y = totalY(frame, frame.totalTop * tick / 4);
        element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", y}, {"x2", ChartFrame::kRight}, {"y2", y}, {"stroke", "#e0e0e0"}});
    }
    for (const Target& target : settings.targets) {
        const double y = totalY(frame, target.value);
        element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", y}, {"x2", ChartFrame::kRight}, {"y2", y}},
                {{"stroke", kCompareTargetColour}, {"stroke-width", 1}, {"stroke-dasharray", kCompareTargetDashes}});
        text(svg, ChartFrame::kLeft + 6, y - 5, "start", target.text + " DD",
             {{"font-size", 12}, {"fill", kCompareTargetColour}});
    }
    auto style = [&](std::size_t i) {
        const std::string colour(kPalette[i % std::size(kPalette)]);
        const std::string_view dashes = kPaletteDashes[(i / std::size(kPalette)) % std::size(kPaletteDashes)];
        return std::pair{colour, dashes};
    };
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto [colour, dashes] = style(i);
        if (dashes.empty()) {
            polyline(svg, viewOfLine(drawn[i]), frame, {{"stroke", colour}, {"stroke-width", 1.8}});
        } else {
            polyline(svg, viewOfLine(drawn[i]), frame, {{"stroke", colour}, {"stroke-width", 1.8}, {"stroke-dasharray", dashes}});
        }
    }
    element(svg, "line", {{"x1", ChartFrame::kLeft}, {"y1", ChartFrame::kBottom}, {"x2", ChartFrame::kRight},
                          {"y2", ChartFrame::kBottom}, {"stroke", "#000000"}});
    valueAxis(svg, ChartFrame::kLeft, frame.totalTop, true, "#000000", "running total DD", true, frame);
    // Ticks of the days since the biofix, every 30 days or every year.
    const int step = frame.days > 800 ? 365 : 30;
    // Half a day's width is taken off, so a tick stands where its day begins. The loop includes
    // frame.days itself, whose tick falls exactly on the plot's right edge.
    for (int day = 0; day <= frame.days; day += step) {
        const double x = dayX(frame, day) - (ChartFrame::kRight - ChartFrame::kLeft) / frame.days / 2;
        element(svg, "line", {{"x1", x}, {"y1", ChartFrame::kBottom}, {"x2", x}, {"y2", ChartFrame::kBottom + 6}, {"stroke", "#000000"}});
        text(svg, x, ChartFrame::kBottom + 20, "middle", std::to_string(day), {{"font-size", 11}});
    }
    text(svg, (ChartFrame::kLeft + ChartFrame::kRight) / 2, ChartFrame::kBottom + 42, "middle",
         "days since the biofix", {{"font-size", 12}});
    if (legendEntries > 0) {
        // Each entry's text is clipped to its column, so that no name runs into the next.
        svg += "<defs>\n";
        for (std::size_t i = 0; i < shownEntries; ++i) {
            // The column and row are worked out just as in the loop that writes the entries; the
            // two must stay alike, or a clip would cut the wrong place.
            const double x = ChartFrame::kLeft + static_cast<double>(i % columns) * column;
            const double y = ChartFrame::kHeight - 20 + 18.0 * static_cast<double>(i / columns);
            svg += "<clipPath id=\"legend-" + std::to_string(i) + "\">";
            // The clip starts 4 before the text and ends 8 before the next column, which leaves a
            // gap even after a name that is cut.
            element(svg, "rect", {{"x", x + kMark - 4}, {"y", y - 13}, {"width", column - kMark - 4}, {"height", 17}});
            svg += "</clipPath>\n";
        }
        svg += "</defs>\n";
    }
    for (std::size_t i = 0; i < legendEntries; ++i) {
        const double x = ChartFrame::kLeft + static_cast<double>(i % columns) * column;
        const double y = ChartFrame::kHeight - 20 + 18.0 * static_cast<double>(i / columns);
        // Reached only with more than 60 stations: this index is the extra entry, not a station.
        // With 65 stations it reads "and 5 more".
        if (i == kMostInLegend) {
            text(svg, x, y, "start", "and " + std::to_string(drawn.size() - kMostInLegend) + " more", {{"font-size", 11}});
            break;
        }
        const auto [colour, dashes] = style(i);
        if (dashes.empty()) {
            element(svg, "line", {{"x1", x}, {"y1", y - 4}, {"x2", x + 20}, {"y2", y - 4}}, {{"stroke", colour}, {"stroke-width", 2}});
        } else {
            element(svg, "line", {{"x1", x}, {"y1", y - 4}, {"x2", x + 20}, {"y2", y - 4}},
                    {{"stroke", colour}, {"stroke-width", 2}, {"stroke-dasharray", dashes}});
        }
        // The number in the clip path's name must be the one written among the definitions above;
        // both loops count the shown entries from 0.
        text(svg, x + kMark, y, "start", drawn[i].stem,
             {{"font-size", kLegendSize}, {"clip-path", "url(#legend-" + std::to_string(i) + ")"}});
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace sinedd::season
