#include "platform/renderer.hpp"

#include <gtest/gtest.h>

namespace sinedd::platform {
namespace {

TEST(TerminalColours, AttributeBytesInPaletteOrder) {
    struct Case {
        std::uint8_t attribute;
        const char* sequence;
    };
    const Case cases[] = {
        {0x07, "\x1b[0;37;40m"},   {0x0F, "\x1b[0;97;40m"},   {0x00, "\x1b[0;30;40m"},
        {0x08, "\x1b[0;90;40m"},   {0x1F, "\x1b[0;97;44m"},   {0x70, "\x1b[0;30;47m"},
        {0x8E, "\x1b[0;93;40;5m"}, {0xFF, "\x1b[0;97;47;5m"}, {0x46, "\x1b[0;33;41m"},   {0x13, "\x1b[0;36;44m"},   {0x0C, "\x1b[0;91;40m"},
    };
    for (const Case& c : cases) {
        char sequence[kAttributeSequenceRoom];
        const std::size_t length = attributeSequence(c.attribute, sequence);
        EXPECT_EQ(std::string(sequence, length), c.sequence) << int{c.attribute};
    }
}

TEST(TerminalLayout, RowsShownOnTerminalsOfEverySize) {
    struct Case {
        int terminalRows, cursorRow;
        std::vector<int> shown;   // screen row on terminal rows 1, 2, ...
    };
    std::vector<int> identity;
    for (int row = 1; row <= 25; ++row) identity.push_back(row);
    std::vector<int> tall = identity;
    tall.push_back(0);
    tall.push_back(0);
    std::vector<int> fromOne, fromTwo;
    for (int row = 1; row <= 23; ++row) {
        fromOne.push_back(row);
        fromTwo.push_back(row + 1);
    }
    fromOne.push_back(25);
    fromTwo.push_back(25);
    const Case cases[] = {
        {25, 24, identity},
        {27, 1, tall},
        {24, 1, fromOne},
        {24, 23, fromOne},
        {24, 24, fromTwo},
        // The cursor on row 25: the rows above end at row 24.
        {24, 25, fromTwo},
        {10, 25, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {10, 20, {12, 13, 14, 15, 16, 17, 18, 19, 20, 25}},
        {10, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 25}},
        {1, 12, {25}},
    };
    for (const Case& c : cases) {
        std::vector<int> shown;
        for (int row = 1; row <= static_cast<int>(c.shown.size()); ++row) {
            shown.push_back(shownScreenRow(row, c.terminalRows, c.cursorRow));
        }
        EXPECT_EQ(shown, c.shown) << c.terminalRows << " rows, cursor on " << c.cursorRow;
    }
}

}  // namespace
}  // namespace sinedd::platform
