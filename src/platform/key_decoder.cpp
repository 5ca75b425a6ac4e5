#include "platform/key_decoder.hpp"

#include <optional>

#include "platform/cp437.hpp"

namespace sinedd::platform {

namespace {

constexpr unsigned char kEsc = 0x1B;

struct Parsed {
    DecodeStatus status;
    std::size_t length;  // bytes consumed
    KeyPress key;
};

constexpr Parsed kIncomplete{DecodeStatus::Incomplete, 0, {}};

Parsed keyOf(KeyPress key, std::size_t length) { return {DecodeStatus::Key, length, key}; }
Parsed other(std::size_t length) { return keyOf(KeyPress::named(NamedKey::Other), length); }
Parsed refused(std::size_t length) { return {DecodeStatus::Refused, length, {}}; }

// --- UTF-8 -------------------------------------------------------------------------------

struct Utf8 {
    enum State { Whole, Bad, Cut } state;
    std::size_t length;  // Whole: the character's bytes; Bad: the bytes that make up the fault
    char32_t codePoint;
};

std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

Utf8 parseUtf8(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = utf8Length(lead);
    if (length == 0) return {Utf8::Bad, 1, 0};
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return {Utf8::Cut, 0, 0};
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0u) != 0x80u) return {Utf8::Bad, i, 0};
        value = (value << 6) | (c & 0x3Fu);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return {Utf8::Bad, length, 0};
    return {Utf8::Whole, length, value};
}

// --- Escape sequences ----------------------------------------------------------------------

// The grammar of CSI and SS3 sequences: parameter bytes, intermediate bytes, one final byte.
struct Sequence {
    enum State { Complete, Cut, Broken } state;
    std::string_view parameters;
    char final;
    std::size_t length;  // Complete: up to the final byte; Broken: up to the foreign byte
};

Sequence scanSequence(std::string_view s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    const std::string_view parameters = s.substr(from, i - from);
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i == s.size()) return {Sequence::Cut, parameters, 0, 0};
    if (s[i] >= 0x40 && s[i] <= 0x7E) return {Sequence::Complete, parameters, s[i], i + 1};
    return {Sequence::Broken, parameters, 0, i};
}

// The numbers of "n;m" (an empty or missing field is absent). Nothing for parameters that
// keys of a plain xterm keyboard never send (private markers, sub-parameters, a third field).
struct Parameters {
    int key = 0;        // 0: absent
    int modifiers = 1;  // 1 + shift 1, alt 2, ctrl 4, meta 8
};

std::optional<Parameters> readParameters(std::string_view text) {
    Parameters result;
    int field = 0;
    int value = 0;
    bool present = false;
    auto store = [&]() -> bool {
        if (present) {
            if (field == 0) result.key = value;
            else result.modifiers = value;
        }
        return field < 2;
    };
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 9999) return std::nullopt;
            present = true;
        } else if (c == ';') {
            if (!store()) return std::nullopt;
            ++field;
            value = 0;
            present = false;
        } else {
            return std::nullopt;
        }
    }
    if (!store()) return std::nullopt;
    if (result.modifiers < 1) return std::nullopt;
    return result;
}

struct LetterKey {
    char final;
    NamedKey key;
};

