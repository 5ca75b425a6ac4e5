/*
 * Checks, byte for byte, what output statements send to a captured console and to a report file. A
 * statement may first choose a file and a field pattern, then prints its items; endStatement drops
 * both choices, so one object can serve several statements in turn. Console text gathers in
 * screen_, while the report is read back through report(), which closes the files first. The
 * fixture moves the whole process into a fresh directory, so each test relies on TearDown to move
 * it back.
 */
#include "output/output_statement.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/console.hpp"
#include "files/file_table.hpp"
#include "platform/standard_output.hpp"
#include "support/process.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

// Statements to a console whose standard output is redirected (captured here) and to a
// report opened as file 2 in a fresh directory.
class OutputStatements : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = testing::makeTempDirectory();
        // getcwd returns the buffer it was given on success and null on failure, so comparing with
        // previous_ is the error check. It must come before chdir, or TearDown would have no way
        // back.
        ASSERT_EQ(::getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(::chdir(directory_.c_str()), 0);
        resetConsole({true, true});
        platform::captureStandardOutput(&screen_);
        openFile("OUT.TXT", "O", 2);
    }
    // An error from closing is swallowed so that the remaining steps still run: the capture must
    // let go of screen_ before the fixture is destroyed, and the process must leave the directory
    // before it is removed.
    void TearDown() override {
        try {
            closeAllFiles();
        } catch (const RunError&) {
        }
        platform::captureStandardOutput(nullptr);
        EXPECT_EQ(::chdir(previous_), 0);
        testing::removeTree(directory_);
    }
    // Closes every file, so a test can write nothing more to file 2 after this call unless it
    // opens it again.
    std::string report() {
        closeAllFiles();
        return testing::readFile(directory_ + "/OUT.TXT");
    }

    std::string screen_;
    std::string directory_;
    char previous_[4096];
};

TEST_F(OutputStatements, PatternAppliedAgainForEveryItem) {
    OutputStatement s;
    setFieldPattern(s, "####.#,");
    // Each item runs through the whole pattern: six columns, then the literal comma. 12.25 shows a
    // half rounded away from zero, giving "  12.3,".
    for (float v : {45.0f, 30.5f, 12.25f, 0.0f}) printSingleItem(s, v, Ending::None);
    endStatement(s);
    EXPECT_EQ(screen_, "  45.0,  30.5,  12.3,   0.0,");

    selectOutputFile(s, 2);
    setFieldPattern(s, "####.#,");
    // Five digits stand before the point where the pattern has room for four, so the number is
    // written in full behind a "%" and the field grows.
    printSingleItem(s, 12345.6f, Ending::None);
    printSingleItem(s, 1.0f, Ending::None);
    endStatement(s);
    EXPECT_EQ(report(), "%12345.6,   1.0,");
}

TEST_F(OutputStatements, LongStatementsArriveWhole) {
    // A string field wider than anything a statement holds back at once.
    const std::string wide = "\\" + std::string(2000, ' ') + "\\|";
    OutputStatement s;
    selectOutputFile(s, 2);
    setFieldPattern(s, wide);
    // The field spans both backslashes and the blanks between them, 2002 columns, so "abc" is
    // followed by 1999 blanks and then the literal "|".
    printTextItem(s, "abc", Ending::None);
    endStatement(s);
    // Many items in one statement.
    selectOutputFile(s, 2);
    setFieldPattern(s, "####.#,");
    std::string expected = "abc" + std::string(1999, ' ') + "|";
    for (int i = 0; i < 300; ++i) {
        printSingleItem(s, static_cast<float>(i), Ending::None);
        // Pads to the six columns of the field: 7 gives "7.0" and needs three blanks, 42 needs
        // two, 100 needs one.
        expected += std::string(i < 10 ? 3 : i < 100 ? 2 : 1, ' ') + std::to_string(i) + ".0,";
    }
    printSingleItem(s, -1.0f, Ending::LineEnd);
    expected += "  -1.0,\r\n";
    EXPECT_EQ(report(), expected);
}

TEST_F(OutputStatements, PlainIntegersCarryTheirBlanks) {
    OutputStatement s;
    printIntegerItem(s, 11, Ending::LineEnd);
    printIntegerItem(s, 0, Ending::None);
    printIntegerItem(s, -5, Ending::None);
    EXPECT_EQ(screen_, " 11 \r\n 0 -5 ");
}

TEST_F(OutputStatements, PlainSinglesCarryTheirBlank) {
    OutputStatement s;
    printSingleItem(s, 45.5f, Ending::None);
    printSingleItem(s, -120.25f, Ending::LineEnd);
    EXPECT_EQ(screen_, " 45.5 -120.25 \r\n");
}

