// The one rule by which text becomes a number.
#pragma once

#include <string_view>

namespace sinedd {

// Reads a number from the front of the text and ignores what follows it. Text that holds no
// number gives 0. Raises 6 when the magnitude reaches the largest double, 13 when a type mark
// ("%", "&", "@") is not satisfied. Callers store the result with storeSingle.
double textToNumber(std::string_view text);

}  // namespace sinedd
