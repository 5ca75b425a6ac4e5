#include "season/columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sinedd::season::testing {
namespace {

std::vector<std::string_view> split(std::string_view line, char separator = ',') {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = line.find(separator);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) return fields;
        line.remove_prefix(at + 1);
    }
}

// The header rows of the exports growers download, as their services describe them, and the
// columns each gives (numbered from 0).
TEST(ColumnNames, TheHeaderRowsOfTheServicesExports) {
    struct Case {
        const char* service;
        const char* header;
        char separator;
        DateForm form;
        std::array<std::size_t, 3> date;
        std::size_t maximum, minimum;
    };
    const Case cases[] = {
        {"national network, quotes taken off", "STATION,NAME,DATE,TMAX,TMAX_ATTRIBUTES,TMIN,TMIN_ATTRIBUTES", ',',
         DateForm::Single, {2, 0, 0}, 3, 5},
        {"Canadian service: Date/Time beside its parts, flags beside values",
         "Longitude (x),Latitude (y),Station Name,Climate ID,Date/Time,Year,Month,Day,Data Quality,Max Temp (\xC2\xB0"
         "C),Max Temp Flag,Min Temp (\xC2\xB0"
         "C),Min Temp Flag,Mean Temp (\xC2\xB0"
         "C)",
         ',', DateForm::Single, {4, 0, 0}, 9, 11},
        {"gridded point extraction: a year and its day", "year,yday,dayl (s),prcp (mm/day),srad (W/m^2),swe (kg/m^2),tmax (deg c),tmin (deg c),vp (Pa)",
         ',', DateForm::YearDay, {0, 1, 0}, 6, 7},
        {"satellite point service by month and day", "YEAR,MO,DY,T2M_MAX,T2M_MIN", ',', DateForm::YearMonthDay, {0, 1, 2}, 3, 4},
        {"satellite point service by day of year", "YEAR,DOY,T2M_MAX,T2M_MIN", ',', DateForm::YearDay, {0, 1, 0}, 2, 3},
        {"reanalysis point service", "time,temperature_2m_max (\xC2\xB0"
         "C),temperature_2m_min (\xC2\xB0"
         "C)",
         ',', DateForm::Single, {0, 0, 0}, 1, 2},
        {"European service with indicator columns", "date,ind,maxtp,ind,mintp,igmin,gmin,ind,rain", ',', DateForm::Single,
         {0, 0, 0}, 2, 4},
        {"European service with quality levels, blanks around names",
         "STATIONS_ID;MESS_DATUM;QN_3;  FX;  FM;QN_4; RSK;RSKF; SDK;SHK_TAG;  NM; VPM;  PM; TMK; UPM; TXK; TNK; TGK;eor",
         ';', DateForm::Single, {1, 0, 0}, 15, 16},
        {"state network, minimum first", "Date,tmin (degrees F),tmax (degrees F)", ',', DateForm::Single, {0, 0, 0}, 2, 1},
        {"state network, the date named day", "station,day,max_temp_f,min_temp_f,precip,snow,snowd", ',',
         DateForm::Single, {1, 0, 0}, 2, 3},
        {"state network with a qc column after each value",
         "Stn Id,Stn Name,CIMIS Region,Date,Jul,ETo (in),qc,Precip (in),qc,Max Air Temp (F),qc,Min Air Temp (F),qc", ',',
         DateForm::Single, {3, 0, 0}, 9, 11},
        {"state network by year, month and day", "STID,STNM,YEAR,MONTH,DAY,TMAX,TMIN", ',', DateForm::YearMonthDay,
         {2, 3, 4}, 5, 6},
        {"gridded service, sources beside values", "latitude,longitude,YYYY-MM-DD,max_temp,max_temp_source,min_temp,min_temp_source",
         ',', DateForm::Single, {2, 0, 0}, 3, 5},
        {"snow network", "Date,Air Temperature Maximum (degF),Air Temperature Minimum (degF)", ',', DateForm::Single,
         {0, 0, 0}, 1, 2},
        {"sinedd's own headings", "CalDate,DOY,Tmax,Tmin", ',', DateForm::Single, {0, 0, 0}, 2, 3},
        {"a time column beside the date", "Date,Time,Tmax,Tmin", ',', DateForm::Single, {0, 0, 0}, 2, 3},
        {"a flag named in brackets", "Date,Tmax,Tmax (flag),Tmin,Tmin [QC]", ',', DateForm::Single, {0, 0, 0}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        const HeaderLook look = lookAtHeader(split(c.header, c.separator));
        ASSERT_TRUE(look.columns.has_value()) << look.ambiguity << look.partial;
        EXPECT_EQ(look.columns->date.form, c.form);
        for (std::size_t i = 0; i < (c.form == DateForm::Single ? 1u : c.form == DateForm::YearDay ? 2u : 3u); ++i) {
            EXPECT_EQ(look.columns->date.at[i], c.date[i]) << "date part " << i;
        }
        EXPECT_EQ(look.columns->maximum, c.maximum);
        EXPECT_EQ(look.columns->minimum, c.minimum);
    }
}

TEST(ColumnNames, TwoColumnsForOneThingOrTooFewAreNoHeaderRow) {
    struct Case {
        const char* header;
        const char* ambiguity;
        const char* partial;
    };
    const Case cases[] = {
        {"date,tmax,TMAX (\xC2\xB0"
         "F),tmin",
         "column 2 (\"tmax\") and column 3 (\"TMAX (\xC2\xB0"
         "F)\") could both be the maximum",
         ""},
        {"Date,Obs Date,Tmax,Tmin", "column 1 (\"Date\") and column 2 (\"Obs Date\") could both be the date", ""},
        // A name's control bytes are written out: the message stays one plain line.
        {"date,Tmax\x7F,TX,tmin", "column 2 (\"Tmax\\x7F\") and column 3 (\"TX\") could both be the maximum", ""},
        {"YEAR,DOY,DOY,T2M_MAX,T2M_MIN", "column 2 (\"DOY\") and column 3 (\"DOY\") could both be the day of the year", ""},
        {"YEAR,T2M_MAX,T2M_MIN", "", "names a year, a maximum and a minimum but no day of the year, nor a month and a day"},
        {"Station,Tmax,Tmin", "", "names a maximum and a minimum but no date"},
        {"date,tmax,tavg", "", "names a date and a maximum but no minimum"},
        {"obs date,low", "", "names a date and a minimum but no maximum"},
        // Flags and qualities are never values: what is left names only a date.
        {"Date,Max Temp Flag,Min Temp Flag", "", ""},
        {"Station 7,45.5,-120.25", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const HeaderLook look = lookAtHeader(split(c.header));
        EXPECT_FALSE(look.columns.has_value());
        EXPECT_EQ(look.ambiguity, c.ambiguity);
        EXPECT_EQ(look.partial, c.partial);
    }
}

TEST(ColumnNames, PlainFormsAndFlags) {
    EXPECT_EQ(plainColumnName("Max Temp (\xC2\xB0"
                              "C)"),
              "maxtemp");
    EXPECT_EQ(plainColumnName("Date/Time"), "datetime");
    EXPECT_EQ(plainColumnName(" T.Max [F] "), "tmax");
    EXPECT_EQ(plainColumnName("temperature_2m_max"), "temperature2mmax");
    for (const char* flag : {"Max Temp Flag", "QN_4", "qn3", "ind", "max_temp_source", "TMAX_ATTRIBUTES", "Q_TX", "Data Quality", "tmax qc", "Tmin (flag)"}) {
        EXPECT_TRUE(isFlagColumn(flag)) << flag;
    }
    for (const char* value : {"TMAX", "T2M_MAX", "TXK", "maxtp", "Max Temp (\xC2\xB0"
                                                                   "C)",
                              "QNH", "tmin (degrees F)"}) {
        EXPECT_FALSE(isFlagColumn(value)) << value;
    }
}

TEST(ColumnNames, TheUnitANameGivesItsValues) {
    constexpr auto C = TemperatureUnit::Celsius;
    constexpr auto F = TemperatureUnit::Fahrenheit;
    constexpr auto K = TemperatureUnit::Kelvin;
    const std::pair<const char*, std::optional<TemperatureUnit>> cases[] = {
        {"Max Temp (\xC2\xB0"
         "C)",
         C},
        {"Max Temp (\xB0"
         "C)",
         C},   // a degree sign in Latin-1
        {"tmax (deg c)", C},
        {"tmin (degrees F)", F},
        {"temperature_2m_max (\xC2\xB0"
         "C)",
         C},
        {"Tmax [degC]", C},
        {"TMAX_F", F},
        {"max_temp_c", C},
        {"tmax degF", F},
        {"Tmin deg F", F},
        {"TMAXF", F},
        {"Max Air Temp (F)", F},
        {"Tmax (K)", K},
        {"tmax_kelvin", K},
        // No unit: a K at the end is a name's own letter, not kelvins.
        {"TXK", std::nullopt},
        {"tmax_k", std::nullopt},
        {"T2M_MAX", std::nullopt},
        {"maxtp", std::nullopt},
        {"TMAX", std::nullopt},
        {"prcp (mm/day)", std::nullopt},
    };
    for (const auto& [name, unit] : cases) EXPECT_EQ(unitOfColumnName(name), unit) << name;
}

TEST(ColumnsOption, ParsedAndFoundOnAHeaderRow) {
    std::string error;
    const auto byName = parseColumnsOption("YEAR+DOY, T2M_MAX ,t2m min", error);
    ASSERT_TRUE(byName.has_value()) << error;
    EXPECT_FALSE(choosesByNumbersOnly(*byName));
    std::string problem;
    const auto found = resolveColumnsOption(*byName, split("LAT,YEAR,DOY,T2M_MAX,T2M_MIN"), problem);
    ASSERT_TRUE(found.has_value()) << problem;
    EXPECT_EQ(found->date.form, DateForm::YearDay);
    EXPECT_EQ(found->date.at[0], 1u);
    EXPECT_EQ(found->date.at[1], 2u);
    EXPECT_EQ(found->maximum, 3u);
    EXPECT_EQ(found->minimum, 4u);

    const auto byNumber = parseColumnsOption("1+2+3,5,4", error);
    ASSERT_TRUE(byNumber.has_value()) << error;
    EXPECT_TRUE(choosesByNumbersOnly(*byNumber));
    const auto numbered = resolveColumnsOption(*byNumber, {}, problem);
    ASSERT_TRUE(numbered.has_value());
    EXPECT_EQ(numbered->date.form, DateForm::YearMonthDay);
    EXPECT_EQ(numbered->date.at[2], 2u);
    EXPECT_EQ(numbered->maximum, 4u);
    EXPECT_EQ(numbered->minimum, 3u);

    const auto absent = parseColumnsOption("Date,Max Temp,TX", error);
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(resolveColumnsOption(*absent, split("Date,Max Temp (\xC2\xB0"
                                                     "C),Min Temp (\xC2\xB0"
                                                     "C)"),
                                      problem));
    EXPECT_EQ(problem, "no column is named \"TX\"");
    EXPECT_FALSE(resolveColumnsOption(*absent, split("Date,Max Temp (\xC2\xB0"
                                                     "C),Max Temp (\xC2\xB0"
                                                     "F),TX"),
                                      problem));
    EXPECT_EQ(problem, "column 2 (\"Max Temp (\xC2\xB0"
                       "C)\") and column 3 (\"Max Temp (\xC2\xB0"
                       "F)\") both answer to \"Max Temp\"");

    const std::pair<const char*, const char*> refused[] = {
        {"date,tmax", "not three columns (DATE,MAX,MIN) but 2"},
        {"0,1,2", "column numbers start at 1"},
        {"date,,tmin", "a column with no name or number"},
        {"a+b+c+d,x,y", "a date of 4 parts (one column, YEAR+DOY or YEAR+MONTH+DAY)"},
    };
    for (const auto& [text, message] : refused) {
        EXPECT_FALSE(parseColumnsOption(text, error).has_value()) << text;
        EXPECT_EQ(error, message) << text;
    }
}

}  // namespace
}  // namespace sinedd::season::testing