TEST_F(OutputStatements, StatementsContinueTheOpenLineOfTheirDestination) {
    // A day's first three statements to both destinations, interleaved as the run does.
    for (int destination : {kConsole, 2}) {
        OutputStatement s;
        if (destination != kConsole) selectOutputFile(s, destination);
        setFieldPattern(s, "\\       \\,");
        printTextItem(s, " 1/1/2000", Ending::None);
        endStatement(s);
        if (destination != kConsole) selectOutputFile(s, destination);
        setFieldPattern(s, "####");
        printIntegerItem(s, 1, Ending::None);
        endStatement(s);
        if (destination != kConsole) selectOutputFile(s, destination);
        // Printed without a pattern: had "####" outlived endStatement, this text item would raise
        // error 13.
        printTextItem(s, ",", Ending::None);
        endStatement(s);
        // Back on the console after endStatement.
        printTextItem(s, destination == kConsole ? "|" : "", Ending::None);
    }
    EXPECT_EQ(screen_, " 1/1/2000,   1,|");
    EXPECT_EQ(report(), " 1/1/2000,   1,");
}

TEST_F(OutputStatements, FitRuleOnTheConsoleOnly) {
    const std::string thirty(30, 'x');
    OutputStatement s;
    printTextItem(s, std::string(60, '-'), Ending::None);
    // 60 + 30 characters exceed the 80 columns of the row, so the console starts a new line before
    // the item.
    printTextItem(s, thirty, Ending::None);
    EXPECT_EQ(screen_, std::string(60, '-') + "\r\n" + thirty);

    screen_.clear();
    // Clearing screen_ empties only the captured text; the console still counts 30 characters on
    // its line, so that line is ended here before the next case.
    printTextItem(s, "", Ending::LineEnd);
    screen_.clear();
    // Filling the line exactly stays on it; too long for an empty line is written whole.
    printTextItem(s, std::string(50, 'a'), Ending::None);
    printTextItem(s, std::string(30, 'b'), Ending::LineEnd);
    printTextItem(s, std::string(90, 'c'), Ending::None);
    EXPECT_EQ(screen_, std::string(50, 'a') + std::string(30, 'b') + "\r\n" + std::string(90, 'c'));

    selectOutputFile(s, 2);
    printTextItem(s, std::string(60, '-'), Ending::None);
    // The file's line already holds 60 characters, and the item still joins it: no line end is put
    // in at 80.
    selectOutputFile(s, 2);
    printTextItem(s, thirty, Ending::LineEnd);
    EXPECT_EQ(report(), std::string(60, '-') + thirty + "\r\n");
}

TEST_F(OutputStatements, ErrorsOfPatternsAndDestinations) {
    OutputStatement s;
    setFieldPattern(s, "abc");
    EXPECT_RAISES(5, printSingleItem(s, 1.0f, Ending::None));
    EXPECT_EQ(screen_, "abc");  // the literals are written before the error

    // A numeric field too wide to lay out fails where the scan meets it.
    screen_.clear();
    const std::string wide = "ab" + std::string(25, '#');
    OutputStatement tooWide;
    setFieldPattern(tooWide, wide);
    EXPECT_RAISES(5, printSingleItem(tooWide, 1.0f, Ending::None));
    EXPECT_EQ(screen_, "ab");
    screen_.clear();
    const std::string second = "#;" + std::string(25, '#');
    OutputStatement secondTooWide;
    setFieldPattern(secondTooWide, second);
    // The item fits the first field, but the scan goes on past it to write the literal ";" and
    // raises at the wide field behind it.
    EXPECT_RAISES(5, printIntegerItem(secondTooWide, 7, Ending::None));
    EXPECT_EQ(screen_, "7;");

    OutputStatement empty;
    setFieldPattern(empty, "");
    EXPECT_RAISES(5, printTextItem(empty, "x", Ending::None));

    OutputStatement numeric;
    setFieldPattern(numeric, "####");
    EXPECT_RAISES(13, printTextItem(numeric, "x", Ending::None));
    OutputStatement text;
    setFieldPattern(text, "\\  \\");
    EXPECT_RAISES(13, printIntegerItem(text, 1, Ending::None));

    OutputStatement file;
    EXPECT_RAISES(52, selectOutputFile(file, 3));
    EXPECT_RAISES(52, selectOutputFile(file, 0));
    EXPECT_RAISES(52, selectOutputFile(file, 256));
    testing::writeFile(directory_ + "/IN.TXT", "x");
    openFile("IN.TXT", "I", 1);
    // File 1 is open, but for input, hence 54 rather than the 52 of a number with no open file.
    EXPECT_RAISES(54, selectOutputFile(file, 1));
}

}  // namespace
}  // namespace sinedd
