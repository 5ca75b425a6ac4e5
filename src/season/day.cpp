/*
 * Turns one record into a DayRow: two temperatures, each checked on its own, and the degree-days
 * when both pass and are in order. readTemperature runs a field through its checks and appends the
 * reason when one fails; readDay joins the two results and makes the one call to the degree-day
 * arithmetic. The cache and the reasons string belong to the caller and are reused from day to
 * day. Missing values are recognised in two ways, as words before the text is read as a number and
 * as marker numbers after.
 */
#include "season/day.hpp"

#include <algorithm>

#include "degreedays/fast_single_sine.hpp"
#include "season/numbers.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

namespace {

constexpr std::string_view kBuiltInMissing[] = {"", "na", "n/a", "nan", "m", "-", "--"};
// The markers, as decimalKey writes them. Every one is -99 or below, so that a value above
// that is told from them without its key.
constexpr std::string_view kBuiltInMarkers[] = {"-99", "-99.9", "-999", "-999.9", "-9999", "-9999.9"};
constexpr float kHighestMarker = -99.0f;
// Checked at compile time by prefix: whatever digits or decimal point follow "-99", the number is
// -99 or lower. A new built-in marker such as "-9" would stop the build, because isMissingMarker
// would never compare it.
constexpr bool markersAtOrBelowTheHighest() {
    for (const std::string_view marker : kBuiltInMarkers) {
        if (!marker.starts_with("-99")) return false;
    }
    return true;
}
static_assert(markersAtOrBelowTheHighest(), "every built-in marker is -99 or below");

// Only `text` is folded, so `lower` must already be in lower case; a capital in it would never
// match.
bool sameWithoutCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// A temperature of the day, or none.
struct DayValue {
    bool present = false;
    float value = 0.0f;
};

// The two bytes are the degree sign in UTF-8. Without a known unit the message simply names none.
std::string unitWords(std::optional<TemperatureUnit> unit) {
    return unit ? " in \xC2\xB0" + std::string(unitSymbol(*unit)) : std::string();
}

std::string implausible(std::string_view what, std::string_view text, std::optional<TemperatureUnit> unit) {
    const PlausibleRange range = plausibleRange(unit);
    char lowest[32];
    char highest[32];
    return "the " + std::string(what) + " " + shown(text) + " is outside the plausible air temperatures" +
           unitWords(unit) + " (" + std::string(lowest, writeShortest(lowest, range.lowest)) + " to " +
           std::string(highest, writeShortest(highest, range.highest)) + ")";
}

// The order of the checks decides which reason is given. Missing words come before the number is
// read, so "NA" is called missing and not "not a number"; markers come before the plausible range,
// so -9999 is called missing and not implausible. Reasons are appended with a comma, because the
// other temperature of the day may already have left one.
DayValue readTemperature(const Record& record, std::size_t column, std::string_view what, const DayColumns& where,
                         const ReadSettings& reading, SingleTextCache& cache, std::string& reasons) {
    auto addReason = [&](const std::string& reason) {
        if (!reasons.empty()) reasons += ", ";
        reasons += reason;
    };
    if (column >= record.fields.size()) {
        addReason("no " + std::string(what) + " (the line has " + std::to_string(record.fields.size()) +
                  (record.fields.size() == 1 ? " field)" : " fields)"));
        return {};
    }
    const std::string_view text = trimmed(record.fields[column]);
    if (isMissingText(text, reading, where)) {
        addReason(text.empty() ? "the " + std::string(what) + " is empty"
                               : "the " + std::string(what) + " is missing (\"" + shown(text) + "\")");
        return {};
    }
    const ReadNumber number = readPlainNumber(text, cache, DecimalMark::PerField);
    if (number.kind == NumberKind::NotNumber) {
        addReason("the " + std::string(what) + " \"" + shown(text) + "\" is not a number");
        return {};
    }
    if (number.kind == NumberKind::OutOfRange) {
        addReason("the " + std::string(what) + " " + shown(text) + " is beyond the range of a single");
        return {};
    }
    if (isMissingMarker(text, number.value, reading, where)) {
        addReason("the " + std::string(what) + " is missing (\"" + shown(text) + "\")");
        return {};
    }
    // `unit` must be set whenever `convertTo` is, since both are dereferenced below. The text is
    // read again as a double because starting from number.value, already rounded to a single,
    // would round twice.
    if (where.convertTo) {
        // Converted once, from the double nearest the text, by the one rule.
        const double read = nearestDouble(text, DecimalMark::PerField);
        // The range is judged before the conversion, in the file's own unit, so that the limits in
        // the message can be compared with the text it quotes.
        if (!isPlausible(read, where.unit)) {
            addReason(implausible(what, text, where.unit));
            return {};
        }
        return {true, convertTemperature(read, *where.unit, *where.convertTo)};
    }
    if (!isPlausible(number.value, where.unit)) {
        addReason(implausible(what, text, where.unit));
        return {};
    }
    return {true, number.value};
}

// The degree-days of a day whose temperatures passed the checks; false when the arithmetic
// refuses them (a value beyond the range of a single). The one call a day's computation makes:
// it never raises and may run on many threads at once.
bool degreeDays(float Tx, float Tn, const SeasonSettings& settings, DegreeDayResult& result) {
    return fastDegreeDays(Tx, Tn, settings.lower, settings.upper, result);
}

}  // namespace

