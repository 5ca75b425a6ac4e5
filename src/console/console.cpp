#include "console/console.hpp"

#include <cstring>
#include <string>

#include "core/bytes.hpp"
#include "core/errors.hpp"
#include "platform/directory.hpp"
#include "platform/standard_input.hpp"
#include "platform/standard_output.hpp"
#include "platform/terminal.hpp"

namespace sinedd {

namespace {

constexpr int kEntryWidth = 18;
// Long output looks at the clock only every so many characters.
constexpr unsigned kCharactersPerClockCheck = 512;

// The console of the process: the only process-wide state of this layer.
struct Console {
    StreamFlags flags;
    ConsoleScreen screen;
    bool takenOver = false;
    int outputColumn = 1;   // while standard output is redirected
    unsigned sinceClockCheck = 0;
};
Console g_console;

void freshConsole(StreamFlags flags) {
    g_console = Console{};
    g_console.flags = flags;
}

// The first screen operation takes the display over. A terminal cannot tell what it shows,
// so the screen starts blank with the cursor at the top left; the run clears it at once.
void takeOver() {
    if (g_console.takenOver) return;
    g_console.takenOver = true;
    takeOverScreen(g_console.screen, 1, 1);
    platform::takeOverTerminal(g_console.screen);
}

void screenChanged(unsigned characters) {
    g_console.sinceClockCheck += characters;
    if (g_console.sinceClockCheck < kCharactersPerClockCheck) return;
    g_console.sinceClockCheck = 0;
    platform::refreshTerminalIfDue();
}

void ringBells(int count) {
    for (int i = 0; i < count; ++i) beep();
}

// Output to a redirected standard output: every line end as CR LF, the output column in
// place of the cursor's.
constexpr std::string_view kRedirectedLineEnd = "\r\n";
bool isLineCode(char c) { return static_cast<unsigned char>(c) - 9u <= 4u; }

// The first of codes 9 to 13 at or after `at`, or the end: eight bytes at a time are passed
// over while none of them is below 14.
std::size_t nextLineCode(std::string_view text, std::size_t at) {
    while (at + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        // twin: a look at each byte
        if (anyByteBelow(word, 14)) break;
        at += 8;
    }
    while (at < text.size() && !isLineCode(text[at])) ++at;
    return at;
}

void writeRedirected(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = nextLineCode(text, at);
        if (end > at) {
            platform::writeStandardOutput(text.substr(at, end - at));
            g_console.outputColumn += static_cast<int>(end - at);
            at = end;
            continue;
        }
        const char c = text[at++];
        if (c == '\r' || c == '\n') {
            platform::writeStandardOutput(kRedirectedLineEnd);
            g_console.outputColumn = 1;
        } else if (c == '\t') {
            platform::writeStandardOutput("\t");
            g_console.outputColumn = ((g_console.outputColumn + 8) & ~7) + 1;
        } else {
            platform::writeStandardOutput(std::string_view(&c, 1));
            g_console.outputColumn = 1;
        }
    }
}

void writeOnScreen(std::string_view text) {
    takeOver();
    ringBells(writeScreenText(g_console.screen, text));
    screenChanged(static_cast<unsigned>(text.size()));
}

void padTo(std::string& text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
}

// One entry of the listing: the name in 8 columns, "." and the extension in 4, then the
// mark of a directory. A name longer than 8 + 3 is shown whole and its entry takes the
// next multiple of 18 columns.
std::string entryText(const platform::ListedEntry& entry) {
    std::string text = entry.name;
    padTo(text, 8);
    text += '.';
    text += entry.extension;
    padTo(text, text.size() - entry.extension.size() + 3);
    text += entry.isDirectory ? "<DIR> " : "      ";
    padTo(text, (text.size() + kEntryWidth - 1) / kEntryWidth * kEntryWidth);
    return text;
}

}  // namespace

void startConsole() {
    platform::openClosedStandardStreams();
    const bool inputIsTerminal = platform::standardInputIsTerminal();
    const bool outputIsTerminal = platform::standardOutputIsTerminal();
    // A terminal that cannot place a cursor takes the screen's text as a redirected output does.
    const bool placesCursor = platform::terminalPlacesCursor();
    freshConsole(StreamFlags{!inputIsTerminal, !(outputIsTerminal && placesCursor)});
    platform::chooseTerminal(inputIsTerminal, outputIsTerminal, placesCursor);
}

void resetConsole(StreamFlags flags) {
    platform::forgetTerminal();
    freshConsole(flags);
}

