// The weather file reader over any file bytes. The reads come in the order the input picks,
// with the end test between them, and then as the run's day loop makes them. Each input is
// read as a disk file hands it over (whole 512-byte blocks, the usual field buffer), again in
// pieces of any size, and again with a small field buffer; all readings must give the same
// fields and the same errors as the reader's rules applied by hand to the bytes. A last
// reading meets a failing block read.
//
// Input: one byte of flags (bits 0-1: the small field buffer, bit 1 also reads in pieces with
// it; bit 2: a failing read; bits 3-7: how many chosen reads follow), one byte that drives the
// piece sizes, one byte for which block read fails (when bit 2 is set), the chosen reads (bits
// 0-2: text field, number field, whole line, number field's text, daily record, station
// header, end test), then the file's bytes. Without chosen reads, the run's own order.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "files/field_reader.hpp"
#include "files/file_table.hpp"
#include "core/text.hpp"
#include "files/text_to_number.hpp"
#include "platform/posix_files.hpp"
#include "support/units_check.hpp"

using sinedd::fuzzing::visibleBytes;
using sinedd::fuzz_units::unitsFail;

namespace {

constexpr int kFile = 1;
constexpr char kWeatherFile[] = "IN.CSV";

// What the replaced read call hands over.
struct Source {
    std::string_view bytes;
    std::size_t served = 0;
    std::size_t calls = 0;
    bool pieces = false;       // pieces of varying size instead of whole blocks
    std::uint32_t state = 1;   // drives the piece sizes
    std::size_t failingCall = 0;  // 0: no read fails
};

Source g_source;
std::string g_scratch;

std::size_t pieceSize(std::size_t asked) {
    if (!g_source.pieces) return asked;
    std::uint32_t x = g_source.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g_source.state = x;
    const std::size_t size = (x & 3) == 0 ? 1 + (x >> 8) % 512 : 1 + (x >> 8) % 8;
    return std::min(size, asked);
}

ssize_t readFromInput(int, void* buffer, std::size_t count) {
    ++g_source.calls;
    if (g_source.failingCall != 0 && g_source.calls == g_source.failingCall) {
        errno = EIO;
        return -1;
    }
    const std::size_t n = std::min(pieceSize(count), g_source.bytes.size() - g_source.served);
    std::memcpy(buffer, g_source.bytes.data() + g_source.served, n);
    g_source.served += n;
    return static_cast<ssize_t>(n);
}

// The reader's rules applied by hand to the bytes in memory: zero bytes dropped wherever they
// stand, the file ending at its first Ctrl-Z, and a file whose first line end is a line feed
// without a carriage return after it read with a carriage return before each line feed.
std::string asRead(std::string_view bytes) {
    const std::size_t first = bytes.find_first_of(std::string_view("\r\n\x1A", 3));
    const bool unixLines = first != std::string_view::npos && bytes[first] == '\n' &&
                           (first + 1 == bytes.size() || bytes[first + 1] != '\r');
    std::string read;
    for (const char c : bytes.substr(0, bytes.find('\x1A'))) {
        if (c == '\n' && unixLines) read += '\r';
        read += c;
    }
    return read;
}

class ByHand {
public:
    explicit ByHand(std::string_view bytes) : bytes_(asRead(bytes)) {}

    bool atEnd() const { return at_ == bytes_.size(); }

    sinedd::Text textField() {
        std::string raw;
        const int first = firstOfField();
        if (first == '"') {
            add(raw, first);
            for (int c = take(); c != kEnd; c = take()) {
                if (c == '"') {
                    separatorAfterSpaces();
                    break;
                }
                add(raw, c);
            }
        } else {
            unquoted(raw, first, false);
        }
        // The value: blanks skipped; quoted up to the next mark, else up to a comma and
        // without trailing spaces.
        std::size_t i = 0;
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\n')) ++i;
        if (i < raw.size() && raw[i] == '"') {
            const std::size_t close = raw.find('"', i + 1);
            return raw.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        }
        std::size_t end = std::min(raw.find(',', i), raw.size());
        while (end > i && raw[end - 1] == ' ') --end;
        return raw.substr(i, end - i);
    }

