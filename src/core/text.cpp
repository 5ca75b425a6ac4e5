/*
 * Builds, extends, joins and compares byte strings, checking the length limit before any memory is
 * asked for and turning a failed allocation into error 14.
 */
#include "core/text.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/errors.hpp"

namespace sinedd {

Text makeText(std::string_view bytes) {
    if (bytes.size() > kMaxTextLength) raiseError(5);
    try {
        return Text(bytes);
    } catch (const std::bad_alloc&) {
        raiseError(14);
    }
}

void appendText(Text& text, std::string_view more) {
    // The first test keeps the unsigned subtraction from wrapping. At 32,760 bytes, 7 more fit and
    // 8 raise.
    if (text.size() > kMaxTextLength || more.size() > kMaxTextLength - text.size()) raiseError(5);
    try {
        text.append(more);
    } catch (const std::bad_alloc&) {
        raiseError(14);
    }
}

Text concatenate(std::string_view a, std::string_view b) {
    if (a.size() > kMaxTextLength || b.size() > kMaxTextLength - a.size()) raiseError(5);
    Text joined;
    try {
        // Reserving the full length here means the appends below need no further memory, so they
        // can stand outside the try.
        joined.reserve(a.size() + b.size());
    } catch (const std::bad_alloc&) {
        raiseError(14);
    }
    joined.append(a);
    joined.append(b);
    return joined;
}

int compareText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    // memcmp compares as unsigned char, which is the order texts have.
    const int byBytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (byBytes != 0) return byBytes < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace sinedd
