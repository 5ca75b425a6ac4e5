// The report's title and heading lines and the day line, on the screen and in the report.
#pragma once

#include <cstdint>
#include <string_view>

#include "output/field_format.hpp"
#include "output/output_statement.hpp"

namespace sinedd {

inline constexpr std::string_view kScreenHeading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD";
inline constexpr std::string_view kReportHeading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDu,    DD";

// The report is file 2 of the run.
inline constexpr int kReportFile = 2;

// What the day lines of a run share: their patterns, scanned once, and the texts of the values
// laid out before. The run keeps one for all its days.
struct DayLineLayout {
    FieldPattern date = scanFieldPattern("\\       \\,");
    FieldPattern dayOfYear = scanFieldPattern("####");
    FieldPattern value = scanFieldPattern("####.#,");
    FieldPattern lastValue = scanFieldPattern("####.#");
    NumberFieldCache numberTexts;
};

// The title line and the report's heading, each with a line end, to the report.
void writeReportHead(std::string_view titleLine);

// One day line, laid out once for its two copies: the characters of its five statements, each
// statement's in one piece, then the line end of a file.
struct DayLine {
    std::string_view CalDate;
    std::int16_t DOY = 0;
    float Tx = 0, Tn = 0, DDL = 0, DDU = 0, DD = 0;

    static constexpr std::size_t kPieces = 5;
    static constexpr std::size_t kCapacity = 96;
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
