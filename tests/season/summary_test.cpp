#include "season/summary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "season/texts.hpp"
#include "season_fixture.hpp"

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
              "caf\xC3\xA9s        1\n"
              "cafes       22\n");
}

// The terminal and the page show totals with one decimal, as sinedd's report shows degree-days;
// the CSV keeps the shortest text that reads back to the same double. Three days of
// 40.15000152587890625 are 120.45000457763672 in all.
TEST(Summary, ShownTotalsHaveOneDecimalAndTheCsvTheWholeDouble) {
    SeasonSettings settings;
    settings.normal = true;
    const ReadOutcome outcome =
        readText("date,tmax (F),tmin (F)\n2000-01-01,50.2,30.1\n2000-01-02,50.2,30.1\n2000-01-03,50.2,30.1\n", settings);
    const SummaryCells shown = summaryCells({&outcome.result}, settings, Figures::Shown);
    const SummaryCells exact = summaryCells({&outcome.result}, settings);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], (std::vector<std::string>{"wx", "2000-01-01", "2000-01-01", "2000-01-03", "3", "0", "120.5", "F",
                                                  "0", "1000", "1/1", "false", "", ""}));
    EXPECT_EQ(exact[1][6], "120.45000457763672");
    EXPECT_EQ(shownTotal(0.04), "0.0");
    EXPECT_EQ(shownTotal(4897.700564682484), "4897.7");
    EXPECT_EQ(shownTotal(0.25), "0.2");   // a tie goes to the even digit, as the exact value is a tie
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
