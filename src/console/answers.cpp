#include "console/answers.hpp"

#include <algorithm>

#include "console/answer_editor.hpp"
#include "console/console.hpp"
#include "core/errors.hpp"
#include "core/run_end.hpp"
#include "files/field_reader.hpp"
#include "platform/keyboard.hpp"
#include "platform/standard_input.hpp"

namespace sinedd {

namespace {

using platform::KeyPress;

struct KeyWait {
    bool endOfInput = false;
    KeyPress key;
};

// The next key press of the terminal; a typed character without a code is refused with the
// bell and is no key press.
KeyPress nextTerminalKey() {
    for (;;) {
        const platform::Decoded decoded = platform::readTerminalKey();
        if (decoded.status == platform::DecodeStatus::Key) return decoded.key;
        beep();
    }
}

// A key for the answer editor. From redirected input every byte is the key with that code,
// except that a line feed ends the answer as a carriage return does, and one right after a
// carriage return is part of the same line end (so a CR LF answer file gives one answer a line).
KeyWait nextAnswerKey(StreamFlags flags) {
    if (!flags.inputRedirected) return {false, nextTerminalKey()};
    const bool afterReturn = platform::previousStandardInputByte() == '\r';
    int byte = platform::readInputKey();
    if (byte == '\n' && afterReturn) byte = platform::readInputKey();
    if (byte < 0) return {true, {}};
    return {false, KeyPress::character(static_cast<std::uint8_t>(byte == '\n' ? '\r' : byte))};
}

bool keyWaiting(StreamFlags flags) {
    return flags.inputRedirected ? platform::inputKeyWaiting() : platform::terminalKeyWaiting();
}

// Reads one answer with the editor. A break shows "*Break*" and goes up to the run sequence,
// which ends the run.
std::string readAnswer(StreamFlags flags) {
    AnswerEditor editor;
    beginAnswer(editor, flags);
    while (!editor.accepted) {
        if (!editor.pending.empty() && !keyWaiting(flags)) enterPending(editor);
        showCursor(editor.insert ? CursorShape::HalfBlock : CursorShape::Underline);
        const KeyWait wait = nextAnswerKey(flags);
        hideCursor();
        if (wait.endOfInput) {
            endAnswerAtEndOfInput(editor);
            raiseError(62);
        }
        editAnswer(editor, wait.key);
    }
    if (editor.broken) {
        if (!flags.inputRedirected) platform::discardTerminalTypeAhead();
        putSystemText("*Break*");
        throw BreakRequest{};
    }
    return editor.answer;
}

// The blanks that may stand around an answer's item, as around a field's value.
bool isAnswerBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::optional<Text> answerItem(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isAnswerBlank(line[start])) ++start;
    std::size_t restStart = line.size();
    if (start < line.size() && line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        if (close != std::string_view::npos) restStart = close + 1;
    } else {
        restStart = std::min(line.find(',', start), line.size());
    }
    for (std::size_t i = restStart; i < line.size(); ++i) {
        if (!isAnswerBlank(line[i])) return std::nullopt;
    }
    return makeText(fieldValue(line));
}

Text askLine(std::string_view prompt) {
    const StreamFlags flags = streamFlags();
    for (;;) {
        putText(prompt);
        const std::string answer = readAnswer(flags);
        newLine();
        if (flags.outputRedirected && !flags.inputRedirected) putScreenChar('\r');
        if (auto item = answerItem(answer)) return *item;
        newLine();
        putText("Redo from start");
        newLine();
    }
}

Text readKeys(int count) {
    if (count < 0) raiseError(5);
    const StreamFlags flags = streamFlags();
    Text keys;
    for (int i = 0; i < count; ++i) {
        if (flags.inputRedirected) {
            const int byte = platform::readInputKey();
            if (byte < 0) raiseError(62);
            keys.push_back(static_cast<char>(byte));
        } else {
            const KeyPress key = nextTerminalKey();
            keys.push_back(static_cast<char>(key.givesCharacter() ? key.code : 0));
        }
    }
    return keys;
}

}  // namespace sinedd
