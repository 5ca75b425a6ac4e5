/*
 * Builds the HTML page as separate strings that are valid only when joined in order. pageHead
 * leaves the body, a div and a table open; pageRows adds to that table, pageTableEnd closes it
 * with its div, and pageEnd closes the body. Texts put into the markup are escaped or isolated on
 * the way in, except a chart, which is markup already.
 */
#include "season/page.hpp"

#include "season/chart.hpp"
#include "season/summary.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

std::string pageHead(const SeasonSettings& settings, const std::vector<std::string>& heading) {
    std::string page = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>Season summary: " +
                       xmlEscaped(thresholdsText(settings)) + "</title>\n";
    page += "<style>\nbody { font-family: sans-serif; margin: 2em; color: #222; }\n"
            "table { border-collapse: collapse; }\n"
            "th, td { border: 1px solid #ccc; padding: 0.2em 0.6em; white-space: nowrap; }\n"
            "div.table { overflow-x: auto; margin-bottom: 2em; }\n"
            "td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
            "svg { max-width: 100%; height: auto; display: block; margin-bottom: 2em; }\n</style>\n</head>\n<body>\n";
    // The first character of the escaped thresholds text gives way to a capital D, so that text
    // must not be empty or begin with a character that escaping replaces.
    page += "<h1>Season summary</h1>\n<p>D" + xmlEscaped(thresholdsText(settings)).substr(1) + ", biofix " +
            xmlEscaped(biofixText(settings.biofix)) + ".</p>\n<div class=\"table\">\n<table>\n<tr>";
    for (const std::string& cell : heading) page += "<th scope=\"col\">" + xmlEscaped(cell) + "</th>";
    page += "</tr>\n";
    return page;
}

std::string pageRows(const std::vector<std::vector<std::string>>& rows) {
    std::string page;
    for (const auto& row : rows) {
        page += "<tr>";
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The station's name, from a file's, is kept apart from the cells around it.
            const std::string cell = c == 0 ? isolatedInPage(row[c]) : xmlEscaped(row[c]);
            // Alignment goes by the cell's position, so each row must keep the column order
            // isNumberColumn knows.
            page += std::string(isNumberColumn(c) ? "<td class=\"n\">" : "<td>") + cell + "</td>";
        }
        page += "</tr>\n";
    }
    return page;
}

std::string pageTableEnd() { return "</table>\n</div>\n"; }

std::string pageChart(std::string_view stem, std::string_view chart) {
    // Whatever stands before the first "<svg" is dropped; a chart without that tag is kept whole.
    const std::size_t svgStart = chart.find("<svg");
    return "<h2>" + isolatedInPage(stem) + "</h2>\n" +
           std::string(chart.substr(svgStart == std::string_view::npos ? 0 : svgStart));
}

std::string pageEnd() { return "</body>\n</html>\n"; }

}  // namespace sinedd::season
