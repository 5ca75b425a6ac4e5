#include "season/shape.hpp"

#include <string>
#include <vector>

#include "season/calendar.hpp"
#include "season/checks.hpp"
#include "season/metadata.hpp"
#include "season/numbers.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::string_view kColumnsHint = "name the columns with --columns=DATE,MAX,MIN";

// What the look at a file's first lines found, before any of them is taken.
struct Look {
    std::vector<char> separators;   // each line's, in order
    std::vector<long> lines;        // each record's first line
    std::size_t firstContent = kNone;   // the first record that is neither blank nor a note
    std::size_t header = kNone;         // the header row
    std::size_t firstDay = kNone;       // where --columns by numbers finds the first day
    std::size_t lastHeading = kNone;    // the last line of text before it
    std::optional<TableColumns> columns;
    std::vector<std::string> headerNames;   // the header row's fields, for their units
    std::string ambiguity;
    std::string partial;
    long partialLine = 0;
    std::string problem;   // what --columns by name lacks on the line that has most of it
    int problemFound = -1;
    long problemLine = 0;
    bool firstStartsWithDate = false;
    long stoppedAtDay = 0;   // the line of days the look stopped at
    bool reachedEnd = false;
    long looked = 0;   // lines looked at
    bool stationHeader = false;   // the first record is a name, then numbers
    MetadataFacts facts;
};

bool isBlankRecord(const Record& record) {
    for (const std::string_view field : record.fields) {
        if (!trimmed(field).empty()) return false;
    }
    return true;
}

bool startsWithDate(const Record& record) {
    std::string_view time;
    return !record.fields.empty() && parseDateField(trimmed(record.fields[0]), time).has_value();
}

std::vector<std::string> copied(const std::vector<std::string_view>& fields) {
    return std::vector<std::string>(fields.begin(), fields.end());
}

// How many of the option's columns a line names, for the message of a file where none names all.
int namedChoices(const ColumnsOption& option, const std::vector<std::string_view>& names) {
    int found = 0;
    auto count = [&](const ColumnChoice& choice) {
        if (choice.number != 0) return;
        ColumnsOption one;
        one.date = {choice};
        one.maximum = ColumnChoice{"", 1};
        one.minimum = ColumnChoice{"", 1};
        std::string ignored;
        if (resolveColumnsOption(one, names, ignored)) ++found;
    };
    for (const ColumnChoice& choice : option.date) count(choice);
    count(option.maximum);
    count(option.minimum);
    return found;
}

// One record of the look: what it says, and whether the look ends with it.
bool lookAtRecord(const Record& record, std::string_view raw, std::size_t index, const ReadSettings& reading,
                  Look& look) {
    const bool content = !isBlankRecord(record) && !trimmed(record.fields[0]).starts_with('#');
    if (!content) {
        readMetadataLine(raw, look.facts);
        return false;
    }
    const bool first = look.firstContent == kNone;
    if (first) {
        look.firstContent = index;
        SingleTextCache probe;
        look.stationHeader = record.fields.size() >= 2 && !startsWithDate(record) &&
                             readPlainNumber(record.fields[1], probe).kind == NumberKind::Value;
    }
    if (reading.columns && choosesByNumbersOnly(*reading.columns)) {
        std::string ignored;
        const std::optional<TableColumns> columns = resolveColumnsOption(*reading.columns, record.fields, ignored);
        std::string_view time;
        if (columns && dateOfRecord(record, columns->date, time)) {
            look.firstDay = index;
            look.columns = columns;
            return true;
        }
        look.lastHeading = index;
        look.headerNames = copied(record.fields);
        readMetadataLine(raw, look.facts);
        return false;
    }
    if (reading.columns) {
        std::string problem;
        if (const auto columns = resolveColumnsOption(*reading.columns, record.fields, problem)) {
            look.header = index;
            look.columns = columns;
            look.headerNames = copied(record.fields);
            return true;
        }
        const int found = namedChoices(*reading.columns, record.fields);
        if (found > look.problemFound) {
            look.problemFound = found;
            look.problem = problem;
            look.problemLine = record.line;
        }
        readMetadataLine(raw, look.facts);
        return false;
    }
    // A line that starts with a date is a day: the header row, if any, came before it.
    if (startsWithDate(record)) {
        if (first) {
            look.firstStartsWithDate = true;
        } else {
            look.stoppedAtDay = record.line;
        }
        return true;
    }
    HeaderLook header = lookAtHeader(record.fields);
    if (header.columns || !header.ambiguity.empty()) {
        look.header = index;
        look.columns = header.columns;
        look.ambiguity = std::move(header.ambiguity);
        look.headerNames = copied(record.fields);
        return true;
    }
    if (!header.partial.empty() && look.partial.empty()) {
        look.partial = std::move(header.partial);
        look.partialLine = record.line;
    }
    readMetadataLine(raw, look.facts);
    return false;
}

