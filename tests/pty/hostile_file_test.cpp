// A weather file full of terminal sequences and every byte value, run on a terminal: the
// screen shows the glyphs of its bytes and nothing else happens to the terminal: no title,
// no colour of the file's choosing, no cursor moved, no mode switched, no answer sent back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "pty/pty_harness.hpp"
#include "support/process.hpp"

namespace sinedd::pty {
namespace {

// The screen glyph of each code, as the PC code page 437 draws it.
const char32_t kGlyphs[256] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

const std::string kStation = "St\x1b]0;station\x07\x9b" "2J,45.5,-120.25,350,2000,1,2,3\r\n";
// Bytes that never reach the screen from a date: zero bytes (dropped), the console's control
// codes, the field's own blank, quotation mark and comma, the line end and the file's end. The
// heading line, which is read and never shown, carries them, so the file holds every value.
const std::string kHeadingLine = std::string("CalDate,DOY,Tmax,Tmin ") + '\0' + "\x07\x09\x0a\x0b\x0c\x1c\x1d\x1e\x1f \",\r\n";
const std::set<int> kNotInDates = {0, 7, 9, 10, 11, 12, 13, 26, 28, 29, 30, 31, 32, 34, 44};
const std::string kDayAfterDate = ",   1,  50.0,  30.0,  40.0,   0.0,  40.0";
constexpr int kFirstDayRow = 8;

struct Fixture {
    const char* what;
    std::vector<std::string> dates;
};

// Every other byte value, nine to a date, over two runs of 14 days and 13 days.
std::vector<Fixture> allByteFixtures() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (kNotInDates.count(b) == 0) bytes.push_back(static_cast<char>(b));
    }
    std::vector<std::string> dates;
    for (std::size_t at = 0; at < bytes.size(); at += 9) dates.push_back(bytes.substr(at, 9));
    return {{"byte values, first part", {dates.begin(), dates.begin() + 14}},
            {"byte values, second part", {dates.begin() + 14, dates.end()}}};
}

const Fixture kSequences = {
    "terminal sequences",
    {
        "\x1b]0;pwn\x07",        // window title, ended by the bell
        "\x1b]2;x\x1b\\",        // window title, ended by the string terminator
        "\x1b[31;44m",           // colours
        "\x1b[5;1H",             // cursor to row 5
        "\x1b[2A\x1b[3C",        // cursor up and forward
        "\x9b" "31m\x9d" "0;t",  // the 8-bit forms of a control sequence and a title
        "\x9c\x90q\x1bP",        // string terminator, device control string
        "\x1b[?1049h",           // the alternate screen
        "\x1b[?5h",              // reverse video
        "\x1b" "c\x1b[r",        // full reset, scrolling region
        "\x1b[6n",               // a request for the cursor position: the terminal would answer
        "\x1b(0qqq",             // line-drawing character set
        "\x0e" "abc\x0f",        // shift out and in
    },
};

// The date's last nine characters with four blanks in front, in a field of nine; the bell
// rings and takes no cell.
std::u32string expectedRow(const std::string& date) {
    std::string aligned = "    " + date;
    if (aligned.size() > 9) aligned = aligned.substr(aligned.size() - 9);
    aligned.resize(9, ' ');
    std::u32string row;
    for (const char c : aligned + kDayAfterDate) {
        if (c != '\x07') row.push_back(kGlyphs[static_cast<unsigned char>(c)]);
    }
    row.resize(80, U' ');
    return row;
}

// The code points of what the terminal received, for a check that no C1 control came as one.
std::vector<char32_t> decodeUtf8(const std::string& bytes) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? c : c & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < bytes.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

class HostileFile : public ::testing::Test {
protected:
    void SetUp() override { directory = testing::makeTempDirectory(); }
    void TearDown() override { testing::removeTree(directory); }
    std::string directory;
};

