// The item of a typed answer line, and the value rule it shares with the text field: any
// bytes give an item, a refusal or a text error, and the item is the one that the rule as
// written, applied by hand, takes out of the line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/answers.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "files/field_reader.hpp"
#include "support/units_check.hpp"

using sinedd::fuzzing::visibleBytes;
using sinedd::fuzz_units::unitsFail;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

struct Item {
    std::string_view value;
    std::string_view rest;  // what follows the value and must be blank
};

// Leading blanks skipped; quoted up to the next quotation mark, else up to a comma without
// the trailing spaces.
Item itemOf(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i < line.size() && line[i] == '"') {
        const std::size_t open = i + 1;
        std::size_t close = open;
        while (close < line.size() && line[close] != '"') ++close;
        if (close == line.size()) return {line.substr(open), {}};
        return {line.substr(open, close - open), line.substr(close + 1)};
    }
    std::size_t comma = i;
    while (comma < line.size() && line[comma] != ',') ++comma;
    std::size_t end = comma;
    while (end > i && line[end - 1] == ' ') --end;
    return {line.substr(i, end - i), line.substr(comma)};
}

bool allBlank(std::string_view rest) {
    for (const char c : rest) {
        if (!isBlank(c)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const Item expected = itemOf(line);

    std::optional<sinedd::Text> item;
    try {
        item = sinedd::answerItem(line);
    } catch (const sinedd::RunError& raised) {
        // A line longer than any text may still only fail as texts fail.
        if (raised.number != 14 && !(raised.number == 5 && expected.value.size() > sinedd::kMaxTextLength)) {
            unitsFail("answerItem(%s) raised %d", visibleBytes(line).c_str(), raised.number);
        }
        return 0;
    } catch (...) {
        unitsFail("answerItem(%s) threw something other than an error number", visibleBytes(line).c_str());
    }
    if (item && item->size() > sinedd::kMaxTextLength) {
        unitsFail("answerItem gave a text of %zu bytes", item->size());
    }
    if (item.has_value() != allBlank(expected.rest)) {
        unitsFail("answerItem(%s) %s; the rest after the item is %s", visibleBytes(line).c_str(),
                  item ? "accepted it" : "refused it", visibleBytes(expected.rest).c_str());
    }
    if (item && *item != expected.value) {
        unitsFail("answerItem(%s) = %s, expected %s", visibleBytes(line).c_str(), visibleBytes(*item).c_str(),
                  visibleBytes(expected.value).c_str());
    }
    const std::string_view value = sinedd::fieldValue(line);
    if (value != expected.value) {
        unitsFail("fieldValue(%s) = %s, expected %s", visibleBytes(line).c_str(), visibleBytes(value).c_str(),
                  visibleBytes(expected.value).c_str());
    }
    return 0;
}
