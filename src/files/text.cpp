/*
 * Joins, compares, trims and cuts byte strings, giving new texts and leaving the arguments as they
 * were.
 */
#include "files/text.hpp"

#include <algorithm>
#include <cstring>

#include "errors/errors.hpp"

namespace sinedd {

Text concatenate(std::string_view a, std::string_view b) {
    // Exactly kMaxTextLength still passes.
    if (a.size() + b.size() > kMaxTextLength) raiseError(5);
    Text joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

// When one text begins the other, the shorter comes first: "AB" against "ABC" gives -1.
int compareText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    // memcmp compares as unsigned char, which is the order texts have.
    const int byBytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (byBytes != 0) return byBytes < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Only spaces go, tabs stay; an all-blank text becomes empty.
Text trimTrailingBlanks(std::string_view t) {
    std::size_t end = t.size();
    while (end > 0 && t[end - 1] == ' ') --end;
    return Text(t.substr(0, end));
}

Text rightmost(std::string_view t, int n) {
    if (n < 0) raiseError(5);
    const auto count = static_cast<std::size_t>(n);
    // Keeps the subtraction below from wrapping; "ABC" with 2 starts at 1 and gives "BC".
    if (count >= t.size()) return Text(t);
    return Text(t.substr(t.size() - count));
}

}  // namespace sinedd