    sinedd::Text numberText() {
        std::string raw;
        unquoted(raw, firstOfField(), true);
        return raw;
    }

    sinedd::Text wholeLine() {
        int c = take();
        if (c == kEnd) sinedd::raiseError(62);
        std::string line;
        bool afterLineFeed = false;
        for (; c != kEnd; c = take()) {
            if (c == '\r' && !afterLineFeed) {
                lineFeedAfterReturn();
                break;
            }
            add(line, c);
            afterLineFeed = c == '\n';
        }
        return line;
    }

private:
    static constexpr int kEnd = -1;

    int take() {
        while (at_ < bytes_.size() && bytes_[at_] == '\0') ++at_;
        return at_ == bytes_.size() ? kEnd : static_cast<unsigned char>(bytes_[at_++]);
    }
    void giveBack() { --at_; }

    static void add(std::string& text, int c) {
        if (text.size() == sinedd::kMaxTextLength) sinedd::raiseError(5);
        text += static_cast<char>(c);
    }

    int firstOfField() {
        int c = take();
        while (c == ' ') c = take();
        if (c == kEnd) sinedd::raiseError(62);
        return c;
    }

    void lineFeedAfterReturn() {
        const int c = take();
        if (c != '\n' && c != kEnd) giveBack();
    }

    void separatorAfterSpaces() {
        int c = take();
        while (c == ' ') c = take();
        if (c == ',' || c == kEnd) return;
        if (c == '\r') {
            lineFeedAfterReturn();
            return;
        }
        giveBack();
    }

    void unquoted(std::string& raw, int c, bool numberField) {
        bool afterLineFeed = false;
        for (;; c = take()) {
            if (c == kEnd || c == ',') return;
            if (c == '\r') {
                if (!afterLineFeed) {
                    lineFeedAfterReturn();
                    return;
                }
                afterLineFeed = false;  // dropped
            } else if (c == '\n') {
                if (numberField) add(raw, c);
                afterLineFeed = true;
            } else if (numberField && c == ' ') {
                separatorAfterSpaces();
                return;
            } else {
                add(raw, c);
                afterLineFeed = false;
            }
        }
    }

