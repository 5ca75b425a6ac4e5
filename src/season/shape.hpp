// Finding a file's shape: its separator and decimal mark, and where its date, maximum and
// minimum are, from a header row that names them or from sinedd's own shape (a station header,
// then a line of headings).
#pragma once

#include <optional>

#include "season/day.hpp"
#include "season/file_input.hpp"
#include "season/records.hpp"
#include "season/station.hpp"

namespace sinedd::season {

struct FileShape {
    DayColumns where;
    bool heldDay = false;   // the record in hand is the first day, still to be read as one
};

// Reads the file up to its first day, into `record` when it is held. nullopt for a file of
// neither shape, or an empty one: `result` is then marked unreadable and says why.
std::optional<FileShape> findShape(FileInput& input, Record& record, StationResult& result);

}  // namespace sinedd::season
