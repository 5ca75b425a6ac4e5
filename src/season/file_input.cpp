#include "season/file_input.hpp"

#include <algorithm>
#include <cstring>

#include "platform/signals.hpp"
#include "season/files.hpp"
#include "season/season_error.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

namespace {

// More bytes after the ones not yet used; false at the end of the file.
bool readMore(FileInput& input) {
    if (input.atEnd) return false;
    // A safe point: a stop of the run ends the file here, its outputs abandoned.
    if (platform::notedStopSignal() != 0) throw SeasonError{kExitTrouble, "stopped"};
    if (input.begin > 0) {
        std::memmove(input.bytes.data(), input.bytes.data() + input.begin, input.end - input.begin);
        input.end -= input.begin;
        input.begin = 0;
    }
    // A buffer full of one record that goes on: the record is longer than the buffer.
    if (input.end == input.bytes.size()) throw RecordTooLong{input.scanner.nextLine};
    // The buffer is filled, also from a pipe that gives a little at a time, so that a record is
    // scanned again only when it runs past the bytes of a whole buffer.
    while (input.end < input.bytes.size()) {
        std::size_t got;
        if (input.source.fd >= 0) {
            got = readBytes(input.source.fd, input.bytes.data() + input.end, input.bytes.size() - input.end);
        } else {
            got = std::min(input.bytes.size() - input.end, input.source.memory.size() - input.memoryTaken);
            std::memcpy(input.bytes.data() + input.end, input.source.memory.data() + input.memoryTaken, got);
            input.memoryTaken += got;
        }
        if (got == 0) {
            input.atEnd = true;
            break;
        }
        input.end += got;
    }
    return true;
}

}  // namespace

bool nextRecord(FileInput& input, Record& record) {
    for (;;) {
        const std::size_t taken = scanRecord(input.scanner, input.bytes.data() + input.begin, input.end - input.begin,
                                             input.atEnd, record);
        if (taken > 0) {
            input.begin += taken;
            return true;
        }
        if (input.atEnd || input.scanner.ended) return false;
        readMore(input);
    }
}

std::string_view firstLine(FileInput& input) {
    while (input.end - input.begin < 3 && readMore(input)) {
    }
    if (input.end - input.begin >= 3 && std::memcmp(input.bytes.data() + input.begin, "\xEF\xBB\xBF", 3) == 0) {
        input.begin += 3;
    }
    for (;;) {
        const char* start = input.bytes.data() + input.begin;
        const std::size_t available = input.end - input.begin;
        std::size_t length = 0;
        while (length < available && start[length] != '\r' && start[length] != '\n' && start[length] != 0x1A) {
            ++length;
        }
        const bool whole = length < available || input.atEnd;
        if (!whole) {
            readMore(input);
            continue;
        }
        const std::string_view line(start, length);
        const std::string_view content = trimmed(line);
        if (!content.empty() && content.front() != '#') return line;
        if (length == available || start[length] == 0x1A) return {};
        // Skip the line and its end.
        std::size_t skip = length + 1;
        if (start[length] == '\r') {
            if (skip == available && !input.atEnd) {
                readMore(input);
                continue;
            }
            if (skip < available && start[skip] == '\n') ++skip;
        }
        input.begin += skip;
        ++input.scanner.nextLine;
    }
}

}  // namespace sinedd::season
