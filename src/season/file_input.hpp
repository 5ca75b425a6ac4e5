// A weather file's bytes, taken a block at a time, with its records scanned out of them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "season/records.hpp"

namespace sinedd::season {

// Where the bytes come from: a descriptor, or the text itself (fd < 0).
struct ByteSource {
    int fd = -1;
    std::string_view memory;
};

// The buffer's size. A record (a line, or the lines a quoted field holds) longer than it refuses
// its file: memory is then bounded by the jobs, not by what a file holds.
inline constexpr std::size_t kInputBuffer = std::size_t{1} << 20;

// Thrown when the record that starts on `line` is longer than kInputBuffer.
struct RecordTooLong {
    long line;
};

struct FileInput {
    ByteSource source;
    std::vector<char>& bytes;   // kInputBuffer bytes, kept by the caller from file to file
    RecordScanner scanner;
    std::size_t begin = 0;      // the bytes not yet used are [begin, end)
    std::size_t end = 0;
    bool atEnd = false;
    std::size_t memoryTaken = 0;
};

// The next record; false when the file holds no more. A safe point of a stop: a stop of the run
// (noteStopSignals) throws SeasonError here, as a failed read does.
bool nextRecord(FileInput& input, Record& record);

// Skips a byte-order mark, blank lines and lines starting with "#" before the first record;
// gives that record's line (without its line end), empty when the file holds none.
std::string_view firstLine(FileInput& input);

}  // namespace sinedd::season
