#include "support/run_report.hpp"

#include <cstddef>

namespace sinedd::fuzzrun {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - at;
}

// The plain form of a single: a blank or "-", then digits with or without a point, or a
// mantissa and a two-digit exponent.
bool isPlainNumber(std::string_view text) {
    if (text.size() < 2 || (text[0] != ' ' && text[0] != '-')) return false;
    std::string_view rest = text.substr(1);
    const std::size_t e = rest.find('E');
    if (e != std::string_view::npos) {
        const std::string_view exponent = rest.substr(e + 1);
        if (exponent.size() != 3 || (exponent[0] != '+' && exponent[0] != '-') || digitsFrom(exponent, 1) != 2) {
            return false;
        }
        rest = rest.substr(0, e);
        if (rest.empty() || !isDigit(rest[0]) || rest[0] == '0') return false;
        if (rest.size() == 1) return true;
        return rest[1] == '.' && rest.size() > 2 && digitsFrom(rest, 2) == rest.size() - 2;
    }
    const std::size_t whole = digitsFrom(rest, 0);
    if (whole == rest.size()) return whole > 0 && (whole == 1 || rest[0] != '0');
    if (rest[whole] != '.' || (whole > 0 && rest[0] == '0')) return false;
    const std::size_t fraction = digitsFrom(rest, whole + 1);
    return fraction > 0 && whole + 1 + fraction == rest.size() && rest.back() != '0';
}

// A signed run of digits without leading zeros, as a field shows an integer part.
bool isSignedDigits(std::string_view text, bool allowMinus) {
    if (allowMinus && !text.empty() && text[0] == '-') text.remove_prefix(1);
    const std::size_t n = digitsFrom(text, 0);
    return n > 0 && n == text.size() && (n == 1 || text[0] != '0');
}

// "####" with a 16-bit integer: four characters right-aligned, or "%" and the number.
std::size_t dayOfYearField(std::string_view line, std::size_t at) {
    if (at < line.size() && line[at] == '%') {
        std::size_t end = at + 1;
        if (end < line.size() && line[end] == '-') ++end;
        const std::size_t n = digitsFrom(line, end);
        const std::size_t needed = end - at - 1 + n;
        if (n == 0 || line[end] == '0' || needed <= 4 || needed > 6) return 0;
        return end + n - at;
    }
    if (at + 4 > line.size()) return 0;
    std::string_view field = line.substr(at, 4);
    while (!field.empty() && field[0] == ' ') field.remove_prefix(1);
    return isSignedDigits(field, true) ? 4 : 0;
}

// "####.#": six characters, or "%" and the wider number, or "%" and the exponent form.
std::size_t numberField(std::string_view line, std::size_t at) {
    auto fixed = [](std::string_view field) {
        if (field.size() < 3 || field[field.size() - 2] != '.' || !isDigit(field.back())) return false;
        return isSignedDigits(field.substr(0, field.size() - 2), true);
    };
    if (at < line.size() && line[at] == '%') {
        // %·123.5E+06 or %-100.0E+05
        if (at + 11 <= line.size() && line[at + 7] == 'E') {
            const std::string_view f = line.substr(at + 1, 10);
            if ((f[0] == ' ' || f[0] == '-') && digitsFrom(f, 1) == 3 && f[1] != '0' && f[4] == '.' &&
                isDigit(f[5]) && (f[7] == '+' || f[7] == '-') && digitsFrom(f, 8) == 2) {
                return 11;
            }
            return 0;
        }
        std::size_t end = at + 1;
        if (end < line.size() && line[end] == '-') ++end;
        const std::size_t n = digitsFrom(line, end);
        if (n == 0 || line[end] == '0' || end + n + 2 > line.size() || line[end + n] != '.' ||
            !isDigit(line[end + n + 1])) {
            return 0;
        }
        const std::size_t length = end + n + 2 - at;
        // A value that fits the six characters is never written in the wide form.
        const std::size_t needed = (line[at + 1] == '-' ? 1 : 0) + n;
        return needed > 4 && needed <= 8 ? length : 0;
    }
    if (at + 6 > line.size()) return 0;
    std::string_view field = line.substr(at, 6);
    while (!field.empty() && field[0] == ' ') field.remove_prefix(1);
    // A value below 1 shows a "0" before the point whenever there is room for it.
    return fixed(field) ? 6 : 0;
}

// The day line that starts at `at`; gives its length without the line end, or 0.
std::size_t dayLine(std::string_view report, std::size_t at, std::string& why) {
    // The date: nine characters of any kind but the zero byte, which the reader drops.
    if (at + 10 > report.size()) return why = "a day line cut short in its date", 0;
    for (std::size_t i = at; i < at + 9; ++i) {
        if (report[i] == '\0') return why = "a zero byte in a date", 0;
    }
    std::size_t p = at + 9;
    if (report[p++] != ',') return why = "no comma after the date", 0;
    const std::size_t doy = dayOfYearField(report, p);
    if (doy == 0) return why = "a day-of-year field out of shape", 0;
    p += doy;
    if (p >= report.size() || report[p++] != ',') return why = "no comma after the day of year", 0;
    for (int field = 0; field < 5; ++field) {
        const std::size_t n = numberField(report, p);
        if (n == 0) return why = "a number field out of shape", 0;
        p += n;
        if (field < 4) {
            if (p >= report.size() || report[p++] != ',') return why = "no comma after a number field", 0;
        }
    }
    if (report.substr(p, 2) != "\r\n") return why = "a day line that does not end in CR LF", 0;
    return p - at;
}

}  // namespace

std::optional<std::string> reportFault(std::string_view report, std::vector<std::string>& dayLines) {
    dayLines.clear();
    if (report.empty()) return std::nullopt;
    const std::size_t titleEnd = report.find("\r\n");
    if (titleEnd == std::string_view::npos) return "no line end after the title";
    const std::string_view title = report.substr(0, titleEnd);
    if (title.find('\r') != std::string_view::npos || title.find('\n') != std::string_view::npos) {
        return "a lone line-end byte in the title";
    }
    if (title.empty() || title[0] != ' ') return "a title that does not start with a blank";
    // The title ends with the four station numbers, each after ", ".
    std::string_view rest = title;
    for (int n = 0; n < 4; ++n) {
        const std::size_t comma = rest.rfind(", ");
        if (comma == std::string_view::npos) return "a title without its four numbers";
        if (!isPlainNumber(rest.substr(comma + 2))) return "a title number out of shape";
        rest = rest.substr(0, comma);
    }
    std::size_t at = titleEnd + 2;
    if (report.substr(at, kReportHeading.size()) != kReportHeading) return "no heading line after the title";
    at += kReportHeading.size();
    while (at < report.size()) {
        std::string why;
        const std::size_t length = dayLine(report, at, why);
        if (length == 0) return why + " at byte " + std::to_string(at);
        dayLines.emplace_back(report.substr(at, length));
        // Without an overflowing field a day line is 49 characters.
        if (length != 49 && dayLines.back().find('%', 9) == std::string::npos) {
            return "a day line of " + std::to_string(length) + " characters without an overflowing field";
        }
        at += length + 2;
    }
    return std::nullopt;
}

}  // namespace sinedd::fuzzrun
