// Key presses: from the terminal on standard input, or, when standard input is redirected, its
// bytes taken as keys.
#pragma once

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

// --- Redirected standard input -------------------------------------------------------------

// The next byte as a key, or -1 at the end of the input. A line feed right after a carriage
// return is no key of its own: a line end of either kind is one key.
int readInputKey();
// Whether a further key follows; waits for the input to tell.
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
