// Texts from the files (names, fields) as each place they go can take them: a terminal line, XML
// and the page, a spreadsheet's cell. File names and fields may hold any byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sinedd::season {

// The length of the well-formed UTF-8 sequence at the start of the bytes, 0 when there is none
// (a stray continuation byte, a lead without its continuations, an overlong form, a surrogate,
// beyond U+10FFFF).
std::size_t utf8Length(std::string_view bytes);

// The text on one line and without a character a terminal would obey or show as something it
// is not: line ends, tabs and the other control bytes (also U+0080 to U+009F) written out as
// \n, \r, \t and \xNN; the controls of direction (U+202A to U+202E, U+2066 to U+2069) and the
// noncharacters U+FFFE and U+FFFF as \u202E and the like. Messages show names and fields so.
std::string plainLine(std::string_view text);

// Text for XML character data and attribute values: markup escaped, and every character XML
// 1.0 has no place for (the C0 controls but tab and line feed, U+FFFE, U+FFFF, surrogates, bytes
// that are not UTF-8) and the C1 controls as U+FFFD; the controls of direction written out as
// \u202E and the like, as on the terminal, so that no name is shown turned round.
std::string xmlEscaped(std::string_view text);

// A name for the page: escaped as for XML, its controls of direction written out (isolation
// alone would keep the text around it straight, but still show the name itself turned round),
// in a <bdi> of its own, so that a name of a right-to-left script turns no text around it.
std::string isolatedInPage(std::string_view text);

// The text without the blanks and tabs around it.
std::string_view trimmed(std::string_view text);

// A field's text as a message shows it: on one line (plainLine), and cut after 60 bytes, so that
// one odd field cannot flood or garble a terminal.
std::string shown(std::string_view text);

// A text for a spreadsheet's cell: one that begins with =, +, -, @, a tab or a carriage return
// and is no number would be taken as a formula, and gets a ' before it, as spreadsheets expect.
std::string defusedForSpreadsheet(std::string_view text);

}  // namespace sinedd::season
