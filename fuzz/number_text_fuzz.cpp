// The text forms of numbers on any single and any 16-bit integer, in any numeric field: each
// text is the one that the layout rules, applied by hand to the value's exact decimal
// expansion, give, and it reads back through textToNumber as the value rounded as shown.
// Field patterns taken from the input are scanned and their fields laid out the same way.
//
// Input: four bytes of a single, two of a 16-bit integer, a byte of integer positions, a
// byte of fraction positions (bit 7: with a point), then the text of a field pattern.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "output/field_format.hpp"
#include "core/text.hpp"
#include "files/text_to_number.hpp"
#include "support/units_check.hpp"

using sinedd::fuzzing::visibleBytes;
using sinedd::fuzz_units::unitsFail;

namespace {

// |value| = digits x 10^exponent, digits without trailing zeros, "0" for zero.
struct Decimal {
    // The default is zero in its one normal form, "0" with exponent 0, so a fresh Decimal already
    // counts as zero and a function with nothing to add can return it as it is.
    std::string digits = "0";
    int exponent = 0;
};

// Compares the digits only, so it relies on the normal form that dropTrailingZeros leaves; "00"
// would not count as zero.
bool isZero(const Decimal& d) { return d.digits == "0"; }

// Each zero taken off raises the exponent by one, so the value stays the same: "1200" with
// exponent -1 becomes "12" with exponent 1. The last digit stays, and a zero gets exponent 0
// whatever it had.
void dropTrailingZeros(Decimal& d) {
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    if (d.digits == "0") d.exponent = 0;
}

// The exact expansion: every single is a double, and the C library prints a double's exact
// digits when asked for enough of them.
Decimal exactOf(float value) {
    Decimal d;
    // Negative zero compares equal to 0.0f too, so it loses its sign here.
    if (value == 0.0f) return d;
    char text[256];
    // 161 significant digits are enough, as no single needs more than 112, so nothing is rounded
    // by the print. The result is some 170 characters at most and fits the buffer.
    std::snprintf(text, sizeof text, "%.160e", std::fabs(static_cast<double>(value)));
    const char* mark = std::strchr(text, 'e');
    // The print is one digit, a point, the other digits and then the exponent, so text + 2 steps
    // over the point.
    d.digits = std::string(1, text[0]) + std::string(static_cast<const char*>(text + 2), mark);
    // The printed exponent belongs to the first digit and is moved to the last. For 1.5 that gives
    // 161 digits with exponent -160, which dropTrailingZeros shortens to "15" with exponent -1.
    d.exponent = std::atoi(mark + 1) - static_cast<int>(d.digits.size() - 1);
    dropTrailingZeros(d);
    return d;
}

Decimal exactOf(std::int16_t value) {
    Decimal d;
    // Widened to int before abs, so that -32768 gives 32768.
    d.digits = std::to_string(std::abs(static_cast<int>(value)));
    dropTrailingZeros(d);
    return d;
}

// To k significant digits by the first dropped digit, halves away from zero.
void roundTo(Decimal& d, int k) {
    // k must not be negative, as it is cast to an unsigned index below. A value with k digits or
    // fewer is left as it is.
    const int count = static_cast<int>(d.digits.size());
    if (count <= k) return;
    // No digit is kept, so the result is zero or one unit at the place above the first digit. With
    // 0.7, "7" and exponent -1, above is 0 and the result is 1; 0.4 becomes zero.
    if (k == 0) {
        const bool up = d.digits[0] >= '5';
        const int above = count + d.exponent;
        d = Decimal{};
        if (up) d = Decimal{"1", above};
        return;
    }
    // The first dropped digit has to be read before resize removes it.
    const bool up = d.digits[static_cast<std::size_t>(k)] >= '5';
    d.exponent += count - k;
    d.digits.resize(static_cast<std::size_t>(k));
    if (up) {
        // The carry turns nines at the end into zeros until a digit can be raised. 1996 to three
        // digits: "199" becomes "200", and with the trailing zeros dropped it is "2" with exponent
        // 3.
        int i = k - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            // All the kept digits were nines, so the value is the next power of ten: 9996 to three
            // digits is "1" with exponent 1 + 3, or 10000.
            d.digits = "1";
            d.exponent += k;
        }
    }
    dropTrailingZeros(d);
}

// The decimal form of a stored value: the exact value to 16 digits.
template <class Value>
Decimal formOf(Value value) {
    // Callers round this result again to fewer digits, so the rounding of a single runs in two
    // steps. That can differ from one rounding of the exact expansion when the 16 digits end up
    // exactly on a half. An integer has five digits at most and passes unchanged.
    Decimal d = exactOf(value);
    roundTo(d, 16);
    return d;
}