StreamFlags streamFlags() { return g_console.flags; }

ConsoleScreen& consoleScreen() { return g_console.screen; }

void setColors(int foreground, int background) {
    takeOver();
    setScreenColors(g_console.screen, foreground, background);
}

void clearScreen() {
    takeOver();
    clearScreenCells(g_console.screen);
}

void placeCursor(int row, int column) {
    takeOver();
    placeScreenCursor(g_console.screen, row, column);
}

CursorPosition cursorPosition() {
    takeOver();
    return {g_console.screen.row, g_console.screen.column};
}

void putChar(std::uint8_t c) {
    if (g_console.flags.outputRedirected) {
        const char byte = static_cast<char>(c);
        writeRedirected(std::string_view(&byte, 1));
        return;
    }
    putScreenChar(c);
}

void putScreenChar(std::uint8_t c) {
    takeOver();
    ringBells(writeScreenChar(g_console.screen, c));
    screenChanged(1);
}

void putText(std::string_view text) {
    if (g_console.flags.outputRedirected) {
        writeRedirected(text);
    } else {
        writeOnScreen(text);
    }
}

void putPrintableLine(std::string_view text, const std::uint8_t* ends, std::size_t count) {
    if (g_console.flags.outputRedirected) {
        platform::writeStandardOutputPieces(text, ends, count, kRedirectedLineEnd);
        g_console.outputColumn = 1;
        return;
    }
    takeOver();
    writeScreenPrintable(g_console.screen, text);
    screenChanged(static_cast<unsigned>(text.size()));
    putScreenChar('\r');
}

void newLine() {
    if (g_console.flags.outputRedirected) {
        platform::writeStandardOutput(kRedirectedLineEnd);
        g_console.outputColumn = 1;
        return;
    }
    putScreenChar('\r');
}

int cursorColumn() {
    if (g_console.flags.outputRedirected) return g_console.outputColumn;
    takeOver();
    return g_console.screen.column;
}

int screenWidth() { return kScreenColumns; }

void showCursor(CursorShape shape) {
    if (g_console.flags.inputRedirected && g_console.flags.outputRedirected) return;
    takeOver();
    g_console.screen.cursorVisible = true;
    g_console.screen.cursorShape = shape;
}

void hideCursor() {
    if (g_console.flags.inputRedirected && g_console.flags.outputRedirected) return;
    takeOver();
    g_console.screen.cursorVisible = false;
}

// Standard output carries the bell; when that is the terminal, it rings with the next
// refresh.
void beep() { platform::writeStandardOutput("\a"); }

void putSystemText(std::string_view text) {
    if (g_console.flags.outputRedirected) {
        platform::writeStandardOutput(text);
        return;
    }
    takeOver();
    int bells = 0;
    for (const char c : text) bells += writeSystemChar(g_console.screen, static_cast<std::uint8_t>(c));
    ringBells(bells);
    screenChanged(static_cast<unsigned>(text.size()));
}

void switchKeyLabelLine() {
    takeOver();
    switchScreenKeyLabels(g_console.screen);
}

// The pattern is matched in the current directory; the run's own pattern carries no
// directory of its own.
void listFiles(std::string_view pattern) {
    putText("C:\\");
    putText(platform::currentDirectoryText());
    newLine();
    const platform::Listing listing = platform::findMatchingEntries(pattern);
    // A directory that cannot be read must not pass for one without weather files. One that
    // was removed while current reads as empty, which it is.
    using platform::FileFailure;
    if (listing.failure == FileFailure::NoHandle) raiseError(67);
    if (listing.failure != FileFailure::None && listing.failure != FileFailure::NotFound) raiseError(75);
    if (listing.entries.empty()) raiseError(53);
    for (const platform::ListedEntry& entry : listing.entries) {
        const std::string text = entryText(entry);
        const int width = static_cast<int>(text.size());
        // A wide entry that would pass the right edge starts on a row of its own.
        if (width > kEntryWidth && cursorColumn() > 1 && (cursorColumn() - 1) + width > screenWidth()) newLine();
        putText(text);
        if ((cursorColumn() - 1) + kEntryWidth >= screenWidth()) newLine();
    }
    newLine();
    putText(" " + std::to_string(platform::freeSpaceOfCurrentDirectory()) + " Bytes free\r");
}

void releaseScreen() {
    if (g_console.takenOver) {
        if (g_console.screen.keyLabelLine) switchScreenKeyLabels(g_console.screen);
        platform::releaseTerminal();
    }
    platform::flushStandardOutput();
}

}  // namespace sinedd
