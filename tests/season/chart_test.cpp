// The charts are well-formed, self-contained SVG, and a real renderer draws the bars, the
// running total, the earlier season and the target where their values put them.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "season/calendar.hpp"
#include "season/chart.hpp"
#include "season_fixture.hpp"
#include "season/season_testing.hpp"
#include "support/command.hpp"
#include "support/process.hpp"

namespace sinedd::season::testing {
namespace {

constexpr double kZoom = 3;

struct Image {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgba;
};

Image readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
    out.width = image.width;
    out.height = image.height;
    return out;
}

struct Colour {
    int r, g, b;
};

Colour parseColour(std::string_view hex) {
    return {std::stoi(std::string(hex.substr(1, 2)), nullptr, 16), std::stoi(std::string(hex.substr(3, 2)), nullptr, 16),
            std::stoi(std::string(hex.substr(5, 2)), nullptr, 16)};
}

Colour at(const Image& image, double x, double y) {
    const auto px = static_cast<png_uint_32>(x * kZoom);
    const auto py = static_cast<png_uint_32>(y * kZoom);
    if (px >= image.width || py >= image.height) return {-1000, -1000, -1000};
    const png_byte* p = &image.rgba[(py * image.width + px) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Colour a, Colour b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 60; }

// True when a pixel of the colour lies within `reach` view units of (x, y).
bool colourNear(const Image& image, double x, double y, std::string_view hex, double reach = 1.5) {
    const Colour wanted = parseColour(hex);
    for (double dx = -reach; dx <= reach; dx += 1 / kZoom) {
        for (double dy = -reach; dy <= reach; dy += 1 / kZoom) {
            if (near(at(image, x + dx, y + dy), wanted)) return true;
        }
    }
    return false;
}

std::string describe(Colour c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Two seasons from 1 January: 2000 of 5 degree-days a day, 2001 of 10 a day with 40 on its
// day 200 and a missing day 250; a target of 1000, reached on 2001's day 100.
ReadOutcome twoSeasons(SeasonSettings& settings) {
    settings.targets = {{"1000", 1000}};
    std::string text = "date,tmax,tmin\n";
    const std::int32_t first = dayNumber({2000, 1, 1});
    const std::int32_t second = dayNumber({2001, 1, 1});
    for (std::int32_t d = first; d < second + 365; ++d) {
        char line[64];
        const CivilDate date = civilDate(d);
        const char* values = d < second ? "10,0" : d - second == 200 ? "80,0" : d - second == 250 ? "NA,0" : "20,0";
        std::snprintf(line, sizeof line, "%d-%02d-%02d,%s\n", date.year, date.month, date.day, values);
        text += line;
    }
    return readText(text, settings);
}

CommandResult wellFormed(const std::string& path) {
    CommandOptions options;
    return runCommand({"xmllint", "--noout", "--nonet", path}, options);
}

// Valid against the SVG 1.1 DTD, read from the local copy of the W3C's files.
CommandResult validSvg(const std::string& path) {
    CommandOptions options;
    return runCommand({"xmllint", "--noout", "--nonet", "--dtdvalid",
                       "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd", path},
                      options);
}

TEST(StationChart, IsValidSelfContainedSvg) {
    SeasonSettings settings;
    const ReadOutcome outcome = twoSeasons(settings);
    const std::string svg = stationChart(outcome.result, settings);
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/chart.svg", svg);
    const CommandResult xml = validSvg(scratch.path() + "/chart.svg");
    EXPECT_EQ(xml.exitCode, 0) << xml.standardError;
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n",
                        0),
              0u);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"960\" height=\"540\" "
                       "viewBox=\"0 0 960 540\""),
              std::string::npos);
    EXPECT_NE(svg.find("<title>wx: degree-days between 0 and 1000, biofix 1/1, season 2001-01-01</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("<desc>Season from 2001-01-01, days 2001-01-01 to 2001-12-31 (365 days, 1 missing): running "
                       "total 3670.0 degree-days. 1000 DD: reached 2001-04-10."),
              std::string::npos);
    for (const char* label : {">Jan 2001<", ">Feb<", ">Dec<", ">1000 DD: reached 2001-04-10<", ">2000<"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
    // Nothing from outside: no links, images, scripts or styles fetched.
    for (const char* outside : {"href", "<image", "<script", "url(", "@import"}) {
        EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
    }
}

TEST(StationChart, TheRendererDrawsEachValueWhereItBelongs) {
    SeasonSettings settings;
    const ReadOutcome outcome = twoSeasons(settings);
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/chart.svg", stationChart(outcome.result, settings));
    CommandOptions options;
    const CommandResult render = runCommand(
        {"rsvg-convert", "-z", "3", "-o", scratch.path() + "/chart.png", scratch.path() + "/chart.svg"}, options);
    ASSERT_EQ(render.exitCode, 0) << render.standardError;
    const Image image = readPng(scratch.path() + "/chart.png");
    ASSERT_EQ(image.width, 960 * 3);
    ASSERT_EQ(image.height, 540 * 3);

    const ChartFrame frame = stationFrame(outcome.result, settings);
    EXPECT_EQ(frame.days, 366);       // the earlier season, 2000, is a leap year
    EXPECT_EQ(frame.ddTop, 50);       // the tallest bar, 40, rounded up
    EXPECT_EQ(frame.totalTop, 5000);  // the season's 3670, rounded up
    // An ordinary day's bar reaches 10 and no higher; day 200's reaches 40. (Day 50's total
    // crosses its bar near 5, the earlier season's near 2.5.)
    EXPECT_TRUE(colourNear(image, dayX(frame, 50), ddY(frame, 7), kBarColour, 0.3));
    EXPECT_TRUE(colourNear(image, dayX(frame, 50), ddY(frame, 9), kBarColour, 0.3));
    EXPECT_FALSE(colourNear(image, dayX(frame, 50), ddY(frame, 11), kBarColour, 0.3));
    EXPECT_TRUE(colourNear(image, dayX(frame, 200), ddY(frame, 39), kBarColour, 0.3));
    EXPECT_FALSE(colourNear(image, dayX(frame, 200), ddY(frame, 41), kBarColour, 0.3));
    // The missing day has no bar.
    EXPECT_FALSE(colourNear(image, dayX(frame, 250), ddY(frame, 5), kBarColour, 0.3))
        << describe(at(image, dayX(frame, 250), ddY(frame, 5)));
    // The running total: 10 a day, 40 on day 200, nothing on day 250.
    for (const int day : {30, 120, 230, 300, 364}) {
        const double total = 10.0 * (day + 1) + (day >= 200 ? 30 : 0) - (day >= 250 ? 10 : 0);
        EXPECT_TRUE(colourNear(image, dayX(frame, day), totalY(frame, total), kTotalColour)) << day;
        EXPECT_FALSE(colourNear(image, dayX(frame, day), totalY(frame, total + 150), kTotalColour)) << day;
    }
    // The earlier season, 5 a day.
    for (const int day : {150, 300}) {
        EXPECT_TRUE(colourNear(image, dayX(frame, day), totalY(frame, 5.0 * (day + 1)), kEarlierColour)) << day;
    }
    // The target's line across the plot, and its mark where it was reached (day 99).
    EXPECT_TRUE(colourNear(image, dayX(frame, 330), totalY(frame, 1000), kTargetColour, 5));
    EXPECT_FALSE(colourNear(image, dayX(frame, 330), totalY(frame, 1150), kTargetColour, 5));
    EXPECT_TRUE(colourNear(image, dayX(frame, 99), totalY(frame, 1000), kTargetColour, 0.5));
}

TEST(SharedCharts, CompareAndPageFromARun) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/north.csv", "date,tmax,tmin\n2001-01-01,50,30\n2001-01-02,48,29\n2001-01-03,60,40\n");
    writeFile(scratch.path() + "/south & co.csv", "date,tmax,tmin\n2001-01-01,70,50\n2001-01-02,72,51\n");
    writeFile(scratch.path() + "/bad.csv", "nothing to read\n");
    CommandOptions options;
    options.directory = scratch.path();
    const CommandResult result =
        runCommand({SEASON_BINARY, "-q", "-t", "100", "-o", "out", "--compare=all.svg", "--html", "page.html", "north.csv",
                    "south & co.csv", "bad.csv"},
                   options);
    EXPECT_EQ(result.exitCode, 1);
    const CommandResult xml = validSvg(scratch.path() + "/all.svg");
    EXPECT_EQ(xml.exitCode, 0) << xml.standardError;
    const std::string compare = readFile(scratch.path() + "/all.svg");
    EXPECT_NE(compare.find(">north</text>"), std::string::npos);
    EXPECT_NE(compare.find(">south &amp; co</text>"), std::string::npos);
    EXPECT_EQ(compare.find(">bad</text>"), std::string::npos);

    const std::string page = readFile(scratch.path() + "/page.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    for (const char* outside : {"<script", "src=", "href=", "<link", "url(", "@import"}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    // Each station's latest season first, a short table and its chart, then every season in one table.
    const std::size_t north = page.find("<section>\n<h2><bdi>north</bdi></h2>\n<div class=\"table\">\n<table>\n<tr><th "
                                        "scope=\"col\">season</th><th scope=\"col\">first</th>");
    const std::size_t northRow = page.find("<tr><td>2001-01-01</td><td>2001-01-01</td><td>2001-01-03</td><td class=\"n\">3"
                                           "</td><td class=\"n\">0</td><td class=\"n\">128.5</td><td>2001-01-03</td><td>"
                                           "</td><td>false</td></tr>\n</table>\n</div>\n<svg ");
    const std::size_t south = page.find("<h2><bdi>south &amp; co</bdi></h2>");
    const std::size_t table = page.find("<h2>Every season</h2>");
    const std::size_t northInTable =
        page.find("<tr><td><bdi>north</bdi></td><td>2001-01-01</td><td>2001-01-01</td><td>2001-01-03</td><td class=\"n\">3"
                  "</td><td class=\"n\">0</td><td class=\"n\">128.5</td><td>2001-01-03</td><td></td><td class=\"n\">0</td>"
                  "<td class=\"n\">1000</td><td>1/1</td><td>false</td></tr>");
    ASSERT_NE(north, std::string::npos) << page;
    ASSERT_NE(northRow, std::string::npos) << page;
    ASSERT_NE(south, std::string::npos) << page;
    ASSERT_NE(table, std::string::npos) << page;
    ASSERT_NE(northInTable, std::string::npos) << page;
    EXPECT_LT(north, northRow);
    EXPECT_LT(northRow, south);
    EXPECT_LT(south, table);
    EXPECT_LT(table, northInTable);
    // A chart for each station read, inline: two.
    std::size_t charts = 0;
    for (std::size_t at = page.find("<svg "); at != std::string::npos; at = page.find("<svg ", at + 1)) ++charts;
    EXPECT_EQ(charts, 2u);
    EXPECT_EQ(page.find("<?xml"), std::string::npos);
    // The page is well-formed XML too, so that XML tools can take it apart.
    const CommandResult html = wellFormed(scratch.path() + "/page.html");
    EXPECT_EQ(html.exitCode, 0) << html.standardError;
}

// Stations named by files in any encoding, with markup or control bytes in their names, still
// make charts and a page that XML readers and renderers take.
TEST(SharedCharts, NamesInAnyEncodingLeaveValidFiles) {
    ScratchDirectory scratch;
    // Latin-1, markup, controls, the noncharacters U+FFFE and U+FFFF, and a right-to-left override.
    const std::string names[] = {"lat\xE9", "x]]>&<y", "ctl\x1B\x7F", "nc\xEF\xBF\xBE", "nc\xEF\xBF\xBF",
                                 "a\xE2\x80\xAE" "fdp.exe"};
    for (const std::string& name : names) {
        writeFile(scratch.path() + "/" + name + ".csv", "date,tmax,tmin\n2001-01-01,50,30\n2001-01-02,48,29\n");
    }
    CommandOptions options;
    options.directory = scratch.path();
    const CommandResult result =
        runCommand({SEASON_BINARY, "-q", "-o", "out", "--compare=all.svg", "--html=page.html", "."}, options);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    for (const std::string& name : names) {
        const CommandResult chart = validSvg(scratch.path() + "/out/" + name + ".season.svg");
        EXPECT_EQ(chart.exitCode, 0) << chart.standardError;
    }
    const CommandResult all = validSvg(scratch.path() + "/all.svg");
    EXPECT_EQ(all.exitCode, 0) << all.standardError;
    const CommandResult page = wellFormed(scratch.path() + "/page.html");
    EXPECT_EQ(page.exitCode, 0) << page.standardError;
}

// The latest season and nine earlier ones, however many the file holds.
TEST(StationChart, TenSeasonsAtMost) {
    std::string text = "date,tmax,tmin\n";
    for (int year = 1990; year < 2002; ++year) text += std::to_string(year) + "-06-01,50,30\n";
    const SeasonSettings settings;
    const ReadOutcome outcome = readText(text, settings);
    ASSERT_EQ(outcome.result.tally.seasons.size(), 12u);
    const std::string svg = stationChart(outcome.result, settings);
    std::size_t earlier = 0;
    const std::string line = "stroke=\"" + std::string(kEarlierColour) + "\" stroke-width=\"1.2\"";
    for (std::size_t at = svg.find(line); at != std::string::npos; at = svg.find(line, at + 1)) ++earlier;
    EXPECT_EQ(earlier, 9u);
    EXPECT_NE(svg.find(">seasons 1992-2000<"), std::string::npos);
}

// A day of no degree-days has no bar: a bar of height 0 is a mark where there is none.
TEST(StationChart, ADayOfNothingHasNoBar) {
    const SeasonSettings settings;
    const ReadOutcome outcome = readText("date,tmax,tmin\n2001-01-01,50,30\n2001-01-02,-10,-20\n2001-01-03,48,29\n", settings);
    const std::string svg = stationChart(outcome.result, settings);
    const std::string group = "<g fill=\"" + std::string(kBarColour) + "\">\n";
    const std::size_t begin = svg.find(group);
    ASSERT_NE(begin, std::string::npos);
    const std::string bars = svg.substr(begin + group.size(), svg.find("</g>", begin) - begin - group.size());
    std::size_t count = 0;
    for (std::size_t at = bars.find("<rect "); at != std::string::npos; at = bars.find("<rect ", at + 1)) ++count;
    EXPECT_EQ(count, 2u) << bars;
    EXPECT_EQ(bars.find("height=\"0\""), std::string::npos) << bars;
}

TEST(StationChart, ASeasonOfYearsKeepsABoundedNumberOfPoints) {
    SeasonSettings settings;
    settings.biofix.everyYear = false;
    settings.biofix.date = dayNumber({1990, 1, 1});
    std::string text = "date,tmax,tmin\n";
    for (std::int32_t d = settings.biofix.date; d < settings.biofix.date + 30 * 365; ++d) {
        const CivilDate date = civilDate(d);
        char line[48];
        std::snprintf(line, sizeof line, "%d-%02d-%02d,20,0\n", date.year, date.month, date.day);
        text += line;
    }
    const ReadOutcome outcome = readText(text, settings);
    ASSERT_EQ(outcome.result.tally.chart.size(), 1u);
    const SeasonPoints& points = outcome.result.tally.chart.back();
    EXPECT_LE(points.dd.size(), kMostPoints);
    EXPECT_EQ(points.stride, 4);
    // Every point still holds the total of its own day: 10 a day.
    for (std::size_t i = 0; i < points.total.size(); ++i) {
        ASSERT_EQ(points.total[i], 10.0 * (static_cast<double>(i) * points.stride + 1)) << i;
    }
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/chart.svg", stationChart(outcome.result, settings));
    EXPECT_EQ(validSvg(scratch.path() + "/chart.svg").exitCode, 0);
    EXPECT_NE(readFile(scratch.path() + "/chart.svg").find(">2018<"), std::string::npos);
}

// The attributes of each element of a tag in the SVG, as texts, in order.
struct Element {
    std::map<std::string, std::string> attributes;
    std::string content;
};
std::vector<Element> elementsOf(const std::string& svg, const std::string& tag) {
    std::vector<Element> found;
    const std::regex attribute(R"re(([a-z-]+)="([^"]*)")re");
    for (std::size_t at = svg.find("<" + tag + " "); at != std::string::npos; at = svg.find("<" + tag + " ", at + 1)) {
        const std::size_t end = svg.find('>', at);
        const std::string head = svg.substr(at, end - at);
        Element element;
        for (auto it = std::sregex_iterator(head.begin(), head.end(), attribute); it != std::sregex_iterator(); ++it) {
            element.attributes[(*it)[1]] = (*it)[2];
        }
        if (svg[end - 1] != '/') element.content = svg.substr(end + 1, svg.find('<', end) - end - 1);
        found.push_back(std::move(element));
    }
    return found;
}
double numberOf(const Element& element, const std::string& name) { return std::stod(element.attributes.at(name)); }

// A chart's subtitle shows the total with one decimal, and a total of a few hundredths as less
// than 0.1, never as 0; the daily axis has its own decimals.
TEST(StationChart, ASmallTotalIsNoTotalOfNothing) {
    SeasonSettings settings;
    settings.lower = 50;
    settings.upper = 86;
    const ReadOutcome small = readText("date,tmax,tmin\n2000-01-01,50.2,30.1\n2000-01-02,48,29\n", settings);
    EXPECT_NE(stationChart(small.result, settings).find(">season from 2000-01-01: &lt;0.1 DD by 2000-01-02<"),
              std::string::npos);
    const ReadOutcome nothing = readText("date,tmax,tmin\n2000-01-01,40,30\n", settings);
    EXPECT_NE(stationChart(nothing.result, settings).find(">season from 2000-01-01: 0.0 DD by 2000-01-01<"),
              std::string::npos);
    // Three days of 40.15000152587890625 are 120.45000457763672: 120.5 with one decimal.
    const ReadOutcome thirds = readText("date,tmax,tmin\n2000-01-01,50.2,30.1\n2000-01-02,50.2,30.1\n2000-01-03,50.2,30.1\n");
    EXPECT_NE(stationChart(thirds.result, {}).find(">season from 2000-01-01: 120.5 DD by 2000-01-03<"), std::string::npos);
}

// A partial season says from which day its total counts.
TEST(StationChart, APartialSeasonSaysWhereItsDaysBegin) {
    const ReadOutcome outcome = readText("date,tmax,tmin\n2000-06-01,50,30\n");
    ASSERT_TRUE(outcome.result.tally.seasons.back().partial);
    const std::string svg = stationChart(outcome.result, {});
    EXPECT_NE(svg.find(">season from 2000-01-01, from the file&apos;s first day, 2000-06-01: 40.0 DD by 2000-06-01<"),
              std::string::npos);
}

// Ten seasons that end close together: every earlier one has its year where it ends, inside
// the plot, none over another or over an axis's labels, the season of nothing included.
TEST(StationChart, EveryEarlierSeasonIsLabelledWhereItEnds) {
    std::string text = "date,tmax,tmin\n";
    for (int year = 1990; year <= 1999; ++year) {
        // 1990 has no degree-days at all; the others 10.5, 11, ... a day.
        const std::string values = year == 1990 ? "0,-10" : std::to_string(20 + year - 1990) + ",0";
        for (std::int32_t d = dayNumber({year, 1, 1}); d <= dayNumber({year, 12, 31}); ++d) {
            const CivilDate date = civilDate(d);
            char line[48];
            std::snprintf(line, sizeof line, "%d-%02d-%02d,%s\n", date.year, date.month, date.day, values.c_str());
            text += line;
        }
    }
    text += "2000-01-01,20,0\n";
    const ReadOutcome outcome = readText(text);
    const std::string svg = stationChart(outcome.result, {});
    std::vector<Element> labels;
    for (const Element& element : elementsOf(svg, "text")) {
        if (element.attributes.count("fill") && element.attributes.at("fill") == "#737373") labels.push_back(element);
    }
    ASSERT_EQ(labels.size(), 9u) << svg;
    std::set<std::string> years;
    for (const Element& label : labels) years.insert(label.content);
    EXPECT_EQ(years, (std::set<std::string>{"1991", "1992", "1993", "1994", "1995", "1996", "1997", "1998", "1999"}));
    EXPECT_EQ(std::string(svg).find(">1990<"), std::string::npos) << "the chart keeps nine earlier seasons";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double x = numberOf(labels[i], "x");
        const double y = numberOf(labels[i], "y");
        const bool start = labels[i].attributes.at("text-anchor") == "start";
        SCOPED_TRACE(labels[i].content);
        EXPECT_GE(start ? x : x - 30, ChartFrame::kLeft);
        EXPECT_LE(start ? x + 30 : x, ChartFrame::kRight);
        EXPECT_GE(y - 9, ChartFrame::kTop);
        EXPECT_LE(y, ChartFrame::kBottom);
        for (std::size_t j = 0; j < i; ++j) EXPECT_GE(std::fabs(y - numberOf(labels[j], "y")), 9.99) << labels[j].content;
    }
}

// A target at the top of the axis (none reached: the target sets the axis) keeps its label
// inside the plot, below its line, clear of the legend above the plot; one lower down keeps it
// above its line.
TEST(StationChart, ATargetsLabelStaysInsideThePlot) {
    SeasonSettings settings;
    settings.lower = 50;
    settings.upper = 86;
    settings.targets = {Target{"250", 250}, Target{"1000", 1000}};
    const ReadOutcome outcome = readText("date,tmax,tmin\n2000-04-01,57,38\n2000-04-02,61,40\n", settings);
    const std::string svg = stationChart(outcome.result, settings);
    std::map<std::string, double> labelY;
    for (const Element& element : elementsOf(svg, "text")) {
        if (element.content.find(" DD: not reached") != std::string::npos) labelY[element.content] = numberOf(element, "y");
    }
    ASSERT_EQ(labelY.size(), 2u) << svg;
    const double top = labelY.at("1000 DD: not reached");
    const double lower = labelY.at("250 DD: not reached");
    // The axis's top is 1000: that line lies on the plot's top edge, its label's text below it.
    EXPECT_GE(top - 12, ChartFrame::kTop);
    EXPECT_LE(top, ChartFrame::kTop + 3 + 15);
    // 250 of 1000 is a quarter of the way up: its label stands on the line.
    EXPECT_LT(lower, ChartFrame::kBottom - (ChartFrame::kBottom - ChartFrame::kTop) / 4);
}

// The chart of all: the targets in black, no station in a colour of theirs or of another's
// among the first six, and a legend whose entries keep to their columns however long the
// names, as a real renderer draws them.
TEST(SharedCharts, TheLegendNeverOverlapsAndItsColoursAreNotTheTargets) {
    SeasonSettings settings;
    settings.targets = {{"100", 100}};
    CompareLines lines;
    std::vector<ReadOutcome> outcomes;
    const std::string names[] = {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                                 "second station with a long name",
                                 "third",
                                 "a fourth one",
                                 "5",
                                 "six",
                                 "seven, dashed"};
    for (const std::string& name : names) {
        ReadOutcome outcome = readText("date,tmax,tmin\n2000-01-01,50,30\n2000-01-02,48,29\n", settings);
        outcome.result.stem = name;
        addCompareLine(lines, outcome.result);
    }
    const std::string svg = compareChart(lines, settings, TemperatureUnit::Fahrenheit);
    EXPECT_NE(svg.find("<title>Running totals of the latest season: degree-days between 0 and 1000 \xC2\xB0"
                       "F, biofix 1/1</title>"),
              std::string::npos);
    std::vector<std::string> colours;
    for (const Element& line : elementsOf(svg, "polyline")) colours.push_back(line.attributes.at("stroke"));
    ASSERT_EQ(colours.size(), 7u);
    EXPECT_EQ(std::set<std::string>(colours.begin(), colours.begin() + 6).size(), 6u);
    for (const std::string& colour : colours) EXPECT_NE(colour, kCompareTargetColour);
    bool targetDrawn = false;
    for (const Element& line : elementsOf(svg, "line")) {
        if (line.attributes.count("stroke-dasharray") && line.attributes.at("stroke") == kCompareTargetColour) targetDrawn = true;
    }
    EXPECT_TRUE(targetDrawn);

    // The clips of the legend's texts lie apart.
    const std::vector<Element> clips = elementsOf(svg.substr(svg.find("<defs>")), "rect");
    ASSERT_GE(clips.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const bool apartX = numberOf(clips[i], "x") >= numberOf(clips[j], "x") + numberOf(clips[j], "width") ||
                                numberOf(clips[j], "x") >= numberOf(clips[i], "x") + numberOf(clips[i], "width");
            const bool apartY = numberOf(clips[i], "y") >= numberOf(clips[j], "y") + numberOf(clips[j], "height") ||
                                numberOf(clips[j], "y") >= numberOf(clips[i], "y") + numberOf(clips[i], "height");
            EXPECT_TRUE(apartX || apartY) << i << " and " << j;
        }
    }
    // Drawn: the first name, as wide as the legend, stops at its column's end; the second name
    // is on a row of its own, and its row's start is white but for its line's sample.
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/all.svg", svg);
    CommandOptions options;
    const CommandResult render =
        runCommand({"rsvg-convert", "-z", "3", "-o", scratch.path() + "/all.png", scratch.path() + "/all.svg"}, options);
    ASSERT_EQ(render.exitCode, 0) << render.standardError;
    const Image image = readPng(scratch.path() + "/all.png");
    const double firstRow = ChartFrame::kHeight - 20;
    EXPECT_TRUE(colourNear(image, ChartFrame::kLeft + 40, firstRow - 4, "#000000", 4));
    EXPECT_FALSE(colourNear(image, ChartFrame::kRight + 30, firstRow - 4, "#000000", 4));
    EXPECT_TRUE(validSvg(scratch.path() + "/all.svg").exitCode == 0);
}

// An axis of small values keeps its labels apart: each tick shows the decimals of its step.
TEST(Axes, TickLabelsOfSmallValuesStayApart) {
    SeasonSettings settings;
    settings.lower = 50;
    settings.upper = 86;
    const ReadOutcome outcome = readText("date,tmax,tmin\n2000-01-01,50.2,30.1\n2000-01-02,48,29\n", settings);
    const std::string svg = stationChart(outcome.result, settings);
    // The day's 0.0085 degree-days put the daily axis's top at 0.01.
    for (const char* label : {">0<", ">0.0025<", ">0.005<", ">0.0075<", ">0.01<"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
}

TEST(Axes, TopsAreRoundNumbersAtOrAboveTheValue) {
    const std::pair<double, double> cases[] = {{0, 1},      {-3, 1},     {0.3, 0.5}, {1, 1},     {1.01, 2},
                                               {2.2, 2.5},  {3670, 5000}, {40, 50},   {51, 100},  {250, 250},
                                               {251, 500}, {9000, 10000}};
    for (const auto& [value, top] : cases) EXPECT_DOUBLE_EQ(axisTop(value), top) << value;
}

}  // namespace
}  // namespace sinedd::season::testing
