/*
 * Checks the mapping between the 256 character codes and Unicode in both directions. One test
 * walks the codes, decoding each glyph's UTF-8 to a code point and mapping that point back; the
 * other compares chosen glyphs with values written by hand, which would expose a table that is
 * consistent but wrong.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sinedd::platform {
namespace {

// Decodes one UTF-8 sequence that must make up the whole text; -1 when it does not.
long decodeWhole(std::string_view s) {
    // Reads the first byte before any length check, so the text must not be empty.
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length != s.size()) return -1;
    // The mask keeps the payload bits of the lead byte: for C3 A9 it is 0x1F, leaving 3, and the
    // loop then makes 3 * 64 + 0x29 = 0xE9.
    long value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return -1;
        value = (value << 6) | (c & 0x3F);
    }
    return value;
}

TEST(Cp437, EveryCodeIsOnePrintableCodePoint) {
    std::set<long> seen;
    for (int code = 1; code < 256; ++code) {
        const long point = decodeWhole(cp437ToUtf8(static_cast<std::uint8_t>(code)));
        ASSERT_GE(point, 0) << "code " << code << " is not one UTF-8 character";
        // No glyph may be a control character of the terminal (C0, DEL or C1).
        EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point < 0xA0)) << "code " << code << " gives U+" << std::hex
                                                                       << point;
        EXPECT_TRUE(seen.insert(point).second) << "code " << code << " repeats U+" << std::hex << point;
        // Codes 1 to 31 and 127 have glyphs but no way back: their code points must give -1.
        EXPECT_EQ(unicodeToCp437(static_cast<char32_t>(point)), code >= 32 && code < 127 ? code : (code >= 128 ? code : -1))
            << "code " << code;
    }
    // Kept out of the loop because its blank would repeat that of code 32.
    EXPECT_EQ(cp437ToUtf8(0), " ");
}

TEST(Cp437, KnownGlyphs) {
    struct Row {
        int code;
        const char* utf8;
    };
    const Row rows[] = {
        {1, "\u263A"},  {2, "\u263B"},  {3, "\u2665"},  {7, "\u2022"},  {12, "\u2640"}, {13, "\u266A"},
        {27, "\u2190"}, {28, "\u221F"}, {29, "\u2194"}, {30, "\u25B2"}, {31, "\u25BC"}, {65, "A"},
        {127, "\u2302"}, {128, "\u00C7"}, {176, "\u2591"}, {196, "\u2500"}, {219, "\u2588"},
        {225, "\u00DF"}, {227, "\u03C0"}, {248, "\u00B0"}, {254, "\u25A0"}, {255, "\u00A0"},
    };
    for (const Row& row : rows) EXPECT_EQ(cp437ToUtf8(static_cast<std::uint8_t>(row.code)), row.utf8) << row.code;
    EXPECT_EQ(unicodeToCp437(U'\u00E9'), 130);
    EXPECT_EQ(unicodeToCp437(U'\u20AC'), -1);  // the euro sign has no code here
}

}  // namespace
}  // namespace sinedd::platform
