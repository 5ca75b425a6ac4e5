/*
 * Three flags in one shared state decide where a raised error goes. Catching an error sets the
 * handling flag, so a second error raised before resumeAfterError clears it falls to the default
 * report. That report is built in a fixed buffer, printed, and followed by the end sequence.
 */
#include "driver/error_trap.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "driver/end_of_run.hpp"

namespace sinedd {

namespace {

struct ErrorState {
    bool armed = false;
    bool handling = false;
    bool ending = false;
};

ErrorState g_trap;

constexpr std::string_view kModuleName = "MORLAN  ";

}  // namespace

void resetErrorTrap() {
    g_trap = ErrorState{};
    clearErrorNumber();
}

void armErrorTrap() {
    g_trap.armed = true;
    clearErrorNumber();
}

bool errorTrapCatches(const RunError& error) {
    // An error numbered outside 1 to 255 is left to the default report even while the trap is
    // armed.
    const bool catches = error.number >= 1 && error.number <= 255 && g_trap.armed && !g_trap.handling &&
                         !g_trap.ending;
    if (catches) g_trap.handling = true;
    return catches;
}

void resumeAfterError() {
    // raiseError leaves by an exception, so the two lines below run only when an error was being
    // handled.
    if (!g_trap.handling) raiseError(20);
    clearErrorNumber();
    g_trap.handling = false;
}

bool errorTrapHandling() { return g_trap.handling; }

void setErrorTrapEnding() { g_trap.ending = true; }

void DefaultReportLine::add(std::string_view text) {
    for (const char c : text) {
        // Text beyond the 160 bytes is dropped, which shortens the report instead of overrunning
        // the buffer.
        if (size < sizeof bytes) bytes[size++] = c;
    }
}

DefaultReportLine defaultReportLine(const RunError& error) {
    // The number and the location are short texts, kept inside their strings without memory.
    DefaultReportLine line;
    line.add("\r\n");
    line.add(messageFor(error.number));
    line.add(" in line ");
    if (error.lineLabel != kNoLineLabel) {
        line.add(std::to_string(error.lineLabel));
        line.add(" of ");
    } else {
        line.add("No line number in ");
    }
    line.add("module ");
    line.add(kModuleName);
    line.add(" at address ");
    line.add(locationText(error.location));
    line.add("\r\n");
    return line;
}

void reportUntrappedError(const RunError& error) {
    const DefaultReportLine line = defaultReportLine(error);
    putSystemText(line.text());
    // Set before the end sequence, so that an error raised during it is not caught by the trap.
    setErrorTrapEnding();
    endSequence(255, true);
}

}  // namespace sinedd
