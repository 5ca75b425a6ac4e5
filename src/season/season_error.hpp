// The one way a step of sinedd-season fails: the exit status it calls for and its message.
#pragma once

#include <string>

namespace sinedd::season {

inline constexpr int kExitDone = 0;      // every file read; warnings allowed
inline constexpr int kExitTrouble = 1;   // a file not read, lines refused, an output not written
inline constexpr int kExitUsage = 2;     // the command line was wrong

// Thrown by value; nothing derives from it. The message is shown after "sinedd-season: ".
struct SeasonError {
    int status;
    std::string message;
};

}  // namespace sinedd::season
