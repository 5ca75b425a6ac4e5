// One weather file, start to end: its shape, its days with their checks, the per-station CSV
// and what the summary and the charts need of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "degreedays/units.hpp"
#include "season/day.hpp"
#include "season/file_input.hpp"
#include "season/rows.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

struct StationResult {
    std::string path;   // as named on the command line or found in a directory
    std::string stem;   // the file's name without its extension
    Tally tally;
    long refusedLines = 0;
    long warnings = 0;
    std::vector<std::string> messages;   // "FILE:LINE: message", the first kShownMessages of them
    long hiddenMessages = 0;
    bool unreadable = false;   // nothing of the file could be used; `failure` says why
    std::string failure;
    long failureLine = 0;   // the line it concerns, 0 for the whole file
    std::vector<std::string> outputFailures;   // the station's outputs that could not be written
    std::optional<TemperatureUnit> fileUnit;   // the unit the file says its temperatures are in
    std::optional<TemperatureUnit> unit;       // that of its outputs: --unit's, else the file's
};
inline constexpr std::size_t kShownMessages = 100;

// Reads the file and writes its CSV (header and one row per day) into `csv`. A file that
// cannot be used is marked unreadable and leaves its CSV incomplete: the caller throws it away.
void readStation(ByteSource source, TextSink& csv, const SeasonSettings& settings, const ReadSettings& reading,
                 StationResult& result);

// The unit a file says its temperatures are in, from its first kUnitLook bytes alone: what a
// run of many files needs to know before it reads any. Nothing when it says none, or when its
// header row lies beyond them.
inline constexpr std::size_t kUnitLook = std::size_t{16} << 10;
std::optional<TemperatureUnit> unitOfFile(ByteSource source, const ReadSettings& reading);

}  // namespace sinedd::season
