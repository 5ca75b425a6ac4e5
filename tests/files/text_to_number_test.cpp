#include "files/text_to_number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "core/errors.hpp"
#include "support/fixed_stream.hpp"
#include "support/samples.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

struct Row {
    std::string text;
    double value;
};

// Bit for bit, so that a negative zero or a neighbouring double shows up.
void expectValues(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE("text \"" + row.text + "\"");
        const double got = textToNumber(row.text);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(row.value))
            << "got " << std::hexfloat << got << ", expected " << row.value;
    }
}

void expectErrors(int number, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        EXPECT_RAISES(number, textToNumber(text));
    }
}

TEST(TextToNumber, DecimalForm) {
    expectValues({
        {"12.5", 12.5},
        {"  -3", -3.0},
        {"\t\n 5", 5.0},
        {"1 000", 1000.0},
        {"- 5", -5.0},
        {"1\r\n2\t3", 123.0},
        {"+5", 5.0},
        {"1.2.3", 1.2},
        {"12abc", 12.0},
        {"1,5", 1.0},
        {"abc", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"--5", 0.0},
        {"-0", 0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"007", 7.0},
        {"0.000123", 0.000123},
        {"1e3", 1000.0},
        {"2D2", 200.0},
        {"1d 2", 100.0},
        {"1E", 1.0},
        {"1E+2", 100.0},
        {"1E - 2", 0.01},
        {"1E2.5", 100.0},
        {"5E-400", 0.0},
        {"-5E-400", 0.0},
    });
}

TEST(TextToNumber, AmpersandForm) {
    expectValues({
        {"&H1F", 31.0},
        {"&h1f", 31.0},
        {"&HFFFF", -1.0},
        {"&H8000", -32768.0},
        {"&H7FFF", 32767.0},
        {"&H10000", 65536.0},
        {"&HFFFFFFFF", -1.0},
        {"&H80000000", -2147483648.0},
        {"&H00000000000000000001", 1.0},  // leading zeros do not make it wider
        {"&17", 15.0},
        {"&O17", 15.0},
        {"&o177777", -1.0},
        {"&18", 1.0},
        {"&H1G", 1.0},
        {"&H", 0.0},
        {"&", 0.0},
        {"&H 1F", 0.0},  // no blanks inside this form
        {"  &H1F", 31.0},
    });
    // More than 32 bits denote no integer at all.
    expectErrors(6, {"&H100000000", "&O40000000000", "&HFFFFFFFFFF"});
}

TEST(TextToNumber, TypeMarks) {
    expectValues({
        {"7%", 7.0},
        {"7 %", 7.0},
        {"7%abc", 7.0},
        {"1.5#", 1.5},
        {"1.5!", 1.5},
        {"-32768%", -32768.0},
        {"32767%", 32767.0},
        {"2147483647&", 2147483647.0},
        {"-2147483648&", -2147483648.0},
        {"5@", 5.0},
        {"1.2345@", 1.2345},
        {"922337203685477.5807@", 922337203685477.5807},
        {"&HFFFF%", -1.0},
        {"&H10000&", 65536.0},
        {"&H10000 %", 65536.0},  // the mark must follow the digits at once
        {"-%", 0.0},
    });
    expectErrors(13, {"2.5%", "40000%", "32768%", "-32769%", "1E2%", "1.%", "2147483648&", "1.5&", "1E0&",
                      "1.23456@", "1.23450@", "1E2@", "922337203685477.5808@", "-922337203685477.5808@",
                      "12345678901234567890@", "&H10000%"});
    // The value is made before the mark is looked at.
    expectErrors(6, {"1E400%"});
}

