#include "season/day.hpp"

#include <cmath>
#include <mutex>

#include "core/errors.hpp"
#include "degreedays/single_sine.hpp"
#include "season/numbers.hpp"
#include "season/texts.hpp"

namespace sinedd::season {

namespace {

constexpr std::string_view kBuiltInMissing[] = {"", "na", "n/a", "m", "nan", "-9999"};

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

DayValue readTemperature(const Record& record, std::size_t column, std::string_view what, bool decimalComma,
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
    if (isMissingText(text, reading)) {
        addReason(text.empty() ? "the " + std::string(what) + " is empty"
                               : "the " + std::string(what) + " is missing (\"" + shown(text) + "\")");
        return {};
    }
    const ReadNumber number = readPlainNumber(text, cache, decimalComma);
    if (number.kind == NumberKind::NotNumber) {
        addReason("the " + std::string(what) + " \"" + shown(text) + "\" is not a number");
        return {};
    }
    if (number.kind == NumberKind::OutOfRange) {
        addReason("the " + std::string(what) + " " + shown(text) + " is beyond the range of a single");
        return {};
    }
    return {true, number.value};
}

// The degree-days of a day whose temperatures passed the checks; false when a value is beyond
// the range of a single. Operands this moderate cannot fail, so only the others take the lock
// that keeps the arithmetic's error state to one thread at a time.
bool degreeDays(float Tx, float Tn, const SeasonSettings& settings, DegreeDayResult& result) {
    constexpr float kModerate = 1e15f;
    const float range = Tx - Tn;
    const bool moderate = std::fabs(Tx) < kModerate && std::fabs(Tn) < kModerate &&
                          std::fabs(settings.lower) < kModerate && std::fabs(settings.upper) < kModerate &&
                          (range == 0.0f || range >= 0x1p-20f);
    // twin: computeDegreeDays under the lock, its errors caught
    if (moderate) {
        result = computeDegreeDays(Tx, Tn, settings.lower, settings.upper);
        return true;
    }
    static std::mutex arithmetic;
    const std::lock_guard<std::mutex> hold(arithmetic);
    try {
        result = computeDegreeDays(Tx, Tn, settings.lower, settings.upper);
        return true;
    } catch (const RunError&) {
        clearErrorNumber();
        return false;
    }
}

}  // namespace

bool isMissingText(std::string_view text, const ReadSettings& reading) {
    for (const std::string_view missing : kBuiltInMissing) {
        if (sameWithoutCase(text, missing)) return true;
    }
    for (const std::string& missing : reading.missingTexts) {
        if (sameWithoutCase(text, missing)) return true;
    }
    return false;
}

DayRow readDay(const Record& record, std::int32_t day, const DayColumns& where, const SeasonSettings& settings,
               const ReadSettings& reading, SingleTextCache& cache, std::string& reasons) {
    DayRow row{day};
    reasons.clear();
    const TableColumns& columns = where.columns;
    const DayValue Tx = readTemperature(record, columns.maximum, "maximum", where.decimalComma, reading, cache, reasons);
    const DayValue Tn = readTemperature(record, columns.minimum, "minimum", where.decimalComma, reading, cache, reasons);
    row.hasTx = Tx.present;
    row.Tx = Tx.value;
    row.hasTn = Tn.present;
    row.Tn = Tn.value;
    if (Tx.present && Tn.present) {
        if (Tx.value < Tn.value) {
            reasons = "the maximum " + shown(trimmed(record.fields[columns.maximum])) + " is below the minimum " +
                      shown(trimmed(record.fields[columns.minimum]));
        } else if (degreeDays(Tx.value, Tn.value, settings, row.result)) {
            row.computed = true;
        } else {
            reasons = "its degree-days are beyond the range of a single";
        }
    }
    return row;
}

}  // namespace sinedd::season
