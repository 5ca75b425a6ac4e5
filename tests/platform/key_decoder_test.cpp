/*
 * Raw terminal bytes go into a KeyDecoder through pushBytes, and the key presses that come out are
 * compared as short strings. takeKey gives what the held bytes already settle and answers
 * Incomplete while a sequence or character could still go on. forceKey stands for the silence
 * after a burst and settles such a remainder. The table test runs whole bursts through pressesOf;
 * the tests after it drive one decoder step by step, because the bytes it holds between calls are
 * what they check.
 */
#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sinedd::platform {
namespace {

using K = NamedKey;

// The letter keeps the two kinds of key apart: a character code and a NamedKey with the same
// number would otherwise compare equal. Statuses other than Key return their own word, so a
// refused character can stand in a list of presses beside real keys.
std::string describe(const Decoded& decoded) {
    switch (decoded.status) {
        case DecodeStatus::Nothing: return "nothing";
        case DecodeStatus::Incomplete: return "incomplete";
        case DecodeStatus::Refused: return "refused";
        case DecodeStatus::Key: break;
    }
    if (decoded.key.givesCharacter()) return "c" + std::to_string(decoded.key.code);
    return "k" + std::to_string(static_cast<int>(decoded.key.name));
}

std::string c(int code) { return "c" + std::to_string(code); }
std::string k(NamedKey key) { return "k" + std::to_string(static_cast<int>(key)); }
const std::string kRefused = "refused";

// All the presses in the bytes, as they arrive in one burst followed by silence.
std::vector<std::string> pressesOf(std::string_view bytes) {
    // A new decoder for each burst, so that bytes left by one row of the table cannot change the
    // next.
    KeyDecoder decoder;
    pushBytes(decoder, bytes);
    std::vector<std::string> presses;
    for (;;) {
        Decoded decoded = takeKey(decoder);
        // The whole burst is already in, so Incomplete here means that nothing more will come. For
        // "\x1b[1;5" takeKey says Incomplete and forceKey turns the remainder into one Other key.
        if (decoded.status == DecodeStatus::Incomplete) decoded = forceKey(decoder);
        // Only Nothing ends the loop. A refusal is recorded like a key, and the bytes after it are
        // still decoded.
        if (decoded.status == DecodeStatus::Nothing) break;
        presses.push_back(describe(decoded));
    }
    return presses;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> presses;
};

TEST(KeyDecoder, BytesBecomeKeyPresses) {
    // Some literals are split or given a length on purpose. "\x1b" "a" stays in two parts because
    // a is a hex digit and would join the escape, and the NUL row passes a length because a C
    // string would end at once. In the malformed row, \x80 is one refusal, \xc3 a second that
    // leaves the ( after it to be typed, \xe0\x80\x80 a single third and \xff the fourth.
    const std::vector<Case> cases = {
        {"plain characters", "aZ9 ~", {c('a'), c('Z'), c('9'), c(' '), c('~')}},
        {"Enter, Tab, Ctrl-C, Ctrl-J, Ctrl-2", "\r\t\x03\n", {c(13), c(9), c(3), c(10)}},
        {"NUL is a key", std::string("\0", 1), {c(0)}},
        {"Backspace as DEL and as Ctrl-H", "\x7f\x08", {c(8), c(8)}},
        {"lone Esc", "\x1b", {c(27)}},
        {"Esc twice", "\x1b\x1b", {c(27), c(27)}},
        {"arrows, CSI and SS3", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD",
         {k(K::Up), k(K::Down), k(K::Right), k(K::Left), k(K::Up), k(K::Left)}},
        {"Home and End in every form", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {k(K::Home), k(K::End), k(K::Home), k(K::End), k(K::Home), k(K::End), k(K::Home), k(K::End)}},
        {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {k(K::Insert), k(K::Delete), k(K::PageUp), k(K::PageDown)}},
        {"F1-F4 as SS3 and as CSI", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
         {k(K::F1), k(K::F2), k(K::F3), k(K::F4), k(K::F1), k(K::F2), k(K::F3), k(K::F4)}},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {k(K::F5), k(K::F6), k(K::F7), k(K::F8), k(K::F9), k(K::F10), k(K::F11), k(K::F12)}},
        {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {k(K::F1), k(K::F5)}},
        {"Ctrl with the cursor block", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[6;5~",
         {k(K::CtrlLeft), k(K::CtrlRight), k(K::CtrlHome), k(K::CtrlEnd), k(K::CtrlPageDown)}},
        {"older Ctrl forms", "\x1bOd\x1bOc\x1bO5D\x1b[6^", {k(K::CtrlLeft), k(K::CtrlRight), k(K::CtrlLeft), k(K::CtrlPageDown)}},
        {"Ctrl with other keys is a key of its own", "\x1b[1;5A\x1b[5;5~\x1b[1;5P", {k(K::Other), k(K::Other), k(K::Other)}},
        {"Shift leaves cursor keys, not function keys", "\x1b[1;2D\x1b[3;2~\x1b[1;2P\x1b[15;2~",
         {k(K::Left), k(K::Delete), k(K::Other), k(K::Other)}},
        {"Alt with keys and characters", "\x1b" "a\x1b\r\x1b[1;3D\x1b\xc3\xa9" "b",
         {k(K::Other), k(K::Other), k(K::Other), k(K::Other), c('b')}},
        {"unknown sequences consumed whole", "\x1b[Z\x1b[200~\x1b[<0;1;2M\x1b[99~x\x1bOx",
         {k(K::Other), k(K::Other), k(K::Other), k(K::Other), c('x'), k(K::Other)}},
        {"a sequence broken by a control byte", "\x1b[1\r", {k(K::Other), c(13)}},
        {"keypad Enter", "\x1bOM", {c(13)}},
        {"UTF-8 characters with a code page 437 code", "\xc3\xa9\xc3\x9f\xe2\x96\x88\xc2\xb0",
         {c(0x82), c(0xE1), c(0xDB), c(0xF8)}},
        {"UTF-8 characters without one are refused", "\xe2\x82\xac\xf0\x9f\x98\x80" "a", {kRefused, kRefused, c('a')}},
        {"the glyphs of control codes are not typed", "\xe2\x98\xba\xe2\x8c\x82", {kRefused, kRefused}},
        {"malformed UTF-8 is refused", "\x80\xc3(\xe0\x80\x80\xff", {kRefused, kRefused, c('('), kRefused, kRefused}},
        {"a cut character at the end of the burst", "\xe2\x96", {kRefused}},
        {"a cut sequence at the end of the burst", "\x1b[1;5", {k(K::Other)}},
    };
    for (const Case& row : cases) EXPECT_EQ(pressesOf(row.bytes), row.presses) << row.what;
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceAcrossPushes) {
    KeyDecoder decoder;
    EXPECT_EQ(takeKey(decoder).status, DecodeStatus::Nothing);
    // Each part leaves the sequence open, so asking for a key in between must not use up or settle
    // the bytes held so far.
    for (const char* part : {"\x1b", "[", "1", ";", "5"}) {
        pushBytes(decoder, part);
        EXPECT_EQ(takeKey(decoder).status, DecodeStatus::Incomplete) << "after " << part;
    }
    // The C completes Ctrl-Right, while \xe2 begins the three-byte character \xe2\x96\x88. Taking
    // the key has to leave that first byte held, or the two bytes pushed later would not make
    // 0xDB.
    pushBytes(decoder, "C\xe2");
    EXPECT_EQ(describe(takeKey(decoder)), k(K::CtrlRight));
    EXPECT_EQ(takeKey(decoder).status, DecodeStatus::Incomplete);
    pushBytes(decoder, "\x96\x88");
    EXPECT_EQ(describe(takeKey(decoder)), c(0xDB));
    EXPECT_FALSE(holdsBytes(decoder));
}

TEST(KeyDecoder, OnlySilenceMakesALoneEscTheEscKey) {
    KeyDecoder decoder;
    pushBytes(decoder, "\x1b");
    EXPECT_EQ(takeKey(decoder).status, DecodeStatus::Incomplete);
    EXPECT_TRUE(holdsBytes(decoder));
    // With these bytes the held Esc becomes the complete sequence \x1bOB. forceKey must then give
    // Down, not Esc: forcing settles only what is still unfinished.
    pushBytes(decoder, "OB");
    EXPECT_EQ(describe(forceKey(decoder)), k(K::Down));

    pushBytes(decoder, "\x1b");
    EXPECT_EQ(describe(forceKey(decoder)), c(27));
    EXPECT_EQ(forceKey(decoder).status, DecodeStatus::Nothing);
}

TEST(KeyDecoder, ClearingDropsWhatIsHeld) {
    KeyDecoder decoder;
    // Once a is taken, both a complete key, b, and the open sequence \x1b[ remain, so the clearing
    // is tried on both kinds of held bytes.
    pushBytes(decoder, "ab\x1b[");
    EXPECT_EQ(describe(takeKey(decoder)), c('a'));
    clearDecoder(decoder);
    EXPECT_FALSE(holdsBytes(decoder));
    EXPECT_EQ(takeKey(decoder).status, DecodeStatus::Nothing);
}

}  // namespace
}  // namespace sinedd::platform
