#include "files/field_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bytes.hpp"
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

// The weather file as the reader sees it: the bytes of the current block that it has not taken,
// and the next block when they run out. Zero bytes are dropped here, wherever they stand, so no
// rule below ever sees one: not as a character of a field, nor between the parts of a separator.
struct Source {
    explicit Source(int number) : Source(number, readCursor(number)) {}
    Source(int number, ReadCursor& cursor) : fileNumber(number), at(cursor) {}

    int take() {
        for (;;) {
            while (at.next != at.end) {
                const unsigned char c = *at.next++;
                if (c != 0) return c;
            }
            if (!refillCursor(fileNumber)) return kEndOfFile;
        }
    }
    // The byte just taken is taken again next time; it is always in the current block.
    void giveBack() { --at.next; }

    int fileNumber;
    ReadCursor& at;
};

// A field's raw text as it gathers in a buffer. A field that fits the working buffer costs no
// allocation.
struct Collector {
    explicit Collector(FieldBuffer& into) : buffer(into) {
        buffer.used = 0;
        buffer.carried.clear();
    }

    void add(int byte) {
        if (buffer.used == buffer.size) carryOn();
        buffer.piece[buffer.used++] = static_cast<char>(byte);
    }

    // The bytes of the source's block up to `runEnd`, taken as they go into the buffer. As with
    // add(), the byte that meets a full buffer is taken before the buffer is carried on: a field
    // that grows too long stops at the same byte however the blocks of the file fall.
    void takeRun(Source& in, const unsigned char* runEnd) {
        while (in.at.next != runEnd) {
            if (buffer.used == buffer.size) {
                ++in.at.next;
                carryOn();
                --in.at.next;
            }
            const auto part = std::min(static_cast<std::size_t>(runEnd - in.at.next), buffer.size - buffer.used);
            std::memcpy(buffer.piece + buffer.used, in.at.next, part);
            buffer.used += part;
            in.at.next += part;
        }
    }

    void carryOn() {
        appendText(buffer.carried, std::string_view(buffer.piece, buffer.used));
        buffer.used = 0;
    }

    // The whole raw text; valid until the buffer's next read.
    std::string_view raw() {
        if (buffer.carried.empty()) return std::string_view(buffer.piece, buffer.used);
        carryOn();
        return buffer.carried;
    }

    FieldBuffer& buffer;
};

bool isBlank(char c) { return c == kSpace || c == kTab || c == kLineFeed; }

// After a carriage return that ends something, the line feed that directly follows it is
// part of the same line end.
void takeLineFeedAfterReturn(Source& in) {
    const int next = in.take();
    if (next != kLineFeed && next != kEndOfFile) in.giveBack();
}

// After a closing quotation mark, or a space that ended a number field: spaces, then a comma
// or a line end is the separator; anything else begins the next field.
void takeSeparatorAfterSpaces(Source& in) {
    int c = in.take();
    while (c == kSpace) c = in.take();
    if (c == kComma || c == kEndOfFile) return;
    if (c == kReturn) {
        takeLineFeedAfterReturn(in);
        return;
    }
    in.giveBack();
}

// The first character of a field after its leading spaces; the file must not end before it.
int firstOfField(Source& in) {
    int c = in.take();
    while (c == kSpace) c = in.take();
    if (c == kEndOfFile) raiseError(62);
    return c;
}

void collectQuoted(Source& in, Collector& field) {
    field.add(kQuote);
    for (;;) {
        const int c = in.take();
        if (c == kEndOfFile) return;
        if (c == kQuote) {
            takeSeparatorAfterSpaces(in);
            return;
        }
        field.add(c);
    }
}

// The bytes that end a run of ordinary bytes in an unquoted field: its separators, the line
// feed that a carriage return may follow, and the zero byte that the source drops. A number
// field adds the space. Every other byte is simply collected. The byte table and the 32-at-once
// look of a day record are both made from this list.
constexpr unsigned char kFieldEndBytes[] = {kComma, kReturn, kLineFeed, 0};

// Bytes that mean something to an unquoted field (or, with the space, to a number field).
constexpr bool isFieldSpecial(unsigned char c, bool numberField) {
    for (const unsigned char end : kFieldEndBytes) {
        if (c == end) return true;
    }
    return numberField && c == kSpace;
}

// The same, looked up: bit 0 for a text field, bit 1 for a number field.
constexpr auto kSpecialBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        table[static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>((isFieldSpecial(byte, false) ? 1 : 0) | (isFieldSpecial(byte, true) ? 2 : 0));
    }
    return table;
}();

