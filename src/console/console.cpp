#include "console/console.hpp"

#include <cstring>
#include <string>

#include "errors/errors.hpp"
#include "platform/directory.hpp"
#include "platform/standard_input.hpp"
#include "platform/standard_output.hpp"
#include "platform/terminal.hpp"

namespace sinedd {

namespace {

constexpr int kEntryWidth = 18;
// Long output looks at the clock only every so many characters.
constexpr unsigned kCharactersPerClockCheck = 512;

StreamFlags g_flags;
ConsoleScreen g_screen;
bool g_takenOver = false;
int g_outputColumn = 1;
unsigned g_sinceClockCheck = 0;

void freshConsole(StreamFlags flags) {
    g_flags = flags;
    g_screen = ConsoleScreen{};
    g_takenOver = false;
    g_outputColumn = 1;
    g_sinceClockCheck = 0;
}

// The first screen operation takes the display over. A terminal cannot tell what it shows,
// so the screen starts blank with the cursor at the top left; the run clears it at once.
void takeOver() {
    if (g_takenOver) return;
    g_takenOver = true;
    takeOverScreen(g_screen, 1, 1);
    platform::takeOverTerminal(g_screen);
}

void screenChanged(unsigned characters) {
    g_sinceClockCheck += characters;
    if (g_sinceClockCheck < kCharactersPerClockCheck) return;
    g_sinceClockCheck = 0;
    platform::refreshTerminalIfDue();
}

void ringBells(int count) {
    for (int i = 0; i < count; ++i) beep();
}

// Output to a redirected standard output: every line end as CR LF, the output column in
// place of the cursor's.
bool isLineCode(char c) { return static_cast<unsigned char>(c) - 9u <= 4u; }

// The first of codes 9 to 13 at or after `at`, or the end. Day lines hold none: eight bytes at
// a time are passed over while none of them is below 14.
std::size_t nextLineCode(std::string_view text, std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    while (at + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if (((word - kOnes * 14) & ~word & kHighs) != 0) break;  // some byte is below 14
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
            g_outputColumn += static_cast<int>(end - at);
            at = end;
            continue;
        }
        const char c = text[at++];
        if (c == '\r' || c == '\n') {
            platform::writeStandardOutput("\r\n");
            g_outputColumn = 1;
        } else if (c == '\t') {
            platform::writeStandardOutput("\t");
            g_outputColumn = ((g_outputColumn + 8) & ~7) + 1;
        } else {
            platform::writeStandardOutput(std::string_view(&c, 1));
            g_outputColumn = 1;
        }
    }
}

void writeOnScreen(std::string_view text) {
    takeOver();
    ringBells(writeScreenText(g_screen, text));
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
    freshConsole(StreamFlags{!inputIsTerminal, !outputIsTerminal});
    platform::chooseTerminal(inputIsTerminal, outputIsTerminal);
}

void resetConsole(StreamFlags flags) {
    platform::forgetTerminal();
    freshConsole(flags);
}

StreamFlags streamFlags() { return g_flags; }

ConsoleScreen& consoleScreen() { return g_screen; }

void setColors(int foreground, int background) {
    takeOver();
    setScreenColors(g_screen, foreground, background);
}

void clearScreen() {
    takeOver();
    clearScreenCells(g_screen);
}

void placeCursor(int row, int column) {
    takeOver();
    placeScreenCursor(g_screen, row, column);
}

CursorPosition cursorPosition() {
    takeOver();
    return {g_screen.row, g_screen.column};
}

void putChar(std::uint8_t c) {
    if (g_flags.outputRedirected) {
        const char byte = static_cast<char>(c);
        writeRedirected(std::string_view(&byte, 1));
        return;
    }
    putScreenChar(c);
}

void putScreenChar(std::uint8_t c) {
    takeOver();
    ringBells(writeScreenChar(g_screen, c));
    screenChanged(1);
}

void putText(std::string_view text) {
    if (g_flags.outputRedirected) {
        writeRedirected(text);
    } else {
        writeOnScreen(text);
    }
}

void newLine() { putChar('\r'); }

int cursorColumn() {
    if (g_flags.outputRedirected) return g_outputColumn;
    takeOver();
    return g_screen.column;
}

int screenWidth() { return kScreenColumns; }

void showCursor(CursorShape shape) {
    if (g_flags.inputRedirected && g_flags.outputRedirected) return;
    takeOver();
    g_screen.cursorVisible = true;
    g_screen.cursorShape = shape;
}

void hideCursor() {
    if (g_flags.inputRedirected && g_flags.outputRedirected) return;
    takeOver();
    g_screen.cursorVisible = false;
}

// Standard output carries the bell; when that is the terminal, it rings with the next
// refresh.
void beep() { platform::writeStandardOutput("\a"); }

void putSystemText(std::string_view text) {
    if (g_flags.outputRedirected) {
        platform::writeStandardOutput(text);
        return;
    }
    takeOver();
    int bells = 0;
    for (const char c : text) bells += writeSystemChar(g_screen, static_cast<std::uint8_t>(c));
    ringBells(bells);
    screenChanged(static_cast<unsigned>(text.size()));
}

void switchKeyLabelLine() {
    takeOver();
    switchScreenKeyLabels(g_screen);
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
    if (g_takenOver) {
        if (g_screen.keyLabelLine) switchScreenKeyLabels(g_screen);
        platform::releaseTerminal();
    }
    platform::flushStandardOutput();
}

}  // namespace sinedd
