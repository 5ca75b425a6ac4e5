/*
 * Turns numbers and strings into text, either on their own or fitted to the fields of a print
 * pattern. nextPatternField finds a field and its widths, in the form the field formatters take.
 * Those append to the caller's string, so a line can be built up piece by piece.
 */
#include "files/field_format.hpp"

#include <cstdio>
#include <cstdlib>

#include "errors/errors.hpp"

namespace sinedd {

// Main-path placeholder: printf forms, close to the exact rules for ordinary values.

DecimalForm decimalFormOf(float value) {
    DecimalForm form;
    form.negative = value < 0;
    return form;
}

DecimalForm decimalFormOf(std::int16_t value) {
    DecimalForm form;
    form.negative = value < 0;
    return form;
}

void roundDecimalForm(DecimalForm&, int) {}

Text numberToText(float value) {
    char buffer[32];
    // Seven significant digits hide the float's binary remainder: 0.1f gives 0.1.
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    // A space stands where a minus sign would: 12.5 gives " 12.5" and -3 gives "-3".
    Text text = value < 0 ? "" : " ";
    text += buffer;
    return text;
}

Text integerToText(std::int16_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    Text text = value < 0 ? "" : " ";
    text += buffer;
    return text;
}

void formatNumberField(std::string& out, NumericField field, float value) {
    char buffer[64];
    // The point takes a column of its own: ##.## is 2 + 1 + 2 = 5 wide, so 3.14159 becomes "
    // 3.14".
    const int width = field.integerPositions + (field.point ? 1 + field.fractionPositions : 0);
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, field.fractionPositions, static_cast<double>(value));
    out += buffer;
}

void formatNumberField(std::string& out, NumericField field, std::int16_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*d", field.integerPositions, value);
    out += buffer;
}

void formatStringField(std::string& out, int width, std::string_view text) {
    const auto w = static_cast<std::size_t>(width);
    // Cuts long text and pads short text on the right: at width 4, "ABCDE" gives "ABCD" and "AB"
    // gives "AB  ". The width must not be negative, as it is converted to an unsigned size.
    out.append(text.substr(0, w));
    if (text.size() < w) out.append(w - text.size(), ' ');
}

std::optional<PatternField> nextPatternField(std::string_view pattern, std::size_t from) {
    for (std::size_t i = from; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            std::size_t j = i + 1;
            while (j < pattern.size() && pattern[j] == ' ') ++j;
            // Only spaces may stand between the two backslashes; otherwise the scan moves on from
            // the next character.
            if (j < pattern.size() && pattern[j] == '\\') {
                PatternField field;
                field.kind = FieldKind::String;
                // Both backslashes count, so two spaces between them make a width of 4.
                field.stringWidth = static_cast<int>(j - i + 1);
                field.start = i;
                field.end = j + 1;
                return field;
            }
        }
        if (pattern[i] == '#') {
            PatternField field;
            field.start = i;
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == '#') ++j;
            field.numeric.integerPositions = static_cast<int>(j - i);
            if (j < pattern.size() && pattern[j] == '.') {
                field.numeric.point = true;
                ++j;
                const std::size_t f = j;
                while (j < pattern.size() && pattern[j] == '#') ++j;
                field.numeric.fractionPositions = static_cast<int>(j - f);
            }
            // One past the field's last character, so passing it as the next from continues the
            // scan behind this field.
            field.end = j;
            return field;
        }
    }
    return std::nullopt;
}

}  // namespace sinedd
