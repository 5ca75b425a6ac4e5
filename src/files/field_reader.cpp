#include "files/field_reader.hpp"

#include <algorithm>
#include <cstring>

#include "core/errors.hpp"
#include "files/file_table.hpp"
#include "files/text_to_number.hpp"

namespace sinedd {

namespace {

constexpr int kSpace = ' ';
constexpr int kTab = '\t';
constexpr int kLineFeed = '\n';
constexpr int kReturn = '\r';
constexpr int kQuote = '"';
constexpr int kComma = ',';

// A field's raw text: bytes gather in the fixed working buffer; a full buffer is carried on
// into `carried`. A field that fits the buffer costs no allocation until its value is made.
struct Collector {
    explicit Collector(std::size_t bufferSize) : size(std::clamp<std::size_t>(bufferSize, 1, kFieldBufferSize)) {}

    void add(int byte) {
        if (used == size) carryOn();
        piece[used++] = static_cast<char>(byte);
    }

    // A run of bytes that the file's current block holds at its position, taken from the file
    // as they go into the buffer. As with add(), the byte that meets a full buffer is taken
    // before the buffer is carried on: a field that grows too long stops at the same byte
    // however the blocks of the file fall.
    void takeRun(int fileNumber, std::string_view run) {
        while (!run.empty()) {
            std::size_t taken = 0;
            if (used == size) {
                skipBufferedBytes(fileNumber, 1);
                taken = 1;
                carryOn();
            }
            const std::size_t part = std::min(run.size(), size - used);
            std::memcpy(piece + used, run.data(), part);
            used += part;
            skipBufferedBytes(fileNumber, part - taken);
            run.remove_prefix(part);
        }
    }

    void carryOn() {
        appendText(carried, std::string_view(piece, used));
        used = 0;
    }

    // The whole raw text; valid while the collector lives.
    std::string_view raw() {
        if (carried.empty()) return std::string_view(piece, used);
        carryOn();
        return carried;
    }

