#include "files/text_to_number.hpp"

#include <cstdlib>
#include <string>

namespace sinedd {

// Main-path placeholder: plain decimal numbers only.
double textToNumber(std::string_view text) {
    std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace sinedd
