#include "season/page.hpp"

#include "season/chart.hpp"
#include "season/summary.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

namespace {

// What the short table of a station leaves out: the station (its section's heading says it),
// and the thresholds and biofix (the page's heading does).
bool inShortTable(std::string_view heading) {
    return heading != "station" && heading != "lower" && heading != "upper" && heading != "biofix";
}

std::string cellOf(const std::vector<std::string>& heading, const std::vector<std::string>& row, std::size_t c) {
    // The station's name, from a file's, is kept apart from the cells around it.
    const std::string cell = c == 0 ? isolatedInPage(row[c]) : xmlEscaped(row[c]);
    return std::string(isNumberColumn(heading[c]) ? "<td class=\"n\">" : "<td>") + cell + "</td>";
}

}  // namespace

std::string pageHead(const SeasonSettings& settings, std::optional<TemperatureUnit> unit) {
    const std::string thresholds = thresholdsText(settings, unit);
    std::string page = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>Season summary: " +
                       xmlEscaped(thresholds) + "</title>\n";
    page += "<style>\nbody { font-family: sans-serif; margin: 2em; color: #222; }\n"
            "table { border-collapse: collapse; font-size: 0.85em; }\n"
            "th, td { border: 1px solid #ccc; padding: 0.15em 0.5em; white-space: nowrap; }\n"
            "div.table { overflow-x: auto; margin-bottom: 1em; }\n"
            "td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
            "svg { max-width: 100%; height: auto; display: block; margin-bottom: 2em; }\n</style>\n</head>\n<body>\n";
    page += "<h1>Season summary</h1>\n<p>D" + xmlEscaped(thresholds).substr(1) + ", biofix " +
            xmlEscaped(biofixText(settings.biofix)) + ". Each station's latest season comes first, every season in " +
            "the table at the end.</p>\n";
    return page;
}

std::string pageStation(std::string_view stem, const std::vector<std::string>& heading, const PageCells& rows,
                        std::string_view chart) {
    std::string page = "<section>\n<h2>" + isolatedInPage(stem) + "</h2>\n";
    if (!rows.empty()) {
        page += "<div class=\"table\">\n<table>\n<tr>";
        for (std::size_t c = 0; c < heading.size(); ++c) {
            if (inShortTable(heading[c])) page += "<th scope=\"col\">" + xmlEscaped(heading[c]) + "</th>";
        }
        page += "</tr>\n<tr>";
        for (std::size_t c = 0; c < heading.size() && c < rows.back().size(); ++c) {
            if (inShortTable(heading[c])) page += cellOf(heading, rows.back(), c);
        }
        page += "</tr>\n</table>\n</div>\n";
    }
    const std::size_t svgStart = chart.find("<svg");
    page += std::string(chart.substr(svgStart == std::string_view::npos ? 0 : svgStart));
    return page + "</section>\n";
}

std::string pageTableStart(const std::vector<std::string>& heading) {
    std::string page = "<h2>Every season</h2>\n<div class=\"table\">\n<table>\n<tr>";
    for (const std::string& cell : heading) page += "<th scope=\"col\">" + xmlEscaped(cell) + "</th>";
    return page + "</tr>\n";
}

std::string pageRows(const std::vector<std::string>& heading, const PageCells& rows) {
    std::string page;
    for (const auto& row : rows) {
        page += "<tr>";
        for (std::size_t c = 0; c < row.size(); ++c) page += cellOf(heading, row, c);
        page += "</tr>\n";
    }
    return page;
}

std::string pageTableEnd() { return "</table>\n</div>\n"; }

std::string pageEnd() { return "</body>\n</html>\n"; }

}  // namespace sinedd::season