// Looks at the file's first lines without taking them: each with the separator it shows, until
// the look finds what it looks for, meets a day, or has seen kHeaderSearchLines lines (or as
// many as the buffer holds).
Look lookAhead(FileInput& input, const ReadSettings& reading) {
    Look look;
    RecordScanner scanner = input.scanner;
    Record record;
    std::size_t offset = 0;   // from input.begin, which stays where it is while the bytes move
    for (;;) {
        if (scanner.nextLine > kHeaderSearchLines || scanner.ended) break;
        const char* start = input.bytes.data() + input.begin + offset;
        const std::size_t available = input.end - input.begin - offset;
        std::size_t length = 0;
        while (length < available && start[length] != '\r' && start[length] != '\n' && start[length] != 0x1A) ++length;
        if (length == available && !input.atEnd) {
            if (!readAhead(input)) break;
            continue;
        }
        const std::string_view raw(start, length);
        scanner.separator = findSeparator(raw);
        const std::size_t taken = scanRecord(scanner, start, available, input.atEnd, record);
        if (taken == 0) {
            if (input.atEnd) {
                look.reachedEnd = true;
                break;
            }
            if (!readAhead(input)) break;
            continue;
        }
        offset += taken;
        const std::size_t index = look.separators.size();
        look.separators.push_back(scanner.separator);
        look.lines.push_back(record.line);
        look.looked = scanner.nextLine - 1;
        if (lookAtRecord(record, raw, index, reading, look)) return look;
    }
    if (scanner.ended) look.reachedEnd = true;
    return look;
}

// Takes the records the look saw up to `count`, each with its separator; the last of them stays
// in `record`.
void takeRecords(FileInput& input, const Look& look, std::size_t count, Record& record) {
    for (std::size_t i = 0; i < count; ++i) {
        input.scanner.separator = look.separators[i];
        nextRecord(input, record);
    }
}

void refuse(StationResult& result, long line, std::string failure) {
    result.unreadable = true;
    result.failureLine = line;
    result.failure = std::move(failure);
}

std::string lookedAt(const Look& look) {
    if (look.reachedEnd) return "";
    return " in the first " + std::to_string(look.looked) + " lines";
}

// The file's unit from its header row and the lines before it; false when the maximum and the
// minimum say different units.
bool fileUnit(const Look& look, FileShape& shape, StationResult& result) {
    std::optional<TemperatureUnit> maximum;
    std::optional<TemperatureUnit> minimum;
    const TableColumns& columns = shape.where.columns;
    if (columns.maximum < look.headerNames.size()) maximum = unitOfColumnName(look.headerNames[columns.maximum]);
    if (columns.minimum < look.headerNames.size()) minimum = unitOfColumnName(look.headerNames[columns.minimum]);
    if (maximum && minimum && *maximum != *minimum) {
        const std::size_t named = look.header != kNone ? look.header : look.lastHeading;
        refuse(result, named != kNone ? look.lines[named] : 0,
               "the maximum (\"" + shown(look.headerNames[columns.maximum]) + "\") is in \xC2\xB0" +
                   std::string(unitSymbol(*maximum)) + " and the minimum (\"" +
                   shown(look.headerNames[columns.minimum]) + "\") in \xC2\xB0" + std::string(unitSymbol(*minimum)) +
                   "; the file is not read");
        return false;
    }
    shape.where.unit = maximum ? maximum : minimum ? minimum : unitOfMetadata(look.facts);
    return true;
}

