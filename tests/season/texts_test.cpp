#include "season/texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace sinedd::season {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(XmlText, MarkupEscapedAndNothingAnXmlReaderRefuses) {
    const std::pair<std::string, std::string> cases[] = {
        {"south & co <x> \"q\" 'a'", "south &amp; co &lt;x&gt; &quot;q&quot; &apos;a&apos;"},
        {"Max (\xC2\xB0" "C) \xE2\x82\xAC \xF0\x9F\x8C\xA1", "Max (\xC2\xB0" "C) \xE2\x82\xAC \xF0\x9F\x8C\xA1"},
        // A name of Latin-1 bytes, a lead byte cut short, an overlong form and a surrogate.
        {"lat\xE9", "lat" + kReplacement},
        {"\xE2\x82", kReplacement + kReplacement},
        {"\xC0\xAF", kReplacement + kReplacement},
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        // C0 but tab and line feed, DEL, C1, and the noncharacters; U+FFFD and U+FFFC stay.
        {"ctl\x1B\x7F\r\tok\n", "ctl" + kReplacement + kReplacement + kReplacement + "\tok\n"},
        {"c1\xC2\x85\xC2\x9F", "c1" + kReplacement + kReplacement},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xEF\xBF\xBC", kReplacement + kReplacement + kReplacement + "\xEF\xBF\xBC"},
        // The controls of direction, written out where they cannot be kept apart.
        {"a\xE2\x80\xAE" "fdp.exe", "a\\u202Efdp.exe"},
        {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8F", "\\u202A\\u2066\\u2069\xE2\x80\x8F"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(xmlEscaped(text), escaped) << plainLine(text);
}

// A name is isolated from the text around it, and an override in it is shown, not obeyed.
TEST(PageText, ANameIsIsolatedAndItsControlsOfDirectionShown) {
    EXPECT_EQ(isolatedInPage("a\xE2\x80\xAE" "fdp.exe <b>"), "<bdi>a\\u202Efdp.exe &lt;b&gt;</bdi>");
    EXPECT_EQ(isolatedInPage("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), "<bdi>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</bdi>");
    EXPECT_EQ(isolatedInPage("nc\xEF\xBF\xBE"), "<bdi>nc" + kReplacement + "</bdi>");
}

TEST(PlainLine, NothingATerminalWouldObeyOrShowAsSomethingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain caf\xC3\xA9 \xF0\x9F\x8C\xA1", "plain caf\xC3\xA9 \xF0\x9F\x8C\xA1"},
        {"a\r\nb\tc\x1B[31m\x7F", "a\\r\\nb\\tc\\x1B[31m\\x7F"},
        {"c1\xC2\x9B" "31m", "c1\\xC2\\x9B31m"},
        {"a\xE2\x80\xAE" "fdp.exe", "a\\u202Efdp.exe"},
        {"\xE2\x81\xA7x\xE2\x80\xAC", "\\u2067x\\u202C"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "\\uFFFE\\uFFFF"},
        // Bytes that are not UTF-8 are written out, not passed to the terminal to guess at.
        {"lat\xE9", "lat\\xE9"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(plainLine(text), plain) << plain;
}

TEST(SpreadsheetText, AFormulaIsDefusedAndANumberIsNot) {
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"-2+3", "'-2+3"},
        {"+cmd", "'+cmd"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"-5", "-5"},
        {"+1.5e3", "+1.5e3"},
        {"station-2", "station-2"},
        {"", ""},
    };
    for (const auto& [text, defused] : cases) EXPECT_EQ(defusedForSpreadsheet(text), defused) << plainLine(text);
}

}  // namespace
}  // namespace sinedd::season
