#include "season/columns.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "season/texts.hpp"

namespace sinedd::season {

namespace {

// What a column holds. A "time" column is the date where no column is named as one and the
// date has no parts; a "day" column is the day of the month beside a year and a month, and
// otherwise the date, where nothing else is.
enum class Role { Date, Time, Day, Year, DayOfYear, Month, DayOfMonth, Maximum, Minimum };
constexpr int kRoles = 9;

struct KnownName {
    std::string_view plain;   // as plainColumnName makes it
    Role role;
};

// The names weather services and spreadsheets give these columns, as plainColumnName makes
// them. A name with a unit after it ("tmaxf", "maxtempdegc") needs no entry of its own: the unit
// is taken off before the table is asked.
constexpr KnownName kKnownNames[] = {
    // The date in one column.
    {"date", Role::Date}, {"dates", Role::Date}, {"caldate", Role::Date}, {"obsdate", Role::Date},
    {"datetime", Role::Date}, {"observationdate", Role::Date}, {"dateobs", Role::Date}, {"ymd", Role::Date},
    {"mdy", Role::Date}, {"localdate", Role::Date}, {"yyyymmdd", Role::Date}, {"messdatum", Role::Date},
    {"datum", Role::Date}, {"time", Role::Time}, {"valid", Role::Time}, {"timestamp", Role::Time},
    {"day", Role::Day},
    // Its parts.
    {"year", Role::Year}, {"yr", Role::Year}, {"yyyy", Role::Year},
    {"doy", Role::DayOfYear}, {"yday", Role::DayOfYear}, {"jday", Role::DayOfYear}, {"julianday", Role::DayOfYear},
    {"dayofyear", Role::DayOfYear}, {"julian", Role::DayOfYear}, {"jul", Role::DayOfYear},
    {"month", Role::Month}, {"mo", Role::Month}, {"mon", Role::Month}, {"mm", Role::Month}, {"mn", Role::Month},
    {"dy", Role::DayOfMonth}, {"dom", Role::DayOfMonth}, {"dayofmonth", Role::DayOfMonth},
    // The maximum.
    {"tmax", Role::Maximum}, {"tx", Role::Maximum}, {"max", Role::Maximum}, {"high", Role::Maximum},
    {"maxtemp", Role::Maximum}, {"maxt", Role::Maximum}, {"tempmax", Role::Maximum}, {"maximum", Role::Maximum},
    {"hi", Role::Maximum}, {"maxtemperature", Role::Maximum}, {"temperaturemax", Role::Maximum},
    {"maxairtemp", Role::Maximum}, {"airtempmax", Role::Maximum}, {"hightemp", Role::Maximum},
    {"tmpmax", Role::Maximum}, {"dailymax", Role::Maximum}, {"tmaxobs", Role::Maximum}, {"maxtmp", Role::Maximum},
    {"maximumtemperature", Role::Maximum}, {"maximumtemp", Role::Maximum}, {"maxairtemperature", Role::Maximum},
    {"maximumairtemperature", Role::Maximum}, {"airtemperaturemax", Role::Maximum}, {"airmax", Role::Maximum},
    {"airtemperaturemaximum", Role::Maximum}, {"temperaturemaximum", Role::Maximum}, {"tmx", Role::Maximum},
    {"t2mmax", Role::Maximum}, {"temperature2mmax", Role::Maximum}, {"maxtp", Role::Maximum},
    {"txk", Role::Maximum},
    // The minimum.
    {"tmin", Role::Minimum}, {"tn", Role::Minimum}, {"min", Role::Minimum}, {"low", Role::Minimum},
    {"mintemp", Role::Minimum}, {"mint", Role::Minimum}, {"tempmin", Role::Minimum}, {"minimum", Role::Minimum},
    {"lo", Role::Minimum}, {"mintemperature", Role::Minimum}, {"temperaturemin", Role::Minimum},
    {"minairtemp", Role::Minimum}, {"airtempmin", Role::Minimum}, {"lowtemp", Role::Minimum},
    {"tmpmin", Role::Minimum}, {"dailymin", Role::Minimum}, {"tminobs", Role::Minimum}, {"mintmp", Role::Minimum},
    {"minimumtemperature", Role::Minimum}, {"minimumtemp", Role::Minimum}, {"minairtemperature", Role::Minimum},
    {"minimumairtemperature", Role::Minimum}, {"airtemperaturemin", Role::Minimum}, {"airmin", Role::Minimum},
    {"airtemperatureminimum", Role::Minimum}, {"temperatureminimum", Role::Minimum}, {"tmn", Role::Minimum},
    {"t2mmin", Role::Minimum}, {"temperature2mmin", Role::Minimum}, {"mintp", Role::Minimum},
    {"tnk", Role::Minimum},
};

constexpr bool isPlainText(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Every entry as the lookup will meet it, and none twice: a name in the wrong form would never
// be found, and one given two roles would depend on the order of the table.
constexpr bool tableIsSound() {
    for (std::size_t i = 0; i < std::size(kKnownNames); ++i) {
        if (!isPlainText(kKnownNames[i].plain)) return false;
        for (std::size_t j = i + 1; j < std::size(kKnownNames); ++j) {
            if (kKnownNames[i].plain == kKnownNames[j].plain) return false;
        }
    }
    return true;
}
static_assert(tableIsSound(), "every known column name is plain and named once");

// Units that may stand at the end of a temperature's plain name, the longest first.
struct UnitSuffix {
    std::string_view text;
    TemperatureUnit unit;
};
constexpr UnitSuffix kUnitSuffixes[] = {
    {"degreesfahrenheit", TemperatureUnit::Fahrenheit}, {"degreescelsius", TemperatureUnit::Celsius},
    {"fahrenheit", TemperatureUnit::Fahrenheit},        {"celsius", TemperatureUnit::Celsius},
    {"degreesf", TemperatureUnit::Fahrenheit},          {"degreesc", TemperatureUnit::Celsius},
    {"degreef", TemperatureUnit::Fahrenheit},           {"degreec", TemperatureUnit::Celsius},
    {"degf", TemperatureUnit::Fahrenheit},              {"degc", TemperatureUnit::Celsius},
    {"f", TemperatureUnit::Fahrenheit},                 {"c", TemperatureUnit::Celsius},
};

// The words of a name that say it is no value: a flag, a quality, an indicator, a source.
constexpr std::string_view kFlagWords[] = {"flag",  "flags",     "quality",   "qc",        "ind",  "indicator",
                                           "source", "attributes", "attribute", "attr", "q"};

const KnownName* knownName(std::string_view plain) {
    for (const KnownName& known : kKnownNames) {
        if (known.plain == plain) return &known;
    }
    return nullptr;
}

struct Match {
    Role role;
    std::optional<TemperatureUnit> unit;   // the unit taken off the end of the name
};

std::optional<Match> matchName(std::string_view name) {
    if (isFlagColumn(name)) return std::nullopt;
    const std::string plain = plainColumnName(name);
    if (const KnownName* known = knownName(plain)) return Match{known->role, std::nullopt};
    for (const UnitSuffix& suffix : kUnitSuffixes) {
        if (plain.size() <= suffix.text.size() || !plain.ends_with(suffix.text)) continue;
        const KnownName* known = knownName(std::string_view(plain).substr(0, plain.size() - suffix.text.size()));
        if (known != nullptr && (known->role == Role::Maximum || known->role == Role::Minimum)) {
            return Match{known->role, suffix.unit};
        }
    }
    return std::nullopt;
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The name's words, outside brackets or all of them: runs of ASCII letters and digits, in lower case.
std::vector<std::string> wordsOf(std::string_view name, bool inBrackets = false) {
    std::vector<std::string> words;
    std::string word;
    int depth = 0;
    for (const char c : name) {
        if (c == '(' || c == '[') ++depth;
        if ((depth == 0 || inBrackets) && isAsciiAlphanumeric(c)) {
            word.push_back(lowered(c));
            continue;
        }
        if (c == ')' || c == ']') depth = std::max(depth - 1, 0);
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A name as a message shows it: on one line, its control bytes written out, cut short.
std::string quotedName(std::string_view name) { return "\"" + shown(name) + "\""; }

std::string columnLabel(std::size_t column, std::string_view name) {
    return "column " + std::to_string(column + 1) + " (" + quotedName(name) + ")";
}

// The columns a line names in each role.
struct Named {
    std::vector<std::size_t> of[kRoles];
    const std::vector<std::size_t>& operator[](Role role) const { return of[static_cast<int>(role)]; }
    std::vector<std::size_t>& operator[](Role role) { return of[static_cast<int>(role)]; }
};

}  // namespace

std::string plainColumnName(std::string_view name) {
    std::string plain;
    int bracketDepth = 0;
    for (const char c : name) {
        // A unit in brackets, "(°C)" or "[F]", says nothing about what the column is.
        if (c == '(' || c == '[') {
            ++bracketDepth;
            continue;
        }
        if (c == ')' || c == ']') {
            if (bracketDepth > 0) --bracketDepth;
            continue;
        }
        if (bracketDepth == 0 && isAsciiAlphanumeric(c)) plain.push_back(lowered(c));
    }
    return plain;
}

bool isFlagColumn(std::string_view name) {
    // In brackets too: "Tmax (flag)" would otherwise be "tmax".
    for (const std::string& word : wordsOf(name, true)) {
        if (std::find(std::begin(kFlagWords), std::end(kFlagWords), word) != std::end(kFlagWords)) return true;
        // "QN", "QN_4", "qn3": the quality levels of a family of columns.
        if (word.starts_with("qn") && std::all_of(word.begin() + 2, word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return true;
        }
    }
    return false;
}

std::optional<TemperatureUnit> unitOfColumnName(std::string_view name) {
    // In brackets: "(°C)", "[degF]", "(deg c)", "(degrees F)".
    std::size_t open = name.find_first_of("([");
    while (open != std::string_view::npos) {
        const std::size_t close = name.find_first_of(")]", open + 1);
        if (close == std::string_view::npos) break;
        if (const auto unit = parseTemperatureUnit(name.substr(open + 1, close - open - 1))) return unit;
        open = name.find_first_of("([", close + 1);
    }
    // As its last words: "max_temp_c", "tmax degF", "Tmin deg F", "tmax_kelvin".
    const std::vector<std::string> words = wordsOf(name);
    if (words.size() >= 2) {
        const std::string& last = words.back();
        const std::string& before = words[words.size() - 2];
        if (before == "deg" || before == "degree" || before == "degrees") {
            if (const auto unit = parseTemperatureUnit("deg " + last)) return unit;
        }
        if (last != "k") {
            if (const auto unit = parseTemperatureUnit(last)) return unit;
        }
    }
    // Run together with a known name: "TMAXF", "maxtempdegc".
    if (const auto match = matchName(name)) return match->unit;
    return std::nullopt;
}

HeaderLook lookAtHeader(const std::vector<std::string_view>& names) {
    Named named;
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (const auto match = matchName(names[column])) named[match->role].push_back(column);
    }
    HeaderLook look;
    auto twice = [&](const std::vector<std::size_t>& columns, std::string_view what) {
        look.ambiguity = columnLabel(columns[0], names[columns[0]]) + " and " + columnLabel(columns[1], names[columns[1]]) +
                         " could both be " + std::string(what);
    };
    // The date: a column named as one, else its parts, else a column of times, else one of days.
    std::optional<DateColumns> date;
    const bool yearAndMonth = !named[Role::Year].empty() && !named[Role::Month].empty();
    const std::vector<std::size_t>& dayOfMonth = named[Role::DayOfMonth].empty() ? named[Role::Day] : named[Role::DayOfMonth];
    if (!named[Role::Date].empty()) {
        if (named[Role::Date].size() > 1) twice(named[Role::Date], "the date");
        date = DateColumns{DateForm::Single, {named[Role::Date][0], 0, 0}};
    } else if (yearAndMonth && !dayOfMonth.empty()) {
        if (named[Role::Year].size() > 1) twice(named[Role::Year], "the year");
        if (named[Role::Month].size() > 1) twice(named[Role::Month], "the month");
        if (dayOfMonth.size() > 1) twice(dayOfMonth, "the day of the month");
        date = DateColumns{DateForm::YearMonthDay, {named[Role::Year][0], named[Role::Month][0], dayOfMonth[0]}};
    } else if (!named[Role::Year].empty() && !named[Role::DayOfYear].empty()) {
        if (named[Role::Year].size() > 1) twice(named[Role::Year], "the year");
        if (named[Role::DayOfYear].size() > 1) twice(named[Role::DayOfYear], "the day of the year");
        date = DateColumns{DateForm::YearDay, {named[Role::Year][0], named[Role::DayOfYear][0], 0}};
    } else if (!named[Role::Time].empty()) {
        if (named[Role::Time].size() > 1) twice(named[Role::Time], "the date");
        date = DateColumns{DateForm::Single, {named[Role::Time][0], 0, 0}};
    } else if (!named[Role::Day].empty()) {
        if (named[Role::Day].size() > 1) twice(named[Role::Day], "the date");
        date = DateColumns{DateForm::Single, {named[Role::Day][0], 0, 0}};
    }
    const bool maximum = !named[Role::Maximum].empty();
    const bool minimum = !named[Role::Minimum].empty();
    if (date && maximum && minimum) {
        if (named[Role::Maximum].size() > 1) twice(named[Role::Maximum], "the maximum");
        if (named[Role::Minimum].size() > 1) twice(named[Role::Minimum], "the minimum");
        if (look.ambiguity.empty()) look.columns = TableColumns{*date, named[Role::Maximum][0], named[Role::Minimum][0]};
        return look;
    }
    look.ambiguity.clear();
    // What it names and what it lacks, for the message of a file refused; a year alone is half a date.
    const bool yearOnly = !date && !named[Role::Year].empty();
    const int count = (date || yearOnly ? 1 : 0) + (maximum ? 1 : 0) + (minimum ? 1 : 0);
    if (count < 2) return look;
    std::vector<std::string> has;
    if (date) has.emplace_back("a date");
    if (yearOnly) has.emplace_back("a year");
    if (maximum) has.emplace_back("a maximum");
    if (minimum) has.emplace_back("a minimum");
    std::string text = "names " + has[0];
    for (std::size_t i = 1; i < has.size(); ++i) text += (i + 1 == has.size() ? " and " : ", ") + has[i];
    if (yearOnly) {
        text += " but no day of the year, nor a month and a day";
    } else if (!date) {
        text += " but no date";
    } else {
        text += std::string(" but no ") + (maximum ? "minimum" : "maximum");
    }
    look.partial = text;
    return look;
}

std::optional<ColumnsOption> parseColumnsOption(std::string_view text, std::string& error) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 3) {
        error = "not three columns (DATE,MAX,MIN) but " + std::to_string(parts.size());
        return std::nullopt;
    }
    auto choice = [&](std::string_view item, ColumnChoice& chosen) {
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (item.empty()) {
            error = "a column with no name or number";
            return false;
        }
        std::size_t number = 0;
        const auto [end, failure] = std::from_chars(item.data(), item.data() + item.size(), number);
        if (failure == std::errc{} && end == item.data() + item.size()) {
            if (number == 0) {
                error = "column numbers start at 1";
                return false;
            }
            chosen.number = number;
        } else {
            chosen.name = std::string(item);
        }
        return true;
    };
    ColumnsOption option;
    std::vector<std::string_view> dateParts;
    for (std::size_t start = 0;;) {
        const std::size_t plus = parts[0].find('+', start);
        dateParts.push_back(parts[0].substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (dateParts.size() > 3) {
        error = "a date of " + std::to_string(dateParts.size()) + " parts (one column, YEAR+DOY or YEAR+MONTH+DAY)";
        return std::nullopt;
    }
    option.date.resize(dateParts.size());
    for (std::size_t i = 0; i < dateParts.size(); ++i) {
        if (!choice(dateParts[i], option.date[i])) return std::nullopt;
    }
    if (!choice(parts[1], option.maximum) || !choice(parts[2], option.minimum)) return std::nullopt;
    return option;
}

bool choosesByNumbersOnly(const ColumnsOption& option) {
    if (option.maximum.number == 0 || option.minimum.number == 0) return false;
    return std::all_of(option.date.begin(), option.date.end(), [](const ColumnChoice& c) { return c.number != 0; });
}

std::optional<TableColumns> resolveColumnsOption(const ColumnsOption& option, const std::vector<std::string_view>& names,
                                                 std::string& problem) {
    auto find = [&](const ColumnChoice& choice, std::size_t& column) {
        if (choice.number != 0) {
            column = choice.number - 1;
            return true;
        }
        // As typed, else as the table would know it.
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string_view name = names[i];
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
            if (name == choice.name) found.push_back(i);
        }
        if (found.empty()) {
            const std::string plain = plainColumnName(choice.name);
            for (std::size_t i = 0; i < names.size() && !plain.empty(); ++i) {
                if (plainColumnName(names[i]) == plain) found.push_back(i);
            }
        }
        if (found.empty()) {
            problem = "no column is named " + quotedName(choice.name);
            return false;
        }
        if (found.size() > 1) {
            problem = columnLabel(found[0], names[found[0]]) + " and " + columnLabel(found[1], names[found[1]]) +
                      " both answer to " + quotedName(choice.name);
            return false;
        }
        column = found[0];
        return true;
    };
    TableColumns columns;
    static constexpr DateForm kForms[] = {DateForm::Single, DateForm::YearDay, DateForm::YearMonthDay};
    columns.date.form = kForms[option.date.size() - 1];
    for (std::size_t i = 0; i < option.date.size(); ++i) {
        if (!find(option.date[i], columns.date.at[i])) return std::nullopt;
    }
    if (!find(option.maximum, columns.maximum) || !find(option.minimum, columns.minimum)) return std::nullopt;
    return columns;
}

}  // namespace sinedd::season