// The rest of the shape of a table once its columns are known.
std::optional<FileShape> tableShape(const Look& look, const ReadSettings& reading, StationResult& result) {
    FileShape shape;
    shape.where.columns = *look.columns;
    if (!fileUnit(look, shape, result)) return std::nullopt;
    if (reading.unit && shape.where.unit && *reading.unit != *shape.where.unit) shape.where.convertTo = reading.unit;
    for (const std::string& marker : look.facts.markers) shape.where.markers.add(marker);
    shape.where.missingTexts = look.facts.missingTexts;
    return shape;
}

}  // namespace

std::optional<FileShape> findShape(FileInput& input, Record& record, const ReadSettings& reading,
                                   StationResult& result) {
    skipByteOrderMark(input);
    const Look look = lookAhead(input, reading);
    if (look.firstContent == kNone) {
        if (look.reachedEnd) {
            refuse(result, 0, "no weather data: the file is empty");
            return std::nullopt;
        }
        // The buffer filled before a line of text ended.
        throw RecordTooLong{look.looked + 1};
    }
    std::optional<FileShape> shape;
    if (look.firstDay != kNone) {
        // --columns by numbers: the first day is the first line with a date where it says.
        shape = tableShape(look, reading, result);
        if (!shape) return std::nullopt;
        takeRecords(input, look, look.firstDay, record);
        input.scanner.separator = look.separators[look.firstDay];
    } else if (look.header != kNone && look.ambiguity.empty()) {
        shape = tableShape(look, reading, result);
        if (!shape) return std::nullopt;
        takeRecords(input, look, look.header + 1, record);
    } else if (!look.ambiguity.empty()) {
        refuse(result, look.lines[look.header], look.ambiguity + "; " + std::string(kColumnsHint));
        return std::nullopt;
    } else if (reading.columns && choosesByNumbersOnly(*reading.columns)) {
        refuse(result, 0, "no line" + lookedAt(look) + " has a date in the columns --columns gives");
        return std::nullopt;
    } else if (reading.columns) {
        refuse(result, 0,
               "no line" + lookedAt(look) + " names every column --columns gives" +
                   (look.problemFound > 0 ? " (line " + std::to_string(look.problemLine) + ": " + look.problem + ")" : ""));
        return std::nullopt;
    } else if (look.stationHeader) {
        shape = FileShape{};
    } else {
        std::string failure = "no header row naming a date, a maximum and a minimum";
        if (look.stoppedAtDay > 0) {
            failure += " before the first day (line " + std::to_string(look.stoppedAtDay) + ")";
        } else if (!look.firstStartsWithDate) {
            failure += lookedAt(look);
        }
        if (!look.partial.empty()) {
            failure += ": line " + std::to_string(look.partialLine) + " " + look.partial;
        } else {
            failure += ", and no station header (a name, then numbers)";
        }
        refuse(result, look.partial.empty() ? look.lines[look.firstContent] : 0,
               failure + "; " + std::string(kColumnsHint));
        return std::nullopt;
    }
    if (look.stationHeader && look.header == kNone && look.firstDay == kNone) {
        // The calculator's own shape: a station's name and its numbers, then a line of headings.
        takeRecords(input, look, look.firstContent + 1, record);
        shape->where.columns = TableColumns{{DateForm::Single, {0, 0, 0}}, 2, 3};
        shape->where.unit = std::nullopt;
        if (nextRecord(input, record)) {
            if (record.unclosedQuote) {
                shape->heldDay = true;   // for the days to say what the quotation took
            } else if (startsWithDate(record)) {
                // No line of headings: this is the first day, and is read as one.
                ++result.warnings;
                note(result, record.line, "no line of headings after the station header; the line is read as a day");
                shape->heldDay = true;
            }
        }
    }
    result.fileUnit = shape->where.unit;
    result.unit = reading.unit ? reading.unit : shape->where.unit;
    return shape;
}

}  // namespace sinedd::season
