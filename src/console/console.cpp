#include "console/console.hpp"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/statvfs.h>
#include <unistd.h>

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
    char cwd[4096];
    std::string directory = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd + 1 : "";
    for (char& c : directory) {
        if (c == '/') c = '\\';
    }
    putText("C:\\");
    putText(directory);
    newLine();
    DIR* dir = ::opendir(".");
    int found = 0;
    const std::string glob(pattern);
    if (dir != nullptr) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            if (::fnmatch(glob.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
            const std::string name(e->d_name);
            const std::size_t point = name.find('.');
            std::string entry = name.substr(0, point);
            entry.resize(8, ' ');
            entry += point == std::string::npos ? "" : name.substr(point);
            entry.resize(12, ' ');
            entry += "      ";
            putText(entry);
            ++found;
            if (cursorColumn() - 1 + 18 >= screenWidth()) newLine();
        }
        ::closedir(dir);
    }
    if (found == 0) raiseError(53);
    if (cursorColumn() != 1 || found % 4 == 0) newLine();
    struct statvfs space {};
    const unsigned long long free = ::statvfs(".", &space) == 0 ? space.f_bavail * space.f_frsize : 0;
    putText(" " + std::to_string(free) + " Bytes free\r");
}

void releaseScreen() { platform::flushStandardOutput(); }

}  // namespace sinedd