// The empty entry in the built-in list is what makes an empty field missing. The text must come
// trimmed, since a blank around it would defeat the comparison of lengths.
bool isMissingText(std::string_view text, const ReadSettings& reading, const DayColumns& where) {
    for (const std::string_view missing : kBuiltInMissing) {
        if (sameWithoutCase(text, missing)) return true;
    }
    for (const std::string& missing : reading.missingTexts) {
        if (sameWithoutCase(text, missing)) return true;
    }
    for (const std::string& missing : where.missingTexts) {
        if (sameWithoutCase(text, missing)) return true;
    }
    return false;
}

// The two vectors grow together: singles[i] is always the value of keys[i], which `has` relies on.
void Markers::add(const std::string& key) {
    SingleTextCache cache;
    keys.push_back(key);
    singles.push_back(readPlainNumber(key, cache).value);
}

bool Markers::has(std::string_view text, float value) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Comparing singles is cheap and rules out nearly every value before a key is built. It
        // cannot decide alone, because different decimals can round to one single, as -99.9 and
        // -99.90000001 do; the key tells them apart.
        if (singles[i] == value && decimalKey(text) == keys[i]) return true;
    }
    return false;
}

bool isMissingMarker(std::string_view text, float value, const ReadSettings& reading, const DayColumns& where) {
    // An ordinary reading such as 21.5 skips the built-in list without a key being made. Markers
    // from the command line or the file may lie above -99, so they are looked up for every value.
    if (value <= kHighestMarker) {
        const std::string key = decimalKey(text);
        if (std::find(std::begin(kBuiltInMarkers), std::end(kBuiltInMarkers), key) != std::end(kBuiltInMarkers)) return true;
    }
    return reading.missingMarkers.has(text, value) || where.markers.has(text, value);
}

DayRow readDay(const Record& record, std::int32_t day, const DayColumns& where, const SeasonSettings& settings,
               const ReadSettings& reading, SingleTextCache& cache, std::string& reasons) {
    DayRow row{day};
    // The caller's string still holds the reasons of an earlier day, and readTemperature only
    // appends.
    reasons.clear();
    const TableColumns& columns = where.columns;
    const DayValue Tx = readTemperature(record, columns.maximum, "maximum", where, reading, cache, reasons);
    // The minimum is read even when the maximum failed, so one message can name both: the maximum
    // is empty, the minimum is missing.
    const DayValue Tn = readTemperature(record, columns.minimum, "minimum", where, reading, cache, reasons);
    // What passed its checks stays in the row even when no degree-days follow, so a day with only
    // a maximum still shows it.
    row.hasTx = Tx.present;
    row.Tx = Tx.value;
    row.hasTn = Tn.present;
    row.Tn = Tn.value;
    if (Tx.present && Tn.present) {
        // Equal temperatures are accepted. The comparison uses the values after any conversion,
        // while the message quotes the texts of the file; indexing the fields is in range because
        // both values were read from them.
        if (Tx.value < Tn.value) {
            reasons = "the maximum " + shown(trimmed(record.fields[columns.maximum])) + " is below the minimum " +
                      shown(trimmed(record.fields[columns.minimum]));
        } else if (degreeDays(Tx.value, Tn.value, settings, row.result)) {
            // Set only after the arithmetic succeeded, so row.result is to be used only when
            // `computed` is true.
            row.computed = true;
        } else {
            reasons = "its degree-days are beyond the range of a single";
        }
    }
    return row;
}

}  // namespace sinedd::season
