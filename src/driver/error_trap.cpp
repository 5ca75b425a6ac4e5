#include "driver/error_trap.hpp"

#include <string>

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
    const bool catches = error.number >= 1 && error.number <= 255 && g_trap.armed && !g_trap.handling &&
                         !g_trap.ending;
    if (catches) g_trap.handling = true;
    return catches;
}

void resumeAfterError() {
    if (!g_trap.handling) raiseError(20);
    clearErrorNumber();
    g_trap.handling = false;
}

bool errorTrapHandling() { return g_trap.handling; }

void setErrorTrapEnding() { g_trap.ending = true; }

void reportUntrappedError(const RunError& error) {
    std::string text = "\r\n";
    text += messageFor(error.number);
    text += " in ";
    text += "line ";
    if (error.lineLabel != kNoLineLabel) {
        text += std::to_string(error.lineLabel);
        text += " of ";
    } else {
        text += "No line number in ";
    }
    text += "module ";
    text += kModuleName;
    text += " at address ";
    text += locationText(error.location);
    text += "\r\n";
    putSystemText(text);
    setErrorTrapEnding();
    endSequence(255, true);
}

}  // namespace sinedd
