/*
 * Checks which positions findColumns gives for the date, maximum and minimum in a row of header
 * names, and that it gives no result when the row does not name all three.
 */
#include "season/columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sinedd::season::testing {
namespace {

TEST(ColumnNames, AreMatchedWithoutCaseBlanksOrUnits) {
    struct Case {
        std::vector<std::string_view> names;
        // Zero-based positions in names, in this order whatever the order of the row: "TMIN",
        // "TMAX", "DATE" gives 2, 1, 0.
        std::size_t date, maximum, minimum;
    };
    const Case cases[] = {
        {{"date", "tmax", "tmin"}, 0, 1, 2},
        {{"TMIN", "TMAX", "DATE"}, 2, 1, 0},
        {{"CalDate", "Tx", "Tn"}, 0, 1, 2},
        {{"station", "day", "High", "Low"}, 1, 2, 3},
        {{"Max Temp (°C)", "Min Temp (°C)", "Obs_Date"}, 2, 0, 1},
        {{"tmax_f", "tmin_f", "date"}, 2, 0, 1},
        {{"date", "max_temp [F]", "mintemp degF"}, 0, 1, 2},
        {{"Date", "Maximum Temperature (F)", "Minimum Temperature (F)"}, 0, 1, 2},
        {{"Date", "Min Air Temperature (F)", "Max Air Temperature (F)"}, 0, 2, 1},
        {{"Date", "Air Max", "Air Min", "Air Mean"}, 0, 1, 2},
        // The first of two candidates wins.
        {{"date", "max", "tmax", "min", "caldate"}, 0, 1, 3},
    };
    for (const Case& c : cases) {
        const auto found = findColumns(c.names);
        // Must be an ASSERT, as found is dereferenced below; a failure here ends the test, so
        // later cases do not run.
        ASSERT_TRUE(found.has_value()) << c.names[0];
        EXPECT_EQ(found->date, c.date) << c.names[0];
        EXPECT_EQ(found->maximum, c.maximum) << c.names[0];
        EXPECT_EQ(found->minimum, c.minimum) << c.names[0];
    }
    // A mean cannot stand in for the missing minimum.
    EXPECT_FALSE(findColumns({"date", "tmax", "tavg"}).has_value());
    // A station line, a name and then numbers, must not pass for a header row.
    EXPECT_FALSE(findColumns({"Station 7", "45.5", "-120.25"}).has_value());
}

}  // namespace
}  // namespace sinedd::season::testing
