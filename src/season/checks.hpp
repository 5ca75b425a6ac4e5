// The day checks: what a line must be to give a day, and the messages that say what it was not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "season/records.hpp"
#include "season/station.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

// A message about the line, "FILE:LINE: message", among the first kShownMessages of the file's,
// or counted beyond them.
void note(StationResult& result, long line, const std::string& message);

// A line that gives no day and needs no word: blank, or a note ("#") before the first day.
bool isNoDayLine(const Record& record, bool beforeTheFirstDay);

// A quotation mark never closed took every line after it: they are refused, with a word.
void refuseUnclosedQuotation(const Record& record, StationResult& result);

// The days so far, for the order of the next.
struct DayOrder {
    std::int32_t previous = kNoDay;
    long previousLine = 0;
};

// The record's date, checked against the days before: nullopt when the line is refused (it is
// no date, or not after the day before), with its message. A gap of days before it is said, and
// `order` moves on to it.
std::optional<std::int32_t> checkDate(const Record& record, std::size_t dateColumn, DayOrder& order,
                                      StationResult& result);

// A day that is missing, for the reasons given.
void noteMissingDay(StationResult& result, long line, std::int32_t day, const std::string& reasons);

}  // namespace sinedd::season