// Where the run of ordinary bytes that starts at `from` ends in the block.
const unsigned char* endOfOrdinaryRun(const unsigned char* from, const unsigned char* end, bool numberField) {
    const std::uint8_t mask = numberField ? 2 : 1;
    while (from != end && (kSpecialBytes[*from] & mask) == 0) ++from;
    return from;
}

// Line feeds do not end a field; a carriage return right after them is no line end either.
void collectUnquoted(Source& in, int c, Collector& field, bool numberField) {
    bool afterLineFeed = false;
    for (;; c = in.take()) {
        if (c == kEndOfFile || c == kComma) return;
        if (!isFieldSpecial(static_cast<unsigned char>(c), numberField)) {
            field.add(c);
            afterLineFeed = false;
            // The ordinary bytes that follow in the block go in as one run.
            // twin: Collector::add for each byte
            field.takeRun(in, endOfOrdinaryRun(in.at.next, in.at.end, numberField));
            continue;
        }
        if (c == kReturn) {
            if (afterLineFeed) {
                afterLineFeed = false;
                continue;
            }
            takeLineFeedAfterReturn(in);
            return;
        }
        if (c == kLineFeed) {
            if (numberField) field.add(c);
            afterLineFeed = true;
            continue;
        }
        // A space, which ends a number field.
        takeSeparatorAfterSpaces(in);
        return;
    }
}

// Bytes that may begin the usual field: none that the rules act on at a field's start.
constexpr auto kUsualFirstBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        table[static_cast<std::size_t>(c)] =
            !isFieldSpecial(byte, false) && byte != kSpace && byte != kTab && byte != kQuote;
    }
    return table;
}();

// The usual field of a day: unquoted, without leading blanks or zero bytes, and ended within the
// current block by a comma or by a carriage return and its line feed, short enough for the
// buffer. Its raw text is its bytes as they stand, and the rules below would read it so byte for
// byte; any other field is left to them (false).
bool readUsualField(ReadCursor& at, FieldBuffer& buffer, std::string_view& value) {
    const unsigned char* const start = at.next;
    if (start == at.end || !kUsualFirstBytes[*start]) return false;
    // The field's bytes, as far as the block and the buffer go; its separator must follow.
    const unsigned char* const limit =
        at.end - start > static_cast<std::ptrdiff_t>(buffer.size) ? start + buffer.size : at.end;
    const unsigned char* p = start;
    char* to = buffer.piece;
    while (p != limit && (kSpecialBytes[*p] & 1) == 0) *to++ = static_cast<char>(*p++);
    if (p == at.end) return false;
    auto used = static_cast<std::size_t>(to - buffer.piece);
    if (*p == kComma) {
        ++p;
    } else if (*p == kReturn && p + 1 != at.end && p[1] == kLineFeed) {
        p += 2;
    } else {
        return false;
    }
    at.next = p;
    buffer.used = used;
    buffer.carried.clear();
    while (used > 0 && buffer.piece[used - 1] == kSpace) --used;
    value = std::string_view(buffer.piece, used);
    return true;
}

// The value of an unquoted field's raw text, which holds no comma: fieldValue without the
// search for one.
std::string_view unquotedValue(std::string_view raw) {
    std::size_t start = 0;
    while (start < raw.size() && isBlank(raw[start])) ++start;
    if (start < raw.size() && raw[start] == kQuote) return fieldValue(raw);
    std::size_t end = raw.size();
    while (end > start && raw[end - 1] == kSpace) --end;
    return raw.substr(start, end - start);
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

FieldBuffer::FieldBuffer(std::size_t bufferSize) : size(std::clamp<std::size_t>(bufferSize, 1, kFieldBufferSize)) {}

namespace {

// Any text field, by the rules.
[[gnu::noinline]] std::string_view readAnyTextField(int fileNumber, ReadCursor& at, FieldBuffer& buffer) {
    Source in(fileNumber, at);
    const int first = firstOfField(in);
    Collector field(buffer);
    if (first == kQuote) {
        collectQuoted(in, field);
        return fieldValue(field.raw());
    }
    collectUnquoted(in, first, field, false);
    return unquotedValue(field.raw());
}

}  // namespace

std::string_view readTextField(int fileNumber, FieldBuffer& buffer) {
    ReadCursor& at = readCursor(fileNumber);
    // twin: readAnyTextField
    if (std::string_view value; readUsualField(at, buffer, value)) return value;
    return readAnyTextField(fileNumber, at, buffer);
}

namespace {

#if defined(__SSE2__)
// Which of the 32 bytes from `at` on are a given byte, one bit each.
std::uint32_t bytesEqual32(__m128i low, __m128i high, char byte) {
    const __m128i wanted = _mm_set1_epi8(byte);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted))) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
}

