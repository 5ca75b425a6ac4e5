// The report's title and heading lines and the day line, on the screen and in the report.
#pragma once

#include <cstdint>
#include <string_view>

#include "output/field_format.hpp"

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

// One day line as five statements to the destination (kConsole or a file number).
void writeDayLine(DayLineLayout& layout, int destination, std::string_view CalDate, std::int16_t DOY, float Tx,
                  float Tn, float DDL, float DDU, float DD);

}  // namespace sinedd
