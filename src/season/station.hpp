// One weather file, start to end: its shape, its days with their checks, the per-station CSV
// and what the summary and the charts need of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
};
inline constexpr std::size_t kShownMessages = 100;

// Reads the file and writes its CSV (header and one row per day) into `csv`. A file that
// cannot be used is marked unreadable and leaves its CSV incomplete: the caller throws it away.
void readStation(ByteSource source, TextSink& csv, const SeasonSettings& settings, const ReadSettings& reading,
                 StationResult& result);

}  // namespace sinedd::season
