// Texts: byte strings of 0 to 32,767 bytes, and the string steps the run needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sinedd {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32767;

// Texts that come from outside (fields, lines, answers) and texts that grow are made through
// these two: a text longer than kMaxTextLength raises 5, and a text for which no memory is left
// raises 14 "Out of string space". The text forms of numbers are short and bounded, and are
// made directly.
Text makeText(std::string_view bytes);
void appendText(Text& text, std::string_view more);

// a followed by b.
Text concatenate(std::string_view a, std::string_view b);

// Unsigned byte order over the shorter length, then the shorter text is the smaller.
// Negative, zero or positive.
int compareText(std::string_view a, std::string_view b);

}  // namespace sinedd
