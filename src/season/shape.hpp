// Finding a file's shape: where its header row is among its first lines, what the lines before
// it say (a unit, a missing value), each line's separator, and where the date, the maximum and
// the minimum are, by their names, by --columns, or in sinedd's own shape (a station header,
// then a line of headings).
#pragma once

#include <optional>

#include "season/day.hpp"
#include "season/file_input.hpp"
#include "season/records.hpp"
#include "season/station.hpp"

namespace sinedd::season {

// The header row is looked for among this many of a file's first lines.
inline constexpr long kHeaderSearchLines = 200;

struct FileShape {
    DayColumns where;
    bool heldDay = false;   // the record in hand is the first day, still to be read as one
};

// Reads the file up to its first day, into `record` when it is held. nullopt for a file of no
// shape it can read, or an empty one: `result` is then marked unreadable and says why.
std::optional<FileShape> findShape(FileInput& input, Record& record, const ReadSettings& reading,
                                   StationResult& result);

}  // namespace sinedd::season
