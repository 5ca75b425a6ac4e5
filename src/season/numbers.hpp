// Numbers in and out of the season files: which texts are temperatures, and the shortest text
// of a value that reads back to it.
#pragma once

#include <cstddef>
#include <string_view>

#include "files/text_to_number.hpp"

namespace sinedd::season {

// What a field's text holds as a temperature or a threshold.
enum class NumberKind {
    Value,        // a plain decimal number within the single range
    NotNumber,    // anything else: the value is missing
    OutOfRange,   // a plain decimal number beyond the single range
};

struct ReadNumber {
    NumberKind kind;
    float value;   // for Value: the single the program's number rule makes of the text
};

// A plain decimal number: an optional sign, digits with at most one point (one digit at
// least), an optional exponent (E and digits, with a sign); blanks around it and nothing else.
// Its value is the single of the number rule, through the cache. With decimalComma the comma
// is the point and a point is refused.
ReadNumber readPlainNumber(std::string_view text, SingleTextCache& cache, bool decimalComma = false);

// The shortest decimal text that reads back to the same value, into out (room for 32
// characters), giving the length. Zero is "0", whatever its sign.
std::size_t writeShortest(char* out, float value);
std::size_t writeShortest(char* out, double value);

}  // namespace sinedd::season
