// The same text with a carriage return put before each line feed: how a file of Unix lines is
// to read, for tests that hold it against its CR LF twin.
#pragma once

#include <string>
#include <string_view>

namespace sinedd::testing {

inline std::string withCarriageReturnBeforeEachLineFeed(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace sinedd::testing