// The digits become a 19-digit integer times a power of ten, scaled in the 64-bit
// significand and then rounded to the nearest double.
TEST(TextToNumber, Scaling) {
    expectValues({
        // 6249979066121302517 needs 63 bits: rounded to a double first, then divided by
        // 10^18, it would end in ...d4.
        {"6.249979066121302517", 0x1.8fffa8326b3d5p+2},
        // The exact value lies less than half an extended unit above the midpoint between
        // ...b22 and ...b23: the extended value is the midpoint, which goes to the even one.
        {"3.479936078524944465", 0x1.bd6e8ba0b7b22p+1},
        // The same beyond the exactly representable powers of ten.
        {"9615689451031363614E-318", 0x1.9c21bb0d3c1dcp-994},
        {"1.2345678901234567E300", 1.2345678901234567E300},
        // The 20th significant digit is not seen: 2^53 + 1 exactly, a tie that goes to even,
        // while the 19-digit text lies above it.
        {"9007199254740993.0001", 0x1p53},
        {"9007199254740993.001", 0x1.0000000000001p+53},
        // Before the point the 20th digit only raises the power: 1844674407370957824 x 10 is
        // the midpoint (2^53 + 13) x 2^11, which goes down to even.
        {"18446744073709578241", 0x1.0000000000006p+64},
        {"1" + std::string(240, '0') + "E-240", 1.0},
        {"0." + std::string(240, '0') + "1E241", 1.0},
        // Tiny values: nearest denormal or zero, silently.
        {"2.4703282292062327E-324", 0.0},
        {"2.4703282292062328E-324", 0x1p-1074},
        {"3E-324", 0x1p-1074},
        {"1E-323", 0x1p-1073},
        {"-1E-330", 0.0},
        {"1.7976931348623155E308", 0x1.ffffffffffffep+1023},
        // The exponent's digits stop at 32767 instead of wrapping round.
        {"1E-65536", 0.0},
        {"1E-99999999999999999999", 0.0},
    });
    expectErrors(6, {"1E400", "-1E400", "1E320", "1.7976931348623157E308", "-1.7976931348623157E308", "1E65536",
                     "1E99999999999999999999"});
}

TEST(TextToNumber, LooksAtMost255CharactersAfterTheLeadingBlanks) {
    expectValues({
        {"1" + std::string(253, ' ') + "2", 12.0},
        {"1" + std::string(254, ' ') + "2", 1.0},
        {std::string(300, ' ') + "1" + std::string(253, ' ') + "2", 12.0},
        {"2.5" + std::string(252, ' ') + "%", 2.5},
    });
    EXPECT_RAISES(13, textToNumber("2.5" + std::string(251, ' ') + "%"));
}

// A plain decimal ("-12.5") takes a short way; a blank after it sends the same digits through
// the general rule, which must give the same double, bit for bit.
TEST(TextToNumber, PlainDecimalsAgreeWithTheGeneralRule) {
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 19);
        std::string text = random() % 3 == 0 ? "-" : (random() % 5 == 0 ? "+" : "");
        const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 2)) - 1;
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        const double plain = textToNumber(text);
        const double general = textToNumber(text + " ");
        ASSERT_EQ(std::bit_cast<std::uint64_t>(plain), std::bit_cast<std::uint64_t>(general)) << text;
    }
}

// The rule's scaling where 10^|power| is exact in the format, one operation of it, is the
// exact conversion in integers, whatever the mantissa: 19 digits as the rule fills them, short
// ones, and the mantissas around powers of two and ties.
TEST(TextToNumber, OneOperationScalesAsTheExactConversion) {
    testing::FixedStream stream(20270301);
    const auto check = [](std::uint64_t mantissa, int power) {
        const ExtendedBits exact = scaleExactly<SoftExtended>(mantissa, power).bits();
        ASSERT_EQ(scaleByPowerOfTen<SoftExtended>(mantissa, power).bits(), exact) << mantissa << "e" << power;
        ASSERT_EQ(scaleExactly<Extended>(mantissa, power).bits(), exact) << mantissa << "e" << power;
        ASSERT_EQ(scaleByPowerOfTen<Extended>(mantissa, power).bits(), exact) << mantissa << "e" << power;
    };
    for (int power = -27; power <= 27; ++power) {
        for (const std::uint64_t mantissa : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{1} << 63, ~std::uint64_t{0},
                                             std::uint64_t{9999999999999999999u}, std::uint64_t{1000000000000000000u}}) {
            check(mantissa, power);
        }
        for (int i = 0; i < 2000; ++i) {
            const std::uint64_t digits = 1000000000000000000u + stream.below(9000000000000000000u);
            check(digits, power);
            const std::uint64_t shift = stream.below(64);
            check(stream.next() >> shift | 1u, power);
        }
    }
}

