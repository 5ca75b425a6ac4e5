// Reading the weather file field by field, the value of a field's raw text, and the date alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text.hpp"

namespace sinedd {

// A field is gathered in a working buffer of this many bytes and carried on into its text in
// pieces of that size. Tests pass a smaller size (1 or more) to make every field long.
inline constexpr std::size_t kFieldBufferSize = 255;

// Where a field's raw text gathers: a working buffer, whose bytes are carried on into `carried`
// when it is full. A reader that holds several fields at once keeps one for each.
struct FieldBuffer {
    explicit FieldBuffer(std::size_t bufferSize = kFieldBufferSize);
    std::size_t size;
    std::size_t used = 0;
    char piece[kFieldBufferSize];
    Text carried;
};

// One field as text: spaces skipped, a quoted field runs over commas and line ends, zero bytes
// dropped. Raises 62 when the file ends before the field, 5 beyond 32,767 bytes.
Text readTextField(int fileNumber, std::size_t bufferSize = kFieldBufferSize);
// The same, its value left in the buffer: valid until the buffer's next read.
std::string_view readTextField(int fileNumber, FieldBuffer& buffer);
// How many bytes the usual record of a day is looked for in at once, and what the look finds:
// which of them are commas, carriage returns, spaces, and bytes that end a field, one bit each,
// the first byte lowest. Made with SSE2's 16-byte compares where the processor has them
// (lookAtRecordBytesSse2), else a word of eight bytes at a time (lookAtRecordBytes), chosen when
// the program is built; both give the same bits.
inline constexpr std::size_t kRecordLook = 32;
struct RecordLook {
    std::uint32_t commas = 0;
    std::uint32_t returns = 0;
    std::uint32_t spaces = 0;
    std::uint32_t ends = 0;
};
RecordLook lookAtRecordBytes(const unsigned char* bytes);
#if defined(__SSE2__)
RecordLook lookAtRecordBytesSse2(const unsigned char* bytes);
#endif

// The four text fields of a daily record, as four readTextField calls in a row would read them
// into the four buffers. A value may be a view into the file's current block instead: each
// is valid until the next read of the file or of its buffer.
void readDayFields(int fileNumber, FieldBuffer (&buffers)[4], std::string_view (&values)[4]);
// One field through textToNumber, stored as single; a space ends it too.
float readNumberField(int fileNumber, std::size_t bufferSize = kFieldBufferSize);
// The raw text of the next number field, as readNumberField hands it to textToNumber.
Text readNumberFieldText(int fileNumber, std::size_t bufferSize = kFieldBufferSize);
// The rest of the line up to a carriage return; raises 62 at the end of the file.
Text readWholeLine(int fileNumber, std::size_t bufferSize = kFieldBufferSize);

// The value of a field's raw text: leading blanks skipped, up to a closing quotation mark or,
// unquoted, to a comma and without trailing spaces.
std::string_view fieldValue(std::string_view raw);

// Trailing blanks removed, four blanks in front, the last nine characters kept.
Text alignDate(std::string_view date);

}  // namespace sinedd
