/*
 * Converts decimal text to single and double values and back. readPlainNumber checks form and
 * range by hand before any conversion runs, while nearestDouble makes no such check and expects
 * text already known to be a plain decimal. Both let pointOf settle the decimal mark. decimalKey
 * takes either mark and gives equal decimals one spelling, so they can be compared as strings.
 */
#include "season/numbers.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "core/errors.hpp"

namespace sinedd::season {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Below this the value rounds to a finite single: 2^128 - 2^103, the midpoint between the
// largest single and 2^128.
constexpr double kSingleLimit = 0x1.ffffffp127;

std::string_view withoutBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// When the mark is left open, a comma is the decimal mark only if the text has no point: "3,5" is
// read with a comma, but "1,234.5" with a point, and its comma then makes it no number.
char pointOf(std::string_view number, DecimalMark mark) {
    if (mark == DecimalMark::Point) return '.';
    if (mark == DecimalMark::Comma) return ',';
    return number.find(',') != std::string_view::npos && number.find('.') == std::string_view::npos ? ',' : '.';
}

}  // namespace

ReadNumber readPlainNumber(std::string_view text, SingleTextCache& cache, DecimalMark mark) {
    const std::string_view number = withoutBlanks(text);
    const char point = pointOf(number, mark);
    const bool decimalComma = point == ',';

    std::size_t at = 0;
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) ++at;
    // The decimal magnitude: the value lies below 10^(magnitude + exponent) and at or above a
    // tenth of it, to rule out values far beyond the single range before the number rule sees
    // them. Zeros after the point and before the first significant digit lower it (.05: -1).
    int magnitude = 0;
    bool significant = false;
    int digits = 0;
    while (at < number.size() && isDigit(number[at])) {
        if (number[at] != '0') significant = true;
        // Leading zeros are not counted: "0012.5" has magnitude 2, as 12.5 lies between 10 and
        // 100.
        if (significant) ++magnitude;
        ++digits;
        ++at;
    }
    if (at < number.size() && number[at] == point) {
        ++at;
        while (at < number.size() && isDigit(number[at])) {
            if (!significant) {
                if (number[at] != '0') {
                    significant = true;
                } else {
                    --magnitude;
                }
            }
            ++digits;
            ++at;
        }
    }
    // Refuses an empty text, a lone sign and a lone point; "5." and ".5" pass.
    if (digits == 0) return {NumberKind::NotNumber, 0.0f};
    int exponent = 0;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        bool negative = false;
        if (at < number.size() && (number[at] == '+' || number[at] == '-')) negative = number[at++] == '-';
        const std::size_t exponentStart = at;
        while (at < number.size() && isDigit(number[at])) {
            // Stops growing at six digits, so the int cannot overflow, while the loop still
            // consumes the rest: "1e9999999" ends with 999999.
            if (exponent < 100000) exponent = exponent * 10 + (number[at] - '0');
            ++at;
        }
        if (at == exponentStart) return {NumberKind::NotNumber, 0.0f};
        if (negative) exponent = -exponent;
    }
    if (at != number.size()) return {NumberKind::NotNumber, 0.0f};
    // "1e40" gives 1 + 40 = 41 and is refused unconverted. A text of zeros is never significant,
    // so "0e99" passes both range tests.
    if (significant && magnitude + exponent > 40) return {NumberKind::OutOfRange, 0.0f};

    // Declared outside the block below because converted may view it until the conversion is done.
    std::string swapped;
    std::string_view converted = number;
    if (decimalComma) {
        swapped.assign(number);
        for (char& c : swapped) {
            if (c == ',') c = '.';
        }
        converted = swapped;
    }
    // A sum of 37 or less means a value below 10^37, well within a single. "3.5e38" gives 39,
    // comes here and is refused against kSingleLimit; "3.4e38" passes.
    if (significant && magnitude + exponent > 37) {
        // Near the edge of the range: the double first, so that no store can overflow.
        const double wide = textToNumber(converted);
        if (std::fabs(wide) >= kSingleLimit) return {NumberKind::OutOfRange, 0.0f};
        return {NumberKind::Value, storeSingle(wide)};
    }
    return {NumberKind::Value, singleOfText(converted, cache)};
}

double nearestDouble(std::string_view text, DecimalMark mark) {
    const std::string_view number = withoutBlanks(text);
    // from_chars takes no leading plus, so it is cut off: "+3,5" is converted as "3.5".
    std::string copy(number.starts_with('+') ? number.substr(1) : number);
    if (pointOf(number, mark) == ',') {
        for (char& c : copy) {
            if (c == ',') c = '.';
        }
    }
    double value = 0.0;
    // The text is a plain decimal already: every form of it is one from_chars takes.
    std::from_chars(copy.data(), copy.data() + copy.size(), value);
    return value;
}

// Drops what does not change the value: "-0099,50" becomes "-99.5". Text with anything left over,
// such as the exponent in "1e3", gives an empty key.
std::string decimalKey(std::string_view text) {
    const std::string_view number = withoutBlanks(text);
    std::string key;
    std::size_t at = 0;
    if (at < number.size() && (number[at] == '-' || number[at] == '+')) {
        if (number[at] == '-') key.push_back('-');
        ++at;
    }
    const std::size_t signEnd = key.size();
    bool digits = false;
    while (at < number.size() && isDigit(number[at])) {
        // A zero is kept only once a digit stands after the sign, so "007" gives "7" and "100"
        // stays whole.
        if (number[at] != '0' || key.size() > signEnd) key.push_back(number[at]);
        digits = true;
        ++at;
    }
    // No whole digits were kept, as in ".5" or "0.5"; both get the same "0" before the point.
    if (key.size() == signEnd) key.push_back('0');
    std::string fraction;
    if (at < number.size() && (number[at] == '.' || number[at] == ',')) {
        for (++at; at < number.size() && isDigit(number[at]); ++at) {
            fraction.push_back(number[at]);
            digits = true;
        }
    }
    if (!digits || at != number.size()) return {};
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) key += "." + fraction;
    // Zero has no sign.
    if (key == "-0") key = "0";
    return key;
}

// Needs room for 32 characters at out, and writes no terminating null; the length is the result.
// Negative zero equals 0.0f, so it too is written "0", without a sign.
std::size_t writeShortest(char* out, float value) {
    if (value == 0.0f) {
        out[0] = '0';
        return 1;
    }
    return static_cast<std::size_t>(std::to_chars(out, out + 32, value).ptr - out);
}

std::size_t writeShortest(char* out, double value) {
    if (value == 0.0) {
        out[0] = '0';
        return 1;
    }
    return static_cast<std::size_t>(std::to_chars(out, out + 32, value).ptr - out);
}

}  // namespace sinedd::season