#if SINEDD_HAS_NATIVE_EXTENDED
// Beyond 10^27 the exact conversion is the C library's correctly rounded one on this machine's
// extended format, over the whole range of the rule's powers.
TEST(TextToNumber, ExactConversionIsTheLibrarysOnTheX87) {
    testing::FixedStream stream(20270302);
    for (int power = -346; power <= 314; ++power) {
        for (int i = 0; i < 40; ++i) {
            const std::uint64_t mantissa = 1000000000000000000u + stream.below(9000000000000000000u);
            char text[48];
            std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(mantissa), power);
            const long double expected = std::strtold(text, nullptr);
            ExtendedBits bits;
            std::memcpy(&bits.significand, &expected, 8);
            std::memcpy(&bits.signAndExponent, reinterpret_cast<const unsigned char*>(&expected) + 8, 2);
            ASSERT_EQ(scaleExactly<SoftExtended>(mantissa, power).bits(), bits) << text;
        }
    }
}
#endif

template <class Real>
std::string valueOrError(const std::string& text) {
    try {
        const double value = textToNumberIn<Real>(text);
        char shown[24];
        std::snprintf(shown, sizeof shown, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
        return shown;
    } catch (const RunError& error) {
        return "error " + std::to_string(error.number);
    }
}

// The texts of a fixed stream give the x87's doubles (or errors) on every machine: the hash of
// what the software type and the programs' type give is the one the x87 gives, and on x86-64 each
// text is compared as well.
TEST(TextToNumber, FixedStreamOfTextsGivesTheX87sHash) {
    testing::FixedStream stream(20270303);
    testing::ResultHash soft;
    testing::ResultHash chosen;
    for (int i = 0; i < 100000; ++i) {
        const std::string text = testing::numberText(stream);
        const std::string result = valueOrError<SoftExtended>(text);
        soft.add(result);
        chosen.add(valueOrError<Extended>(text));
#if SINEDD_HAS_NATIVE_EXTENDED
        ASSERT_EQ(result, valueOrError<NativeExtended>(text)) << "\"" << text << "\"";
#endif
    }
    EXPECT_EQ(soft.value, 0xc28c593c7b7133a9u) << "the software type's hash: 0x" << std::hex << soft.value;
    EXPECT_EQ(chosen.value, 0xc28c593c7b7133a9u) << "the programs' type's hash: 0x" << std::hex << chosen.value;
}

// A short text's word holds its first byte lowest on every machine, so that two texts share a
// key only when they are the same.
TEST(SingleTextCache, AShortTextsWordHoldsItsFirstByteLowest) {
    const auto byHand = [](const std::string& text) {
        std::uint64_t word = 0;
        const std::size_t n = text.size();
        const auto put = [&](std::size_t at) { word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at])) << (8 * at); };
        if (n >= 4) {
            for (std::size_t at = 0; at < n; ++at) put(at);
        } else {
            put(0);
            put(n / 2);
            put(n - 1);
        }
        return word;
    };
    for (const std::string text : {"1", "12", "123", "1234", "50.25", "10.21", "70.27", "-12.5", "1234567", "-1234.56"}) {
        EXPECT_EQ(shortTextBytes(text.data(), text.size()), byHand(text)) << text;
    }
    // Texts that differ only in the order of their bytes are told apart.
    SingleTextCache cache;
    EXPECT_EQ(singleOfText("50.25", cache), 50.25f);
    EXPECT_EQ(singleOfText("10.21", cache), 10.21f);
    EXPECT_EQ(singleOfText("70.27", cache), 70.27f);
}

// The value of a text, or the number of the error it raises.
std::string outcome(const std::function<float()>& convert) {
    try {
        const float value = convert();
        return std::to_string(std::bit_cast<std::uint32_t>(value));
    } catch (const RunError& error) {
        return "!" + std::to_string(error.number);
    }
}

