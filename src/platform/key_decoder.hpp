// Key presses out of the bytes that a terminal sends for them. The decoder only looks at bytes
// it was given; the caller reads the terminal and owns the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sinedd::platform {

// The keys that give no character. A press of any other key gives its character code.
enum class NamedKey : std::uint8_t {
    None,   // the press gives a character
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    CtrlLeft,
    CtrlRight,
    CtrlHome,
    CtrlEnd,
    CtrlPageDown,
    Other,  // Alt combinations, other modified keys, any sequence not known
};

struct KeyPress {
    NamedKey name = NamedKey::None;
    std::uint8_t code = 0;  // the character code when name is None

    static constexpr KeyPress character(std::uint8_t c) { return {NamedKey::None, c}; }
    static constexpr KeyPress named(NamedKey key) { return {key, 0}; }
    constexpr bool givesCharacter() const { return name == NamedKey::None; }
    friend constexpr bool operator==(KeyPress, KeyPress) = default;
};

enum class DecodeStatus {
    Key,         // one key press, its bytes consumed
    Refused,     // a typed character without a code page 437 code, its bytes consumed
    Nothing,     // no bytes held
    Incomplete,  // the bytes held begin a sequence that more bytes may complete
};

struct Decoded {
    DecodeStatus status = DecodeStatus::Nothing;
    KeyPress key;
};

struct KeyDecoder {
    std::string bytes;       // received, not yet decoded
    std::size_t start = 0;   // the first byte not yet decoded
};

void pushBytes(KeyDecoder& decoder, std::string_view bytes);
// The next key press out of the bytes held.
Decoded takeKey(KeyDecoder& decoder);
// After a silence: what takeKey left incomplete, taken as one key (a lone ESC is the Esc key,
// a cut escape sequence a key without a character, a cut UTF-8 character refused). Otherwise
// as takeKey.
Decoded forceKey(KeyDecoder& decoder);
bool holdsBytes(const KeyDecoder& decoder);
void clearDecoder(KeyDecoder& decoder);

}  // namespace sinedd::platform
