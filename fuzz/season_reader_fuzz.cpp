// The season program's reader over any file bytes, with the seasons, the summary and the chart
// made from what it read. Whatever the bytes, the CSV is whole rows of nine fields, one for
// every day from the first to the last, each season's running total is the sum of its days'
// dd in order, the summary counts what the rows hold, every message is one line without a
// control byte, and the station's chart, the chart of all and the page are documents that a
// real XML parser takes, whatever the station's name.
//
// Input: one byte of settings (bit 0: a biofix on one date instead of every 1 March; bit 1:
// two targets; bit 2: "x" also means missing; bits 3-4: the thresholds), one byte whose low five
// bits are the length of the station's name (0: "wx"), the name's bytes, then the file's bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>

#include "season/chart.hpp"
#include "season/page.hpp"
#include "season/station.hpp"
#include "season/summary.hpp"
#include "season/tally.hpp"
#include "season/texts.hpp"
#include "support/checks.hpp"

using sinedd::fuzzing::propertyFailed;
using sinedd::fuzzing::visibleBytes;
namespace season = sinedd::season;

namespace {

// Days since 1970-01-01 of an ISO date, worked out here and not by the program's calendar.
bool isoDay(std::string_view text, long& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    long y = std::atol(std::string(text.substr(0, 4)).c_str());
    const long m = std::atol(std::string(text.substr(5, 2)).c_str());
    const long d = std::atol(std::string(text.substr(8, 2)).c_str());
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    const long dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    day = era * 146097 + dayOfEra - 719468;
    return true;
}

double readDouble(std::string_view text) {
    char copy[64] = {};
    text.copy(copy, sizeof copy - 1);
    return std::strtod(copy, nullptr);
}

float readFloat(std::string_view text) {
    char copy[64] = {};
    text.copy(copy, sizeof copy - 1);
    return std::strtof(copy, nullptr);
}

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

bool hasControlByte(std::string_view text, bool lineEndsAllowed) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (lineEndsAllowed && byte == '\n') continue;
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// The detail of a failure is made only when it fails: a run may have a million rows to check.
template <typename Detail>
void expect(bool holds, std::string_view what, const Detail& detail) {
    if (!holds) propertyFailed(what, detail());
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Whether the years the dates of the bytes may name (four digits before a '-' or after a '/')
// lie more than `most` apart. The days between two dates far apart are each a row, all
// missing, which takes time and shows nothing that a short gap does not.
bool yearsFarApart(std::string_view bytes, int most) {
    int low = 10000;
    int high = -1;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        bool digits = true;
        for (std::size_t k = i; k < i + 4; ++k) digits = digits && bytes[k] >= '0' && bytes[k] <= '9';
        if (!digits) continue;
        const bool iso = i + 4 < bytes.size() && bytes[i + 4] == '-';
        const bool slashed = i > 0 && bytes[i - 1] == '/';
        if (!iso && !slashed) continue;
        const int year =
            (bytes[i] - '0') * 1000 + (bytes[i + 1] - '0') * 100 + (bytes[i + 2] - '0') * 10 + (bytes[i + 3] - '0');
        low = std::min(low, year);
        high = std::max(high, year);
    }
    return high - low > most;
}

// A summary row as the CSV's rows tell it.
struct SeasonCount {
    std::string start;
    std::string first;
    std::string last;
    long days = 0;
    long missing = 0;
    double total = 0.0;
    std::vector<std::string> reached;
};

// Whether a real XML parser takes the text as a well-formed document.
bool wellFormedXml(const std::string& text) {
    xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "chart.svg", "UTF-8",
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) return false;
    xmlFreeDoc(document);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t nameLength = std::min<std::size_t>(data[1] & 31, size - 2);
    std::string name(reinterpret_cast<const char*>(data) + 2, nameLength);
    if (name.empty()) name = "wx";
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2 + nameLength, size - 2 - nameLength);
    if (yearsFarApart(bytes, 120)) return 0;

    season::SeasonSettings settings;
    if ((flags & 1) != 0) {
        settings.biofix.everyYear = false;
        settings.biofix.date = 11016;  // 2000-02-29
    } else {
        settings.biofix.monthDay = {3, 1};
    }
    if ((flags & 2) != 0) settings.targets = {{"0", 0.0}, {"50", 50.0}};
    static constexpr float kThresholds[4][2] = {{0, 1000}, {50, 86}, {10, 10}, {-40, 1e30f}};
    settings.lower = kThresholds[(flags >> 3) & 3][0];
    settings.upper = kThresholds[(flags >> 3) & 3][1];
    season::ReadSettings reading;
    if ((flags & 4) != 0) reading.missingTexts = {"x"};

    season::StationResult result;
    result.path = name + ".csv";
    result.stem = name;
    std::string csv;
    season::TextSink sink;
    sink.memory = &csv;
    season::readStation(season::ByteSource{-1, bytes}, sink, settings, reading, result);

    for (const std::string& message : result.messages) {
        expect(message.starts_with(result.path + ":"), "a message names its file", [&] { return visibleBytes(message); });
        expect(!hasControlByte(season::plainLine(message), false), "a message is one plain line",
               [&] { return visibleBytes(message); });
    }
    expect(!hasControlByte(result.failure, false), "the failure is one plain line",
           [&] { return visibleBytes(result.failure); });
    if (result.unreadable) return 0;

    expect(csv.starts_with(season::kSeasonCsvHeader), "the CSV starts with its header",
           [&] { return visibleBytes(csv); });
    expect(csv.ends_with('\n'), "the CSV ends with a whole row", [&] { return visibleBytes(csv); });
    std::vector<SeasonCount> seasons;
    std::string_view rest = std::string_view(csv).substr(season::kSeasonCsvHeader.size());
    long previousDay = 0;
    bool firstRow = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::vector<std::string_view> fields = split(line);
        expect(fields.size() == 9, "a row has nine fields", [&] { return visibleBytes(line); });
        long day = 0;
        expect(isoDay(fields[0], day), "a row's date is an ISO date", [&] { return visibleBytes(line); });
        expect(firstRow || day == previousDay + 1, "the rows run a day apart", [&] { return visibleBytes(line); });
        firstRow = false;
        previousDay = day;
        const bool missing = fields[6].empty();
        expect(fields[4].empty() == missing && fields[5].empty() == missing, "ddl, ddu and dd are there together",
               [&] { return visibleBytes(line); });
        if (!missing) {
            expect(!fields[2].empty() && !fields[3].empty(), "a day with dd has both temperatures",
                   [&] { return visibleBytes(line); });
            const float tx = readFloat(fields[2]);
            const float tn = readFloat(fields[3]);
            expect(tx >= tn, "a day with dd has its maximum at or above its minimum",
                   [&] { return visibleBytes(line); });
        }
        if (fields[7].empty()) {
            expect(fields[8].empty(), "a day of no season has no total", [&] { return visibleBytes(line); });
            continue;
        }
        if (seasons.empty() || seasons.back().start != fields[7]) {
            seasons.push_back(SeasonCount{std::string(fields[7]), std::string(fields[0]), {}, 0, 0, 0.0, {}});
            seasons.back().reached.assign(settings.targets.size(), "-");
        }
        SeasonCount& count = seasons.back();
        count.last = std::string(fields[0]);
        ++count.days;
        if (missing) {
            ++count.missing;
        } else {
            count.total += static_cast<double>(readFloat(fields[6]));
        }
        const double total = readDouble(fields[8]);
        expect(total == count.total || (std::isnan(total) && std::isnan(count.total)),
               "the total is the sum of the season's dd in order", [&] { return visibleBytes(line); });
        for (std::size_t t = 0; t < settings.targets.size(); ++t) {
            if (count.reached[t] == "-" && count.total >= settings.targets[t].value)
                count.reached[t] = std::string(fields[0]);
        }
    }

    // The summary says what the rows say.
    const season::SummaryCells cells = season::summaryCells({&result}, settings);
    expect(cells.size() == seasons.size() + 1, "a summary row for each season of the rows",
           [&] { return std::string(); });
    for (std::size_t i = 0; i < seasons.size(); ++i) {
        const std::vector<std::string>& row = cells[i + 1];
        const SeasonCount& count = seasons[i];
        char total[32];
        std::snprintf(total, sizeof total, "%.17g", count.total);
        expect(row[1] == count.start && row[2] == count.first && row[3] == count.last, "the summary's dates",
               [&] { return row[1]; });
        expect(row[4] == std::to_string(count.days) && row[5] == std::to_string(count.missing), "the summary's counts",
               [&] { return row[4] + " " + row[5]; });
        expect(std::strtod(row[6].c_str(), nullptr) == count.total || std::isnan(count.total), "the summary's total",
               [&] { return row[6] + " against " + total; });
        for (std::size_t t = 0; t < settings.targets.size(); ++t) {
            expect(row[7 + t] == count.reached[t], "the date a target is reached",
                   [&] { return row[7 + t] + " against " + count.reached[t]; });
        }
    }

    if (!result.tally.seasons.empty()) {
        const std::string chart = season::stationChart(result, settings);
        expect(chart.starts_with("<?xml") && chart.ends_with("</svg>\n"), "the chart is a whole SVG file",
               [&] { return std::string(); });
        expect(isUtf8(chart) && !hasControlByte(chart, true), "the chart is text an XML reader takes",
               [&] { return visibleBytes(chart); });
        expect(wellFormedXml(chart), "the station's chart is well-formed XML", [&] { return visibleBytes(name); });
        season::CompareLines lines;
        season::addCompareLine(lines, result);
        const std::string all = season::compareChart(lines, settings);
        expect(wellFormedXml(all), "the chart of all is well-formed XML", [&] { return visibleBytes(name); });
        const std::string page = season::pageHead(settings, season::summaryHeading(settings)) +
                                 season::pageRows({cells.begin() + 1, cells.end()}) + season::pageTableEnd() +
                                 season::pageChart(name, chart) + season::pageEnd();
        expect(wellFormedXml(page), "the page is well-formed XML", [&] { return visibleBytes(name); });
    }
    return 0;
}