// The digit at place i counted from the first digit of D, a zero outside it.
char digitAt(const Decimal& d, int i) {
    // Places past the end supply the zeros of 1200, held as "12" with exponent 2; negative places
    // supply the zeros between the point and the first digit, as in .05.
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
}

// The sign is always written, with at least two digits: 5 gives "+05", -12 gives "-12".
std::string exponentText(int t) {
    std::string text(1, t < 0 ? '-' : '+');
    const int magnitude = std::abs(t);
    if (magnitude >= 100) text += static_cast<char>('0' + magnitude / 100);
    text += static_cast<char>('0' + magnitude / 10 % 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

// Gives the text for at most seven significant digits and leaves the value it shows in rounded,
// which the caller needs for checkReadsBack.
std::string expectedPlain(float value, Decimal& rounded) {
    rounded = formOf(value);
    roundTo(rounded, 7);
    const int n = static_cast<int>(rounded.digits.size());
    const int e = rounded.exponent;
    std::string text(1, value < 0 ? '-' : ' ');
    // n + e is the number of digits before the point. The exponent form is for more than seven of
    // them, or for a last digit beyond the seventh decimal place. 16777216 rounds to "1677722"
    // with exponent 1, so n + e is 8 and the text is " 1.677722E+07".
    if (e < -7 || n + e > 7) {
        text += rounded.digits[0];
        // A lone digit gets no point, so 1e10 is " 1E+10".
        if (n > 1) text += "." + rounded.digits.substr(1);
        text += "E" + exponentText(e + n - 1);
    } else if (e >= 0) {
        text += rounded.digits + std::string(static_cast<std::size_t>(e), '0');
    } else if (n + e > 0) {
        // "125" with exponent -1 has n + e = 2 and is split into "12.5".
        text += rounded.digits.substr(0, static_cast<std::size_t>(n + e)) + "." +
                rounded.digits.substr(static_cast<std::size_t>(n + e));
    } else {
        // No zero is written before the point: "15" with exponent -3 has n + e = -1, hence one
        // zero after the point and ".015".
        text += "." + std::string(static_cast<std::size_t>(-(n + e)), '0') + rounded.digits;
    }
    return text;
}

// The shapes the formatter has to accept; checkField expects error 5 for the others. The point
// counts towards the width, so 10 integer and 13 fraction positions just fit in 24. Without a
// point there can be no fraction positions.
bool validShape(sinedd::NumericField field) {
    const int width = field.integerPositions + (field.point ? 1 + field.fractionPositions : 0);
    return field.integerPositions >= 1 && field.fractionPositions >= 0 && (field.point || field.fractionPositions == 0) &&
           width <= 24;
}

// The field's text; `rounded` is the value it shows, `readable` false when the text shows no
// digit at all (an exponent form without mantissa positions).
template <class Value>
std::string expectedField(sinedd::NumericField field, Value value, Decimal& rounded, bool& readable) {
    const int P = field.integerPositions;
    const int F = field.fractionPositions;
    // The sign comes from the value before rounding, so a negative value that rounds to zero keeps
    // its minus: -0.25 in two positions without a point is "-0".
    const bool negative = value < 0;
    readable = true;
    rounded = formOf(value);
    // The number of significant digits down to the last fraction place shown. For 2.375 with F = 2
    // it is 4 - 3 + 2 = 3, giving 2.38. Below zero, the value is less than a tenth of that place
    // and can't round up to it.
    const int last = static_cast<int>(rounded.digits.size()) + rounded.exponent + F;
    if (last >= 0) roundTo(rounded, last);
    else rounded = Decimal{};
    const int I = isZero(rounded) ? 0 : static_cast<int>(rounded.digits.size()) + rounded.exponent;
    const int N = std::max(I, 0) + (negative ? 1 : 0);
    const std::string sign = negative ? "-" : "";

    const auto fixed = [&](int padding) {
        std::string text;
        // A zero stands before the point only where there is a position to spare: .5 in two
        // positions is " 0.50", while -.5 in one position is "-.50".
        if (I <= 0 && padding > 0) text = std::string(static_cast<std::size_t>(padding - 1), ' ') + sign + "0";
        else text = std::string(static_cast<std::size_t>(padding), ' ') + sign;
        for (int i = 0; i < I; ++i) text += digitAt(rounded, i);
        if (field.point) {
            text += '.';
            for (int j = 0; j < F; ++j) text += digitAt(rounded, I + j);
        }
        return text;
    };
    if (N <= P) return fixed(P - N);
    // Up to four positions too many, the number is still written out in full after the mark: 12345
    // in one position is "%12345".
    if (N <= P + 4) return "%" + fixed(0);

    // One integer position goes to the sign, the rest to the mantissa.
    const int M = P - 1;
    // Starts again from the 16-digit form, as rounded was already cut to F fraction places.
    rounded = formOf(value);
    roundTo(rounded, M + F);
    readable = M + F > 0;
    // The exponent makes up for the M digits before the point: 1234567 with P = 2 and F = 1 is "%
    // 1.2E+06". A value rounded away to zero counts as one digit, so 123456 in a single position
    // gives "% E+01", but 723456 rounds up to 10^6 and gives "% E+07".
    const int t = (isZero(rounded) ? 1 : static_cast<int>(rounded.digits.size()) + rounded.exponent) - M;
    std::string text = "%" + std::string(negative ? "-" : " ");
    for (int i = 0; i < M; ++i) text += digitAt(rounded, i);
    if (field.point) {
        text += '.';
        for (int j = 0; j < F; ++j) text += digitAt(rounded, M + j);
    }
    return text + "E" + exponentText(t);
}

// The text, without its overflow mark, read as the run reads numbers: the double nearest to
// the decimal shown (the 64-bit step on the way may move it by one unit), then the single
// nearest to that, or 6 where the decimal shown lies beyond the singles. A decimal within a
// hair of the middle between two singles may go either way through the double.
void checkReadsBack(std::string_view text, bool negative, const Decimal& rounded, const char* what) {
    if (!text.empty() && text.front() == '%') text.remove_prefix(1);
    // Built from the expected digits, not from the text, so the reader under test is compared with
    // the C library's own reading.
    const std::string decimal = (negative ? "-" : "") + rounded.digits + "e" + std::to_string(rounded.exponent);
    const double exact = std::strtod(decimal.c_str(), nullptr);
    double read = 0.0;
    try {
        read = sinedd::textToNumber(text);
    } catch (const sinedd::RunError& raised) {
        unitsFail("%s: %s does not read back (%d)", what, visibleBytes(text).c_str(), raised.number);
    }
    // nextafter moves one step towards exact, so this accepts the same double or its direct
    // neighbour and nothing further off.
    if (read != exact && std::nextafter(read, exact) != exact) {
        unitsFail("%s: %s reads back as %a, but it shows %s", what, visibleBytes(text).c_str(), read, decimal.c_str());
    }
    // The limit is halfway between the largest single and 2^128. From there on, rounding to
    // nearest goes beyond the singles, hence the strict comparison.
    const bool fits = std::fabs(exact) < 0x1.ffffffp127;
    float stored = 0.0f;
    try {
        stored = sinedd::storeSingle(read);
        if (!fits) unitsFail("%s: %s is stored as %a beyond the singles", what, visibleBytes(text).c_str(), static_cast<double>(stored));
    } catch (const sinedd::RunError& raised) {
        // Error 6 is right only for a decimal that doesn't fit; with nothing stored, there is
        // nothing left to compare.
        if (fits || raised.number != 6) unitsFail("%s: %s is not stored (%d)", what, visibleBytes(text).c_str(), raised.number);
        return;
    }
    // strtof rounds the decimal to a single in one step, while stored came through a double, so
    // the two can differ near a middle.
    const float nearest = std::strtof(decimal.c_str(), nullptr);
    if (stored == nearest) return;
    const double middle = (static_cast<double>(stored) + static_cast<double>(nearest)) / 2;
    // A difference passes only between neighbouring singles, and only if the decimal is within a
    // few double roundings of their middle.
    if (std::nextafter(stored, nearest) == nearest && std::fabs(exact - middle) <= 4 * std::fabs(middle) * 0x1p-53) return;
    unitsFail("%s: %s is stored as %a, but it shows %s, nearest %a", what, visibleBytes(text).c_str(),
              static_cast<double>(stored), decimal.c_str(), static_cast<double>(nearest));
}

template <class Value>
void checkField(sinedd::NumericField field, Value value, const char* what) {
    char out[sinedd::kLongestNumberField];
    // The starting "x" shows whether the appending form keeps what the string already holds.
    std::string appended = "x";
    std::size_t length = 0;
    int error = 0;
    try {
        length = sinedd::formatNumberField(out, field, value);
        sinedd::formatNumberField(appended, field, value);
    } catch (const sinedd::RunError& raised) {
        error = raised.number;
    }
    if (!validShape(field)) {
        // A shape that validShape refuses must raise 5, and no text is compared for it.
        if (error != 5) unitsFail("%s in the field %d.%d%s: %d instead of 5", what, field.integerPositions,
                                  field.fractionPositions, field.point ? " with a point" : "", error);
        return;
    }
    if (error != 0) unitsFail("%s in a %d.%d field raised %d", what, field.integerPositions, field.fractionPositions, error);
    // Checked before the buffer is read with this length.
    if (length > sinedd::kLongestNumberField) unitsFail("%s: a field text of %zu characters", what, length);
    const std::string text(out, length);
    if (appended != "x" + text) unitsFail("%s: appended %s, written %s", what, visibleBytes(appended).c_str(), visibleBytes(text).c_str());

    Decimal rounded;
    bool readable = true;
    const std::string expected = expectedField(field, value, rounded, readable);
    const auto width = static_cast<std::size_t>(field.integerPositions + (field.point ? 1 + field.fractionPositions : 0));
    if (text != expected) {
        unitsFail("%s in the field %d.%d%s is \"%s\", expected \"%s\"", what, field.integerPositions,
                  field.fractionPositions, field.point ? " with a point" : "", visibleBytes(text).c_str(), visibleBytes(expected).c_str());
    }
    // A text that fits fills the field exactly; one with the overflow mark must be longer than the
    // field.
    if (text.front() != '%' && text.size() != width) unitsFail("%s: \"%s\" is not %zu wide", what, text.c_str(), width);
    if (text.front() == '%' && text.size() <= width) unitsFail("%s: \"%s\" overflows within the field", what, text.c_str());
    if (readable) checkReadsBack(text, value < 0, rounded, what);
}

// Puts the scanned pieces together again and compares them with the pattern, so that no character
// is lost, doubled or moved, and lays out each field on the way.
void checkPattern(std::string_view text, float single, std::int16_t integer) {
    sinedd::FieldPattern pattern;
    try {
        pattern = sinedd::scanFieldPattern(text);
    } catch (const sinedd::RunError& raised) {
        unitsFail("scanning %s raised %d", visibleBytes(text).c_str(), raised.number);
    }
    // What lies between the fields has no field in it.
    const auto checkLiterals = [&](std::string_view literals) {
        // The literals are views into text, so the pointer difference is their offset. Indexing
        // text itself lets the search below look past the end of the literals.
        const std::size_t from = static_cast<std::size_t>(literals.data() - text.data());
        for (std::size_t i = from; i < from + literals.size(); ++i) {
            if (text[i] == '#') unitsFail("%s: a \"#\" among the literals", visibleBytes(text).c_str());
            if (text[i] != '\\') continue;
            // A backslash, blanks or none, and another backslash form a string field. A backslash
            // without such a partner is a plain literal.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            if (j < text.size() && text[j] == '\\') unitsFail("%s: a string field among the literals", visibleBytes(text).c_str());
        }
    };
    // An empty view may point anywhere, so its address is compared only when it has characters.
    if (pattern.leadingLiterals.data() != text.data() && !pattern.leadingLiterals.empty()) {
        unitsFail("%s: the leading literals are not at the start", visibleBytes(text).c_str());
    }
    checkLiterals(pattern.leadingLiterals);
    std::string rebuilt(pattern.leadingLiterals);
    for (std::size_t k = 0; k < pattern.pieces.size(); ++k) {
        const sinedd::PatternPiece& piece = pattern.pieces[k];
        const sinedd::PatternField& field = piece.field;
        // The field must begin where the pieces so far end, which rules out gaps and overlaps.
        if (field.start != rebuilt.size() || field.end <= field.start || field.end > text.size()) {
            unitsFail("%s: field %zu at %zu..%zu", visibleBytes(text).c_str(), k, field.start, field.end);
        }
        const std::string_view written = text.substr(field.start, field.end - field.start);
        std::string expected;
        if (field.kind == sinedd::FieldKind::String) {
            // The width counts both backslashes, so a width of 4 is two backslashes with two
            // blanks between them.
            expected = "\\" + std::string(static_cast<std::size_t>(std::max(field.stringWidth - 2, 0)), ' ') + "\\";
        } else {
            const sinedd::NumericField& numeric = field.numeric;
            // The max keeps a negative count from turning into a huge unsigned length before the
            // check below reports it.
            expected = std::string(static_cast<std::size_t>(std::max(numeric.integerPositions, 0)), '#');
            if (numeric.point) expected += "." + std::string(static_cast<std::size_t>(std::max(numeric.fractionPositions, 0)), '#');
            if (numeric.integerPositions < 1 || (numeric.point && numeric.fractionPositions < 1) ||
                (!numeric.point && numeric.fractionPositions != 0)) {
                unitsFail("%s: a numeric field %s", visibleBytes(text).c_str(), visibleBytes(written).c_str());
            }
        }
        if (written != expected) unitsFail("%s: the field %s is read as %s", visibleBytes(text).c_str(), visibleBytes(written).c_str(), expected.c_str());
        rebuilt += written;
        checkLiterals(piece.literalsAfter);
        rebuilt += piece.literalsAfter;

        if (field.kind == sinedd::FieldKind::String) {
            std::string laidOut;
            // The pattern itself serves as the string to lay out: it must be cut to the width, or
            // filled up with blanks on the right.
            sinedd::formatStringField(laidOut, field.stringWidth, text);
            std::string expectedText(text.substr(0, static_cast<std::size_t>(field.stringWidth)));
            expectedText.resize(static_cast<std::size_t>(field.stringWidth), ' ');
            if (laidOut != expectedText) unitsFail("the string field of %d: %s", field.stringWidth, visibleBytes(laidOut).c_str());
        } else {
            checkField(field.numeric, single, "the single");
            checkField(field.numeric, integer, "the integer");
            // scanFieldPattern only flags a field that is too wide, but nextPatternField has to
            // raise 5 for it.
            int error = 0;
            try {
                sinedd::nextPatternField(text, field.start);
            } catch (const sinedd::RunError& raised) {
                error = raised.number;
            }
            if (error != (validShape(field.numeric) ? 0 : 5)) {
                unitsFail("%s: the field at %zu gives %d on its own", visibleBytes(text).c_str(), field.start, error);
            }
        }
    }
    const bool lastTooWide = !pattern.pieces.empty() && pattern.pieces.back().field.kind == sinedd::FieldKind::Numeric &&
                             !validShape(pattern.pieces.back().field.numeric);
    if (pattern.tooWide != lastTooWide) unitsFail("%s: too wide is %d", visibleBytes(text).c_str(), pattern.tooWide);
    // Scanning stops at a field that is too wide, so the pieces then need to match only the start
    // of the text; otherwise they must give all of it.
    if (pattern.tooWide ? text.substr(0, rebuilt.size()) != rebuilt : rebuilt != text) {
        unitsFail("%s: the pieces give %s", visibleBytes(text).c_str(), visibleBytes(rebuilt).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes that a short input lacks stay zero, so an input of any length can be used.
    std::uint8_t head[8] = {};
    std::memcpy(head, data, std::min<std::size_t>(size, sizeof head));
    std::uint32_t bits = 0;
    // The lowest byte comes first: 00 00 80 3F gives 0x3F800000, which is 1.0.
    for (int i = 3; i >= 0; --i) bits = bits << 8 | head[i];
    const auto single = std::bit_cast<float>(bits);
    const auto integer = static_cast<std::int16_t>(static_cast<std::uint16_t>(head[4] | head[5] << 8));
    sinedd::NumericField field;
    // Both counts run from 0 to 31, so shapes without integer positions and shapes wider than 24
    // turn up as well as valid ones.
    field.integerPositions = head[6] % 32;
    field.fractionPositions = head[7] & 0x1F;
    field.point = (head[7] & 0x80) != 0;
    const std::string_view pattern =
        size > sizeof head ? std::string_view(reinterpret_cast<const char*>(data) + sizeof head, size - sizeof head)
                           : std::string_view();

    const std::string integerText = sinedd::integerToText(integer);
    const std::string expectedInteger = (integer < 0 ? "-" : " ") + std::to_string(std::abs(static_cast<int>(integer)));
    if (integerText != expectedInteger) unitsFail("integerToText(%d) = \"%s\"", integer, integerText.c_str());
    checkField(field, integer, "the integer");

    // Infinities and NaNs have no decimal expansion to compare with, so they skip the pattern too;
    // the integer checks above run for any input.
    if (std::isfinite(single)) {
        const std::string text = sinedd::numberToText(single);
        Decimal rounded;
        const std::string expected = expectedPlain(single, rounded);
        if (text != expected) {
            unitsFail("numberToText(%a) = \"%s\", expected \"%s\"", static_cast<double>(single), visibleBytes(text).c_str(),
                      expected.c_str());
        }
        checkReadsBack(text, single < 0, rounded, "numberToText");
        // Twice: the second may come from what the first one left behind.
        checkField(field, single, "the single");
        checkField(field, single, "the single again");
        checkPattern(pattern, single, integer);
    }
    return 0;
}
