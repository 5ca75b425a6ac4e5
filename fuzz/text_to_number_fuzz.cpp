// textToNumber on any bytes: it ends with its value or with 6 or 13, and its value is the one
// that a second, plainly written reading of the same text gives.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "files/text_to_number.hpp"
#include "support/units_check.hpp"

using sinedd::fuzzing::visibleBytes;
using sinedd::fuzz_units::unitsFail;

namespace {

// What the second reading predicts. The value is compared when error is 0; anyOutcome drops the
// comparison, but not the general checks on the result.
struct Expected {
    int error = 0;           // 0: a value
    double value = 0.0;
    bool anyOutcome = false;  // left open: hexadecimal or octal beyond 32 bits
};

bool isSpaceTabLineFeed(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// A carriage return is skipped within a decimal number but not before an ampersand: "&H10" gives
// 16, while "\r&H10" goes to decimal() and gives 0 with & as its mark.
bool isInside(char c) { return isSpaceTabLineFeed(c) || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The marks that may follow a number, and whether the number as written meets them.
int markError(char mark, bool point, bool exponent, int decimals, bool currencyRange, double value) {
    switch (mark) {
        case '%':
            // A point counts even without decimals, so "1.%" gives 13, as does "40000%" by its
            // range.
            return point || exponent || value < -32768.0 || value > 32767.0 ? 13 : 0;
        case '&':
            return point || exponent || value < -2147483648.0 || value > 2147483647.0 ? 13 : 0;
        case '@':
            // Decimals are counted as written: "1.2345@" passes, "1.23450@" has five and gives 13.
            return exponent || decimals > 4 || !currencyRange ? 13 : 0;
        default:
            return 0;
    }
}

// Octal unless an H follows, so "&17" and "&O17" both give 15. Blanks are not skipped here: "&H1
// 0" gives 1.
Expected ampersand(std::string_view look) {
    Expected expected;
    std::size_t at = 1;
    int base = 8;
    if (at < look.size() && (look[at] == 'H' || look[at] == 'h')) {
        base = 16;
        ++at;
    } else if (at < look.size() && (look[at] == 'O' || look[at] == 'o')) {
        ++at;
    }
    unsigned long long value = 0;
    for (; at < look.size(); ++at) {
        const char c = look[at];
        int digit = -1;
        if (isDigit(c)) digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Tested after each digit, so value is below 2^32 before the next multiplication and
        // cannot overflow. Leading zeros do no harm.
        if (value > 0xFFFFFFFFULL) {
            expected.anyOutcome = true;
            return expected;
        }
    }
    // The size of the value, not the count of digits, picks the signed width: &HFFFF and
    // &H0000FFFF give -1, &H10000 gives 65536, and &HFFFFFFFF gives -1 again.
    if (value <= 0xFFFF) {
        expected.value = value >= 0x8000 ? static_cast<double>(value) - 65536.0 : static_cast<double>(value);
    } else {
        expected.value = value >= 0x80000000ULL ? static_cast<double>(value) - 4294967296.0 : static_cast<double>(value);
    }
    if (at < look.size()) expected.error = markError(look[at], false, false, 0, true, expected.value);
    return expected;
}

Expected decimal(std::string_view look) {
    Expected expected;
    std::size_t at = 0;
    // Skips blanks and shows the next character without consuming it; the caller advances at. So
    // "1 2" reads as 12. The end of the text shows as a zero character.
    const auto next = [&]() -> char {
        while (at < look.size() && isInside(look[at])) ++at;
        return at < look.size() ? look[at] : '\0';
    };
    bool negative = false;
    if (const char c = next(); c == '+' || c == '-') {
        negative = c == '-';
        ++at;
    }
    std::string significant;  // all the digits from the first that is not zero
    bool point = false;
    int decimals = 0;
    for (char c = next(); isDigit(c) || (c == '.' && !point); c = next()) {
        ++at;
        if (c == '.') {
            point = true;
            continue;
        }
        if (point) ++decimals;
        // Leading zeros are dropped here but still counted as decimals above: "0.05" leaves "5"
        // with two decimals, 5 x 10^-2.
        if (!significant.empty() || c != '0') significant += c;
    }
    bool exponentWritten = false;
    long exponent = 0;
    if (const char c = next(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        // Set by the letter alone: "1E" is 1 with exponent 0, but "1E%" gives 13.
        exponentWritten = true;
        ++at;
        bool minus = false;
        if (const char s = next(); s == '+' || s == '-') {
            minus = s == '-';
            ++at;
        }
        for (char d = next(); isDigit(d); d = next()) {
            ++at;
            // The cap keeps a long row of digits from overflowing, and is still far beyond what
            // the at most 255 characters of the text could balance.
            exponent = std::min(exponent * 10 + (d - '0'), 32767L);
        }
        if (minus) exponent = -exponent;
    }

    // The written value is significant x 10^-decimals; 19 digits of it are kept.
    bool currencyRange = true;
    // Without a significant digit the value stays 0 whatever the exponent, so "0E999" gives 0 and
    // not 6.
    if (!significant.empty()) {
        const long length = static_cast<long>(significant.size());
        std::string mantissa = significant.substr(0, 19);
        mantissa.resize(19, '0');
        // For "12.5" the mantissa is 125 and sixteen zeros, and the power is -1 + 3 - 19 = -17.
        // The mantissa lies between 10^18 and 10^19, so the clamp changes no result: at 314 the
        // number is beyond the doubles, at -346 it rounds to zero.
        const long power = std::clamp(-static_cast<long>(decimals) + length - 19 + exponent, -346L, 314L);
        const std::string written = mantissa + "e" + std::to_string(power);
        // Rounded to long double first and to double after that. Where long double is wider, a
        // direct strtod can differ in the last bit, and the comparison is bit for bit.
        const long double extended = std::strtold(written.c_str(), nullptr);
        const double value = static_cast<double>(extended);
        // DBL_MAX itself counts as overflow, as does infinity.
        if (!(value < DBL_MAX)) {
            expected.error = 6;
            return expected;
        }
        // A negative number too small for a double becomes plain zero: "-1E-400" gives 0, not -0.
        expected.value = negative && value != 0.0 ? -value : value;
        // value x 10^4 is an integer of length + 4 - decimals digits here.
        if (!exponentWritten && decimals <= 4) {
            const long digits = length + 4 - decimals;
            // 2^63 has 19 digits, so a longer number is out of range, and strtoull below never
            // gets more than it can hold.
            if (digits > 19) {
                currencyRange = false;
            } else {
                std::string scaled = significant;
                scaled.append(static_cast<std::size_t>(4 - decimals), '0');
                // The sign plays no part: "922337203685477.5807@" passes, while the same number
                // ending in 5808 gives 13, with a minus or without.
                currencyRange = std::strtoull(scaled.c_str(), nullptr, 10) < (1ULL << 63);
            }
        }
    }
    if (const char mark = next(); mark != '\0') {
        expected.error = markError(mark, point, exponentWritten, decimals, currencyRange, expected.value);
    }
    return expected;
}

Expected reference(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isSpaceTabLineFeed(text[start])) ++start;
    // The 255 characters are counted after the leading blanks; what follows them, even a mark, has
    // no effect.
    const std::string_view look = text.substr(start, 255);
    if (!look.empty() && look.front() == '&') return ampersand(look);
    return decimal(look);
}

// Compares the bits, so that 0 and -0 differ.
bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Expected expected = reference(text);

    int error = 0;
    double value = 0.0;
    try {
        value = sinedd::textToNumber(text);
    } catch (const sinedd::RunError& raised) {
        error = raised.number;
    } catch (...) {
        unitsFail("textToNumber(%s) threw something other than an error number", visibleBytes(text).c_str());
    }
    if (error != 0 && error != 6 && error != 13) {
        unitsFail("textToNumber(%s) raised %d", visibleBytes(text).c_str(), error);
    }
    if (error == 0 && (!std::isfinite(value) || std::fabs(value) >= DBL_MAX)) {
        unitsFail("textToNumber(%s) gave %a, beyond the doubles it may give", visibleBytes(text).c_str(), value);
    }
    if (error == 0 && value == 0.0 && std::signbit(value)) {
        unitsFail("textToNumber(%s) gave a negative zero", visibleBytes(text).c_str());
    }
    // Even an open outcome has passed the checks above, and its value still goes on to
    // storeSingle.
    if (!expected.anyOutcome) {
        if (error != expected.error) {
            unitsFail("textToNumber(%s): error %d, expected %d", visibleBytes(text).c_str(), error, expected.error);
        }
        if (error == 0 && !sameDouble(value, expected.value)) {
            unitsFail("textToNumber(%s) = %.17g (%a), expected %.17g (%a)", visibleBytes(text).c_str(), value, value,
                      expected.value, expected.value);
        }
    }
    if (error != 0) return 0;

    // The caller's store: the nearest single, or 6 beyond the singles' range.
    const bool fits = std::fabs(value) < 0x1.ffffffp127;
    try {
        const float single = sinedd::storeSingle(value);
        if (!fits) unitsFail("storeSingle(%a) gave %a instead of raising 6", value, static_cast<double>(single));
        // Reached when the value fits, as unitsFail does not return. The limit lies halfway
        // between the largest single, 0x1.fffffep127, and 2^128, so below it the cast stays
        // finite.
        const float nearest = static_cast<float>(value);
        if (std::memcmp(&single, &nearest, sizeof single) != 0) {
            unitsFail("storeSingle(%a) gave %a, not the nearest single %a", value, static_cast<double>(single),
                      static_cast<double>(nearest));
        }
    } catch (const sinedd::RunError& raised) {
        // Raising is right just for a value that does not fit, and then with 6.
        if (fits || raised.number != 6) unitsFail("storeSingle(%a) raised %d", value, raised.number);
    }
    return 0;
}
