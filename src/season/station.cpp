#include "season/station.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "core/errors.hpp"
#include "degreedays/single_sine.hpp"
#include "season/calendar.hpp"
#include "season/columns.hpp"
#include "platform/signals.hpp"
#include "season/files.hpp"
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

// A field's text as a message shows it: on one line, control bytes written out, and cut after
// 60 bytes, so that one odd field cannot flood or garble a terminal.
std::string shown(std::string_view text) {
    constexpr std::size_t kLongest = 60;
    std::string out = plainLine(text.substr(0, kLongest));
    if (text.size() > kLongest) out += "...";
    return out;
}

// The bytes of the file, taken a block at a time, with the records scanned out of them.
struct Input {
    ByteSource source;
    std::vector<char>& bytes;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEnd = false;
    std::size_t memoryTaken = 0;
};

// More bytes after the ones not yet used; false at the end of the file.
bool readMore(Input& input) {
    if (input.atEnd) return false;
    // A safe point: a stop of the run ends the file here, its outputs abandoned.
    if (platform::notedStopSignal() != 0) throw SeasonError{kExitTrouble, "stopped"};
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
    // The buffer is filled, also from a pipe that gives a little at a time: a record that runs
    // past its end is then scanned again only each time the buffer doubles.
    while (input.end < input.bytes.size()) {
        std::size_t got;
        if (input.source.fd >= 0) {
            got = readBytes(input.source.fd, input.bytes.data() + input.end, input.bytes.size() - input.end);
        } else {
            got = std::min(input.bytes.size() - input.end, input.source.memory.size() - input.memoryTaken);
            std::memcpy(input.bytes.data() + input.end, input.source.memory.data() + input.memoryTaken, got);
            input.memoryTaken += got;
        }
        if (got == 0) {
            input.atEnd = true;
            break;
        }
        input.end += got;
    }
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
                               : "the " + std::string(what) + " is missing (\"" + shown(text) + "\")");
        return {};
    }
    const ReadNumber number = readPlainNumber(text, cache, decimalComma);
    if (number.kind == NumberKind::NotNumber) {
        addReason("the " + std::string(what) + " \"" + shown(text) + "\" is not a number");
        return {};
    }
    if (number.kind == NumberKind::OutOfRange) {
        addReason("the " + std::string(what) + " " + shown(text) + " is beyond the range of a single");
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
    // twin: computeDegreeDays under the lock, its errors caught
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

// The texts of singles met before: a weather file's temperatures repeat from day to day, and
// so do the degree-days of the same pair. Direct-mapped on the value's bits.
struct ShortestTexts {
    static constexpr int kBits = 12;
    struct Entry {
        std::uint32_t bits = 0;
        std::uint8_t length = 0;   // 0: empty
        char text[15];
    };
    std::vector<Entry> entries = std::vector<Entry>(std::size_t{1} << kBits);
};

// Writes the shortest text of the value at out, giving the end.
char* putShortest(ShortestTexts& texts, char* out, float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    ShortestTexts::Entry& entry = texts.entries[(bits * 0x9E3779B1u) >> (32 - ShortestTexts::kBits)];
    // twin: writeShortest
    if (entry.length == 0 || entry.bits != bits) {
        char text[32];
        const std::size_t length = writeShortest(text, value);
        if (length > sizeof entry.text) return static_cast<char*>(std::memcpy(out, text, length)) + length;
        entry.bits = bits;
        entry.length = static_cast<std::uint8_t>(length);
        std::memcpy(entry.text, text, length);
    }
    std::memcpy(out, entry.text, sizeof entry.text);
    return out + entry.length;
}

// The rows go out in order of their days, nearly always one day after the one before: the
// date's text and its day of the year are carried on from the row before.
struct Writer {
    TextSink& sink;
    ShortestTexts& texts;
    std::int32_t day = kNoDay;
    CivilDate date{};
    int dayOfYear = 0;
    std::int32_t seasonOfText = kNoDay;
    char seasonText[16] = {};
    std::size_t seasonLength = 0;
};

void advanceDate(Writer& writer, std::int32_t day) {
    // twin: civilDate and dayOfYear
    if (writer.day != kNoDay && day == writer.day + 1) {
        CivilDate& date = writer.date;
        ++writer.dayOfYear;
        if (++date.day > daysInMonth(date.year, date.month)) {
            date.day = 1;
            if (++date.month > 12) {
                date.month = 1;
                ++date.year;
                writer.dayOfYear = 1;
            }
        }
    } else {
        writer.date = civilDate(day);
        writer.dayOfYear = dayOfYear(writer.date);
    }
    writer.day = day;
}

// The longest row: a date of up to 11 characters twice, a day of the year, five singles of
// up to 15 characters, a double of up to 24, the commas and the line end.
constexpr std::size_t kLongestRow = 160;

void writeRow(Writer& writer, const DayRow& row, std::int32_t start, double total) {
    TextSink& sink = writer.sink;
    char* const begin = sink.pending + sink.used;
    char* out = begin;
    advanceDate(writer, row.day);
    out += writeIsoDate(out, writer.date);
    *out++ = ',';
    out = std::to_chars(out, out + 8, writer.dayOfYear).ptr;
    *out++ = ',';
    if (row.hasTx) out = putShortest(writer.texts, out, row.Tx);
    *out++ = ',';
    if (row.hasTn) out = putShortest(writer.texts, out, row.Tn);
    *out++ = ',';
    if (row.computed) {
        out = putShortest(writer.texts, out, row.result.DDL);
        *out++ = ',';
        out = putShortest(writer.texts, out, row.result.DDU);
        *out++ = ',';
        out = putShortest(writer.texts, out, row.result.DD);
        *out++ = ',';
    } else {
        std::memcpy(out, ",,,", 3);
        out += 3;
    }
    if (start != kNoDay) {
        if (start != writer.seasonOfText) {
            writer.seasonOfText = start;
            writer.seasonLength = static_cast<std::size_t>(writeIsoDate(writer.seasonText, civilDate(start)));
        }
        std::memcpy(out, writer.seasonText, writer.seasonLength);
        out += writer.seasonLength;
        *out++ = ',';
        out += writeShortest(out, total);
    } else {
        *out++ = ',';
    }
    *out++ = '\n';
    sink.used += static_cast<std::size_t>(out - begin);
    if (sink.used >= kSinkFlush) flushSink(sink);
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

std::string plainLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    auto escaped = [&](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            escaped(c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The controls of U+0080 to U+009F, which a terminal of UTF-8 may obey as it would ESC.
            escaped(c);
            escaped(static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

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
        // Said of the output, not of the weather file being read.
        writeBytes(sink.fd, sink.pending, sink.used, std::string(sink.name));
    } else if (sink.memory != nullptr) {
        sink.memory->append(sink.pending, sink.used);
    }
    sink.used = 0;
}

void readStation(ByteSource source, TextSink& csv, const SeasonSettings& settings, const ReadSettings& reading,
                 StationResult& result) {
    // What one thread keeps from file to file: the buffers, and the values of texts and the texts
    // of values, which depend on nothing else.
    thread_local std::vector<char> bytes(kFirstBuffer);
    thread_local std::vector<char> pending(kSinkFlush + 2 * kLongestRow);
    thread_local SingleTextCache cache;
    thread_local ShortestTexts texts;
    Input input{source, bytes};
    RecordScanner scanner;
    StationReading station{settings, result, Writer{csv, texts, kNoDay, {}, 0, kNoDay, {}, 0}};
    csv.pending = pending.data();
    csv.used = kSeasonCsvHeader.size();
    std::memcpy(csv.pending, kSeasonCsvHeader.data(), csv.used);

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
    bool heldDay = false;   // the record in hand is still to be read as a day
    TableColumns columns{0, 2, 3};
    if (const auto named = findColumns(record.fields)) {
        columns = *named;
    } else {
        // The calculator's own shape: a station's name and its numbers, then a line of headings.
        // A line of data is neither: a file without a header row is refused, not read from its
        // third line with its columns guessed.
        SingleTextCache probe;
        const bool stationHeader = record.fields.size() >= 2 && !parseDate(trimmed(record.fields[0])) &&
                                   readPlainNumber(record.fields[1], probe).kind == NumberKind::Value;
        if (!stationHeader) {
            result.unreadable = true;
            result.failureLine = headerLine;
            result.failure = "no header row naming a date, a maximum and a minimum column, and no station "
                             "header (a name, then numbers)";
            return;
        }
        if (nextRecord(input, scanner, record)) {
            if (record.unclosedQuote) {
                heldDay = true;   // for the loop to say what the quotation took
            } else if (!record.fields.empty() && parseDate(trimmed(record.fields[0]))) {
                // No line of headings: this is the first day, and is read as one.
                ++result.warnings;
                note(result, record.line, "no line of headings after the station header; the line is read as a day");
                heldDay = true;
            }
        }
    }

    std::int32_t previous = kNoDay;
    long previousLine = 0;
    std::string reasons;
    while (heldDay || nextRecord(input, scanner, record)) {
        heldDay = false;
        if (record.unclosedQuote) {
            // Its field took every line after it: they are no days, and must not pass for none.
            result.refusedLines += record.lastLine - record.line + 1;
            note(result, record.line,
                 "a quotation mark on this line is not closed before the end of the file, which makes lines " +
                     std::to_string(record.line) + " to " + std::to_string(record.lastLine) +
                     " one field; they are refused");
            break;
        }
        bool blank = true;
        for (const std::string_view field : record.fields) {
            if (!trimmed(field).empty()) {
                blank = false;
                break;
            }
        }
        if (blank) continue;
        // Notes before the first day, like those before the header, are no days.
        if (previous == kNoDay && trimmed(record.fields[0]).starts_with('#')) continue;

        const std::string_view dateText =
            columns.date < record.fields.size() ? trimmed(record.fields[columns.date]) : std::string_view{};
        const std::optional<CivilDate> date = parseDate(dateText);
        if (!date) {
            ++result.refusedLines;
            note(result, record.line,
                 "\"" + shown(dateText) + "\" is not a date (M/D/YYYY, M/D/YY or YYYY-MM-DD); the line is refused");
            continue;
        }
        const std::int32_t day = dayNumber(*date);
        if (previous != kNoDay && day <= previous) {
            ++result.refusedLines;
            note(result, record.line,
                 "the date " + isoDate(day) + " is not after " + isoDate(previous) + " (line " +
                     std::to_string(previousLine) + "); the line is refused");
            continue;
        }
        if (previous != kNoDay && day > previous + 1) {
            const std::int32_t count = day - previous - 1;
            ++result.warnings;
            note(result, record.line,
                 "no " + std::string(count == 1 ? "line for the day " : "lines for the " + std::to_string(count) + " days from ") +
                     isoDate(previous + 1) + (count == 1 ? "" : " to " + isoDate(day - 1)) +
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
                reasons = "the maximum " + shown(trimmed(record.fields[columns.maximum])) + " is below the minimum " +
                          shown(trimmed(record.fields[columns.minimum]));
            } else if (degreeDays(Tx.value, Tn.value, settings, row.result)) {
                row.computed = true;
            } else {
                reasons = "its degree-days are beyond the range of a single";
            }
        }
        if (!row.computed) {
            ++result.warnings;
            note(result, record.line, isoDate(day) + ": " + reasons + "; the day is missing");
        }
        countRow(station, row);
    }
    if (previous == kNoDay && result.refusedLines == 0) {
        // A header and nothing after it: as good as an empty file, and not to pass unnoticed.
        result.unreadable = true;
        result.failure = "no weather data: no day after the header";
        return;
    }
    flushSink(csv);
}

}  // namespace sinedd::season
