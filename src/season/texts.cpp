/*
 * Rewrites text that may hold any bytes into forms for a terminal line, XML, the page and a
 * spreadsheet's cell. plainLine and xmlEscaped walk the bytes in the same way: utf8Length measures
 * the sequence at the current place, codePoint decodes it if there is one, and the range checks
 * decide whether it is copied, written out or replaced. Both move on by at least one byte even
 * where nothing is well formed, so the walk ends on every input. shown and isolatedInPage build on
 * these two, while defusedForSpreadsheet leaves the characters alone and only decides on a prefix.
 */
#include "season/texts.hpp"

#include "files/text_to_number.hpp"
#include "season/numbers.hpp"

namespace sinedd::season {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The code point of a well-formed sequence of `length` bytes.
char32_t codePoint(std::string_view bytes, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (length == 1) return byte(0);
    static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    // The length must be one that utf8Length gave, from 1 to 4, as it picks the mask for the lead
    // byte. For E2 80 AE the lead leaves 2, the next byte makes it 0x80, and the last makes it
    // 0x202E.
    char32_t value = byte(0) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
    return value;
}

bool isDirectionControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }
bool isNoncharacter(char32_t c) { return c == 0xFFFE || c == 0xFFFF; }
bool isC1(char32_t c) { return c >= 0x80 && c <= 0x9F; }

void appendEscapedCodePoint(std::string& out, char32_t c) {
    out += "\\u";
    // Writes four digits, enough up to U+FFFF. The callers pass only direction controls and the
    // two noncharacters, which all fit.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
}

}  // namespace

std::size_t utf8Length(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The bytes must not be empty, as the first is read before the size is looked at.
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range narrows after four leads. E0 needs at least A0, or the character
        // would fit in two bytes; ED stops at 9F, as ED A0 80 would be the surrogate U+D800; F0
        // needs at least 90, or three bytes would do; F4 stops at 8F, where U+10FFFF ends.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before its later bytes are read.
    if (bytes.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

std::string plainLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escaped = [&](unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            escaped(c);
        } else if (c >= 0x80) {
            const std::size_t length = utf8Length(text.substr(i));
            // The 0 for a malformed sequence is only a filler: each test below looks at the length
            // first.
            const char32_t point = length > 0 ? codePoint(text.substr(i), length) : 0;
            if (length > 0 && (isDirectionControl(point) || isNoncharacter(point))) {
                appendEscapedCodePoint(out, point);
            } else if (length > 0 && !isC1(point)) {
                out.append(text.substr(i, length));
            } else {
                // The controls of U+0080 to U+009F, which a terminal of UTF-8 may obey as it would
                // ESC, and whatever is not UTF-8, byte by byte.
                for (std::size_t b = 0; b < std::max<std::size_t>(length, 1); ++b) {
                    escaped(static_cast<unsigned char>(text[i + b]));
                }
            }
            // A malformed lead uses up one byte only, so that what follows is judged afresh: E2
            // followed by a bracket gives \xE2 and then the bracket itself.
            i += std::max<std::size_t>(length, 1);
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string xmlEscaped(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    for (std::size_t at = 0; at < content.size();) {
        const char c = content[at];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x80) {
                // The files say UTF-8: a byte that is not (a name in an older encoding) is the
                // replacement character, and so is what XML has no place for.
                const std::size_t length = utf8Length(content.substr(at));
                const char32_t point = length > 0 ? codePoint(content.substr(at), length) : 0;
                // A C1 control becomes one replacement for its two bytes, but malformed input gets
                // one for each byte: a lone E2 82 at the end gives two.
                if (length == 0 || isC1(point) || isNoncharacter(point)) {
                    out += kReplacement;
                } else if (isDirectionControl(point)) {
                    appendEscapedCodePoint(out, point);
                } else {
                    out.append(content.substr(at, length));
                }
                at += std::max<std::size_t>(length, 1);
                // Goes on with the for loop, past the ++at below, since at has already moved over
                // the whole sequence.
                continue;
            }
            // A carriage return is replaced as well; only tab and line feed are let through.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
                out += kReplacement;
            } else {
                out += c;
            }
        }
        ++at;
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // The result still points into the caller's text and lives no longer than it. A text of blanks
    // alone gives an empty view.
    return text;
}

std::string shown(std::string_view text) {
    constexpr std::size_t kLongest = 60;
    // The cut comes before the escaping and counts bytes of the input, so the result can be longer
    // than 60. A character split by the cut shows as bytes: 59 letters and a two-byte C3 A9 end in
    // \xC3 and the dots.
    std::string out = plainLine(text.substr(0, kLongest));
    if (text.size() > kLongest) out += "...";
    return out;
}

std::string isolatedInPage(std::string_view text) { return "<bdi>" + xmlEscaped(text) + "</bdi>"; }

std::string defusedForSpreadsheet(std::string_view text) {
    if (text.empty()) return std::string(text);
    const char first = text.front();
    if (first != '=' && first != '+' && first != '-' && first != '@' && first != '\t' && first != '\r') {
        return std::string(text);
    }
    SingleTextCache cache;
    // Only texts with one of these first characters get as far as the number reader. A value such
    // as -3.5 has to stay a number in the cell, so it gets no prefix.
    if (readPlainNumber(text, cache).kind != NumberKind::NotNumber) return std::string(text);
    return "'" + std::string(text);
}

}  // namespace sinedd::season
