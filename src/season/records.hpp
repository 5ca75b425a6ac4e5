// The records of a delimited text file: fields separated by one character, quoted as in
// RFC 4180, lines ended by LF, CR LF or CR.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sinedd::season {

struct Record {
    std::vector<std::string_view> fields;   // views of the bytes given, or of `unquoted`
    long line = 0;                          // the line the record starts on, from 1
    std::string unquoted;                   // the text of quoted fields with doubled marks
    // A quotation mark that no other closes: its field took the rest of the file, up to lastLine.
    bool unclosedQuote = false;
    long lastLine = 0;
};

struct RecordScanner {
    char separator = ',';
    long nextLine = 1;
    bool ended = false;     // a Ctrl-Z was met: the file ends there, as on the systems it comes from
};

// The next record of bytes[0, size), into `record`; gives the bytes it took, or 0 when the
// bytes end before the record does and more may follow (atEnd false). At the end of the file
// (atEnd), the last record needs no line end; 0 then means nothing is left. Views stay valid
// until the bytes or the record change.
std::size_t scanRecord(RecordScanner& scanner, const char* bytes, std::size_t size, bool atEnd, Record& record);

// The separator of a line (up to its line end): the one of comma, tab and semicolon found most
// often outside quotes, where a comma between two digits beside semicolons or tabs is a decimal
// comma and no separator; a comma when none is found.
char findSeparator(std::string_view line);

}  // namespace sinedd::season
