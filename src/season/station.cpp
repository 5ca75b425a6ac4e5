#include "season/station.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "season/checks.hpp"
#include "season/shape.hpp"

namespace sinedd::season {

namespace {

// A row counted into its season, and written.
struct Station {
    const SeasonSettings& settings;
    StationResult& result;
    RowWriter writer;
};

void countRow(Station& station, const DayRow& row) {
    const std::int32_t start = seasonStart(station.settings.biofix, row.day);
    const float dd = row.computed ? row.result.DD : std::nanf("");
    countDay(station.result.tally, station.settings, row.day, start, dd);
    writeRow(station.writer, row, start, station.result.tally.total);
}

void readDays(ByteSource source, TextSink& csv, const SeasonSettings& settings, const ReadSettings& reading,
              StationResult& result) {
    // What one thread keeps from file to file: the buffers, and the values of texts and the texts
    // of values, which depend on nothing else.
    thread_local std::vector<char> bytes(kInputBuffer);
    thread_local std::vector<char> pending(kPendingRoom);
    thread_local SingleTextCache cache;
    thread_local ShortestTexts texts;
    FileInput input{source, bytes, RecordScanner{}};
    Station station{settings, result, RowWriter{csv, texts}};
    startRows(csv, pending.data());

    Record record;
    const std::optional<FileShape> shape = findShape(input, record, result);
    if (!shape) return;
    bool held = shape->heldDay;
    DayOrder order;
    std::string reasons;
    while (held || nextRecord(input, record)) {
        held = false;
        if (record.unclosedQuote) {
            refuseUnclosedQuotation(record, result);
            break;
        }
        if (isNoDayLine(record, order.previous == kNoDay)) continue;
        const std::int32_t before = order.previous;
        const std::optional<std::int32_t> day = checkDate(record, shape->where.columns.date, order, result);
        if (!day) continue;
        // The days of a gap are missing, each with its row.
        if (before != kNoDay) {
            for (std::int32_t gap = before + 1; gap < *day; ++gap) countRow(station, DayRow{gap});
        }
        const DayRow row = readDay(record, *day, shape->where, settings, reading, cache, reasons);
        if (!row.computed) noteMissingDay(result, record.line, *day, reasons);
        countRow(station, row);
    }
    if (order.previous == kNoDay && result.refusedLines == 0) {
        // A header and nothing after it: as good as an empty file, and not to pass unnoticed.
        result.unreadable = true;
        result.failure = "no weather data: no day after the header";
        return;
    }
    flushSink(csv);
}

}  // namespace

void readStation(ByteSource source, TextSink& csv, const SeasonSettings& settings, const ReadSettings& reading,
                 StationResult& result) {
    try {
        readDays(source, csv, settings, reading, result);
    } catch (const RecordTooLong& tooLong) {
        result.unreadable = true;
        result.failureLine = tooLong.line;
        result.failure = "a record longer than 1 MiB (a line, or the lines of a quotation mark not closed); the file "
                         "is not read";
    }
}

}  // namespace sinedd::season
