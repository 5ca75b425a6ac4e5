#include "platform/directory.hpp"

#include <gtest/gtest.h>

#include "support/process.hpp"

namespace sinedd::platform {
namespace {

TEST(Wildcard, MatchesNameAndExtensionPartByPart) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"SITE1.CSV", "*.csv", true},
        {"site1.csv", "*.CSV", true},
        {"Site1.CsV", "*.csv", true},
        {"SITE1.CSVX", "*.csv", false},
        {"SITE1.CS", "*.csv", false},
        {"SITE1", "*.csv", false},
        {"A.B.CSV", "*.csv", true},
        {"SITE1.CSV", "SITE?.CSV", true},
        {"SITE.CSV", "SITE?.CSV", true},
        {"SITE12.CSV", "SITE?.CSV", false},
        // Within a part, what follows "*" plays no part.
        {"SITE1.CSV", "S*X.CSV", true},
        {"SITE1", "*", true},
        {"SITE1.CSV", "*", false},
        {"SITE1.CSV", "*.*", true},
        {"SITE1", "*.*", true},
        // An empty name part stands for "*.*".
        {"SITE1.CSV", ".txt", true},
        {"SITE1.CSV", "", true},
        // Only ASCII letters are folded: code 142 is not code 132.
        {"\x8E" "B.CSV", "\x84" "b.csv", false},
        {"\x8E" "B.CSV", "\x8E" "b.csv", true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

TEST(CodePage437Names, UnicodeBecomesItsCodeAndEverythingElseAQuestionMark) {
    struct Case {
        std::string utf8;
        std::string codes;
    };
    const Case cases[] = {
        {"WEATHER", "WEATHER"},
        {"caf\xC3\xA9", "caf\x82"},
        {"\xC3\x84rger", "\x8Erger"},
        {"\xE2\x96\x91", "\xB0"},
        {"\xE6\x97\xA5", "?"},
        {"a\x1b" "b", "a?b"},
        {"a\x7f", "a?"},
        {"\xFF" "x", "?x"},
        {"\xC3", "?"},
        {"\xC0\xAF", "??"},
        {"\xED\xA0\x80", "???"},
        {"\xF0\x9F\x98\x80", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(toCodePage437(c.utf8), c.codes) << testing::visible(c.utf8);
}

}  // namespace
}  // namespace sinedd::platform
