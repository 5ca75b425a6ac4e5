#include "console/console.hpp"

#include <dirent.h>
#include <fnmatch.h>

#include <string>

#include "errors/errors.hpp"
#include "platform/standard_input.hpp"
#include "platform/standard_output.hpp"

namespace sinedd {

// Main-path placeholder: output as it goes to a redirected standard output.

namespace {

StreamFlags g_flags;
int g_column = 1;

}  // namespace

void startConsole() {
    g_flags.inputRedirected = !platform::standardInputIsTerminal();
    g_flags.outputRedirected = !platform::standardOutputIsTerminal();
    g_column = 1;
}

void resetConsole(StreamFlags flags) {
    g_flags = flags;
    g_column = 1;
}

StreamFlags streamFlags() { return g_flags; }

void setColors(int, int) {}
void clearScreen() {}
void placeCursor(int, int) {}
CursorPosition cursorPosition() { return {1, g_column}; }

void putChar(std::uint8_t c) {
    if (c == '\r' || c == '\n') {
        platform::writeStandardOutput("\r\n");
        g_column = 1;
        return;
    }
    platform::writeStandardOutput(std::string_view(reinterpret_cast<const char*>(&c), 1));
    ++g_column;
}

void putScreenChar(std::uint8_t) {}

void putText(std::string_view text) {
    for (char c : text) putChar(static_cast<std::uint8_t>(c));
}

void newLine() { putChar('\r'); }
int cursorColumn() { return g_column; }
int screenWidth() { return 80; }
void showCursor(CursorShape) {}
void hideCursor() {}
void beep() { platform::writeStandardOutput("\a"); }

void putSystemText(std::string_view text) { platform::writeStandardOutput(text); }

void switchKeyLabelLine() {}

void listFiles(std::string_view pattern) {
    putText("C:\\");
    newLine();
    DIR* dir = ::opendir(".");
    int found = 0;
    const std::string glob(pattern);
    if (dir != nullptr) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            if (::fnmatch(glob.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
            std::string entry(e->d_name);
            entry.resize(18, ' ');
            putText(entry);
            ++found;
        }
        ::closedir(dir);
    }
    if (found == 0) raiseError(53);
    newLine();
    putText(" 0 Bytes free\r");
}

void releaseScreen() { platform::flushStandardOutput(); }

}  // namespace sinedd