    std::size_t size;
    std::size_t used = 0;
    char piece[kFieldBufferSize];
    Text carried;
};

bool isBlank(char c) { return c == kSpace || c == kTab || c == kLineFeed; }

// Zero bytes are dropped wherever they stand, so the reader never sees them: not as a
// character of a field, nor between the parts of a separator.
int takeByte(int fileNumber) {
    int c = takeChar(fileNumber);
    while (c == 0) c = takeChar(fileNumber);
    return c;
}

// After a carriage return that ends something, the line feed that directly follows it is
// part of the same line end.
void takeLineFeedAfterReturn(int fileNumber) {
    const int next = takeByte(fileNumber);
    if (next != kLineFeed && next != kEndOfFile) giveBackChar(fileNumber);
}

// After a closing quotation mark, or a space that ended a number field: spaces, then a comma
// or a line end is the separator; anything else begins the next field.
void takeSeparatorAfterSpaces(int fileNumber) {
    int c = takeByte(fileNumber);
    while (c == kSpace) c = takeByte(fileNumber);
    if (c == kComma || c == kEndOfFile) return;
    if (c == kReturn) {
        takeLineFeedAfterReturn(fileNumber);
        return;
    }
    giveBackChar(fileNumber);
}

// The first character of a field after its leading spaces; the file must not end before it.
int firstOfField(int fileNumber) {
    int c = takeByte(fileNumber);
    while (c == kSpace) c = takeByte(fileNumber);
    if (c == kEndOfFile) raiseError(62);
    return c;
}

void collectQuoted(int fileNumber, Collector& field) {
    field.add(kQuote);
    for (;;) {
        const int c = takeByte(fileNumber);
        if (c == kEndOfFile) return;
        if (c == kQuote) {
            takeSeparatorAfterSpaces(fileNumber);
            return;
        }
        field.add(c);
    }
}

// Bytes that mean something to an unquoted field (or, with the space, to a number field);
// every other byte is simply collected.
constexpr bool isFieldSpecial(unsigned char c, bool numberField) {
    return c == kComma || c == kReturn || c == kLineFeed || c == 0 || (numberField && c == kSpace);
}

// Collects the run of ordinary bytes that the file's current block holds from its position on.
void collectOrdinaryRun(int fileNumber, Collector& field, bool numberField) {
    const std::string_view block = bufferedBytes(fileNumber);
    std::size_t length = 0;
    while (length < block.size() && !isFieldSpecial(static_cast<unsigned char>(block[length]), numberField)) ++length;
    field.takeRun(fileNumber, block.substr(0, length));
}

// Line feeds do not end a field; a carriage return right after them is no line end either.
void collectUnquoted(int fileNumber, int c, Collector& field, bool numberField) {
    bool afterLineFeed = false;
    for (;; c = takeByte(fileNumber)) {
        if (!isFieldSpecial(static_cast<unsigned char>(c), numberField) && c != kEndOfFile) {
            field.add(c);
            afterLineFeed = false;
            collectOrdinaryRun(fileNumber, field, numberField);
            continue;
        }
        if (c == kEndOfFile || c == kComma) return;
        if (c == kReturn) {
            if (afterLineFeed) {
                afterLineFeed = false;
                continue;
            }
            takeLineFeedAfterReturn(fileNumber);
            return;
        }
        if (c == kLineFeed) {
            if (numberField) field.add(c);
            afterLineFeed = true;
            continue;
        }
        if (numberField && c == kSpace) {
            takeSeparatorAfterSpaces(fileNumber);
            return;
        }
        field.add(c);
        afterLineFeed = false;
    }
}

}  // namespace

std::string_view fieldValue(std::string_view raw) {
    std::size_t start = 0;
    while (start < raw.size() && isBlank(raw[start])) ++start;
    if (start < raw.size() && raw[start] == kQuote) {
        const std::size_t close = raw.find(static_cast<char>(kQuote), start + 1);
        const std::size_t end = close == std::string_view::npos ? raw.size() : close;
        return raw.substr(start + 1, end - start - 1);
    }
    std::size_t end = std::min(raw.find(static_cast<char>(kComma), start), raw.size());
    while (end > start && raw[end - 1] == kSpace) --end;
    return raw.substr(start, end - start);
}

Text readTextField(int fileNumber, std::size_t bufferSize) {
    const int first = firstOfField(fileNumber);
    Collector field(bufferSize);
    if (first == kQuote) {
        collectQuoted(fileNumber, field);
    } else {
        collectUnquoted(fileNumber, first, field, false);
    }
    return makeText(fieldValue(field.raw()));
}

Text readNumberFieldText(int fileNumber, std::size_t bufferSize) {
    const int first = firstOfField(fileNumber);
    Collector field(bufferSize);
    collectUnquoted(fileNumber, first, field, true);
    return makeText(field.raw());
}

float readNumberField(int fileNumber, std::size_t bufferSize) {
    const int first = firstOfField(fileNumber);
    Collector field(bufferSize);
    collectUnquoted(fileNumber, first, field, true);
    return storeSingle(textToNumber(field.raw()));
}

Text readWholeLine(int fileNumber, std::size_t bufferSize) {
    int c = takeByte(fileNumber);
    if (c == kEndOfFile) raiseError(62);
    Collector line(bufferSize);
    bool afterLineFeed = false;
    for (; c != kEndOfFile; c = takeByte(fileNumber)) {
        if (c == kReturn && !afterLineFeed) {
            takeLineFeedAfterReturn(fileNumber);
            break;
        }
        line.add(c);
        afterLineFeed = c == kLineFeed;
    }
    return makeText(line.raw());
}

// The last nine characters of four blanks joined to the date without its trailing blanks, made
// at once; the joined text would count against the length limit like any other.
Text alignDate(std::string_view date) {
    constexpr std::size_t kBlanks = 4;
    constexpr std::size_t kWidth = 9;
    std::size_t end = date.size();
    while (end > 0 && date[end - 1] == ' ') --end;
    if (end > kMaxTextLength - kBlanks) raiseError(5);
    const std::size_t kept = std::min(end, kWidth);
    const std::size_t blanks = std::min(kBlanks, kWidth - kept);
    char aligned[kWidth];
    std::memset(aligned, ' ', blanks);
    std::memcpy(aligned + blanks, date.data() + (end - kept), kept);
    return Text(aligned, blanks + kept);
}

std::optional<Text> answerItem(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    std::size_t restStart = line.size();
    if (start < line.size() && line[start] == kQuote) {
        const std::size_t close = line.find(static_cast<char>(kQuote), start + 1);
        if (close != std::string_view::npos) restStart = close + 1;
    } else {
        restStart = std::min(line.find(static_cast<char>(kComma), start), line.size());
    }
    for (std::size_t i = restStart; i < line.size(); ++i) {
        if (!isBlank(line[i])) return std::nullopt;
    }
    return makeText(fieldValue(line));
}

}  // namespace sinedd
