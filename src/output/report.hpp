// The report's title and heading lines and the day line, on the screen and in the report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/field_format.hpp"
#include "output/output_statement.hpp"

namespace sinedd {

inline constexpr std::string_view kScreenHeading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD";
inline constexpr std::string_view kReportHeading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDu,    DD";

// The report is file 2 of the run.
inline constexpr int kReportFile = 2;

// The patterns of a day line's statements, in order; the plain comma after the day of year is an
// item of its own statement.
inline constexpr std::string_view kDatePattern = "\\       \\,";
inline constexpr std::string_view kDayOfYearPattern = "####";
inline constexpr std::string_view kAfterDayOfYear = ",";
inline constexpr std::string_view kValuePattern = "####.#,";
inline constexpr std::string_view kLastValuePattern = "####.#";

// What the day lines of a run share: their patterns, scanned once, and the texts of the values
// laid out before. The run keeps one for all its days.
struct DayLineLayout {
    FieldPattern date = scanFieldPattern(kDatePattern);
    FieldPattern dayOfYear = scanFieldPattern(kDayOfYearPattern);
    FieldPattern value = scanFieldPattern(kValuePattern);
    FieldPattern lastValue = scanFieldPattern(kLastValuePattern);
    NumberFieldCache numberTexts;
};

// The one field of a pattern of the day line, and the literals after it, found at compile time
// by the scan the statements make.
struct DayLinePiece {
    PatternField field;
    std::string_view after;
};
constexpr DayLinePiece dayLinePiece(std::string_view pattern) {
    bool tooWide = false;
    const PatternField field = *findPatternField(pattern, 0, tooWide);
    return {field, pattern.substr(field.end)};
}
// What the fast layout of a day line takes from the patterns: the widths and shapes, and that
// each pattern is one field followed by at most one literal character.
inline constexpr DayLinePiece kDatePiece = dayLinePiece(kDatePattern);
inline constexpr DayLinePiece kDayOfYearPiece = dayLinePiece(kDayOfYearPattern);
inline constexpr DayLinePiece kValuePiece = dayLinePiece(kValuePattern);
inline constexpr DayLinePiece kLastValuePiece = dayLinePiece(kLastValuePattern);
static_assert(kDatePiece.field.kind == FieldKind::String && kDatePiece.field.start == 0 && kDatePiece.after.size() == 1);
static_assert(kDayOfYearPiece.field.kind == FieldKind::Numeric && kDayOfYearPiece.field.start == 0 &&
              kDayOfYearPiece.after.empty() && kAfterDayOfYear.size() == 1);
static_assert(kValuePiece.field.kind == FieldKind::Numeric && kValuePiece.field.start == 0 &&
              kValuePiece.after.size() == 1);
static_assert(kLastValuePiece.field.kind == FieldKind::Numeric && kLastValuePiece.field.start == 0 &&
              kLastValuePiece.after.empty());

// The title line and the report's heading, each with a line end, to the report.
void writeReportHead(std::string_view titleLine);

// One day line, laid out once for its two copies: the characters of its five statements, each
// statement's in one piece, then the line end of a file.
struct DayLine {
    std::string_view CalDate;
    std::int16_t DOY = 0;
    float Tx = 0, Tn = 0, DDL = 0, DDU = 0, DD = 0;

    static constexpr std::size_t kPieces = 5;
    // The values laid out by the value pattern, each with its comma: Tx, Tn, DDL, DDU.
    static constexpr std::size_t kValuesWithCommas = 4;
    // Where the last value begins at the latest: the date with its comma, the longest day of
    // year and its comma, the longest values with theirs.
    static constexpr std::size_t kLastValueAt =
        static_cast<std::size_t>(kDatePiece.field.stringWidth) + kDatePiece.after.size() +
        longestIntegerText(kDayOfYearPiece.field.numeric) + kAfterDayOfYear.size() +
        kValuesWithCommas * (longestSingleText(kValuePiece.field.numeric) + kValuePiece.after.size());
    // The longest line, with the line end of a file that follows its last piece in the text.
    static constexpr std::size_t kLongest =
        kLastValueAt + longestSingleText(kLastValuePiece.field.numeric) + kFileLineEnd.size();
    // Each number's writer may fill kLongestNumberField characters from where it starts, the
    // last one's included.
    static constexpr std::size_t kCapacity =
        kLastValueAt + std::max<std::size_t>(kLongestNumberField, kLongest - kLastValueAt);
    static_assert(kCapacity <= 255, "the ends of the pieces are kept in bytes");
    char text[kCapacity];
    std::uint8_t pieceEnds[kPieces];   // where each statement's characters end in text
    bool dateActsOnScreen = false;     // the date holds a code that moves the cursor or rings
};
DayLine layOutDayLine(DayLineLayout& layout, std::string_view CalDate, std::int16_t DOY, float Tx, float Tn,
                      float DDL, float DDU, float DD);

// The day line to the destination (kConsole or a file number), as five statements would write
// it.
void writeDayLine(DayLineLayout& layout, const DayLine& line, int destination);

// The same line by the five statements themselves, laid out as it goes.
void writeDayLineByStatements(DayLineLayout& layout, int destination, std::string_view CalDate, std::int16_t DOY,
                              float Tx, float Tn, float DDL, float DDU, float DD);

}  // namespace sinedd
