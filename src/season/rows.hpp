// The row writer: each day of a station as its row of the per-station CSV, in a buffer that goes
// out a mebibyte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "degreedays/single_sine.hpp"
#include "season/calendar.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

// The header of the per-station CSV, with its line end.
inline constexpr std::string_view kSeasonCsvHeader = "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n";

// Where the CSV goes: a descriptor, or the string (fd < 0), or nowhere (neither). The text
// waiting to go out is in `pending`, a buffer each thread keeps from file to file. A write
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

// The pending text goes out once it holds this much; its buffer has room for two more rows.
inline constexpr std::size_t kSinkFlush = std::size_t{1} << 20;
// The longest row: a date of up to 11 characters twice, a day of the year, five singles of
// up to 15 characters, a double of up to 24, the commas and the line end.
inline constexpr std::size_t kLongestRow = 160;
inline constexpr std::size_t kPendingRoom = kSinkFlush + 2 * kLongestRow;

// One day as its row says it: the temperatures it has, and its degree-days when computed.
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

// The rows go out in order of their days, nearly always one day after the one before: the
// date's text and its day of the year are carried on from the row before.
struct RowWriter {
    TextSink& sink;
    ShortestTexts& texts;
    std::int32_t day = kNoDay;
    CivilDate date{};
    int dayOfYear = 0;
    std::int32_t seasonOfText = kNoDay;
    char seasonText[16] = {};
    std::size_t seasonLength = 0;
};

// Starts the CSV in `pending` (kPendingRoom bytes) with its header.
void startRows(TextSink& sink, char* pending);
// The day's row, in the season that starts on `start` (kNoDay: none) with its running total.
void writeRow(RowWriter& writer, const DayRow& row, std::int32_t start, double total);

}  // namespace sinedd::season
