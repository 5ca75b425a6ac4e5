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

// Which mark a number's fraction follows: a point, a comma, or whichever the field holds (a
// field with a comma and no point has a decimal comma).
enum class DecimalMark { Point, Comma, PerField };

// A plain decimal number: an optional sign, digits with at most one decimal mark (one digit at
// least), an optional exponent (E and digits, with a sign); blanks around it and nothing else.
// Its value is the single of the number rule, through the cache.
ReadNumber readPlainNumber(std::string_view text, SingleTextCache& cache, DecimalMark mark = DecimalMark::Point);

// The double nearest to the value of a text that readPlainNumber takes as a Value, with the
// same decimal mark: the value a conversion of units starts from.
double nearestDouble(std::string_view text, DecimalMark mark = DecimalMark::Point);

// A decimal text without an exponent in one form for all the ways of writing its value: the
// sign, the digits without leading zeros, the fraction without trailing zeros, a point only
// before a fraction ("-0999.00" and "-999" are both "-999", "-99,90" is "-99.9"). Empty for a
// text of any other shape.
std::string decimalKey(std::string_view text);

// The shortest decimal text that reads back to the same value, into out (room for 32
// characters), giving the length. Zero is "0", whatever its sign.
std::size_t writeShortest(char* out, float value);
std::size_t writeShortest(char* out, double value);

}  // namespace sinedd::season
