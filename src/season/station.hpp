// One weather file, start to end: its shape, its days with their checks, the per-station CSV
// and what the summary and the charts need of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "season/tally.hpp"

namespace sinedd::season {

// Where the bytes come from: a descriptor, or the text itself (fd < 0).
struct ByteSource {
    int fd = -1;
    std::string_view memory;
};

// Where the CSV goes: a descriptor, or the string (fd < 0), or nowhere (neither). The text
// waiting to go out is readStation's, in a buffer each thread keeps from file to file. A write
// that fails is said in `failure`, and the rest goes nowhere: the file is still read to its end
// for the station's other outputs.
struct TextSink {
    int fd = -1;
    std::string_view name;   // the file's, for the message of a failed write
    std::string* memory = nullptr;
    char* pending = nullptr;
    std::size_t used = 0;
    std::string failure;
};
void flushSink(TextSink& sink);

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

// The texts that mean a missing value besides the built-in ones, compared without case.
struct ReadSettings {
    std::vector<std::string> missingTexts;   // lower case
};
bool isMissingText(std::string_view text, const ReadSettings& reading);

// The header of the per-station CSV, with its line end.
inline constexpr std::string_view kSeasonCsvHeader = "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n";

// Reads the file and writes its CSV (header and one row per day) into `csv`. A file that
// cannot be used is marked unreadable and leaves its CSV incomplete: the caller throws it away.
void readStation(ByteSource source, TextSink& csv, const SeasonSettings& settings, const ReadSettings& reading,
                 StationResult& result);

}  // namespace sinedd::season
