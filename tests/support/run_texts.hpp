// The texts that tests of whole runs build weather files and expected output from: a station
// header, the screen's column heading, the report's column heading and its head for the base
// name SITE1, and text repeated for many days.
#pragma once

#include <string>

namespace sinedd::testing {

inline const std::string kStationHeader = "Station 7,45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n";
inline const std::string kScreenHeading = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD";
inline const std::string kScreenHeadingLine = kScreenHeading + "\r\n";
inline const std::string kReportHeadingLine = "  CalDate, DOY,    Tx,    Tn,   DDL,   DDu,    DD\r\n";
inline const std::string kSite1ReportHead = " SITE1,  45.5, -120.25,  350,  2000\r\n" + kReportHeadingLine;

inline std::string repeated(const std::string& text, int count) {
    std::string all;
    all.reserve(text.size() * static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

}  // namespace sinedd::testing
