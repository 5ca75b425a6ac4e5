// Key presses: from the terminal on standard input, or, when standard input is redirected, its
// bytes taken as keys.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/key_decoder.hpp"

namespace sinedd::platform {

// --- The terminal --------------------------------------------------------------------------

// Waits for the next key press (status Key) or a typed character that has no code (status
// Refused). Keys already received come first. A lone ESC becomes the Esc key after a short
// silence. A signal that arrives meanwhile is acted on (pollSignals, which may throw).
Decoded readTerminalKey();
// Whether a key press has arrived and not been read.
bool terminalKeyWaiting();
// Drops every key press that has arrived and not been read.
void discardTerminalTypeAhead();
// The next `count` bytes from the terminal were typed before raw mode was set, under modes that
// turned Enter into a line feed: a line feed among them is Enter.
void keysTypedWithEnterAsLineFeed(std::size_t count);

// --- Redirected standard input -------------------------------------------------------------

// The next byte as a key, or -1 at the end of the input; every byte is a key, the line feed of
// a CR LF line end too. A termination signal that has arrived is acted on first (pollSignals).
int readInputKey();
// Whether a further byte follows; waits for the input to tell.
bool inputKeyWaiting();

// --- Both ----------------------------------------------------------------------------------

// The short pause before the last key wait of the run, so that a key pressed while the run was
// ending does not pass for the answer to it.
void pauseBeforeLastKey();

// Tests: the terminal's key presses come from these bursts of bytes instead. A burst arrives when
// the one before is used up and after a silence, so the rest of the current burst is the
// type-ahead; a read past the last burst throws std::runtime_error.
void feedKeyboard(std::vector<std::string> bursts);
// Tests: the terminal's own keys again, nothing received.
void resetKeyboard();

}  // namespace sinedd::platform
