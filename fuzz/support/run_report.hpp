// The shape of a report file as the run writes it, for the fuzz targets that look at whole runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sinedd::fuzzrun {

inline constexpr std::string_view kReportHeading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDu,    DD\r\n";

// What is wrong with a report whose writing did not fail, or nothing: empty (the run stopped
// in the weather file's header), or the title line, the heading line and whole day lines. The
// day lines found, without their line ends, go to `dayLines`.
std::optional<std::string> reportFault(std::string_view report, std::vector<std::string>& dayLines);

}  // namespace sinedd::fuzzrun
