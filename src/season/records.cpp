/*
 * Splits a delimited text into records of string views, one call per record, and guesses which
 * character separates its fields. A caller advances by the count scanRecord returns and, on 0 with
 * atEnd false, calls again from the same start with more bytes. The scanner carries the line
 * number and the Ctrl-Z state between calls; findSeparator keeps no state.
 */
#include "season/records.hpp"

namespace sinedd::season {

namespace {

constexpr char kCtrlZ = 0x1A;

struct FieldMark {
    std::size_t begin;
    std::size_t length;
    bool unquoted;   // in record.unquoted rather than in the bytes
};

}  // namespace

// Returning 0 part-way leaves the scanner as it was, so the retry scans the whole record anew. An
// empty line still gives a record, with one empty field.
std::size_t scanRecord(RecordScanner& scanner, const char* bytes, std::size_t size, bool atEnd, Record& record) {
    std::size_t at = 0;
    if (scanner.ended || size == 0) return 0;

    // Fields are kept as offsets until the record is complete, because record.unquoted may move
    // its text as it grows and would leave earlier views dangling.
    thread_local std::vector<FieldMark> marks;
    marks.clear();
    record.unquoted.clear();
    record.unclosedQuote = false;
    long lines = 0;
    const char separator = scanner.separator;
    for (;;) {
        // One field from `at`.
        if (at < size && bytes[at] == '"') {
            ++at;
            const std::size_t textBegin = record.unquoted.size();
            for (;;) {
                if (at == size) {
                    if (!atEnd) return 0;
                    // An unclosed quotation runs to the end of the file: a line end just before
                    // that end starts no line of its own.
                    record.unclosedQuote = true;
                    const char last = record.unquoted.size() > textBegin ? record.unquoted.back() : '\0';
                    // With nextLine 4 and the unclosed text "a\nb\n", lines is 2 and lastLine is 4
                    // + 2 - 1 = 5.
                    record.lastLine = scanner.nextLine + lines - (last == '\n' || last == '\r' ? 1 : 0);
                    break;
                }
                const char c = bytes[at];
                if (c == '"') {
                    // The mark may be the first half of a doubled one, which only the next byte
                    // can tell.
                    if (at + 1 == size && !atEnd) return 0;
                    if (at + 1 < size && bytes[at + 1] == '"') {
                        record.unquoted.push_back('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                // A CR LF pair counts once, at its LF.
                if (c == '\n' || (c == '\r' && !(at + 1 < size && bytes[at + 1] == '\n'))) ++lines;
                record.unquoted.push_back(c);
                ++at;
            }
            // Whatever follows the closing mark up to the separator belongs to the field.
            while (at < size && bytes[at] != separator && bytes[at] != '\r' && bytes[at] != '\n' &&
                   bytes[at] != kCtrlZ) {
                record.unquoted.push_back(bytes[at]);
                ++at;
            }
            marks.push_back({textBegin, record.unquoted.size() - textBegin, true});
        } else {
            const std::size_t fieldBegin = at;
            while (at < size) {
                const char c = bytes[at];
                if (c == separator || c == '\r' || c == '\n' || c == kCtrlZ) break;
                ++at;
            }
            marks.push_back({fieldBegin, at - fieldBegin, false});
        }
        if (at == size) {
            if (!atEnd) return 0;
            break;
        }
        const char c = bytes[at];
        if (c == separator) {
            ++at;
            continue;
        }
        if (c == kCtrlZ) {
            scanner.ended = true;
            // Taking all the bytes drops whatever follows the Ctrl-Z. Inside quotes the character
            // is plain text and ends nothing.
            at = size;
            break;
        }
        // A line end: CR LF, CR or LF.
        if (c == '\r') {
            // An LF may come with the next bytes; taking the CR alone would turn that LF into an
            // extra empty record.
            if (at + 1 == size && !atEnd) return 0;
            ++at;
            if (at < size && bytes[at] == '\n') ++at;
        } else {
            ++at;
        }
        ++lines;
        break;
    }

    record.fields.clear();
    for (const FieldMark& mark : marks) {
        record.fields.emplace_back(mark.unquoted ? record.unquoted.data() + mark.begin : bytes + mark.begin,
                                   mark.length);
    }
    record.line = scanner.nextLine;
    scanner.nextLine += lines;
    return at;
}

char findSeparator(std::string_view line) {
    std::size_t commas = 0;
    std::size_t decimalCommas = 0;
    std::size_t tabs = 0;
    std::size_t semicolons = 0;
    bool quoted = false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled mark flips this twice, so it changes nothing.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ',') {
            ++commas;
            if (i > 0 && i + 1 < line.size() && digit(line[i - 1]) && digit(line[i + 1])) ++decimalCommas;
        }
        if (c == '\t') ++tabs;
        if (c == ';') ++semicolons;
    }
    // Beside semicolons or tabs, a comma between two digits is a decimal comma ("5,5;3,2").
    if (tabs > 0 || semicolons > 0) commas -= decimalCommas;
    // On a tie a comma wins over both others, and a tab over a semicolon.
    if (tabs > commas && tabs >= semicolons) return '\t';
    if (semicolons > commas && semicolons > tabs) return ';';
    return ',';
}

}  // namespace sinedd::season