TEST_F(HostileFile, TheScreenShowsOnlyGlyphsAndTheTerminalKeepsItsState) {
    std::vector<Fixture> fixtures = allByteFixtures();
    fixtures.push_back(kSequences);
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.what);
        std::string weather = kStation + kHeadingLine;
        int bellsInDates = 0;
        for (const std::string& date : fixture.dates) {
            weather += date + ",1,50,30\r\n";
            for (const char c : date) bellsInDates += c == '\x07';
        }
        weather += '\x1a';
        testing::writeFile(directory + "/WX.CSV", weather);

        Session session({.directory = directory, .attach = Attach::All, .input = {}});
        answerWithDefaultThresholds(session, "WX");
        if (::testing::Test::HasFatalFailure()) return;
        session.settle();

        // Each day on its own row, in order, as the glyphs of its bytes.
        const int finishRow = kFirstDayRow + static_cast<int>(fixture.dates.size());
        for (std::size_t day = 0; day < fixture.dates.size(); ++day) {
            const int row = kFirstDayRow + static_cast<int>(day);
            EXPECT_TRUE(session.rowCharacters(row) == expectedRow(fixture.dates[day]))
                << "day " << day + 1 << " on row " << row << ": " << session.rowText(row) << "\n"
                << session.screenText();
        }
        EXPECT_EQ(session.rowText(finishRow), "Press any key to finish");
        EXPECT_EQ(session.rowText(25), kHeading);
        EXPECT_EQ(session.rowText(7), "Filename w/o ext. (.csv):    WX");
        for (int row = finishRow + 1; row <= 24; ++row) EXPECT_EQ(session.rowText(row), "") << "row " << row;
        // The cursor stands where the program left it: on the line after the finish prompt.
        EXPECT_EQ(session.cursor().row, finishRow + 1);
        EXPECT_EQ(session.cursor().column, 1);

        // White on black everywhere, as the run set it; no cell of the file's colours.
        const EmulatedCell heading = session.cell(25, 3);
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const EmulatedCell cell = session.cell(row, column);
                EXPECT_TRUE(cell.foreground == heading.foreground && cell.background == heading.background &&
                            cell.blink == heading.blink && cell.bold == heading.bold)
                    << "row " << row << ", column " << column << ": colours " << cell.foreground << "/"
                    << cell.background << ", the heading's " << heading.foreground << "/" << heading.background;
            }
        }
        EXPECT_TRUE(session.titles().empty()) << session.titles().front();
        EXPECT_EQ(session.screenModeChanges(), 0);
        EXPECT_EQ(session.bells(), bellsInDates);
        EXPECT_EQ(session.terminalOutput().find("\x1b]"), std::string::npos);
        EXPECT_EQ(session.terminalOutput().find("\x1bP"), std::string::npos);
        for (const char32_t point : decodeUtf8(session.terminalOutput())) {
            EXPECT_FALSE(point >= 0x80 && point <= 0x9F) << "a C1 control reached the terminal: " << int(point);
        }

        session.type("x");
        ASSERT_TRUE(session.waitForExit());
        EXPECT_EQ(session.exitCode(), 0);
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
    }
}

// The checks above can see what they look for: bytes that do reach a terminal raw change its
// title, colours, cursor and screen mode.
TEST_F(HostileFile, TheHarnessSeesARawSequence) {
    const std::string script = directory + "/raw";
    testing::writeFile(script, "#!/bin/sh\nprintf '\\033]0;pwn\\007\\033[?5h\\033[31mX\\033[5;7HY'\nsleep 1\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    Session session({.directory = directory, .attach = Attach::All, .input = {}, .program = script});
    ASSERT_TRUE(session.waitForExit());
    // The one sequence sets both the window title and the icon name.
    EXPECT_EQ(session.titles(), (std::vector<std::string>{"pwn", "pwn"}));
    EXPECT_EQ(session.screenModeChanges(), 1);
    EXPECT_EQ(session.cell(1, 1).foreground, 1);
    EXPECT_EQ(session.rowText(5), "      Y");
}

}  // namespace
}  // namespace sinedd::pty
