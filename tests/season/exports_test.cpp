// The daily exports growers download, read as they come: a few days in the shape of each
// service's published format (metadata lines, their own names, dates, separators, missing
// values and units), the refusals of what cannot be read, and --columns and --unit.
//
// The days have minima at or above 0 and the default thresholds (0 and 1000), so that each
// day's degree-days are the single nearest the mean of its maximum and minimum, worked out by
// hand; those of converted values were worked out apart, with numpy's float32 and float64.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "season/columns.hpp"
#include "season_fixture.hpp"

namespace sinedd::season::testing {
namespace {

constexpr auto kCelsius = TemperatureUnit::Celsius;
constexpr auto kFahrenheit = TemperatureUnit::Fahrenheit;

struct Export {
    const char* service;
    std::string bytes;
    std::string rows;                       // the station CSV's rows
    std::vector<std::string> messages;      // every message, whole
    std::optional<TemperatureUnit> unit;    // the file's own
};

class Exports : public ::testing::TestWithParam<Export> {};

TEST_P(Exports, AreReadAsDownloaded) {
    const Export& e = GetParam();
    const ReadOutcome outcome = readText(e.bytes);
    ASSERT_FALSE(outcome.result.unreadable) << outcome.result.failure;
    EXPECT_EQ(rowsOf(outcome.csv), e.rows);
    EXPECT_EQ(outcome.result.messages, e.messages);
    EXPECT_EQ(outcome.result.fileUnit, e.unit);
    EXPECT_EQ(outcome.result.unit, e.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Services, Exports,
    ::testing::Values(
        // Quoted fields, attributes with commas inside their quotes, no unit said.
        Export{"NationalNetwork",
               "\"STATION\",\"NAME\",\"DATE\",\"TMAX\",\"TMAX_ATTRIBUTES\",\"TMIN\",\"TMIN_ATTRIBUTES\"\n"
               "\"USC00000001\",\"FARM TOWN, CA US\",\"2020-01-01\",\"55\",\"H,,7,0800\",\"37\",\"H,,7,0800\"\n"
               "\"USC00000001\",\"FARM TOWN, CA US\",\"2020-01-02\",\"57\",\",,7,0800\",\"41\",\",,7,0800\"\n"
               "\"USC00000001\",\"FARM TOWN, CA US\",\"2020-01-03\",\"60\",\",,7,0800\",\"\",\"\"\n",
               "2020-01-01,1,55,37,46,0,46,2020-01-01,46\n"
               "2020-01-02,2,57,41,49,0,49,2020-01-01,95\n"
               "2020-01-03,3,60,,,,,2020-01-01,95\n",
               {"wx.csv:4: 2020-01-03: the minimum is empty; the day is missing"},
               std::nullopt},
        // A byte-order mark, the date beside its parts, a flag beside each value: an "E" that must
        // never be read as the value, an "M" beside a missing one.
        Export{"CanadianService",
               "\xEF\xBB\xBF\"Longitude (x)\",\"Latitude (y)\",\"Station Name\",\"Climate ID\",\"Date/Time\",\"Year\","
               "\"Month\",\"Day\",\"Data Quality\",\"Max Temp (\xC2\xB0" "C)\",\"Max Temp Flag\",\"Min Temp (\xC2\xB0" "C)\","
               "\"Min Temp Flag\",\"Mean Temp (\xC2\xB0" "C)\",\"Mean Temp Flag\"\r\n"
               "\"-75.70\",\"45.40\",\"EXPERIMENTAL FARM\",\"6100001\",\"2020-07-01\",\"2020\",\"07\",\"01\",\"\",\"28.5\",\"\","
               "\"16.5\",\"\",\"22.5\",\"\"\r\n"
               "\"-75.70\",\"45.40\",\"EXPERIMENTAL FARM\",\"6100001\",\"2020-07-02\",\"2020\",\"07\",\"02\",\"\",\"\",\"M\","
               "\"15.0\",\"\",\"\",\"M\"\r\n"
               "\"-75.70\",\"45.40\",\"EXPERIMENTAL FARM\",\"6100001\",\"2020-07-03\",\"2020\",\"07\",\"03\",\"\",\"30.0\",\"E\","
               "\"18.0\",\"\",\"24.0\",\"\"\r\n",
               "2020-07-01,183,28.5,16.5,22.5,0,22.5,2020-01-01,22.5\n"
               "2020-07-02,184,,15,,,,2020-01-01,22.5\n"
               "2020-07-03,185,30,18,24,0,24,2020-01-01,46.5\n",
               {"wx.csv:3: 2020-07-02: the maximum is empty; the day is missing"},
               kCelsius},
        // Metadata first, a year and its day written 2020.0 and 364.0, and a calendar of 365 days
        // that leaves out 31 December of a leap year: that day is a gap like any other.
        Export{"GriddedPointExtraction",
               "Latitude: 35.9621  Longitude: -84.2916\n"
               "X & Y on Lambert Conformal Conic: 1,094,424.11 -1,264,062.58\n"
               "Tile: 11014\n"
               "Elevation: 245 meters\n"
               "All years; all variables; software version 4.0; data version 4.0.\n"
               "How to cite: see the service's page\n"
               "\n"
               "year,yday,dayl (s),prcp (mm/day),srad (W/m^2),swe (kg/m^2),tmax (deg c),tmin (deg c),vp (Pa)\n"
               "2020.0,364.0,34560.0,0.0,200.0,0.0,10.5,2.5,720.0\n"
               "2020.0,365.0,34560.0,0.0,210.0,0.0,12.5,4.5,840.0\n"
               "2021.0,1.0,34560.0,0.0,180.0,0.0,8.0,1.0,650.0\n",
               "2020-12-29,364,10.5,2.5,6.5,0,6.5,2020-01-01,6.5\n"
               "2020-12-30,365,12.5,4.5,8.5,0,8.5,2020-01-01,15\n"
               "2020-12-31,366,,,,,,2020-01-01,15\n"
               "2021-01-01,1,8,1,4.5,0,4.5,2021-01-01,4.5\n",
               {"wx.csv:11: no line for the day 2020-12-31; it is missing"},
               kCelsius},
        // A header block that gives the unit and the missing value; a year, month and day.
        Export{"SatellitePointService",
               "-BEGIN HEADER-\n"
               "Point service, native resolution daily data\n"
               "Dates (month/day/year): 07/01/2020 through 07/03/2020\n"
               "Location: Latitude  40.0000   Longitude -90.0000\n"
               "Elevation from the reanalysis: average for 0.5 x 0.625 degree lat/lon region = 185.93 meters\n"
               "The value for missing source data that cannot be computed or is outside of the sources availability "
               "range: -999\n"
               "Parameter(s):\n"
               "T2M_MAX     Temperature at 2 Meters Maximum (C)\n"
               "T2M_MIN     Temperature at 2 Meters Minimum (C)\n"
               "-END HEADER-\n"
               "YEAR,MO,DY,T2M_MAX,T2M_MIN\n"
               "2020,7,1,30.5,18.5\n"
               "2020,7,2,-999.0,17.25\n"
               "2020,7,3,31.25,19.75\n",
               "2020-07-01,183,30.5,18.5,24.5,0,24.5,2020-01-01,24.5\n"
               "2020-07-02,184,,17.25,,,,2020-01-01,24.5\n"
               "2020-07-03,185,31.25,19.75,25.5,0,25.5,2020-01-01,50\n",
               {"wx.csv:13: 2020-07-02: the maximum is missing (\"-999.0\"); the day is missing"},
               kCelsius},
        Export{"SatellitePointServiceByDayOfYear",
               "-BEGIN HEADER-\n"
               "T2M_MAX     Temperature at 2 Meters Maximum (C)\n"
               "-END HEADER-\n"
               "YEAR,DOY,T2M_MAX,T2M_MIN\n"
               "2020,183,30.5,18.5\n"
               "2020,184,31.25,19.75\n",
               "2020-07-01,183,30.5,18.5,24.5,0,24.5,2020-01-01,24.5\n"
               "2020-07-02,184,31.25,19.75,25.5,0,25.5,2020-01-01,50\n",
               {},
               kCelsius},
        // The location as a first table, then a blank line and the days under "time".
        Export{"ReanalysisPointService",
               "latitude,longitude,elevation,utc_offset_seconds,timezone,timezone_abbreviation\n"
               "52.52,13.419998,38.0,0,GMT,GMT\n"
               "\n"
               "time,temperature_2m_max (\xC2\xB0" "C),temperature_2m_min (\xC2\xB0" "C)\n"
               "2020-07-01,24.5,12.5\n"
               "2020-07-02,26.0,14.0\n"
               "2020-07-03,22.0,10.0\n",
               "2020-07-01,183,24.5,12.5,18.5,0,18.5,2020-01-01,18.5\n"
               "2020-07-02,184,26,14,20,0,20,2020-01-01,38.5\n"
               "2020-07-03,185,22,10,16,0,16,2020-01-01,54.5\n",
               {},
               kCelsius},
        // A station block, the unit said only in the lines that describe the columns, indicator
        // columns between the values, dates as 01-jan-1942 in either case.
        Export{"EuropeanServiceWithIndicators",
               "Station Name: AIRPORT\r\n"
               "Station Height: 71 M \r\n"
               "Latitude:53.428  ,Longitude: -6.241\r\n"
               "\r\n"
               "\r\n"
               "date:  -  00 to 00 Hours (utc)\r\n"
               "maxtp: -  Maximum Air Temperature (C)\t\r\n"
               "mintp:  -  Minimum  Air Temperature (C)\r\n"
               "ind: -  Indicator\r\n"
               "\r\n"
               "date,ind,maxtp,ind,mintp,igmin,gmin,ind,rain\r\n"
               "01-jan-1942,0,9.5,0,4.5,0,2.2,0,0.0\r\n"
               "02-jan-1942,0,11.0,0,6.0,0,3.4,0,0.1\r\n"
               "03-JAN-1942,0,10.5,0,6.5,0,4.0,2,0.0\r\n",
               "1942-01-01,1,9.5,4.5,7,0,7,1942-01-01,7\n"
               "1942-01-02,2,11,6,8.5,0,8.5,1942-01-01,15.5\n"
               "1942-01-03,3,10.5,6.5,8.5,0,8.5,1942-01-01,24\n",
               {},
               kCelsius},
        // Semicolons with decimal points, blanks around every field, YYYYMMDD, -999 for missing
        // values, quality levels beside them, no unit said.
        Export{"EuropeanServiceWithSemicolons",
               "STATIONS_ID;MESS_DATUM;QN_3;  FX;  FM;QN_4; RSK;RSKF; SDK;SHK_TAG;  NM; VPM;  PM; TMK; UPM; TXK; TNK; TGK;eor\n"
               "         44;20200701;   10;   8.1;   2.9;    3;   0.0;   0;  12.083;   0;   2.9;  14.6; 1012.80;  19.5;  "
               "68.79;  25.5;  13.5;  10.2;eor\n"
               "         44;20200702;   10;-999;   3.1;    3;   0.3;   6;   6.117;   0;   6.3;  15.7; 1010.98;  17.9;  "
               "79.75;-999;  14.1;  12.4;eor\n"
               "         44;20200703;   10;  10.2;   3.9;    3;   1.2;   6;   4.783;   0;   7.0;  15.8; 1006.39;  17.6;  "
               "80.00;  20.0;  12.0;  11.3;eor\n",
               "2020-07-01,183,25.5,13.5,19.5,0,19.5,2020-01-01,19.5\n"
               "2020-07-02,184,,14.1,,,,2020-01-01,19.5\n"
               "2020-07-03,185,20,12,16,0,16,2020-01-01,35.5\n",
               {"wx.csv:3: 2020-07-02: the maximum is missing (\"-999\"); the day is missing"},
               std::nullopt},
        // Ten lines about the grid cell, one of them naming the variables; the unit in the names.
        Export{"GriddedStateService",
               "Time Series Data\n"
               "Location: Lat: 38.5000   Lon: -121.7000   Elev: 18ft\n"
               "Climate variables: tmin,tmax\n"
               "Spatial resolution: 4km\n"
               "Period: 2020-07-01 - 2020-07-03\n"
               "Dataset: AN81d\n"
               "Day definition: 24 hours ending at 1200 UTC on the day shown\n"
               "Grid Cell Interpolation: Off\n"
               "Time series generated: 2021-Jan-15\n"
               "Details: see the dataset's documents\n"
               "Date,tmin (degrees F),tmax (degrees F)\n"
               "2020-07-01,55.5,90.5\n"
               "2020-07-02,57.0,95.0\n"
               "2020-07-03,-9999.0,92.0\n",
               "2020-07-01,183,90.5,55.5,73,0,73,2020-01-01,73\n"
               "2020-07-02,184,95,57,76,0,76,2020-01-01,149\n"
               "2020-07-03,185,92,,,,,2020-01-01,149\n",
               {"wx.csv:14: 2020-07-03: the minimum is missing (\"-9999.0\"); the day is missing"},
               kFahrenheit},
        // The date under "day", the unit at the end of each name, M for missing.
        Export{"StateNetwork",
               "station,day,max_temp_f,min_temp_f,precip,snow,snowd\n"
               "AMW,2020-07-01,88,66,0.00,M,M\n"
               "AMW,2020-07-02,M,64,0.10,M,M\n"
               "AMW,2020-07-03,90,70,0.00,M,M\n",
               "2020-07-01,183,88,66,77,0,77,2020-01-01,77\n"
               "2020-07-02,184,,64,,,,2020-01-01,77\n"
               "2020-07-03,185,90,70,80,0,80,2020-01-01,157\n",
               {"wx.csv:3: 2020-07-02: the maximum is missing (\"M\"); the day is missing"},
               kFahrenheit},
        // Dates with the same time of day on every row, as hourly services write their daily
        // values; a European spreadsheet's decimal commas beside semicolons.
        Export{"DateTimesAndDecimalCommas",
               "time;tmax (\xC2\xB0" "C);tmin (\xC2\xB0" "C)\n"
               "2020-07-01T00:00;24,5;12,5\n"
               "2020-07-02T00:00;26;14.0\n",
               "2020-07-01,183,24.5,12.5,18.5,0,18.5,2020-01-01,18.5\n"
               "2020-07-02,184,26,14,20,0,20,2020-01-01,38.5\n",
               {},
               kCelsius}),
    [](const ::testing::TestParamInfo<Export>& e) { return std::string(e.param.service); });

// A value outside the plausible air temperatures of the file's unit is missing, with its line
// and value; a file that says nothing of its unit takes the widest range; a marker the metadata
// states counts for its file.
TEST(Exports, ImplausibleValuesAndStatedMarkersAreMissing) {
    const ReadOutcome celsius =
        readText("date,tmax (C),tmin (C)\n2020-07-01,61,20\n2020-07-02,60,0\n2020-07-03,-90,-90\n");
    // The ends of the range are plausible.
    EXPECT_EQ(rowsOf(celsius.csv),
              "2020-07-01,183,,20,,,,2020-01-01,0\n"
              "2020-07-02,184,60,0,30,0,30,2020-01-01,30\n"
              "2020-07-03,185,-90,-90,0,0,0,2020-01-01,30\n");
    ASSERT_EQ(celsius.result.messages.size(), 1u);
    EXPECT_EQ(celsius.result.messages[0],
              "wx.csv:2: 2020-07-01: the maximum 61 is outside the plausible air temperatures in \xC2\xB0"
              "C (-90 to 60); the day is missing");

    const ReadOutcome unknown = readText("date,tmax,tmin\n2020-07-01,140,20\n2020-07-02,141,20\n2020-07-03,9999.9,20\n");
    ASSERT_EQ(unknown.result.messages.size(), 2u);
    EXPECT_EQ(unknown.result.messages[0],
              "wx.csv:3: 2020-07-02: the maximum 141 is outside the plausible air temperatures (-130 to 140); the day "
              "is missing");
    EXPECT_EQ(unknown.result.messages[1],
              "wx.csv:4: 2020-07-03: the maximum 9999.9 is outside the plausible air temperatures (-130 to 140); the "
              "day is missing");

    const ReadOutcome stated = readText(
        "# Missing value: -8888\n# missing data: x\ndate,tmax,tmin\n2020-07-01,-8888.0,20\n2020-07-02,X,20\n"
        "2020-07-03,-8888.5,20\n");
    ASSERT_EQ(stated.result.messages.size(), 3u);
    EXPECT_EQ(stated.result.messages[0], "wx.csv:4: 2020-07-01: the maximum is missing (\"-8888.0\"); the day is missing");
    EXPECT_EQ(stated.result.messages[1], "wx.csv:5: 2020-07-02: the maximum is missing (\"X\"); the day is missing");
    // Not the marker, but no temperature either.
    EXPECT_EQ(stated.result.messages[2],
              "wx.csv:6: 2020-07-03: the maximum -8888.5 is outside the plausible air temperatures (-130 to 140); the "
              "day is missing");

    // A count is no marker: 3 stays a temperature.
    const ReadOutcome count = readText("Missing days: 3\ndate,tmax,tmin\n2020-07-01,10,3\n");
    EXPECT_TRUE(count.result.messages.empty());
    EXPECT_EQ(rowsOf(count.csv), "2020-07-01,183,10,3,6.5,0,6.5,2020-01-01,6.5\n");
}

// Every numeric marker in every decimal form, and one of --missing, are missing days, never 0;
// a number that merely comes near one is a temperature.
TEST(Exports, NumericMarkersInAnyDecimalForm) {
    for (const char* marker : {"-99", "-99.0", "-99.9", "-99.90", " -999", "-999.0", "-999.9", "-9999", "-9999.0", "-9999.9", "-0999"}) {
        const ReadOutcome outcome = readText(std::string("date,tmax,tmin\n2020-07-01,20,") + marker + "\n");
        ASSERT_EQ(outcome.result.messages.size(), 1u) << marker;
        EXPECT_NE(outcome.result.messages[0].find("the minimum is missing"), std::string::npos) << outcome.result.messages[0];
        EXPECT_EQ(rowsOf(outcome.csv), "2020-07-01,183,20,,,,,2020-01-01,0\n") << marker;
    }
    const ReadOutcome near = readText("date,tmax,tmin\n2020-07-01,-98,-99.5\n");
    EXPECT_EQ(rowsOf(near.csv), "2020-07-01,183,-98,-99.5,0,0,0,2020-01-01,0\n");
    ReadSettings reading;
    reading.missingMarkers.add("-50");
    const ReadOutcome own = readText("date,tmax,tmin\n2020-07-01,20,-50.00\n", {}, reading);
    ASSERT_EQ(own.result.messages.size(), 1u);
    EXPECT_EQ(own.result.messages[0], "wx.csv:2: 2020-07-01: the minimum is missing (\"-50.00\"); the day is missing");
}

TEST(Exports, WhatCannotBeReadIsRefusedWithWhereAndWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        long line;
        std::string failure;
    };
    const Case cases[] = {
        {"metadata, then a header without a date",
         "Station: Farm\nElevation: 18 m\nStation,Tmax (F),Tmin (F)\nA,50,30\n", 0,
         "no header row naming a date, a maximum and a minimum: line 3 names a maximum and a minimum but no date; "
         "name the columns with --columns=DATE,MAX,MIN"},
        {"two maxima", "# export\ndate,tmax,TMAX (F),tmin\n2020-07-01,50,50,30\n", 2,
         "column 2 (\"tmax\") and column 3 (\"TMAX (F)\") could both be the maximum; name the columns with "
         "--columns=DATE,MAX,MIN"},
        {"the maximum and the minimum in two units", "date,tmax (C),tmin (F)\n2020-07-01,10,30\n", 1,
         "the maximum (\"tmax (C)\") is in \xC2\xB0" "C and the minimum (\"tmin (F)\") in \xC2\xB0" "F; the file is not read"},
        {"days without a header row", "2020-07-01,50,30\n2020-07-02,50,30\n", 1,
         "no header row naming a date, a maximum and a minimum, and no station header (a name, then numbers); name "
         "the columns with --columns=DATE,MAX,MIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOutcome outcome = readText(c.bytes);
        EXPECT_TRUE(outcome.result.unreadable);
        EXPECT_EQ(outcome.result.failureLine, c.line);
        EXPECT_EQ(outcome.result.failure, c.failure);
    }
    // A first line longer than the buffer is no header row either.
    const ReadOutcome huge = readText("\n" + std::string(kInputBuffer + 10, 'x') + "\ndate,tmax,tmin\n2020-07-01,50,30\n");
    EXPECT_TRUE(huge.result.unreadable);
    EXPECT_EQ(huge.result.failureLine, 2);
    EXPECT_EQ(huge.result.failure.rfind("a record longer than 1 MiB", 0), 0u) << huge.result.failure;
    // The header row is looked for in the first 200 lines, and no further.
    std::string late;
    for (int i = 0; i < 200; ++i) late += "note " + std::to_string(i) + "\n";
    const ReadOutcome far = readText(late + "date,tmax,tmin\n2020-07-01,50,30\n");
    EXPECT_TRUE(far.result.unreadable);
    EXPECT_EQ(far.result.failure,
              "no header row naming a date, a maximum and a minimum in the first 200 lines, and no station header (a "
              "name, then numbers); name the columns with --columns=DATE,MAX,MIN");
    const ReadOutcome near = readText(late.substr(late.find('\n') + 1) + "date,tmax,tmin\n2020-07-01,50,30\n");
    EXPECT_FALSE(near.result.unreadable) << near.result.failure;
}

// --columns takes the columns the guess would refuse or get wrong, by name or by number, a date
// in parts too; a file without a header row is read from its first line of days.
TEST(Exports, ColumnsTakesWhatTheGuessCannot) {
    struct Case {
        const char* option;
        std::string bytes;
        std::string rows;
    };
    const Case cases[] = {
        {"date,TMAX (F),tmin", "date,tmax,TMAX (F),tmin\n2020-07-01,1,50,30\n", "2020-07-01,183,50,30,40,0,40,2020-01-01,40\n"},
        {"Fecha,Maxima,Minima", "# Estacion: Granja\nFecha,Maxima,Minima\n2020-07-01,50,30\n",
         "2020-07-01,183,50,30,40,0,40,2020-01-01,40\n"},
        {"1,2,3", "2020-07-01,50,30\n2020-07-02,60,40\n",
         "2020-07-01,183,50,30,40,0,40,2020-01-01,40\n2020-07-02,184,60,40,50,0,50,2020-01-01,90\n"},
        {"1+2,4,3", "Station: Farm\nanno,giorno,minima,massima\n2020,183,30,50\n",
         "2020-07-01,183,50,30,40,0,40,2020-01-01,40\n"},
        {"a+m+g,massima,minima", "a;m;g;massima;minima\n2020;7;1;50,5;30,5\n",
         "2020-07-01,183,50.5,30.5,40.5,0,40.5,2020-01-01,40.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::string error;
        ReadSettings reading;
        reading.columns = parseColumnsOption(c.option, error);
        ASSERT_TRUE(reading.columns.has_value()) << error;
        const ReadOutcome outcome = readText(c.bytes, {}, reading);
        ASSERT_FALSE(outcome.result.unreadable) << outcome.result.failure;
        EXPECT_EQ(rowsOf(outcome.csv), c.rows);
        EXPECT_TRUE(outcome.result.messages.empty()) << outcome.result.messages.front();
    }
    std::string error;
    ReadSettings reading;
    reading.columns = parseColumnsOption("Date,TX,TN", error);
    const ReadOutcome absent = readText("# export\nDate,Max,Min\n2020-07-01,50,30\n", {}, reading);
    EXPECT_TRUE(absent.result.unreadable);
    EXPECT_EQ(absent.result.failure,
              "no line names every column --columns gives (line 2: no column is named \"TX\")");
}

// With --unit, a file in the other unit has each value converted once, as it is read; one in
// that unit is read as sinedd reads it, and one that says no unit is taken as it stands.
TEST(Exports, UnitConvertsAFileInTheOtherUnitAsItIsRead) {
    ReadSettings fahrenheit;
    fahrenheit.unit = kFahrenheit;
    // 28.5 C: (28.5 * 9 / 5 + 32) in doubles is 83.3, whose single is 83.30000305; 16.5 C is
    // 61.7 F, 61.70000076; their mean, 72.50000191, rounds to the single 72.5.
    const ReadOutcome celsius = readText("date,tmax (C),tmin (C)\n2020-07-01,28.5,16.5\n2020-07-02,30.0,18.0\n", {}, fahrenheit);
    EXPECT_EQ(rowsOf(celsius.csv),
              "2020-07-01,183,83.3,61.7,72.5,0,72.5,2020-01-01,72.5\n"
              "2020-07-02,184,86,64.4,75.2,0,75.2,2020-01-01,147.6999969482422\n");
    EXPECT_EQ(celsius.result.fileUnit, kCelsius);
    EXPECT_EQ(celsius.result.unit, kFahrenheit);

    ReadSettings toCelsius;
    toCelsius.unit = kCelsius;
    // 55 F: (55 - 32) * 5 / 9 = 12.777777777777779, single 12.777778; 37 F: 2.7777777; the mean
    // of the two singles rounds to 7.7777777.
    const ReadOutcome fahrenheitFile = readText("date,tmax (F),tmin (F)\n2020-01-01,55,37\n", {}, toCelsius);
    EXPECT_EQ(rowsOf(fahrenheitFile.csv), "2020-01-01,1,12.777778,2.7777777,7.7777777,0,7.7777777,2020-01-01,7.777777671813965\n");

    // In the wanted unit already, or of no unit said: the number rule's singles, unconverted.
    const ReadOutcome same = readText("date,tmax (F),tmin (F)\n2020-01-01,55,37\n", {}, fahrenheit);
    EXPECT_EQ(rowsOf(same.csv), "2020-01-01,1,55,37,46,0,46,2020-01-01,46\n");
    const ReadOutcome unsaid = readText("date,tmax,tmin\n2020-01-01,55,37\n", {}, toCelsius);
    EXPECT_EQ(rowsOf(unsaid.csv), "2020-01-01,1,55,37,46,0,46,2020-01-01,46\n");
    EXPECT_EQ(unsaid.result.fileUnit, std::nullopt);
    EXPECT_EQ(unsaid.result.unit, kCelsius);

    // The range is that of the file's own unit, checked before the conversion.
    const ReadOutcome implausible = readText("date,tmax (C),tmin (C)\n2020-07-01,70,16.5\n", {}, fahrenheit);
    ASSERT_EQ(implausible.result.messages.size(), 1u);
    EXPECT_NE(implausible.result.messages[0].find("the maximum 70 is outside the plausible air temperatures in \xC2\xB0" "C"),
              std::string::npos);
}

}  // namespace
}  // namespace sinedd::season::testing