// Which of the 32 bytes are any of the bytes that end a field: one look for each, made from the
// list at compile time.
template <std::size_t... I>
std::uint32_t fieldEnds32(__m128i low, __m128i high, std::index_sequence<I...>) {
    return (bytesEqual32(low, high, static_cast<char>(kFieldEndBytes[I])) | ...);
}
#endif

// Which of the eight bytes of a word (the first lowest) are a given byte: the high bit of each
// byte that is, gathered into the low eight bits. A byte of the word less the wanted one is zero
// just where they are equal, and only a zero byte keeps its high bit clear through adding 0x7F
// to its low seven bits and or-ing it back.
std::uint32_t bytesEqual8(std::uint64_t word, unsigned char byte) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t differ = word ^ (kOnes * byte);
    const std::uint64_t zeros = ~(((differ & kLow7) + kLow7) | differ | kLow7);
    // The high bit of byte k times 2^(7 (7 - k)) lands on bit 56 + k, and nothing else reaches
    // the top byte.
    return static_cast<std::uint32_t>(((zeros >> 7) * 0x0102040810204080ull) >> 56);
}

template <std::size_t... I>
std::uint32_t fieldEnds8(std::uint64_t word, std::index_sequence<I...>) {
    return (bytesEqual8(word, kFieldEndBytes[I]) | ...);
}

}  // namespace

RecordLook lookAtRecordBytes(const unsigned char* p) {
    RecordLook look;
    for (int i = 0; i < 4; ++i) {
        const auto word = loadLittleEndian<std::uint64_t>(p + 8 * i);
        const int at = 8 * i;
        look.commas |= bytesEqual8(word, kComma) << at;
        look.returns |= bytesEqual8(word, kReturn) << at;
        look.spaces |= bytesEqual8(word, kSpace) << at;
        look.ends |= fieldEnds8(word, std::make_index_sequence<std::size(kFieldEndBytes)>{}) << at;
    }
    return look;
}

#if defined(__SSE2__)
RecordLook lookAtRecordBytesSse2(const unsigned char* p) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return {bytesEqual32(low, high, kComma), bytesEqual32(low, high, kReturn), bytesEqual32(low, high, kSpace),
            fieldEnds32(low, high, std::make_index_sequence<std::size(kFieldEndBytes)>{})};
}
#endif

namespace {

// The lowest set bit.
std::uint32_t lowestBit(std::uint32_t bits) { return bits & (0u - bits); }

static_assert(kCursorSlack >= kRecordLook, "the record's look may run past the block's end into its slack");

// The usual record of a day: four usual fields, the first three ended by commas and the last by
// a carriage return and its line feed, all within the first kRecordLook bytes left in the
// current block. Each value is then a view of the block. Anything else is left to the field
// rules (false, and nothing taken).
bool readUsualRecord(ReadCursor& at, std::string_view (&values)[4]) {
    const unsigned char* const p = at.next;
    // The bytes looked at may run past the block into its slack; the record must end before it.
#if defined(__SSE2__)
    // twin: lookAtRecordBytes
    const RecordLook look = lookAtRecordBytesSse2(p);
#else
    const RecordLook look = lookAtRecordBytes(p);
#endif
    const std::uint32_t commas = look.commas;
    const std::uint32_t returns = look.returns;
    const std::uint32_t spaces = look.spaces;
    // Every byte that may end an unquoted field.
    std::uint32_t ends = look.ends;

    // The first five of them: three commas, then a carriage return and, right after it, the
    // line feed, which must lie in the block.
    const std::uint32_t first = lowestBit(ends);
    ends ^= first;
    const std::uint32_t second = lowestBit(ends);
    ends ^= second;
    const std::uint32_t third = lowestBit(ends);
    ends ^= third;
    const std::uint32_t lineEnd = lowestBit(ends);
    ends ^= lineEnd;
    const std::uint32_t lineFeed = lowestBit(ends);
    const std::uint32_t separators = first | second | third;
    if (lineFeed == 0 || (separators & commas) != separators || (lineEnd & returns) == 0 || lineFeed != lineEnd << 1) {
        return false;
    }
    const auto inBlock = at.end - p;
    const auto feedAt = static_cast<unsigned>(__builtin_ctz(lineFeed));
    if (static_cast<std::ptrdiff_t>(feedAt) >= inBlock || p[feedAt] != kLineFeed) return false;

    const auto end0 = static_cast<unsigned>(__builtin_ctz(first));
    const auto end1 = static_cast<unsigned>(__builtin_ctz(second));
    const auto end2 = static_cast<unsigned>(__builtin_ctz(third));
    const unsigned end3 = feedAt - 1;
    // An empty field, or one that begins with a blank or a quotation mark, goes by the rules.
    if (!kUsualFirstBytes[p[0]] || !kUsualFirstBytes[p[end0 + 1]] || !kUsualFirstBytes[p[end1 + 1]] ||
        !kUsualFirstBytes[p[end2 + 1]]) {
        return false;
    }
    values[0] = std::string_view(reinterpret_cast<const char*>(p), end0);
    values[1] = std::string_view(reinterpret_cast<const char*>(p) + end0 + 1, end1 - end0 - 1);
    values[2] = std::string_view(reinterpret_cast<const char*>(p) + end1 + 1, end2 - end1 - 1);
    values[3] = std::string_view(reinterpret_cast<const char*>(p) + end2 + 1, end3 - end2 - 1);
    // A value keeps no spaces at its end.
    if ((spaces & ((separators | lineEnd) >> 1)) != 0) {
        for (std::string_view& value : values) {
            while (value.back() == kSpace) value.remove_suffix(1);
        }
    }
    at.next = p + feedAt + 1;
    return true;
}

}  // namespace