constexpr LetterKey kLetterKeys[] = {
    {'A', NamedKey::Up},   {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
    {'H', NamedKey::Home}, {'F', NamedKey::End},  {'P', NamedKey::F1},    {'Q', NamedKey::F2},
    {'R', NamedKey::F3},   {'S', NamedKey::F4},
};

// Older terminals send Ctrl with the arrows as SS3 and a lower-case letter.
constexpr LetterKey kSs3CtrlKeys[] = {{'c', NamedKey::CtrlRight}, {'d', NamedKey::CtrlLeft}};

struct NumberKey {
    int number;
    NamedKey key;
};

constexpr NumberKey kTildeKeys[] = {
    {1, NamedKey::Home},      {2, NamedKey::Insert}, {3, NamedKey::Delete}, {4, NamedKey::End},
    {5, NamedKey::PageUp},    {6, NamedKey::PageDown}, {7, NamedKey::Home}, {8, NamedKey::End},
    {11, NamedKey::F1},       {12, NamedKey::F2},    {13, NamedKey::F3},    {14, NamedKey::F4},
    {15, NamedKey::F5},       {17, NamedKey::F6},    {18, NamedKey::F7},    {19, NamedKey::F8},
    {20, NamedKey::F9},       {21, NamedKey::F10},   {23, NamedKey::F11},   {24, NamedKey::F12},
};

bool isFunctionKey(NamedKey key) { return key >= NamedKey::F1 && key <= NamedKey::F12; }

// A key with its modifiers as the PC keyboard has it: Ctrl gives the five Ctrl keys of the
// cursor block, Shift leaves the cursor keys as they are; every other combination is a key of
// its own that gives no character.
NamedKey withModifiers(NamedKey key, int modifiers) {
    const int bits = modifiers - 1;
    const bool shift = (bits & 1) != 0;
    const bool alt = (bits & 2) != 0;
    const bool ctrl = (bits & 4) != 0;
    if (alt || bits >= 8) return NamedKey::Other;
    if (ctrl) {
        switch (key) {
            case NamedKey::Left: return NamedKey::CtrlLeft;
            case NamedKey::Right: return NamedKey::CtrlRight;
            case NamedKey::Home: return NamedKey::CtrlHome;
            case NamedKey::End: return NamedKey::CtrlEnd;
            case NamedKey::PageDown: return NamedKey::CtrlPageDown;
            default: return NamedKey::Other;
        }
    }
    if (shift && isFunctionKey(key)) return NamedKey::Other;
    return key;
}

template <class Table, class Match>
NamedKey lookUp(const Table& table, Match match) {
    for (const auto& row : table) {
        if (match(row)) return row.key;
    }
    return NamedKey::Other;
}

KeyPress csiKey(const Sequence& sequence) {
    const auto parameters = readParameters(sequence.parameters);
    if (!parameters) return KeyPress::named(NamedKey::Other);
    const char final = sequence.final;
    if (final == '~' || final == '^' || final == '@') {
        const NamedKey key =
            lookUp(kTildeKeys, [&](const NumberKey& row) { return row.number == parameters->key; });
        if (key == NamedKey::Other) return KeyPress::named(key);
        // '^' and '@' are the Ctrl (and Ctrl-Shift) forms of the same keys on some terminals.
        const int modifiers = final == '~' ? parameters->modifiers : final == '^' ? 5 : 6;
        return KeyPress::named(withModifiers(key, modifiers));
    }
    if (parameters->key > 1) return KeyPress::named(NamedKey::Other);
    const NamedKey key = lookUp(kLetterKeys, [&](const LetterKey& row) { return row.final == final; });
    if (key == NamedKey::Other) return KeyPress::named(key);
    return KeyPress::named(withModifiers(key, parameters->modifiers));
}

KeyPress ss3Key(const Sequence& sequence) {
    // An SS3 parameter, where one is sent, is the modifier.
    const auto parameters = readParameters(sequence.parameters);
    if (!parameters || parameters->modifiers != 1) return KeyPress::named(NamedKey::Other);
    const int modifiers = parameters->key == 0 ? 1 : parameters->key;
    if (sequence.final == 'M' && modifiers == 1) return KeyPress::character(13);  // keypad Enter
    NamedKey key = lookUp(kLetterKeys, [&](const LetterKey& row) { return row.final == sequence.final; });
    if (key == NamedKey::Other) {
        return KeyPress::named(
            lookUp(kSs3CtrlKeys, [&](const LetterKey& row) { return row.final == sequence.final; }));
    }
    return KeyPress::named(withModifiers(key, modifiers));
}

// ESC [ or ESC O and what follows.
Parsed parseIntroduced(std::string_view s, bool forced, KeyPress (*keyFor)(const Sequence&)) {
    const Sequence sequence = scanSequence(s, 2);
    switch (sequence.state) {
        case Sequence::Cut: return forced ? other(s.size()) : kIncomplete;
        case Sequence::Broken: return other(sequence.length);
        case Sequence::Complete: break;
    }
    return keyOf(keyFor(sequence), sequence.length);
}

Parsed parseEscape(std::string_view s, bool forced) {
    if (s.size() == 1) return forced ? keyOf(KeyPress::character(27), 1) : kIncomplete;
    const auto second = static_cast<unsigned char>(s[1]);
    if (second == '[') {
        // The Linux console's F1 to F5: ESC [ [ and a letter.
        if (s.size() >= 3 && s[2] == '[') {
            if (s.size() == 3) return forced ? other(3) : kIncomplete;
            const char letter = s[3];
            if (letter >= 'A' && letter <= 'E') {
                return keyOf(KeyPress::named(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (letter - 'A'))), 4);
            }
            return other(letter >= 0x40 && letter <= 0x7E ? 4 : 3);
        }
        return parseIntroduced(s, forced, csiKey);
    }
    if (second == 'O') return parseIntroduced(s, forced, ss3Key);
    // Esc pressed twice: each is a key of its own.
    if (second == kEsc) return keyOf(KeyPress::character(27), 1);
    // Alt with a key: ESC and that key's character, consumed whole.
    if (second < 0x80) return other(2);
    const Utf8 character = parseUtf8(s.substr(1));
    if (character.state == Utf8::Cut) return forced ? other(s.size()) : kIncomplete;
    return other(1 + character.length);
}

