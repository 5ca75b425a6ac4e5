#include "output/field_format.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/bytes.hpp"
#include "core/errors.hpp"
#include "core/wide_integer.hpp"

namespace sinedd {

namespace {

constexpr int kFormDigits = 16;

// The exact digits of a single are worked out in a 128-bit integer, `Wide`: the compiler's own
// or two 64-bit limbs (core/wide_integer), the same digits either way.
template <class Wide>
constexpr auto kPowersOfTen = [] {
    std::array<Wide, 39> table{};
    table[0] = 1u;
    for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 10u;
    return table;
}();

// Up to 5^44: m x 5^44 with m < 2^24 still fits in 128 bits.
constexpr int kExactFivePowers = 44;
template <class Wide>
constexpr auto kPowersOfFive = [] {
    std::array<Wide, kExactFivePowers + 1> table{};
    table[0] = 1u;
    for (std::size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 5u;
    return table;
}();

// bits x log10(2) is the count or one less.
int decimalDigitCount(std::uint64_t value) {
    const int bits = 64 - std::countl_zero(value | 1);
    int digits = (bits * 1233) >> 12;
    if (value >= static_cast<std::uint64_t>(kPowersOfTen<Uint128>[static_cast<std::size_t>(digits)])) ++digits;
    return digits == 0 ? 1 : digits;
}

template <class Wide>
int decimalDigitCount(Wide value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    const auto low = static_cast<std::uint64_t>(value);
    if (high == 0) return decimalDigitCount(low);
    const int bits = 128 - std::countl_zero(high);
    int digits = (bits * 1233) >> 12;
    if (digits < static_cast<int>(kPowersOfTen<Wide>.size()) && value >= kPowersOfTen<Wide>[static_cast<std::size_t>(digits)]) {
        ++digits;
    }
    return digits;
}

void setZero(DecimalForm& form) {
    form.negative = false;
    form.digits[0] = '0';
    form.count = 1;
    form.exponent = 0;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of a value, without leading zeros, written just before `end`, two
// at a time; gives where they begin.
char* putDigitsBefore(char* end, std::uint32_t value) {
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * value, 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

void putFourDigits(char* at, std::uint32_t value) {
    std::memcpy(at, kDigitPairs + 2 * (value / 100), 2);
    std::memcpy(at + 2, kDigitPairs + 2 * (value % 100), 2);
}

void putEightDigits(char* at, std::uint32_t value) {
    putFourDigits(at, value / 10000);
    putFourDigits(at + 4, value % 10000);
}

// digits (1 to 16 of them) x 10^exponent, trailing zeros dropped.
void setDigits(DecimalForm& form, std::uint64_t digits, int exponent) {
    const int count = decimalDigitCount(digits);
    char* end = form.digits + count;
    if (count > 8) {
        end -= 8;
        putEightDigits(end, static_cast<std::uint32_t>(digits % 100000000));
        digits /= 100000000;
    }
    putDigitsBefore(end, static_cast<std::uint32_t>(digits));
    form.count = count;
    form.exponent = exponent;
    while (form.count > 1 && form.digits[form.count - 1] == '0') {
        --form.count;
        ++form.exponent;
    }
}

// Rounds kept + remainder / unit to an integer: to nearest, and a remainder of exactly one
// half away from zero. Then D = kept x 10^exponent with at most 16 digits.
template <class Wide>
void setRoundedDigits(DecimalForm& form, Wide kept, bool halfOrMore, int exponent) {
    if (halfOrMore) ++kept;
    if (kept == kPowersOfTen<Wide>[kFormDigits]) {
        kept = kPowersOfTen<Wide>[kFormDigits - 1];
        ++exponent;
    }
    setDigits(form, static_cast<std::uint64_t>(kept), exponent);
}

// An integer m x 2^k (k >= 0) rounded to 16 significant digits.
template <class Wide>
void setIntegerDigits(DecimalForm& form, Wide value) {
    const int count = decimalDigitCount(value);
    if (count <= kFormDigits) {
        setDigits(form, static_cast<std::uint64_t>(value), 0);
        return;
    }
    const int dropped = count - kFormDigits;
    const Wide unit = kPowersOfTen<Wide>[static_cast<std::size_t>(dropped)];
    const Wide kept = value / unit;
    const Wide remainder = value - kept * unit;
    setRoundedDigits(form, kept, remainder * 2u >= unit, dropped);
}

// m x 2^-k = m x 5^k x 10^-k (0 < k <= 44), rounded to 16 significant digits. Dropping d
// decimal digits of m x 5^k divides by 5^d x 2^d; m x 5^k holds the 5^d (d never exceeds k),
// so what remains is a shift.
template <class Wide>
void setFractionDigits(DecimalForm& form, std::uint32_t m, int k) {
    const Wide exact = Wide(m) * kPowersOfFive<Wide>[static_cast<std::size_t>(k)];
    const int count = decimalDigitCount(exact);
    if (count <= kFormDigits) {
        setDigits(form, static_cast<std::uint64_t>(exact), -k);
        return;
    }
    const int dropped = count - kFormDigits;
    const Wide scaled = Wide(m) * kPowersOfFive<Wide>[static_cast<std::size_t>(k - dropped)];  // exact / 10^d x 2^d
    const Wide kept = scaled >> dropped;
    const Wide remainder = scaled - (kept << dropped);
    setRoundedDigits(form, kept, remainder >= (Wide(1u) << (dropped - 1)), dropped - k);
}

// Below 2^-44 the exact expansion of a single has more than 30 significant digits and ends
// in 5, so the 16-digit rounding never meets an exact half there; the library's correctly
// rounded conversion gives the same digits as the exact method would.
void setTinyDigits(DecimalForm& form, double magnitude) {
    char buffer[32];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kFormDigits - 1).ptr;
    // d.ddddddddddddddde-xx
    std::uint64_t digits = static_cast<std::uint64_t>(buffer[0] - '0');
    for (int i = 2; i <= kFormDigits; ++i) digits = digits * 10 + static_cast<std::uint64_t>(buffer[i] - '0');
    int exponent = 0;
    std::from_chars(buffer + kFormDigits + 2, end, exponent);
    setDigits(form, digits, exponent - (kFormDigits - 1));
}

}  // namespace

template <class Wide>
DecimalForm decimalFormIn(float value) {
    DecimalForm form;
    if (!std::isfinite(value)) raiseFault(std::isnan(value) ? ArithmeticFault::InvalidOperation : ArithmeticFault::Overflow);
    if (value == 0.0f) return form;

    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto biased = static_cast<int>((bits >> 23) & 0xFF);
    std::uint32_t significand = bits & 0x7FFFFF;
    int power = -149;
    if (biased != 0) {
        significand |= 0x800000;
        power = biased - 150;
    }
    const int trailing = std::countr_zero(significand);
    significand >>= trailing;
    power += trailing;

    form.negative = value < 0;
    if (power >= 0) {
        setIntegerDigits(form, Wide(significand) << power);
    } else if (power >= -kExactFivePowers) {
        setFractionDigits<Wide>(form, significand, -power);
    } else {
        setTinyDigits(form, std::fabs(static_cast<double>(value)));
    }
    return form;
}

template DecimalForm decimalFormIn<TwoLimbs>(float);
#if defined(__SIZEOF_INT128__)
template DecimalForm decimalFormIn<NativeUint128>(float);
#endif

DecimalForm decimalFormOf(float value) { return decimalFormIn<Uint128>(value); }

DecimalForm decimalFormOf(std::int16_t value) {
    DecimalForm form;
    if (value == 0) return form;
    form.negative = value < 0;
    const int magnitude = value < 0 ? -static_cast<int>(value) : value;
    setDigits(form, static_cast<std::uint64_t>(magnitude), 0);
    return form;
}

void roundDecimalForm(DecimalForm& form, int k) {
    if (form.count <= k) return;
    if (k <= 0) {
        const bool up = k == 0 && form.digits[0] >= '5';
        const int above = form.count + form.exponent;  // one place above the first digit
        const bool negative = form.negative;
        setZero(form);
        if (up) {
            form.negative = negative;
            form.digits[0] = '1';
            form.exponent = above;
        }
        return;
    }
    const bool up = form.digits[k] >= '5';
    form.exponent += form.count - k;
    form.count = k;
    if (up) {
        int i = k - 1;
        while (i >= 0 && form.digits[i] == '9') form.digits[i--] = '0';
        if (i >= 0) {
            ++form.digits[i];
        } else {
            form.digits[0] = '1';
            form.count = 1;
            form.exponent += k;
        }
    }
    while (form.count > 1 && form.digits[form.count - 1] == '0') {
        --form.count;
        ++form.exponent;
    }
}

namespace {

// Writes into a caller's buffer; every text here is short and bounded by the field shape.
struct Writer {
    char* at;
    void put(char c) { *at++ = c; }
    void repeat(char c, int n) {
        for (int i = 0; i < n; ++i) *at++ = c;
    }
    // The digit of D at index i, a zero outside D.
    void digitAt(const DecimalForm& form, int i) { put(i >= 0 && i < form.count ? form.digits[i] : '0'); }
    void exponent(int t) {
        put(t < 0 ? '-' : '+');
        const int magnitude = t < 0 ? -t : t;
        if (magnitude >= 100) put(static_cast<char>('0' + magnitude / 100));
        put(static_cast<char>('0' + magnitude / 10 % 10));
        put(static_cast<char>('0' + magnitude % 10));
    }
};

bool isZero(const DecimalForm& form) { return form.count == 1 && form.digits[0] == '0'; }

// The fitting layout: `padding` positions before the sign, I integer digits, F fractions.
void writeFixed(Writer& w, const DecimalForm& form, int integerDigits, NumericField field, int padding,
                bool negative) {
    if (integerDigits <= 0 && padding > 0) {
        w.repeat(' ', padding - 1);
        if (negative) w.put('-');
        w.put('0');
    } else {
        w.repeat(' ', padding);
        if (negative) w.put('-');
    }
    for (int i = 0; i < integerDigits; ++i) w.digitAt(form, i);
    if (field.point) {
        w.put('.');
        for (int j = 0; j < field.fractionPositions; ++j) w.digitAt(form, integerDigits + j);
    }
}

void checkShape(NumericField field) {
    const int width = field.integerPositions + (field.point ? 1 + field.fractionPositions : 0);
    if (field.integerPositions < 1 || field.fractionPositions < 0 || (!field.point && field.fractionPositions != 0) ||
        width > kLargestField) {
        raiseError(5);
    }
}

// The exponent form rounds the value's own digits again, not the ones rounded for the field.
template <class Value>
std::size_t layOutNumber(char* out, NumericField field, Value value) {
    checkShape(field);
    const int P = field.integerPositions;
    const int F = field.fractionPositions;
    const bool negative = value < 0;

    DecimalForm shown = decimalFormOf(value);
    const int lastShown = shown.count + shown.exponent + F;
    if (lastShown >= 0) roundDecimalForm(shown, lastShown);
    else setZero(shown);
    const int I = isZero(shown) ? 0 : shown.count + shown.exponent;
    const int needed = (I > 0 ? I : 0) + (negative ? 1 : 0);

    Writer w{out};
    if (needed <= P) {
        writeFixed(w, shown, I, field, P - needed, negative);
    } else if (needed <= P + 4) {
        w.put('%');
        writeFixed(w, shown, I, field, 0, negative);
    } else {
        w.put('%');
        const int M = P - 1;  // one position stays for the sign
        DecimalForm mantissa = decimalFormOf(value);
        roundDecimalForm(mantissa, M + F);
        const int t = mantissa.count + mantissa.exponent - M;
        w.put(negative ? '-' : ' ');
        for (int i = 0; i < M; ++i) w.digitAt(mantissa, i);
        if (field.point) {
            w.put('.');
            for (int j = 0; j < F; ++j) w.digitAt(mantissa, M + j);
        }
        w.put('E');
        w.exponent(t);
    }
    return static_cast<std::size_t>(w.at - out);
}

}  // namespace

Text numberToText(float value) {
    DecimalForm form = decimalFormOf(value);
    roundDecimalForm(form, 7);
    const int n = form.count;
    const int e = form.exponent;

    char buffer[24];
    Writer w{buffer};
    w.put(form.negative ? '-' : ' ');
    if (e < -7 || n + e > 7) {
        w.put(form.digits[0]);
        if (n > 1) {
            w.put('.');
            for (int i = 1; i < n; ++i) w.put(form.digits[i]);
        }
        w.put('E');
        w.exponent(e + n - 1);
    } else if (e >= 0) {
        for (int i = 0; i < n; ++i) w.put(form.digits[i]);
        w.repeat('0', e);
    } else if (n + e > 0) {
        for (int i = 0; i < n + e; ++i) w.put(form.digits[i]);
        w.put('.');
        for (int i = n + e; i < n; ++i) w.put(form.digits[i]);
    } else {
        w.put('.');
        w.repeat('0', -(n + e));
        for (int i = 0; i < n; ++i) w.put(form.digits[i]);
    }
    return Text(buffer, static_cast<std::size_t>(w.at - buffer));
}

Text integerToText(std::int16_t value) {
    char buffer[8];
    buffer[0] = value < 0 ? '-' : ' ';
    const int magnitude = value < 0 ? -static_cast<int>(value) : value;
    const char* end = std::to_chars(buffer + 1, buffer + sizeof buffer, magnitude).ptr;
    return Text(buffer, static_cast<std::size_t>(end - buffer));
}

std::size_t formatNumberField(char* out, NumericField field, float value) { return layOutNumber(out, field, value); }

std::size_t layOutAndKeep(char* out, NumericField field, float value, NumberFieldCache::Set& set) {
    const std::size_t length = layOutNumber(out, field, value);
    if (length <= sizeof set.slots[0].text) {
        set.slots[1] = set.slots[0];
        NumberFieldCache::Slot& slot = set.slots[0];
        slot.key = NumberFieldCache::cacheKey(std::bit_cast<std::uint32_t>(value), field);
        slot.length = static_cast<std::uint8_t>(length);
        std::memcpy(slot.text, out, length);
    }
    return length;
}

namespace {

constexpr int kIntegerWindow = 16;
static_assert(kIntegerWindow <= kLongestNumberField, "the integer's window goes out whole into the writer's room");

// An integer in a field without a point is its digits: no rounding, and with two or more
// positions never the exponent form (a sign and five digits overflow by four at most).
bool takesIntegerWindow(NumericField field) {
    return !field.point && field.fractionPositions == 0 && field.integerPositions >= 2 &&
           field.integerPositions <= kIntegerWindow;
}

// Any integer: laid out in a window of blanks that goes out whole, the digits from the right,
// then the sign, and a "%" in front when they do not fit. Zero fills its last position with the
// digit it is. Other fields go the general way.
[[gnu::noinline]] std::size_t layOutInteger(char* out, NumericField field, std::int16_t value) {
    // twin: layOutNumber
    if (!takesIntegerWindow(field)) return layOutNumber(out, field, value);
    const int P = field.integerPositions;
    const unsigned magnitude = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
    const int needed = (value < 0 ? 2 : 1) + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) +
                       (magnitude >= 10000);
    const int width = needed > P ? needed + 1 : P;
    char window[kIntegerWindow];
    std::memset(window, ' ', sizeof window);
    char* at = putDigitsBefore(window + width, magnitude);
    if (value < 0) *--at = '-';
    if (needed > P) window[0] = '%';
    std::memcpy(out, window, sizeof window);
    return static_cast<std::size_t>(width);
}

}  // namespace

std::size_t formatNumberField(char* out, NumericField field, std::int16_t value) {
    const int P = field.integerPositions;
    const unsigned magnitude = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
    const int digits = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000);
    // The usual integer: at most four digits, that fit with the sign in at least four positions.
    // twin: layOutNumber
    if (!takesIntegerWindow(field) || magnitude >= 10000 || P < 4 || digits + (value < 0 ? 1 : 0) > P) {
        return layOutInteger(out, field, value);
    }
    // The four characters that end the field at once, the first one the lowest byte: four digits
    // with their leading zeros made blanks; then the sign just before the digits. They are put
    // together in a register and written out once, so that nothing is read back from memory
    // just written in pieces.
    const auto high = loadLittleEndian<std::uint16_t>(kDigitPairs + 2 * (magnitude / 100));
    const auto low = loadLittleEndian<std::uint16_t>(kDigitPairs + 2 * (magnitude % 100));
    std::uint32_t four = high | static_cast<std::uint32_t>(low) << 16;
    const int zeros = 4 - digits;
    const std::uint32_t leading = zeros == 0 ? 0 : 0xFFFFFFFFu >> (32 - 8 * zeros);
    four = (four & ~leading) | (0x20202020u & leading);
    fillBlanks(out, kIntegerWindow);
    storeLittleEndian(out + P - 4, four);
    if (value < 0) out[P - 5 + zeros] = '-';
    return static_cast<std::size_t>(P);
}

void formatNumberField(std::string& out, NumericField field, float value) {
    char text[kLongestNumberField];
    out.append(text, formatNumberField(text, field, value));
}

void formatNumberField(std::string& out, NumericField field, std::int16_t value) {
    char text[kLongestNumberField];
    out.append(text, formatNumberField(text, field, value));
}

void formatStringField(std::string& out, int width, std::string_view text) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(width > 0 ? width : 0));
    formatStringField(out.data() + start, width, text);
}

std::optional<PatternField> nextPatternField(std::string_view pattern, std::size_t from) {
    bool tooWide = false;
    std::optional<PatternField> field = findPatternField(pattern, from, tooWide);
    if (tooWide) raiseError(5);
    return field;
}

FieldPattern scanFieldPattern(std::string_view text) {
    FieldPattern pattern;
    pattern.text = text;
    std::size_t from = 0;
    bool tooWide = false;
    std::string_view* literals = &pattern.leadingLiterals;
    while (std::optional<PatternField> field = findPatternField(text, from, tooWide)) {
        *literals = text.substr(from, field->start - from);
        pattern.pieces.push_back({*field, {}});
        literals = &pattern.pieces.back().literalsAfter;
        from = field->end;
        if (tooWide) {
            pattern.tooWide = true;
            return pattern;
        }
    }
    *literals = text.substr(from);
    return pattern;
}

}  // namespace sinedd