void readDayFields(int fileNumber, FieldBuffer (&buffers)[4], std::string_view (&values)[4]) {
    // twin: readTextField for each field
    if (readUsualRecord(readCursor(fileNumber), values)) return;
    for (int i = 0; i < 4; ++i) values[i] = readTextField(fileNumber, buffers[i]);
}

Text readTextField(int fileNumber, std::size_t bufferSize) {
    FieldBuffer buffer(bufferSize);
    return makeText(readTextField(fileNumber, buffer));
}

namespace {

// The raw text of a number field, left in the buffer.
std::string_view readNumberFieldRaw(int fileNumber, FieldBuffer& buffer) {
    Source in(fileNumber);
    const int first = firstOfField(in);
    Collector field(buffer);
    collectUnquoted(in, first, field, true);
    return field.raw();
}

}  // namespace

Text readNumberFieldText(int fileNumber, std::size_t bufferSize) {
    FieldBuffer buffer(bufferSize);
    return makeText(readNumberFieldRaw(fileNumber, buffer));
}

float readNumberField(int fileNumber, std::size_t bufferSize) {
    FieldBuffer buffer(bufferSize);
    return storeSingle(textToNumber(readNumberFieldRaw(fileNumber, buffer)));
}

Text readWholeLine(int fileNumber, std::size_t bufferSize) {
    Source in(fileNumber);
    int c = in.take();
    if (c == kEndOfFile) raiseError(62);
    FieldBuffer buffer(bufferSize);
    Collector line(buffer);
    bool afterLineFeed = false;
    for (; c != kEndOfFile; c = in.take()) {
        if (c == kReturn && !afterLineFeed) {
            takeLineFeedAfterReturn(in);
            break;
        }
        line.add(c);
        afterLineFeed = c == kLineFeed;
    }
    return makeText(line.raw());
}

// The last nine characters of four blanks joined to the date without its trailing blanks, made
// at once; the joined text would count against the length limit like any other.
// twin: rightmost(concatenate("    ", trimTrailingBlanks(date)), 9)
Text alignDate(std::string_view date) {
    constexpr std::size_t kBlanks = 4;
    constexpr std::size_t kWidth = 9;
    std::size_t end = date.size();
    while (end > 0 && date[end - 1] == ' ') --end;
    if (end > kMaxTextLength - kBlanks) raiseError(5);
    const std::size_t kept = std::min(end, kWidth);
    const std::size_t blanks = std::min(kBlanks, kWidth - kept);
    char aligned[kWidth];
    std::memset(aligned, ' ', sizeof aligned);
    copyShortBytes(aligned + blanks, date.data() + (end - kept), kept);
    // Made at the full width, which a date of five characters or more fills, and cut to its own:
    // a text of a fixed length is made in place.
    Text text(aligned, kWidth);
    text.erase(blanks + kept);
    return text;
}

}  // namespace sinedd
