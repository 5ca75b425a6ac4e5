// The PC code page 437: every 8-bit character code as the Unicode glyph it shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace sinedd::platform {

// The glyph of a code, control codes included (1 is U+263A, 127 is U+2302), as UTF-8.
// Code 0 shows as a blank.
std::string_view cp437ToUtf8(std::uint8_t code);

// The character code of a typed or stored code point: code points below 128 are their own
// code, others the code 128-255 whose glyph they are, or -1 when the code page has none.
// The glyphs of the control codes are not typed characters and give -1.
int unicodeToCp437(char32_t codePoint);

}  // namespace sinedd::platform
