#include "console/answers.hpp"

#include "console/console.hpp"
#include "errors/errors.hpp"
#include "files/field_reader.hpp"
#include "platform/standard_input.hpp"

namespace sinedd {

// Main-path placeholder: answers are lines of redirected input ended by a carriage return.

Text askLine(std::string_view prompt) {
    for (;;) {
        putText(prompt);
        Text line;
        for (;;) {
            const int c = platform::readStandardInputByte();
            if (c < 0) {
                putText(line);
                raiseError(62);
            }
            if (c == '\r') break;
            if (c == '\n') continue;
            line.push_back(static_cast<char>(c));
        }
        putText(line);
        newLine();
        if (auto item = answerItem(line)) return *item;
        newLine();
        putText("Redo from start");
        newLine();
    }
}

Text readKeys(int count) {
    if (count < 0) raiseError(5);
    Text keys;
    for (int i = 0; i < count; ++i) {
        const int c = platform::readStandardInputByte();
        if (c < 0) raiseError(62);
        keys.push_back(static_cast<char>(c));
    }
    return keys;
}

}  // namespace sinedd
