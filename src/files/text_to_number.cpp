#include "files/text_to_number.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "core/errors.hpp"

namespace sinedd {

namespace {

// The scaling below relies on the x87 extended format: any 19-digit mantissa is exact in it,
// and so is every power of ten up to 10^27.
static_assert(LDBL_MANT_DIG == 64, "textToNumber needs a long double with a 64-bit significand");

constexpr std::size_t kLookLimit = 255;
constexpr int kMantissaDigits = 19;
constexpr int kExponentLimit = 32767;
constexpr int kLowestPower = -346;
constexpr int kHighestPower = 314;
constexpr int kExactPowers = 27;

constexpr std::uint64_t kPowersOfTen[] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// 10^0 .. 10^27: 5^27 < 2^64, so each of these is exact in the extended format.
constexpr long double kExtendedPowersOfTen[kExactPowers + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
};

bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
}

// How the number was written, for the type marks.
struct WrittenForm {
    bool point = false;
    bool exponent = false;
    int decimals = 0;            // digits written after the point
    bool currencyRange = true;   // |value| < 2^63 / 10^4, known exactly from the digits
};

void checkTypeMark(char mark, const WrittenForm& form, double value) {
    switch (mark) {
    case '%':
        if (form.point || form.exponent || value < -32768.0 || value > 32767.0) raiseError(13);
        break;
    case '&':
        if (form.point || form.exponent || value < -2147483648.0 || value > 2147483647.0) raiseError(13);
        break;
    case '@':
        if (form.exponent || form.decimals > 4 || !form.currencyRange) raiseError(13);
        break;
    default:  // "!", "#" and every other character: no condition
        break;
    }
}

// &H (hexadecimal), &O or & alone (octal). Blanks end the digits. A value of more than 32
// bits does not fit any integer the text can denote: it is an overflow.
double readAmpersandForm(std::string_view look) {
    std::size_t at = 1;  // after "&"
    int base = 8;
    if (at < look.size() && (look[at] == 'H' || look[at] == 'h')) {
        base = 16;
        ++at;
    } else if (at < look.size() && (look[at] == 'O' || look[at] == 'o')) {
        ++at;
    }
    std::uint64_t value = 0;
    for (; at < look.size(); ++at) {
        const int digit = digitValue(look[at], base);
        if (digit < 0) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFULL) raiseError(6);
    }
    const double result = value <= 0xFFFFULL ? static_cast<double>(static_cast<std::int16_t>(value))
                                             : static_cast<double>(static_cast<std::int32_t>(value));
    if (at < look.size()) checkTypeMark(look[at], WrittenForm{}, result);
    return result;
}

// mantissa x 10^power rounded to the 64-bit significand. Up to 10^27 one multiplication or
// division does it; beyond, the C library's exact conversion gives the same nearest value.
long double scaleToExtended(std::uint64_t mantissa, int power) {
    const long double m = static_cast<long double>(mantissa);
    if (power >= 0 && power <= kExactPowers) return m * kExtendedPowersOfTen[power];
    if (power < 0 && power >= -kExactPowers) return m / kExtendedPowersOfTen[-power];
    char buffer[48];
    char* end = std::to_chars(buffer, buffer + 20, mantissa).ptr;
    *end++ = 'e';
    end = std::to_chars(end, buffer + sizeof buffer - 1, power).ptr;
    *end = '\0';
    return std::strtold(buffer, nullptr);
}

