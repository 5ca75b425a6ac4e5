/*
 * Turns the command line into an Options value, or ends the attempt by raising SeasonError with
 * the usage status. parseOptions walks argv with getopt_long and hands the text of each valued
 * option to a small converter, which gives back a checked value or calls usage with a message that
 * quotes the text. Settings land in three groups: the season's arithmetic, the reading of the
 * files and the run's own outputs. What is not an option is gathered last, as the files to read.
 * getopt_long keeps its state in globals, so parsing belongs to one thread at a time.
 */
#include "season/options.hpp"

#include <getopt.h>

#include <charconv>
#include <string>
#include <string_view>

#include "files/text_to_number.hpp"
#include "season/calendar.hpp"
#include "season/columns.hpp"
#include "season/numbers.hpp"
#include "season/season_error.hpp"

#ifndef SINEDD_VERSION
#define SINEDD_VERSION "unknown"
#endif

namespace sinedd::season {

namespace {

// Being noreturn, it may stand as the last statement of a function that returns a value, and code
// after a call may rely on the check having passed.
[[noreturn]] void usage(const std::string& message) { throw SeasonError{kExitUsage, message}; }

// The text must not be null, which holds because both threshold options require an argument. An
// empty text has no digit and so is refused as not a number.
float threshold(const char* text, const char* which) {
    SingleTextCache cache;
    const ReadNumber number = readPlainNumber(text, cache);
    if (number.kind == NumberKind::NotNumber) {
        usage(std::string("invalid ") + which + " threshold '" + text + "': not a number");
    }
    if (number.kind == NumberKind::OutOfRange) {
        usage(std::string("invalid ") + which + " threshold '" + text + "': beyond the range of a single");
    }
    return number.value;
}

// A full date is tried first and clears everyYear, so "4/1/2024" gives one season counted from
// that day's number. "4/1" sets only the month and day and leaves everyYear as Biofix has it by
// default.
Biofix biofix(const std::string& text) {
    Biofix fix;
    if (const auto date = parseDate(text)) {
        fix.everyYear = false;
        fix.date = dayNumber(*date);
        return fix;
    }
    if (const auto monthDay = parseMonthDay(text)) {
        fix.monthDay = *monthDay;
        return fix;
    }
    usage("invalid biofix '" + text + "': not M/D, M/D/YYYY or YYYY-MM-DD");
}

// The single read here serves only to check the text and is then dropped. A target such as 1e39 is
// therefore refused, although a double could hold it. The text is kept beside the value as it was
// typed.
Target target(const std::string& text) {
    SingleTextCache cache;
    const ReadNumber number = readPlainNumber(text, cache);
    if (number.kind == NumberKind::NotNumber) usage("invalid target '" + text + "': not a number");
    if (number.kind == NumberKind::OutOfRange) usage("invalid target '" + text + "': beyond the range of a single");
    // The target is compared with the running total, a double: the number rule's own double.
    return Target{text, textToNumber(text)};
}

// from_chars takes no blanks and no plus sign, and the end check refuses anything left over, as in
// "4x"; a number too large for unsigned comes back as an error. Zero is refused because Options
// uses it for one job per processor. A large number is lowered without a message: "1000" gives
// 256.
unsigned jobs(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) {
        usage("invalid number of jobs '" + text + "': not a whole number of at least 1");
    }
    return std::min(value, kMostJobs);
}

// Only A to Z change, whatever the locale, so the bytes of UTF-8 letters beyond ASCII pass through
// as they are.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The ending must be given in lower case, since only the text is lowered. The text must be longer
// than the ending, which keeps the subtraction from wrapping and refuses a bare ".svg"; "All.SVG"
// passes.
bool endsWithoutCase(const std::string& text, std::string_view ending) {
    return text.size() > ending.size() && lowerCase(text.substr(text.size() - ending.size())) == ending;
}

// The option getopt_long stopped at, as typed: a long one up to its "=", else the letter.
std::string optionAsTyped(const char* element) {
    const std::string text = element;
    // Long options are told apart first, because optopt may hold a value such as 256 for them,
    // which is no letter. Without a "=", find gives npos and substr keeps the whole element.
    if (text.starts_with("--")) return text.substr(0, text.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

// The whole text must be the one letter, in either case: "f" and "F" pass, "Fahrenheit" does not.
TemperatureUnit unitOption(const std::string& text) {
    const std::string lower = lowerCase(text);
    if (lower == "c") return TemperatureUnit::Celsius;
    if (lower == "f") return TemperatureUnit::Fahrenheit;
    usage("invalid unit '" + text + "': not C or F");
}

// parseColumnsOption explains a refusal through its second argument, which goes into the middle of
// the message. The value is taken out only after usage has ruled out an empty result.
ColumnsOption columnsOption(const std::string& text) {
    std::string error;
    const std::optional<ColumnsOption> option = parseColumnsOption(text, error);
    if (!option) usage("invalid --columns '" + text + "': " + error + "; give DATE,MAX,MIN, the date as one column, YEAR+DOY or YEAR+MONTH+DAY");
    return *option;
}

// These options have no short letter. Starting at 256 keeps their values above every character
// code, so none can be mistaken for a letter, ':' or '?' in the switch.
enum LongOnly { kCompare = 256, kHtml, kMissing, kUnit, kColumns, kNormal, kHelp, kVersion };

}  // namespace

// An option given twice keeps its last value, except that targets and missing values add up. The
// first bad value ends the parsing, so a wrong option before or after --help is still reported
// instead of the help being shown.
Options parseOptions(int argc, char** argv) {
    // With a null third field, getopt_long returns the fourth, so "--lower" and "-l" reach the
    // same case. An option with a letter must also stand in the short option string below, and the
    // row of zeros must stay last because it ends the table.
    static const option kLong[] = {
        {"lower", required_argument, nullptr, 'l'},   {"upper", required_argument, nullptr, 'u'},
        {"biofix", required_argument, nullptr, 'b'},  {"target", required_argument, nullptr, 't'},
        {"out", required_argument, nullptr, 'o'},     {"compare", required_argument, nullptr, kCompare},
        {"html", required_argument, nullptr, kHtml},  {"missing", required_argument, nullptr, kMissing},
        {"jobs", required_argument, nullptr, 'j'},    {"quiet", no_argument, nullptr, 'q'},
        {"unit", required_argument, nullptr, kUnit},  {"columns", required_argument, nullptr, kColumns},
        {"normal", no_argument, nullptr, kNormal},
        {"help", no_argument, nullptr, kHelp},        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    // The messages are the program's own, under its own name whatever argv[0] is.
    opterr = 0;
    // Zero makes GNU getopt start afresh, its hidden position inside an element included, so a
    // second call does not go on where an earlier one stopped.
    optind = 0;
    for (;;) {
        // Cleared on each pass because getopt_long sets it only for an error; the default case
        // below reads zero as an unknown long option.
        optopt = 0;
        // The leading colon makes a missing value come back as ':' and not as '?', which gives it
        // a message of its own. A letter followed by a colon takes a value; q takes none.
        const int option = getopt_long(argc, argv, ":l:u:b:t:o:j:q", kLong, nullptr);
        if (option == -1) break;
        // optarg is null for an option without a value, and a std::string must not be made from a
        // null pointer.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (option) {
        case 'l': options.settings.lower = threshold(optarg, "lower"); break;
        case 'u': options.settings.upper = threshold(optarg, "upper"); break;
        case 'b': options.settings.biofix = biofix(value); break;
        case 't': options.settings.targets.push_back(target(value)); break;
        case 'o':
            // joinPath treats an empty directory as the current one, so without this check the
            // station files would be named there.
            if (value.empty()) usage("invalid output directory: the name is empty");
            options.outputDirectory = value;
            break;
        case kCompare:
            // An empty name would fail the ending check as well; testing it first gives a message
            // that says what is wrong.
            if (value.empty()) usage("invalid chart file for --compare: the name is empty");
            // A forgotten "=" (`--compare *.csv`) must never turn a weather file into a chart.
            if (!endsWithoutCase(value, ".svg")) usage("invalid chart file for --compare '" + value + "': not a .svg file");
            options.compareChart = value;
            break;
        case kHtml:
            if (value.empty()) usage("invalid page file for --html: the name is empty");
            if (!endsWithoutCase(value, ".html") && !endsWithoutCase(value, ".htm")) {
                usage("invalid page file for --html '" + value + "': not a .html or .htm file");
            }
            options.htmlPage = value;
            break;
        case kMissing:
            // A number stands for itself in every decimal form: --missing=-99.0 takes "-99" too.
            if (const std::string key = decimalKey(value); !key.empty()) {
                options.reading.missingMarkers.add(key);
            } else {
                // A number written with an exponent has no decimal key, so "-1E3" is kept here as
                // the text "-1e3" and not as a number.
                options.reading.missingTexts.push_back(lowerCase(value));
            }
            break;
        case kUnit: options.reading.unit = unitOption(value); break;
        case kColumns: options.reading.columns = columnsOption(value); break;
        case kNormal: options.settings.normal = true; break;
        case 'j': options.jobs = jobs(value); break;
        case 'q': options.quiet = true; break;
        case kHelp: options.help = true; break;
        case kVersion: options.version = true; break;
        // The option is the last element of argv, already passed by optind, hence the index one
        // lower. usage does not return, so nothing falls into the default case.
        case ':': usage("option '" + optionAsTyped(argv[optind - 1]) + "' needs a value");
        default:
            // A long option known but given a value it does not take is named as such.
            if (optopt != 0 && std::string_view(argv[optind - 1]).starts_with("--")) {
                // "--quiet=yes" comes here: optopt holds 'q', and the name is cut at the "=" to
                // give "--quiet".
                usage("option '" + optionAsTyped(argv[optind - 1]) + "' takes no value");
            }
            usage("unknown option '" + optionAsTyped(argv[optind - 1]) + "'");
        }
    }
    // GNU getopt_long moves the options ahead of the other arguments, so files may stand between
    // options and keep their order. A lone "-" counts as a file.
    for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
    // Tested before the files, since --help and --version need none.
    if (options.help || options.version) return options;
    if (options.files.empty()) usage("no weather file named");
    return options;
}

// The defaults, endings and option names in this text are written out by hand, so a change to the
// option table or to a default has to be made here too. The raw string keeps its line breaks and
// ends at the first closing parenthesis followed by a quote.
std::string helpText() {
    return R"(Usage: sinedd-season [OPTION]... FILE...
Season totals of degree-days by the single-sine method, for many weather stations.
Each FILE is a weather file or a directory, whose regular *.csv and *.CSV files
are read (but for the outputs of this program: *.season.csv, and the file that
standard output goes to); "-" is standard input, whose station is named "stdin".
No output may be an input or another output: the run then ends with 2.

A file is sinedd's own, or a table as weather services export it: the header
row naming a date (or a year and a day, or a year, month and day), a maximum
and a minimum is looked for in the first 200 lines, the lines before it may
say the unit and a missing value; dates M/D/YYYY, YYYY-MM-DD, YYYYMMDD,
D-Mon-YYYY, with or without a time of day; commas, tabs or semicolons, decimal
points or commas.

For every station (STEM: the file's name without its extension) it writes
STEM.season.csv, every day with its degree-days, season and running total, and
STEM.season.svg, a chart of the latest season; on standard output, one summary
row per station and season (aligned on a terminal, CSV otherwise).

  -l, --lower=T        lower threshold (default 0), in the unit of --unit, else
                         in the files' own
  -u, --upper=T        upper threshold (default 1000)
  -b, --biofix=DATE    where each season's running total starts: M/D starts one
                         every year on that day (default 1/1); a full date,
                         M/D/YYYY or YYYY-MM-DD, starts one season on it
  -t, --target=DD      the first date the running total reaches DD, for each
                         season (repeatable)
      --unit=C|F       the unit of the thresholds and the outputs: a file that
                         says it is in the other converts each temperature as it
                         is read; needed for files of both units
      --columns=DATE,MAX,MIN
                       the columns to take, by name or number from 1; a date in
                         parts as YEAR+DOY or YEAR+MONTH+DAY
      --normal         set each station's latest season against the mean of its
                         earlier complete seasons (at least 3)
  -o, --out=DIR        directory for the per-station files (default: the
                         current one; made when missing)
      --compare=FILE   one SVG chart of the latest season of every station
                         (FILE ends in .svg)
      --html=FILE      one self-contained page: each station's latest season
                         and its chart, then the summary (FILE ends in .html
                         or .htm)
      --missing=TEXT   one more text or number that means a missing value
                         (repeatable); always: empty, NA, N/A, NaN, M, -, --,
                         and -99, -99.9, -999, -999.9, -9999, -9999.9 in any
                         decimal form
  -j, --jobs=N         files read at once (default: one per processor)
  -q, --quiet          no progress line, no word of waiting for another run
      --help           show this help and end
      --version        show the version and end

Exit status: 0 when every file was read (warnings allowed), 1 when a file could
not be read, had refused lines or an output could not be written, 2 for a wrong
command line, files of two units without --unit, or an output that would be an
input or another output.
)";
}

std::string versionText() {
    // The literals are joined when compiling, so SINEDD_VERSION must be defined as a quoted
    // string; left undefined, the first line reads "sinedd-season unknown".
    return "sinedd-season " SINEDD_VERSION "\nCopyright (c) 2026 The sinedd authors. MIT licence.\n";
}

}  // namespace sinedd::season
