/*
 * Turns the seasons tallied for a station into rows of text cells, and the rows into CSV or
 * aligned columns. One walk over a station's seasons makes the rows for two routes: cells kept in
 * memory and rendered later, or CSV text appended at once, which holds a single row at a time. The
 * heading, the row walk and the test for number columns agree only by position, so a column added
 * or moved must change in all three.
 */
#include "season/summary.hpp"

#include "season/calendar.hpp"
#include "season/numbers.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

// Counted from 0 in the heading's order: 4 is days, 5 missing, 6 total. The reached_ columns start
// at 7 and hold dates or "-", so they align left.
bool isNumberColumn(std::size_t column) { return column >= 4 && column <= 6; }

std::vector<std::string> summaryHeading(const SeasonSettings& settings) {
    std::vector<std::string> heading{"station", "season", "first", "last", "days", "missing", "total"};
    for (const Target& target : settings.targets) heading.push_back("reached_" + target.text);
    return heading;
}

namespace {

// Each of the station's rows in turn, made in the room of one.
template <typename Use>
void forEachStationRow(const StationResult& station, const Use& use) {
    // A file given up on at an overlong record may already have days in its tally; this keeps such
    // partial seasons out of the summary.
    if (station.unreadable) return;
    std::vector<std::string> row;
    for (const SeasonSummary& season : station.tally.seasons) {
        char total[32];
        // The row is rebuilt for each season, so a callback may overwrite its cells but must copy
        // what it wants to keep.
        row.clear();
        row.push_back(station.stem);
        row.push_back(isoDate(season.start));
        row.push_back(isoDate(season.first));
        row.push_back(isoDate(season.last));
        row.push_back(std::to_string(season.days));
        row.push_back(std::to_string(season.missing));
        row.emplace_back(total, writeShortest(total, season.total));
        // A target with kNoDay still takes a cell, so the dates after it stay under their own
        // headings.
        for (const std::int32_t reached : season.reached) row.push_back(reached == kNoDay ? "-" : isoDate(reached));
        use(row);
    }
}

// A field of a CSV file, quoted when it holds a comma, a quotation mark or a line end.
void appendCsvField(std::string& text, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        text += field;
        return;
    }
    text.push_back('"');
    for (const char c : field) {
        // Inner quotation marks are doubled: a"b,c becomes "a""b,c".
        if (c == '"') text.push_back('"');
        text.push_back(c);
    }
    text.push_back('"');
}

void appendCsvRow(std::string& text, const std::vector<std::string>& row) {
    for (std::size_t column = 0; column < row.size(); ++column) {
        if (column > 0) text.push_back(',');
        appendCsvField(text, row[column]);
    }
    text.push_back('\n');
}

}  // namespace

void appendStationRows(SummaryCells& cells, const StationResult& station) {
    forEachStationRow(station, [&](std::vector<std::string>& row) { cells.push_back(row); });
}

void appendStationCsv(std::string& text, const StationResult& station) {
    // A station named by a file such as "=HYPERLINK(...).csv" is no formula for a spreadsheet.
    const std::string name = defusedForSpreadsheet(station.stem);
    forEachStationRow(station, [&](std::vector<std::string>& row) {
        row[0] = name;
        appendCsvRow(text, row);
    });
}

SummaryCells summaryCells(const std::vector<const StationResult*>& stations, const SeasonSettings& settings) {
    SummaryCells cells{summaryHeading(settings)};
    for (const StationResult* station : stations) appendStationRows(cells, *station);
    return cells;
}

void appendCsvRows(std::string& text, const SummaryCells& cells) {
    for (const auto& row : cells) appendCsvRow(text, row);
}

std::string summaryCsv(const SummaryCells& cells) {
    std::string text;
    appendCsvRows(text, cells);
    return text;
}

std::string summaryColumns(const SummaryCells& given) {
    // For a terminal: a station's name from a file's name may hold any byte.
    SummaryCells cells = given;
    for (auto& row : cells) {
        for (std::string& cell : row) cell = plainLine(cell);
    }
    std::vector<std::size_t> widths;
    // Widths in characters: a UTF-8 station name takes fewer columns than bytes.
    auto width = [](const std::string& text) {
        std::size_t count = 0;
        for (const char c : text) {
            // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "Zürich" is 7
            // bytes but 6 characters.
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
        }
        return count;
    };
    // Every row is measured before any is laid out, so the unsigned subtraction for the padding
    // below cannot wrap.
    for (const auto& row : cells) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], width(row[column]));
        }
    }
    std::string text;
    for (const auto& row : cells) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (column > 0) line += "  ";
            const std::size_t padding = widths[column] - width(row[column]);
            // Under the heading "days", a cell "31" gets its two blanks in front; a text cell gets
            // them behind.
            if (isNumberColumn(column)) line.append(padding, ' ');
            line += row[column];
            if (!isNumberColumn(column)) line.append(padding, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line;
        text.push_back('\n');
    }
    return text;
}

}  // namespace sinedd::season
