#include "season/summary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "season/texts.hpp"

namespace sinedd::season::testing {
namespace {

TEST(Summary, ColumnsLineUpForATerminal) {
    const std::vector<std::vector<std::string>> cells = {
        {"station", "season", "first", "last", "days", "missing", "total", "reached_250"},
        {"north", "2000-01-01", "2000-01-01", "2000-12-31", "366", "0", "4321.5", "2000-05-01"},
        {"a,b", "2001-01-01", "2001-01-01", "2001-01-31", "31", "12", "7", "-"},
    };
    EXPECT_EQ(summaryColumns(cells),
              "station  season      first       last        days  missing   total  reached_250\n"
              "north    2000-01-01  2000-01-01  2000-12-31   366        0  4321.5  2000-05-01\n"
              "a,b      2001-01-01  2001-01-01  2001-01-31    31       12       7  -\n");
    EXPECT_EQ(summaryCsv(cells).substr(summaryCsv(cells).rfind('\n', summaryCsv(cells).size() - 2) + 1),
              "\"a,b\",2001-01-01,2001-01-01,2001-01-31,31,12,7,-\n");
}

// Widths are counted in characters: a name with an é is as wide as it looks.
TEST(Summary, ColumnsAreAsWideAsTheirCharacters) {
    const std::vector<std::vector<std::string>> cells = {
        {"station", "total"},
        {"caf\xC3\xA9s", "1"},
        {"cafes", "22"},
    };
    EXPECT_EQ(summaryColumns(cells),
              "station  total\n"
              "caf\xC3\xA9s    1\n"
              "cafes    22\n");
}

// A field with a line end of any kind is quoted, or it would split the row.
TEST(Summary, AFieldWithALineEndOrAQuoteIsQuoted) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\rb", "\"a\rb\""}, {"a\nb", "\"a\nb\""}, {"a\"b", "\"a\"\"b\""}, {"a,b", "\"a,b\""}, {"a;b", "a;b"},
    };
    for (const auto& [field, csv] : cases) {
        EXPECT_EQ(summaryCsv({{field, "1"}}), csv + ",1\n") << plainLine(field);
    }
}

}  // namespace
}  // namespace sinedd::season::testing
