// Prompted answers and the key wait.
#pragma once

#include <optional>
#include <string_view>

#include "core/text.hpp"

namespace sinedd {

// Shows the prompt, reads one answer with the line editor, and gives its one text item
// (asking again after "Redo from start" when the line holds more than one). A break (Ctrl-C)
// shows "*Break*" and throws BreakRequest.
Text askLine(std::string_view prompt);

// The one item of a typed answer line: the value of the line as a field's raw text, or nullopt
// when anything but blanks follows it (askLine then asks again after "Redo from start").
std::optional<Text> answerItem(std::string_view line);

// Waits for count key presses without echo; a key without a character gives code 0.
// Redirected input: count bytes, whatever they are (the line feed after an answer's carriage
// return too); its end raises 62.
Text readKeys(int count);

}  // namespace sinedd
