// Reading the weather file field by field, the value of a field's raw text, and the date alignment.
#pragma once

#include <cstddef>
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
