#include "files/field_reader.hpp"

#include "errors/errors.hpp"
#include "files/file_table.hpp"
#include "files/text_to_number.hpp"

namespace sinedd {

// Main-path placeholder: unquoted fields separated by commas and CR LF.

namespace {

void skipLineFeedAfterReturn(int fileNumber) {
    const int next = takeChar(fileNumber);
    if (next != '\n' && next != kEndOfFile) giveBackChar(fileNumber);
}

Text rawField(int fileNumber, bool spaceEnds) {
    int c = takeChar(fileNumber);
    while (c == ' ') c = takeChar(fileNumber);
    if (c == kEndOfFile) raiseError(62);
    Text raw;
    while (c != kEndOfFile && c != ',') {
        if (c == '\r') {
            skipLineFeedAfterReturn(fileNumber);
            break;
        }
        if (spaceEnds && c == ' ') break;
        if (c != '\n' && c != 0) raw.push_back(static_cast<char>(c));
        c = takeChar(fileNumber);
    }
    return raw;
}

}  // namespace

Text readTextField(int fileNumber) { return trimTrailingBlanks(rawField(fileNumber, false)); }

float readNumberField(int fileNumber) { return storeSingle(textToNumber(rawField(fileNumber, true))); }

Text readWholeLine(int fileNumber) {
    int c = takeChar(fileNumber);
    if (c == kEndOfFile) raiseError(62);
    Text line;
    while (c != kEndOfFile && c != '\r') {
        if (c != 0) line.push_back(static_cast<char>(c));
        c = takeChar(fileNumber);
    }
    if (c == '\r') skipLineFeedAfterReturn(fileNumber);
    return line;
}

Text alignDate(std::string_view date) { return rightmost(concatenate("    ", trimTrailingBlanks(date)), 9); }

std::optional<Text> answerItem(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    const std::size_t comma = line.find(',', i);
    if (comma != std::string_view::npos) return std::nullopt;
    return trimTrailingBlanks(line.substr(i));
}

}  // namespace sinedd
