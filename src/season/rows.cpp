/*
 * Turns day rows into CSV text gathered in a sink's buffer, which goes to a file descriptor or to
 * a string in memory. startRows comes first, since it sets the buffer and puts the header in it;
 * writeRow then appends rows and flushes at a threshold. A last flushSink is needed for what stays
 * below that threshold. The writer remembers number texts, the current date and the season's start
 * text, so that repeated values are not formatted again.
 */
#include "season/rows.hpp"

#include <bit>
#include <charconv>
#include <cstring>

#include "season/files.hpp"
#include "season/numbers.hpp"
#include "season/season_error.hpp"

namespace sinedd::season {

namespace {

// Writes the shortest text of the value at out, giving the end.
char* putShortest(ShortestTexts& texts, char* out, float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    // Each value has one possible slot, and a newcomer with the same index replaces its holder.
    ShortestTexts::Entry& entry = texts.entries[(bits * 0x9E3779B1u) >> (32 - ShortestTexts::kBits)];
    // twin: writeShortest
    if (entry.length == 0 || entry.bits != bits) {
        char text[32];
        const std::size_t length = writeShortest(text, value);
        if (length > sizeof entry.text) return static_cast<char*>(std::memcpy(out, text, length)) + length;
        entry.bits = bits;
        entry.length = static_cast<std::uint8_t>(length);
        std::memcpy(entry.text, text, length);
    }
    // Copies the slot's full width whatever the length, so out needs that much room; the next
    // write covers the surplus.
    std::memcpy(out, entry.text, sizeof entry.text);
    return out + entry.length;
}

void advanceDate(RowWriter& writer, std::int32_t day) {
    // twin: civilDate and dayOfYear
    if (writer.day != kNoDay && day == writer.day + 1) {
        CivilDate& date = writer.date;
        ++writer.dayOfYear;
        if (++date.day > daysInMonth(date.year, date.month)) {
            date.day = 1;
            if (++date.month > 12) {
                date.month = 1;
                ++date.year;
                writer.dayOfYear = 1;
            }
        }
    } else {
        writer.date = civilDate(day);
        writer.dayOfYear = dayOfYear(writer.date);
    }
    writer.day = day;
}

}  // namespace

void startRows(TextSink& sink, char* pending) {
    sink.pending = pending;
    sink.used = kSeasonCsvHeader.size();
    std::memcpy(sink.pending, kSeasonCsvHeader.data(), sink.used);
}

void writeRow(RowWriter& writer, const DayRow& row, std::int32_t start, double total) {
    TextSink& sink = writer.sink;
    // Nothing below checks for space, so the buffer must hold a whole row beyond kSinkFlush.
    char* const begin = sink.pending + sink.used;
    char* out = begin;
    advanceDate(writer, row.day);
    out += writeIsoDate(out, writer.date);
    *out++ = ',';
    out = std::to_chars(out, out + 8, writer.dayOfYear).ptr;
    *out++ = ',';
    if (row.hasTx) out = putShortest(writer.texts, out, row.Tx);
    *out++ = ',';
    if (row.hasTn) out = putShortest(writer.texts, out, row.Tn);
    *out++ = ',';
    if (row.computed) {
        out = putShortest(writer.texts, out, row.result.DDL);
        *out++ = ',';
        out = putShortest(writer.texts, out, row.result.DDU);
        *out++ = ',';
        out = putShortest(writer.texts, out, row.result.DD);
        *out++ = ',';
    } else {
        // Keeps the three result columns in place, empty.
        std::memcpy(out, ",,,", 3);
        out += 3;
    }
    if (start != kNoDay) {
        // The start date is formatted only when the season changes.
        if (start != writer.seasonOfText) {
            writer.seasonOfText = start;
            writer.seasonLength = static_cast<std::size_t>(writeIsoDate(writer.seasonText, civilDate(start)));
        }
        std::memcpy(out, writer.seasonText, writer.seasonLength);
        out += writer.seasonLength;
        *out++ = ',';
        out += writeShortest(out, total);
    } else {
        *out++ = ',';
    }
    *out++ = '\n';
    sink.used += static_cast<std::size_t>(out - begin);
    if (sink.used >= kSinkFlush) flushSink(sink);
}


void flushSink(TextSink& sink) {
    if (sink.fd >= 0) {
        try {
            // Said of the output, not of the weather file being read.
            writeBytes(sink.fd, sink.pending, sink.used, std::string(sink.name));
        } catch (const SeasonError& error) {
            sink.failure = error.message;
            // Later flushes no longer try the descriptor; the first failure's message stays for
            // the caller to find.
            sink.fd = -1;
        }
    } else if (sink.memory != nullptr) {
        sink.memory->append(sink.pending, sink.used);
    }
    // Emptied even after a failure, so that rows can go on being written without overrunning the
    // buffer.
    sink.used = 0;
}

}  // namespace sinedd::season
