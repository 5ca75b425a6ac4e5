// The line editor of a prompted answer. It is fed one key press at a time; edits change its
// state and draw through the console, so they can be followed without a terminal.
#pragma once

#include <cstddef>
#include <string>

#include "console/console.hpp"
#include "platform/key_decoder.hpp"

namespace sinedd {

inline constexpr std::size_t kMaxAnswerLength = 255;
inline constexpr std::size_t kMaxPendingCharacters = 16;

struct AnswerEditor {
    std::string answer;        // 8-bit character codes
    std::size_t position = 0;  // 0 ... answer.size()
    bool insert = false;       // off: overwrite
    std::string pending;       // typed, not yet entered
    bool accepted = false;     // by Enter, a break, or the end of redirected input
    bool broken = false;       // accepted by a break
    StreamFlags flags;
    bool echo = true;          // the answer is drawn on the screen (not with both streams redirected)
};

// A fresh answer at the cursor: empty, overwrite mode; a cursor in the pending-wrap state is
// first taken to the start of the next row.
void beginAnswer(AnswerEditor& editor, StreamFlags flags);

// One key press: a typed character joins the pending ones (the 16 pending are entered first);
// any other key enters the pending characters and then acts.
void editAnswer(AnswerEditor& editor, platform::KeyPress key);

// Enters the pending characters at the position (the caller does so when no further key is
// waiting); refused with the bell as a whole when the answer would pass 255 characters.
void enterPending(AnswerEditor& editor);

// Redirected input has ended: the rest of the answer is written out and the answer accepted;
// the caller then raises 62.
void endAnswerAtEndOfInput(AnswerEditor& editor);

// Typed characters are 32-255 and the control codes shown with their glyphs.
bool isTypedCharacter(std::uint8_t code);

}  // namespace sinedd