double readDecimalForm(std::string_view look) {
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < look.size() && isInnerBlank(look[at])) ++at;
    };
    const auto next = [&]() -> char {
        skipBlanks();
        return at < look.size() ? look[at] : '\0';
    };

    bool negative = false;
    if (const char c = next(); c == '+' || c == '-') {
        negative = c == '-';
        ++at;
    }

    // The number read so far is mantissa x 10^scale; mantissa holds the first `kept`
    // significant digits.
    WrittenForm form;
    std::uint64_t mantissa = 0;
    int kept = 0;
    int scale = 0;
    bool dropped = false;
    for (char c = next(); isDigit(c) || (c == '.' && !form.point); c = next()) {
        ++at;
        if (c == '.') {
            form.point = true;
            continue;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (form.point) ++form.decimals;
        if (mantissa == 0 && digit == 0) {
            if (form.point) --scale;  // a leading zero after the point only moves the digits
        } else if (kept < kMantissaDigits) {
            mantissa = mantissa * 10 + digit;
            ++kept;
            if (form.point) --scale;
        } else {
            dropped = true;
            if (!form.point) ++scale;
        }
    }

    int exponent = 0;
    if (const char c = next(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        form.exponent = true;
        ++at;
        bool exponentNegative = false;
        if (const char s = next(); s == '+' || s == '-') {
            exponentNegative = s == '-';
            ++at;
        }
        for (char d = next(); isDigit(d); d = next()) {
            ++at;
            exponent = std::min(exponent * 10 + (d - '0'), kExponentLimit);
        }
        if (exponentNegative) exponent = -exponent;
    }

    double result = 0.0;
    if (mantissa != 0) {
        const int filler = kMantissaDigits - kept;
        const std::uint64_t full = mantissa * kPowersOfTen[filler];
        const int power = std::clamp(scale - filler + exponent, kLowestPower, kHighestPower);
        result = static_cast<double>(scaleToExtended(full, power));
        if (!(result < DBL_MAX)) raiseError(6);
        if (negative) result = -result;  // a value that underflowed to 0 stays positive below

        // value x 10^4 = mantissa x 10^(scale + 4), exact while no digit was dropped.
        if (dropped) {
            form.currencyRange = false;
        } else if (!form.exponent && form.decimals <= 4) {
            constexpr std::uint64_t kLargestScaled = (1ULL << 63) - 1;
            form.currencyRange = mantissa <= kLargestScaled / kPowersOfTen[scale + 4];
        }
    }
    if (result == 0.0) result = 0.0;  // never a negative zero

    if (const char mark = next(); mark != '\0') checkTypeMark(mark, form, result);
    return result;
}

// The general rule's fast case: a plain decimal and nothing else ("-12.5"), at most 19 digits,
// one point, no blanks, exponent or type mark. Such a text begins with a sign, a digit or a
// point, so it has no leading blank to skip and is no "&" form, and it is far shorter than the
// characters the rule looks at: the rule reads it as it stands, by its decimal form.
constexpr std::size_t kLongestPlainDecimal = 1 + kMantissaDigits + 1;
static_assert(kLongestPlainDecimal < kLookLimit, "a plain decimal lies wholly within the look");
bool mayBePlainDecimal(std::string_view text) { return !text.empty() && text.size() <= kLongestPlainDecimal; }

// The value of a plain decimal: digits / 10^decimals, one correctly rounded division of exact
// operands, the same rational number that the decimal form scales as mantissa x 10^power, so
// both round to the same double. Gives false for anything else.
bool readPlainDecimal(std::string_view look, double& result) {
    const char* at = look.data();
    const char* const end = at + look.size();
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    const char* const first = at;
    const char* point = nullptr;
    std::uint64_t digits = 0;  // wraps past 19 digits, which are refused below
    for (; at != end; ++at) {
        const unsigned digit = static_cast<unsigned char>(*at) - static_cast<unsigned>('0');
        if (digit < 10) {
            digits = digits * 10 + digit;
        } else if (*at == '.' && point == nullptr) {
            point = at;
        } else {
            return false;
        }
    }
    const auto count = static_cast<int>(end - first) - (point != nullptr ? 1 : 0);
    if (count == 0 || count > kMantissaDigits) return false;
    const int decimals = point != nullptr ? static_cast<int>(end - point - 1) : 0;
    if (decimals == 0) {
        // A whole number: exact in the extended format, so its one rounding is the one to double.
        result = static_cast<double>(digits);
    } else {
        result = static_cast<double>(static_cast<long double>(digits) / kExtendedPowersOfTen[decimals]);
    }
    if (negative && result != 0.0) result = -result;
    return true;
}

// The rule: leading blanks skipped, at most kLookLimit characters looked at, the "&" forms
// apart from the decimal one.
[[gnu::noinline]] double readAnyForm(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isLeadingBlank(text[start])) ++start;
    const std::string_view look = text.substr(start, kLookLimit);
    if (!look.empty() && look[0] == '&') return readAmpersandForm(look);
    return readDecimalForm(look);
}

}  // namespace

double textToNumber(std::string_view text) {
    // twin: readAnyForm
    if (double plain = 0.0; mayBePlainDecimal(text) && readPlainDecimal(text, plain)) return plain;
    return readAnyForm(text);
}

float convertAndKeep(std::string_view text, std::uint64_t bytes, SingleTextCache::Set& set) {
    const float value = convertText(text);
    set.slots[1] = set.slots[0];
    set.slots[0] = SingleTextCache::Slot{bytes, value, static_cast<std::uint8_t>(text.size())};
    return value;
}

float convertText(std::string_view text) { return storeSingle(textToNumber(text)); }

}  // namespace sinedd