    std::string bytes_;
    std::size_t at_ = 0;
};

struct Reading {
    std::size_t bufferSize = sinedd::kFieldBufferSize;
    bool failingRead = false;
    ByHand* byHand = nullptr;  // the rules by hand instead of the reader
    std::string transcript;    // every result and error, in order
    std::size_t tooLong = std::string::npos;  // where the first 5 was noted
    bool atEnd = false;        // the end test has been true once
};

sinedd::Text textField(Reading& r) { return r.byHand ? r.byHand->textField() : sinedd::readTextField(kFile, r.bufferSize); }
sinedd::Text numberText(Reading& r) {
    return r.byHand ? r.byHand->numberText() : sinedd::readNumberFieldText(kFile, r.bufferSize);
}
sinedd::Text wholeLine(Reading& r) { return r.byHand ? r.byHand->wholeLine() : sinedd::readWholeLine(kFile, r.bufferSize); }
float numberField(Reading& r) {
    if (r.byHand) return sinedd::storeSingle(sinedd::textToNumber(r.byHand->numberText()));
    return sinedd::readNumberField(kFile, r.bufferSize);
}
bool endOfFile(Reading& r) { return r.byHand ? r.byHand->atEnd() : sinedd::atEndOfFile(kFile); }

// The transcript up to the first field too long for a text: where that read stops depends on
// the pieces the field buffer carries on.
std::string_view beforeTooLong(const Reading& r) {
    return std::string_view(r.transcript).substr(0, r.tooLong == std::string::npos ? r.tooLong : r.tooLong + 3);
}

void noteText(Reading& reading, char what, std::string_view text, bool fromFile) {
    if (text.size() > sinedd::kMaxTextLength) unitsFail("a read gave a text of %zu bytes", text.size());
    if (fromFile && text.find('\0') != std::string_view::npos) {
        unitsFail("a read gave a text with a zero byte: %s", visibleBytes(text).c_str());
    }
    if (fromFile && text.find('\x1A') != std::string_view::npos) {
        unitsFail("a read went past a Ctrl-Z: %s", visibleBytes(text).c_str());
    }
    reading.transcript += what;
    reading.transcript += std::to_string(text.size());
    reading.transcript += ':';
    reading.transcript.append(text);
}

void noteSingle(Reading& reading, float value) {
    if (!std::isfinite(value)) unitsFail("a number field gave %a", static_cast<double>(value));
    char text[32];
    std::snprintf(text, sizeof text, "n%a;", static_cast<double>(value));
    reading.transcript += text;
}

float numberOf(std::string_view text) { return sinedd::storeSingle(sinedd::textToNumber(text)); }

// One daily record as the run reads and converts it.
// The run reads a record's four fields at once, which must be the four read one by one: the
// reading with the usual buffers does so, the others one by one.
void dailyRecord(Reading& reading) {
    sinedd::Text date, day, high, low;
    if (reading.byHand == nullptr && reading.bufferSize == sinedd::kFieldBufferSize) {
        sinedd::FieldBuffer buffers[4];
        std::string_view values[4];
        sinedd::readDayFields(kFile, buffers, values);
        date = sinedd::Text(values[0]);
        day = sinedd::Text(values[1]);
        high = sinedd::Text(values[2]);
        low = sinedd::Text(values[3]);
    } else {
        date = textField(reading);
        day = textField(reading);
        high = textField(reading);
        low = textField(reading);
    }
    noteText(reading, 'd', date, true);
    noteText(reading, 't', day, true);
    noteText(reading, 't', high, true);
    noteText(reading, 't', low, true);
    if (reading.byHand != nullptr) {
        std::string aligned = "    " + date.substr(0, date.find_last_not_of(' ') + 1);
        if (aligned.size() > 9) aligned.erase(0, aligned.size() - 9);
        noteText(reading, 'a', aligned, false);
    } else {
        noteText(reading, 'a', sinedd::alignDate(date), false);
    }
    reading.transcript += "y" + std::to_string(sinedd::toInteger16(numberOf(day)));
    noteSingle(reading, numberOf(high));
    noteSingle(reading, numberOf(low));
}

void stationHeader(Reading& reading) {
    noteText(reading, 't', textField(reading), true);
    for (int i = 0; i < 7; ++i) noteSingle(reading, numberField(reading));
}

bool endTest(Reading& reading) {
    const bool atEnd = endOfFile(reading);
    if (reading.atEnd && !atEnd) unitsFail("the end test was true and then false again");
    reading.atEnd = reading.atEnd || atEnd;
    reading.transcript += atEnd ? "E" : "e";
    return atEnd;
}

// One step; false when it raised.
bool step(Reading& reading, unsigned op) {
    const bool wasAtEnd = reading.atEnd;
    try {
        switch (op & 7) {
            case 0: noteText(reading, 't', textField(reading), true); break;
            case 1: noteSingle(reading, numberField(reading)); break;
            case 2: noteText(reading, 'l', wholeLine(reading), true); break;
            case 3: noteText(reading, 'r', numberText(reading), true); break;
            case 4: dailyRecord(reading); break;
            case 5: stationHeader(reading); break;
            default: endTest(reading); return true;
        }
    } catch (const sinedd::RunError& raised) {
        const int n = raised.number;
        const bool allowed = n == 5 || n == 6 || n == 13 || n == 14 || n == 62 || (reading.failingRead && n == 75);
        if (!allowed) unitsFail("a read raised %d", n);
        if (wasAtEnd && n != 62) unitsFail("a read after the end raised %d, not 62", n);
        if (n == 5 && reading.tooLong == std::string::npos) reading.tooLong = reading.transcript.size();
        reading.transcript += "!" + std::to_string(n) + ";";
        return false;
    } catch (...) {
        unitsFail("a read threw something other than an error number");
    }
    if (wasAtEnd) unitsFail("a read after the end of the file succeeded");
    return true;
}

void readAll(Reading& reading, std::string_view ops, std::string_view bytes) {
    g_source.bytes = bytes;
    g_source.served = 0;
    g_source.calls = 0;
    if (reading.byHand == nullptr) {
        try {
            sinedd::openFile(kWeatherFile, "I", kFile);
        } catch (const sinedd::RunError& raised) {
            unitsFail("the scratch weather file does not open: %d", raised.number);
        }
    }

    if (ops.empty()) {
        // The run: the station header, the heading line, then the records, up to an error.
        if (step(reading, 5) && step(reading, 2)) {
            std::size_t records = 0;
            while (step(reading, 7) && !reading.atEnd) {
                if (++records > bytes.size() + 1) unitsFail("the day loop makes no progress");
                if (!step(reading, 4)) break;
            }
        }
    } else {
        for (const char op : ops) step(reading, static_cast<unsigned char>(op));
        std::size_t records = 0;
        while (step(reading, 7) && !reading.atEnd) {
            if (++records > bytes.size() + 1) unitsFail("the day loop makes no progress");
            step(reading, 4);
        }
    }
    if (g_source.calls > bytes.size() + 2) {
        unitsFail("%zu block reads for %zu bytes", g_source.calls, bytes.size());
    }
    if (reading.byHand != nullptr) return;
    try {
        sinedd::closeAllFiles();
    } catch (const sinedd::RunError& raised) {
        unitsFail("closing the weather file raised %d", raised.number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_scratch = sinedd::fuzz_units::makeScratchDirectory(argc, argv);
    if (std::FILE* file = std::fopen((g_scratch + "/" + kWeatherFile).c_str(), "wb")) std::fclose(file);
    sinedd::platform::replaceReadCall(&readFromInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sinedd::fuzz_units::InDirectory scratch(g_scratch);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto take = [&input]() -> unsigned {
        if (input.empty()) return 0;
        const auto byte = static_cast<unsigned char>(input.front());
        input.remove_prefix(1);
        return byte;
    };
    const unsigned flags = take();
    const unsigned pieces = take();
    const unsigned failing = (flags & 4) != 0 ? 1 + take() : 0;
    const std::size_t opCount = std::min<std::size_t>(flags >> 3, input.size());
    const std::string_view ops = input.substr(0, opCount);
    const std::string_view bytes = input.substr(opCount);
    static constexpr std::size_t kSmallBuffers[] = {1, 2, 7, 254};

    Reading whole;
    g_source.pieces = false;
    g_source.failingCall = 0;
    readAll(whole, ops, bytes);

    // Where a block boundary falls changes nothing.
    Reading inPieces;
    g_source.pieces = true;
    g_source.state = 0x9E3779B9u ^ (pieces * 0x01000193u) ^ 1u;
    readAll(inPieces, ops, bytes);
    if (inPieces.transcript != whole.transcript) {
        unitsFail("read in pieces, the file gives\n%s\ninstead of\n%s", visibleBytes(inPieces.transcript, 2000).c_str(),
                  visibleBytes(whole.transcript, 2000).c_str());
    }

    // Nor does the size of the field buffer, up to a field too long for a text.
    Reading smallBuffer;
    smallBuffer.bufferSize = kSmallBuffers[flags & 3];
    g_source.pieces = (flags & 2) != 0;
    readAll(smallBuffer, ops, bytes);
    if (beforeTooLong(smallBuffer) != beforeTooLong(whole)) {
        unitsFail("with a %zu-byte field buffer, the file gives\n%s\ninstead of\n%s", smallBuffer.bufferSize,
                  visibleBytes(smallBuffer.transcript, 2000).c_str(), visibleBytes(whole.transcript, 2000).c_str());
    }

    // And the reader does what its rules say.
    ByHand rules(bytes);
    Reading byHand;
    byHand.byHand = &rules;
    readAll(byHand, ops, bytes);
    if (beforeTooLong(byHand) != beforeTooLong(whole)) {
        unitsFail("the file gives\n%s\nwhere its rules give\n%s", visibleBytes(whole.transcript, 2000).c_str(),
                  visibleBytes(byHand.transcript, 2000).c_str());
    }

    if (failing != 0) {
        Reading failed;
        failed.failingRead = true;
        g_source.failingCall = failing;
        readAll(failed, ops, bytes);
        g_source.failingCall = 0;
    }
    return 0;
}
