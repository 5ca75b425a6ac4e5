#include "console/answer_editor.hpp"

#include <algorithm>

namespace sinedd {

namespace {

using platform::KeyPress;
using platform::NamedKey;

enum class EditAction {
    Accept,
    DeleteBackward,
    DeleteForward,
    Tab,
    Left,
    Right,
    WordLeft,
    WordRight,
    Home,
    End,
    DeleteToEnd,
    DeleteAll,
    ToggleInsert,
    KeyLabels,
    Break,
    Nothing,
    Beep,
};

struct EditKey {
    KeyPress key;
    EditAction action;
    bool leavesInsert;  // insert mode is switched off before the key acts
};

constexpr KeyPress ctrl(char letter) { return KeyPress::character(static_cast<std::uint8_t>(letter & 0x1F)); }
constexpr KeyPress named(NamedKey key) { return KeyPress::named(key); }

// Every key that is not a typed character and not listed here sounds the bell.
constexpr EditKey kEditKeys[] = {
    {ctrl('M'), EditAction::Accept, true},
    {ctrl('H'), EditAction::DeleteBackward, false},
    {named(NamedKey::Delete), EditAction::DeleteForward, false},
    {ctrl('I'), EditAction::Tab, false},
    {named(NamedKey::Left), EditAction::Left, true},
    {ctrl(']'), EditAction::Left, true},
    {named(NamedKey::Right), EditAction::Right, true},
    {ctrl('\\'), EditAction::Right, true},
    {named(NamedKey::CtrlLeft), EditAction::WordLeft, true},
    {ctrl('B'), EditAction::WordLeft, true},
    {named(NamedKey::CtrlRight), EditAction::WordRight, true},
    {ctrl('F'), EditAction::WordRight, true},
    {named(NamedKey::Home), EditAction::Home, true},
    {ctrl('K'), EditAction::Home, true},
    {named(NamedKey::End), EditAction::End, true},
    {ctrl('N'), EditAction::End, true},
    {named(NamedKey::CtrlEnd), EditAction::DeleteToEnd, true},
    {ctrl('E'), EditAction::DeleteToEnd, true},
    {ctrl('['), EditAction::DeleteAll, true},
    {ctrl('U'), EditAction::DeleteAll, true},
    {named(NamedKey::Insert), EditAction::ToggleInsert, false},
    {ctrl('R'), EditAction::ToggleInsert, false},
    {ctrl('T'), EditAction::KeyLabels, false},
    {ctrl('C'), EditAction::Break, true},
    {ctrl('J'), EditAction::Nothing, true},
    {named(NamedKey::F1), EditAction::Nothing, false},
    {named(NamedKey::F2), EditAction::Nothing, false},
    {named(NamedKey::F3), EditAction::Nothing, false},
    {named(NamedKey::F4), EditAction::Nothing, false},
    {named(NamedKey::F5), EditAction::Nothing, false},
    {named(NamedKey::F6), EditAction::Nothing, false},
    {named(NamedKey::F7), EditAction::Nothing, false},
    {named(NamedKey::F8), EditAction::Nothing, false},
    {named(NamedKey::F9), EditAction::Nothing, false},
    {named(NamedKey::F10), EditAction::Nothing, false},
    {named(NamedKey::F11), EditAction::Nothing, false},
    {named(NamedKey::F12), EditAction::Nothing, false},
};

EditKey editKeyFor(KeyPress key) {
    for (const EditKey& row : kEditKeys) {
        if (row.key == key) return row;
    }
    return {key, EditAction::Beep, false};
}

bool isWordCharacter(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// --- Drawing: all of it goes through the console, and none of it when nothing is echoed. ---

// One column left; from column 1 to the last column of the row above.
void stepBack() {
    const CursorPosition at = cursorPosition();
    if (at.column == kPendingWrapColumn) {
        placeCursor(at.row, kScreenColumns);
    } else if (at.column > 1) {
        placeCursor(at.row, at.column - 1);
    } else if (at.row > 1) {
        placeCursor(at.row - 1, kScreenColumns);
    }
}

std::uint8_t characterAt(const AnswerEditor& editor, std::size_t index) {
    return index < editor.answer.size() ? static_cast<std::uint8_t>(editor.answer[index]) : ' ';
}

// The cursor stands at the screen place of answer index `from`; moves it to that of `to`, to the
// right by writing the characters passed over again.
void moveCursor(const AnswerEditor& editor, std::size_t from, std::size_t to) {
    for (; from > to; --from) stepBack();
    for (; from < to; ++from) putScreenChar(characterAt(editor, from));
}

// The cursor never waits in the pending-wrap state: the character at the position (a blank at
// the end) goes to column 1 of the next row, and the cursor steps back onto it.
void settleCursor(const AnswerEditor& editor) {
    if (cursorPosition().column != kPendingWrapColumn) return;
    putScreenChar(characterAt(editor, editor.position));
    stepBack();
}

// The answer changed from index `first` on; the cursor stands at the place of index `was`.
// Writes the answer again from `first`, blanks out what it lost, and steps back to the position.
void redraw(const AnswerEditor& editor, std::size_t was, std::size_t first, std::size_t oldLength) {
    if (!editor.echo) return;
    moveCursor(editor, was, first);
    for (std::size_t i = first; i < editor.answer.size(); ++i) putScreenChar(characterAt(editor, i));
    for (std::size_t i = editor.answer.size(); i < oldLength; ++i) putScreenChar(' ');
    std::size_t at = std::max(editor.answer.size(), oldLength);
    for (; at > editor.position; --at) stepBack();
    settleCursor(editor);
}

void moveTo(AnswerEditor& editor, std::size_t target) {
    const std::size_t was = editor.position;
    editor.position = target;
    if (!editor.echo) return;
    moveCursor(editor, was, target);
    settleCursor(editor);
}

// Deletes `count` characters from index `first`; the position becomes `first`.
void deleteCharacters(AnswerEditor& editor, std::size_t first, std::size_t count) {
    const std::size_t was = editor.position;
    const std::size_t oldLength = editor.answer.size();
    editor.answer.erase(first, count);
    editor.position = first;
    redraw(editor, was, first, oldLength);
}

void addTyped(AnswerEditor& editor, std::uint8_t c) {
    if (editor.pending.size() == kMaxPendingCharacters) enterPending(editor);
    editor.pending.push_back(static_cast<char>(c));
}

// What a break and the end of redirected input leave: the rest of the answer written out, the
// cursor at its end.
void writeRest(AnswerEditor& editor) {
    const bool alsoOnScreen = editor.flags.outputRedirected && !editor.flags.inputRedirected;
    for (std::size_t i = editor.position; i < editor.answer.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(editor.answer[i]);
        putChar(c);
        if (alsoOnScreen) putScreenChar(c);
    }
    editor.position = editor.answer.size();
}

void accept(AnswerEditor& editor) {
    editor.accepted = true;
    if (!editor.flags.outputRedirected) {
        // The whole answer is passed over, then the cursor goes back to where Enter was pressed.
        const CursorPosition at = cursorPosition();
        moveCursor(editor, editor.position, editor.answer.size());
        placeCursor(at.row, at.column);
        return;
    }
    for (char c : editor.answer) putChar(static_cast<std::uint8_t>(c));
    if (editor.echo) {
        // Drawn again in its own place, so that the screen shows it once.
        moveCursor(editor, editor.position, 0);
        for (char c : editor.answer) putScreenChar(static_cast<std::uint8_t>(c));
    }
    editor.position = editor.answer.size();
}

std::size_t wordLeftOf(const AnswerEditor& editor) {
    std::size_t i = editor.position;
    while (i > 0 && !isWordCharacter(characterAt(editor, i - 1))) --i;
    while (i > 0 && isWordCharacter(characterAt(editor, i - 1))) --i;
    return i;
}

std::size_t wordRightOf(const AnswerEditor& editor) {
    const std::size_t end = editor.answer.size();
    std::size_t i = editor.position;
    while (i < end && isWordCharacter(characterAt(editor, i))) ++i;
    while (i < end && !isWordCharacter(characterAt(editor, i))) ++i;
    return i;
}

}  // namespace

bool isTypedCharacter(std::uint8_t code) {
    if (code >= 32) return true;
    switch (code) {
        case 1: case 4: case 15: case 16: case 17: case 19:
        case 22: case 23: case 24: case 25: case 26:
            return true;
        default:
            return false;
    }
}

void beginAnswer(AnswerEditor& editor, StreamFlags flags) {
    editor = AnswerEditor{};
    editor.flags = flags;
    editor.echo = !(flags.inputRedirected && flags.outputRedirected);
    if (editor.echo && cursorPosition().column == kPendingWrapColumn) {
        putScreenChar(' ');
        stepBack();
    }
}

void enterPending(AnswerEditor& editor) {
    if (editor.pending.empty()) return;
    std::string entered = editor.answer;
    if (editor.insert) {
        entered.insert(editor.position, editor.pending);
    } else {
        entered.replace(editor.position, std::min(editor.pending.size(), entered.size() - editor.position),
                        editor.pending);
    }
    if (entered.size() > kMaxAnswerLength) {
        editor.pending.clear();
        beep();
        return;
    }
    const std::size_t was = editor.position;
    const std::size_t oldLength = editor.answer.size();
    editor.answer = std::move(entered);
    editor.position = was + editor.pending.size();
    editor.pending.clear();
    redraw(editor, was, was, oldLength);
}

void editAnswer(AnswerEditor& editor, KeyPress key) {
    if (key.givesCharacter() && isTypedCharacter(key.code)) {
        addTyped(editor, key.code);
        return;
    }
    enterPending(editor);
    const EditKey row = editKeyFor(key);
    if (row.leavesInsert) editor.insert = false;
    const std::size_t length = editor.answer.size();
    switch (row.action) {
        case EditAction::Accept:
            accept(editor);
            break;
        case EditAction::DeleteBackward:
            if (editor.position > 0) {
                deleteCharacters(editor, editor.position - 1, 1);
            } else if (length > 0) {
                deleteCharacters(editor, 0, 1);
            }
            break;
        case EditAction::DeleteForward:
            if (editor.position < length) deleteCharacters(editor, editor.position, 1);
            break;
        case EditAction::Tab:
            for (std::size_t n = 8 - editor.position % 8; n > 0; --n) addTyped(editor, ' ');
            break;
        case EditAction::Left:
            if (editor.position > 0) moveTo(editor, editor.position - 1);
            break;
        case EditAction::Right:
            if (editor.position < length) {
                moveTo(editor, editor.position + 1);
            } else {
                addTyped(editor, ' ');
            }
            break;
        case EditAction::WordLeft:
            moveTo(editor, wordLeftOf(editor));
            break;
        case EditAction::WordRight:
            moveTo(editor, wordRightOf(editor));
            break;
        case EditAction::Home:
            moveTo(editor, 0);
            break;
        case EditAction::End:
            moveTo(editor, length);
            break;
        case EditAction::DeleteToEnd:
            if (editor.position < length) deleteCharacters(editor, editor.position, length - editor.position);
            break;
        case EditAction::DeleteAll:
            if (length > 0) deleteCharacters(editor, 0, length);
            break;
        case EditAction::ToggleInsert:
            editor.insert = !editor.insert;
            break;
        case EditAction::KeyLabels:
            switchKeyLabelLine();
            break;
        case EditAction::Break:
            writeRest(editor);
            editor.broken = true;
            editor.accepted = true;
            break;
        case EditAction::Nothing:
            break;
        case EditAction::Beep:
            beep();
            break;
    }
}

void endAnswerAtEndOfInput(AnswerEditor& editor) {
    writeRest(editor);
    editor.accepted = true;
}

}  // namespace sinedd