// Through the cache, a text gives what its conversion gives, the first time and every time
// after, among several thousand texts that share slots and push each other out: texts of every
// length around the longest kept, texts that differ in one byte anywhere, and texts that raise.
TEST(SingleTextCache, GivesWhatTheConversionGives) {
    std::vector<std::string> texts;
    for (int tenths = -1000; tenths <= 1000; ++tenths) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
        texts.emplace_back(text);
    }
    for (int day = 0; day <= 400; ++day) texts.push_back(std::to_string(day));
    for (const char* text : {"", " ", "1e39", "-1e39", "3.4e38", "1%", "1.5%", "&H7FFF", "&HFFFF", "12,5", "1\0"}) {
        texts.emplace_back(text);
    }
    texts.push_back(std::string("1\0", 2));
    texts.push_back(std::string("\0" "1", 2));
    for (std::size_t length = 1; length <= 10; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, '1');
            text[at] = '2';
            texts.push_back(text);
            text[at] = '.';
            texts.push_back(text);
        }
    }
    SingleTextCache cache;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& text : texts) {
            const std::string expected = outcome([&] { return storeSingle(textToNumber(text)); });
            ASSERT_EQ(outcome([&] { return singleOfText(text, cache); }), expected)
                << "\"" << text << "\", round " << round + 1;
        }
    }
}

// Texts that the cache's own set function puts in one set, so that a lookup has to tell them
// apart by the whole key. For each length that is kept and each place in it: two texts that
// share the bytes before the place and differ after it, and two that share the bytes after it
// and differ before (two bytes or more differ, as a single byte's own small steps never land in
// one set), each pair with different values, then a third text of the set that pushes one out.
// A lookup that compares only the low or only the high part of the word, or the length alone,
// gives one text's value for the other here.
TEST(SingleTextCache, TextsOfOneSetAreToldApartByTheWholeKey) {
    const std::string fixedBytes = "0123456789";
    const std::string freeBytes = "0123456789.-+eE%& ";
    SingleTextCache cache;
    const auto setOf = [&](const std::string& text) {
        return &setOfText(cache, shortTextBytes(text.data(), text.size()), text.size());
    };
    const auto value = [](const std::string& text) { return outcome([&] { return storeSingle(textToNumber(text)); }); };
    std::mt19937_64 random(20261224);
    const auto pick = [&](const std::string& from) { return from[static_cast<std::size_t>(random() % from.size())]; };
    for (std::size_t length = 2; length <= SingleTextCache::kLongestText; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const bool differAfter : {true, false}) {
                const std::size_t first = differAfter ? at : 0;
                const std::size_t last = differAfter ? length : at;
                if (last - first < 2 || last - first == length) continue;
                std::vector<std::string> texts;
                for (int tries = 0; tries < 400000 && texts.empty(); ++tries) {
                    std::string a(length, '0');
                    for (char& c : a) c = pick(fixedBytes);
                    std::string b = a;
                    for (std::size_t i = first; i < last; ++i) {
                        a[i] = pick(freeBytes);
                        b[i] = pick(freeBytes);
                    }
                    if (a == b || setOf(a) != setOf(b) || value(a) == value(b)) continue;
                    texts = {a, b};
                }
                ASSERT_EQ(texts.size(), 2u) << "no two texts of " << length << " bytes share a set, differing in bytes "
                                            << first << " to " << last - 1;
                for (int tries = 0; tries < 400000 && texts.size() == 2; ++tries) {
                    std::string c(1 + random() % SingleTextCache::kLongestText, '0');
                    for (char& ch : c) ch = pick(freeBytes);
                    if (setOf(c) == setOf(texts[0]) && c != texts[0] && c != texts[1]) texts.push_back(c);
                }
                ASSERT_EQ(texts.size(), 3u);
                for (const std::size_t i : {0, 1, 0, 1, 2, 0, 2, 1, 1, 0}) {
                    ASSERT_EQ(outcome([&] { return singleOfText(texts[i], cache); }), value(texts[i]))
                        << "\"" << texts[i] << "\" among \"" << texts[0] << "\", \"" << texts[1] << "\", \"" << texts[2]
                        << "\", which share a set";
                }
            }
        }
    }
}

}  // namespace
}  // namespace sinedd
