// Reading the weather file field by field, the date alignment, and the answer item rule.
#pragma once

#include <optional>
#include <string_view>

#include "files/text.hpp"

namespace sinedd {

// One field as text (quoting, blanks, line ends); raises 62 when the file ends before it.
Text readTextField(int fileNumber);
// One field through textToNumber, stored as single; a space ends it too.
float readNumberField(int fileNumber);
// The rest of the line up to a carriage return; raises 62 at the end of the file.
Text readWholeLine(int fileNumber);

// Trailing blanks removed, four blanks in front, the last nine characters kept.
Text alignDate(std::string_view date);

// The one item of a typed answer line, or nullopt when anything but blanks follows it
// (the caller then asks again after "Redo from start").
std::optional<Text> answerItem(std::string_view line);

}  // namespace sinedd
