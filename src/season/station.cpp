#include "season/station.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "core/errors.hpp"
#include "degreedays/single_sine.hpp"
#include "season/calendar.hpp"
#include "season/columns.hpp"
#include "season/host.hpp"
#include "season/numbers.hpp"
#include "season/records.hpp"
#include "season/season_error.hpp"

namespace sinedd::season {

namespace {

constexpr std::size_t kFirstBuffer = std::size_t{1} << 20;
constexpr std::size_t kLongestRecord = std::size_t{64} << 20;
constexpr std::size_t kSinkFlush = std::size_t{1} << 20;
constexpr std::string_view kBuiltInMissing[] = {"", "na", "n/a", "m", "nan", "-9999"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool sameWithoutCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

std::string isoText(std::int32_t day) {
    char text[16];
    return std::string(text, static_cast<std::size_t>(writeIsoDate(text, civilDate(day))));
}

// The bytes of the file, taken a block at a time, with the records scanned out of them.
struct Input {
    ByteSource source;
    std::vector<char> bytes;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEnd = false;
    std::size_t memoryTaken = 0;
};

// More bytes after the ones not yet used; false at the end of the file.
bool readMore(Input& input) {
    if (input.atEnd) return false;
    if (input.begin > 0) {
        std::memmove(input.bytes.data(), input.bytes.data() + input.begin, input.end - input.begin);
        input.end -= input.begin;
        input.begin = 0;
    }
    if (input.end == input.bytes.size()) {
        if (input.bytes.size() >= kLongestRecord) {
            throw SeasonError{kExitTrouble, "a line longer than 64 MiB"};
        }
        input.bytes.resize(input.bytes.size() * 2);
    }
    std::size_t got;
    if (input.source.fd >= 0) {
        got = readBytes(input.source.fd, input.bytes.data() + input.end, input.bytes.size() - input.end);
    } else {
        got = std::min(input.bytes.size() - input.end, input.source.memory.size() - input.memoryTaken);
        std::memcpy(input.bytes.data() + input.end, input.source.memory.data() + input.memoryTaken, got);
        input.memoryTaken += got;
    }
    if (got == 0) input.atEnd = true;
    input.end += got;
    return true;
}

bool nextRecord(Input& input, RecordScanner& scanner, Record& record) {
    for (;;) {
        const std::size_t taken =
            scanRecord(scanner, input.bytes.data() + input.begin, input.end - input.begin, input.atEnd, record);
        if (taken > 0) {
            input.begin += taken;
            return true;
        }
        if (input.atEnd || scanner.ended) return false;
        readMore(input);
    }
}

// Skips a byte-order mark, blank lines and lines starting with "#" before the first record;
// gives that record's line (without its line end), empty when the file holds none.
std::string_view firstLine(Input& input, RecordScanner& scanner) {
    while (input.end - input.begin < 3 && readMore(input)) {
    }
    if (input.end - input.begin >= 3 && std::memcmp(input.bytes.data() + input.begin, "\xEF\xBB\xBF", 3) == 0) {
        input.begin += 3;
    }
    for (;;) {
        const char* start = input.bytes.data() + input.begin;
        const std::size_t available = input.end - input.begin;
        std::size_t length = 0;
        while (length < available && start[length] != '\r' && start[length] != '\n' && start[length] != 0x1A) {
            ++length;
        }
        const bool whole = length < available || input.atEnd;
        if (!whole) {
            readMore(input);
            continue;
        }
        const std::string_view line(start, length);
        const std::string_view content = trimmed(line);
        if (!content.empty() && content.front() != '#') return line;
        if (length == available || start[length] == 0x1A) return {};
        // Skip the line and its end.
        std::size_t skip = length + 1;
        if (start[length] == '\r') {
            if (skip == available && !input.atEnd) {
                readMore(input);
                continue;
            }
            if (skip < available && start[skip] == '\n') ++skip;
        }
        input.begin += skip;
        ++scanner.nextLine;
    }
}

// The checks of one day, written out as the reasons it is missing.
struct DayValue {
    bool present = false;
    float value = 0.0f;
};

DayValue readTemperature(const Record& record, std::size_t column, std::string_view what, bool decimalComma,
                         const ReadSettings& reading, SingleTextCache& cache, std::string& reasons) {
    auto addReason = [&](const std::string& reason) {
        if (!reasons.empty()) reasons += ", ";
        reasons += reason;
    };
    if (column >= record.fields.size()) {
        addReason("no " + std::string(what) + " (the line has " + std::to_string(record.fields.size()) +
                  (record.fields.size() == 1 ? " field)" : " fields)"));
        return {};
    }
    const std::string_view text = trimmed(record.fields[column]);
    if (isMissingText(text, reading)) {
        addReason(text.empty() ? "the " + std::string(what) + " is empty"
                               : "the " + std::string(what) + " is missing (\"" + std::string(text) + "\")");
        return {};
    }
    const ReadNumber number = readPlainNumber(text, cache, decimalComma);
    if (number.kind == NumberKind::NotNumber) {
        addReason("the " + std::string(what) + " \"" + std::string(text) + "\" is not a number");
        return {};
    }
    if (number.kind == NumberKind::OutOfRange) {
        addReason("the " + std::string(what) + " " + std::string(text) + " is beyond the range of a single");
        return {};
    }
    return {true, number.value};
}

// The degree-days of a day whose temperatures passed the checks; false when a value is beyond
// the range of a single. Operands this moderate cannot fail, so only the others take the lock
// that keeps the arithmetic's error state to one thread at a time.
bool degreeDays(float Tx, float Tn, const SeasonSettings& settings, DegreeDayResult& result) {
    constexpr float kModerate = 1e15f;
    const float range = Tx - Tn;
    const bool moderate = std::fabs(Tx) < kModerate && std::fabs(Tn) < kModerate &&
                          std::fabs(settings.lower) < kModerate && std::fabs(settings.upper) < kModerate &&
                          (range == 0.0f || range >= 0x1p-20f);
    if (moderate) {
        result = computeDegreeDays(Tx, Tn, settings.lower, settings.upper);
        return true;
    }
    static std::mutex arithmetic;
    const std::lock_guard<std::mutex> hold(arithmetic);
    try {
        result = computeDegreeDays(Tx, Tn, settings.lower, settings.upper);
        return true;
    } catch (const RunError&) {
        clearErrorNumber();
        return false;
    }
}

struct DayRow {
    std::int32_t day;
    bool hasTx = false;
    bool hasTn = false;
    float Tx = 0.0f;
    float Tn = 0.0f;
    bool computed = false;
    DegreeDayResult result{};
};

struct Writer {
    TextSink& sink;
    std::int32_t seasonOfText = kNoDay;
    char seasonText[16] = {};
    std::size_t seasonLength = 0;
};

void putShortest(std::string& out, float value) {
    char text[32];
    out.append(text, writeShortest(text, value));
}

void writeRow(Writer& writer, const DayRow& row, std::int32_t start, double total) {
    std::string& out = writer.sink.pending;
    char text[48];
    const CivilDate date = civilDate(row.day);
    out.append(text, static_cast<std::size_t>(writeIsoDate(text, date)));
    out.push_back(',');
    const int doy = dayOfYear(date);
    const auto doyEnd = std::to_chars(text, text + sizeof text, doy).ptr;
    out.append(text, static_cast<std::size_t>(doyEnd - text));
    out.push_back(',');
    if (row.hasTx) putShortest(out, row.Tx);
    out.push_back(',');
    if (row.hasTn) putShortest(out, row.Tn);
    out.push_back(',');
    if (row.computed) {
        putShortest(out, row.result.DDL);
        out.push_back(',');
        putShortest(out, row.result.DDU);
        out.push_back(',');
        putShortest(out, row.result.DD);
        out.push_back(',');
    } else {
        out.append(",,,");
    }
    if (start != kNoDay) {
        if (start != writer.seasonOfText) {
            writer.seasonOfText = start;
            writer.seasonLength = static_cast<std::size_t>(writeIsoDate(writer.seasonText, civilDate(start)));
        }
        out.append(writer.seasonText, writer.seasonLength);
        out.push_back(',');
        out.append(text, writeShortest(text, total));
    } else {
        out.push_back(',');
    }
    out.push_back('\n');
    if (out.size() >= kSinkFlush) flushSink(writer.sink);
}

struct StationReading {
    const SeasonSettings& settings;
    StationResult& result;
    Writer writer;
};

void note(StationResult& result, long line, const std::string& message) {
    if (result.messages.size() < kShownMessages) {
        result.messages.push_back(result.path + ":" + std::to_string(line) + ": " + message);
    } else {
        ++result.hiddenMessages;
    }
}

void countRow(StationReading& reading, const DayRow& row) {
    const std::int32_t start = seasonStart(reading.settings.biofix, row.day);
    const float dd = row.computed ? row.result.DD : std::nanf("");
    countDay(reading.result.tally, reading.settings, row.day, start, dd);
    writeRow(reading.writer, row, start, reading.result.tally.total);
}

}  // namespace

bool isMissingText(std::string_view text, const ReadSettings& reading) {
    for (const std::string_view missing : kBuiltInMissing) {
        if (sameWithoutCase(text, missing)) return true;
    }
    for (const std::string& missing : reading.missingTexts) {
        if (sameWithoutCase(text, missing)) return true;
    }
    return false;
}

void flushSink(TextSink& sink) {
    if (sink.fd >= 0) {
        writeBytes(sink.fd, sink.pending.data(), sink.pending.size());
    } else if (sink.memory != nullptr) {
        sink.memory->append(sink.pending);
    }
    sink.pending.clear();
}

void readStation(ByteSource source, TextSink& csv, const SeasonSettings& settings, const ReadSettings& reading,
                 StationResult& result) {
    Input input;
    input.source = source;
    input.bytes.resize(kFirstBuffer);
    RecordScanner scanner;
    StationReading station{settings, result, Writer{csv, kNoDay, {}, 0}};
    csv.pending.reserve(kSinkFlush + 4096);
    csv.pending.append(kSeasonCsvHeader);

    const std::string_view header = firstLine(input, scanner);
    if (header.empty()) {
        result.unreadable = true;
        result.failure = "no weather data: the file is empty";
        return;
    }
    scanner.separator = findSeparator(header);
    const bool decimalComma = scanner.separator == ';';
    Record record;
    nextRecord(input, scanner, record);
    const long headerLine = record.line;
    TableColumns columns{0, 2, 3};
    if (const auto named = findColumns(record.fields)) {
        columns = *named;
    } else {
        // The calculator's own shape: a station's name and its numbers, then a line of headings.
        SingleTextCache probe;
        const bool stationHeader =
            record.fields.size() >= 2 && readPlainNumber(record.fields[1], probe).kind == NumberKind::Value;
        if (!stationHeader) {
            result.unreadable = true;
            result.failureLine = headerLine;
            result.failure = "no header row naming a date, a maximum and a minimum column, and no station "
                             "header (a name, then numbers)";
            return;
        }
        nextRecord(input, scanner, record);
    }

    SingleTextCache cache;
    std::int32_t previous = kNoDay;
    long previousLine = 0;
    std::string reasons;
    while (nextRecord(input, scanner, record)) {
        bool blank = true;
        for (const std::string_view field : record.fields) {
            if (!trimmed(field).empty()) {
                blank = false;
                break;
            }
        }
        if (blank) continue;

        const std::string_view dateText =
            columns.date < record.fields.size() ? trimmed(record.fields[columns.date]) : std::string_view{};
        const std::optional<CivilDate> date = parseDate(dateText);
        if (!date) {
            ++result.refusedLines;
            note(result, record.line,
                 "\"" + std::string(dateText) + "\" is not a date (M/D/YYYY, M/D/YY or YYYY-MM-DD); the line is refused");
            continue;
        }
        const std::int32_t day = dayNumber(*date);
        if (previous != kNoDay && day <= previous) {
            ++result.refusedLines;
            note(result, record.line,
                 "the date " + isoText(day) + " is not after " + isoText(previous) + " (line " +
                     std::to_string(previousLine) + "); the line is refused");
            continue;
        }
        if (previous != kNoDay && day > previous + 1) {
            const std::int32_t count = day - previous - 1;
            ++result.warnings;
            note(result, record.line,
                 "no " + std::string(count == 1 ? "line for the day " : "lines for the " + std::to_string(count) + " days from ") +
                     isoText(previous + 1) + (count == 1 ? "" : " to " + isoText(day - 1)) +
                     (count == 1 ? "; it is missing" : "; they are missing"));
            for (std::int32_t gap = previous + 1; gap < day; ++gap) countRow(station, DayRow{gap});
        }
        previous = day;
        previousLine = record.line;

        DayRow row{day};
        reasons.clear();
        const DayValue Tx = readTemperature(record, columns.maximum, "maximum", decimalComma, reading, cache, reasons);
        const DayValue Tn = readTemperature(record, columns.minimum, "minimum", decimalComma, reading, cache, reasons);
        row.hasTx = Tx.present;
        row.Tx = Tx.value;
        row.hasTn = Tn.present;
        row.Tn = Tn.value;
        if (Tx.present && Tn.present) {
            if (Tx.value < Tn.value) {
                reasons = "the maximum " + std::string(trimmed(record.fields[columns.maximum])) +
                          " is below the minimum " + std::string(trimmed(record.fields[columns.minimum]));
            } else if (degreeDays(Tx.value, Tn.value, settings, row.result)) {
                row.computed = true;
            } else {
                reasons = "its degree-days are beyond the range of a single";
            }
        }
        if (!row.computed) {
            ++result.warnings;
            note(result, record.line, isoText(day) + ": " + reasons + "; the day is missing");
        }
        countRow(station, row);
    }
    flushSink(csv);
}

}  // namespace sinedd::season