Parsed parse(std::string_view s, bool forced) {
    const auto first = static_cast<unsigned char>(s[0]);
    if (first == kEsc) return parseEscape(s, forced);
    if (first < 0x80) return keyOf(KeyPress::character(first == 127 ? 8 : first), 1);
    const Utf8 character = parseUtf8(s);
    switch (character.state) {
        case Utf8::Cut: return forced ? refused(s.size()) : kIncomplete;
        case Utf8::Bad: return refused(character.length);
        case Utf8::Whole: break;
    }
    const int code = unicodeToCp437(character.codePoint);
    if (code < 0) return refused(character.length);
    return keyOf(KeyPress::character(static_cast<std::uint8_t>(code)), character.length);
}

Decoded decode(KeyDecoder& decoder, bool forced) {
    if (!holdsBytes(decoder)) {
        clearDecoder(decoder);
        return {DecodeStatus::Nothing, {}};
    }
    const std::string_view rest = std::string_view(decoder.bytes).substr(decoder.start);
    const Parsed parsed = parse(rest, forced);
    if (parsed.status == DecodeStatus::Incomplete) return {DecodeStatus::Incomplete, {}};
    decoder.start += parsed.length;
    if (decoder.start == decoder.bytes.size()) clearDecoder(decoder);
    return {parsed.status, parsed.key};
}

}  // namespace

void pushBytes(KeyDecoder& decoder, std::string_view bytes) {
    // Room for any ordinary type-ahead, taken with the first keys: the key waits of a run that
    // has run out of memory meanwhile need none.
    constexpr std::size_t kUsualRoom = 4096;
    if (decoder.bytes.capacity() < kUsualRoom) decoder.bytes.reserve(kUsualRoom);
    if (decoder.start > 0 && decoder.start >= decoder.bytes.size() / 2) {
        decoder.bytes.erase(0, decoder.start);
        decoder.start = 0;
    }
    decoder.bytes.append(bytes);
}

Decoded takeKey(KeyDecoder& decoder) { return decode(decoder, false); }

Decoded forceKey(KeyDecoder& decoder) { return decode(decoder, true); }

bool holdsBytes(const KeyDecoder& decoder) { return decoder.start < decoder.bytes.size(); }

void clearDecoder(KeyDecoder& decoder) {
    decoder.bytes.clear();
    decoder.start = 0;
}

}  // namespace sinedd::platform
