#include "output/report.hpp"

#include <gtest/gtest.h>

#include <cfloat>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "core/screen.hpp"
#include "files/file_table.hpp"
#include "platform/standard_output.hpp"
#include "support/file_fixture.hpp"
#include "support/process.hpp"
#include "support/raises.hpp"

namespace sinedd {
namespace {

struct DayValues {
    std::string CalDate;
    std::int16_t DOY;
    float Tx, Tn, DDL, DDU, DD;
};

// Day lines written to a console and to a report opened as file 2 in a fresh directory.
class DayLines : public testing::InTempDirectory {
protected:
    void SetUp() override {
        InTempDirectory::SetUp();
        layout = std::make_unique<DayLineLayout>();
    }
    void TearDown() override {
        platform::captureStandardOutput(nullptr);
        InTempDirectory::TearDown();
    }

    void startConsole(StreamFlags flags) {
        resetConsole(flags);
        output.clear();
        platform::captureStandardOutput(&output);
    }
    void openReport(const std::string& name) { openFile(name, "O", kReportFile); }
    std::string closeReport(const std::string& name) {
        closeAllFiles();
        return get(name);
    }

    void writeLaidOut(const DayValues& d, int destination) {
        const DayLine line = layOutDayLine(*layout, d.CalDate, d.DOY, d.Tx, d.Tn, d.DDL, d.DDU, d.DD);
        writeDayLine(*layout, line, destination);
    }
    void writeByStatements(const DayValues& d, int destination) {
        writeDayLineByStatements(*layout, destination, d.CalDate, d.DOY, d.Tx, d.Tn, d.DDL, d.DDU, d.DD);
    }

    std::unique_ptr<DayLineLayout> layout;
    std::string output;
};

// The examples of the report's layout, written by hand.
TEST_F(DayLines, TheLayoutOfTheExamples) {
    struct Row {
        DayValues day;
        std::string line;
    };
    const Row rows[] = {
        {{" 1/1/2000", 1, 50.2f, 30.1f, 40.15f, 0.0f, 40.15f}, " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2"},
        {{" 1/2/2000", 2, 48.0f, 29.0f, 38.5f, 0.0f, 38.5f}, " 1/2/2000,   2,  48.0,  29.0,  38.5,   0.0,  38.5"},
        {{"7/15/2000", 197, 30.0f, 10.0f, 6.089978f, 0.2711971f, 5.818781f},
         "7/15/2000, 197,  30.0,  10.0,   6.1,   0.3,   5.8"},
        {{"    1/1", -5, -5.25f, 12345.6f, 0.0f, -0.04f, 100000000.0f},
         "    1/1  ,  -5,  -5.3,%12345.6,   0.0,  -0.0,% 100.0E+06"},
        {{"", 10000, 9999.95f, 999.95f, -999.9f, -1000.0f, 0.05f}, "         ,%10000,%10000.0,1000.0,-999.9,%-1000.0,   0.1"},
    };
    startConsole({true, true});
    openReport("DAYS.SIN");
    std::string expected;
    for (const Row& row : rows) {
        writeLaidOut(row.day, kConsole);
        writeLaidOut(row.day, kReportFile);
        expected += row.line + "\r\n";
    }
    EXPECT_EQ(output, expected) << "the console's copy";
    EXPECT_EQ(closeReport("DAYS.SIN"), expected) << "the report's copy";
}

// The longest line that the values can make is the one the line's buffer is sized by: the last
// value begins at its latest place and ends where the line end follows it.
TEST_F(DayLines, TheLongestLineIsTheOneItsBufferIsSizedBy) {
    const float longest = -FLT_MAX;   // "%-340.3E+36": a "%", the sign, three digits, the fraction, an exponent
    const DayLine line = layOutDayLine(*layout, "123456789", -32768, longest, longest, longest, longest, longest);
    EXPECT_EQ(line.pieceEnds[3], DayLine::kLastValueAt);
    EXPECT_EQ(line.pieceEnds[4] + kFileLineEnd.size(), DayLine::kLongest);
    EXPECT_EQ(std::string(line.text, DayLine::kLongest),
              "123456789,%-32768,%-340.3E+36,%-340.3E+36,%-340.3E+36,%-340.3E+36,%-340.3E+36\r\n");
}

// Values from their bits all over the single range, days of year at their edges, and dates with
// control codes and of every length.
std::vector<DayValues> manyDays() {
    std::vector<DayValues> days;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    };
    const auto anyFloat = [&] {
        // Mostly the magnitudes of temperatures and degree-days, now and then any finite single.
        const std::uint64_t r = next();
        if (r % 4 != 0) return static_cast<float>(static_cast<std::int64_t>(r >> 40) % 2000001 - 1000000) / 1000.0f;
        float f;
        do {
            f = std::bit_cast<float>(static_cast<std::uint32_t>(r >> 16) ^ static_cast<std::uint32_t>(next()));
        } while (!std::isfinite(f));
        return f;
    };
    const std::vector<std::string> dates = {" 1/1/2000", "12/31/2000", "", "a", "1/1", "\t1/2", "ab\rcd", "x\x07y",
                                            "\x1c\x1d\x1e\x1f", "\x0b\x0c", "123456789", "é\x01\x1a"};
    const std::int16_t daysOfYear[] = {0, 1, 7, 365, -5, 9999, 10000, -999, -1000, 32767, -32768};
    for (int i = 0; i < 3000; ++i) {
        days.push_back({dates[static_cast<std::size_t>(i) % dates.size()],
                        daysOfYear[static_cast<std::size_t>(i) % std::size(daysOfYear)], anyFloat(), anyFloat(),
                        anyFloat(), anyFloat(), anyFloat()});
    }
    return days;
}

// The line laid out once gives, byte for byte, what the five statements give: in the report; on
// a redirected console and on the screen from every column where a line may start, also where
// the plain comma after the day of year no longer fits the row.
TEST_F(DayLines, LaidOutOnceAsTheStatementsWriteIt) {
    const std::vector<DayValues> days = manyDays();

    openReport("ONCE.SIN");
    for (const DayValues& d : days) writeLaidOut(d, kReportFile);
    const std::string reportOnce = closeReport("ONCE.SIN");
    openReport("STEPS.SIN");
    for (const DayValues& d : days) writeByStatements(d, kReportFile);
    ASSERT_EQ(reportOnce, closeReport("STEPS.SIN"));

    for (const int startColumn : {1, 2, 40, 60, 63, 64, 65, 66, 67, 68, 69, 70, 79, 80, 81}) {
        SCOPED_TRACE("the line starts at column " + std::to_string(startColumn));
        for (const StreamFlags flags : {StreamFlags{true, true}, StreamFlags{false, false}}) {
            SCOPED_TRACE(flags.outputRedirected ? "standard output redirected" : "on the screen");
            const auto run = [&](bool laidOutOnce) {
                startConsole(flags);
                for (const DayValues& d : days) {
                    putText(std::string(static_cast<std::size_t>(startColumn - 1), '.'));
                    if (laidOutOnce) {
                        writeLaidOut(d, kConsole);
                    } else {
                        writeByStatements(d, kConsole);
                    }
                }
                std::string seen = output;
                for (int row = 1; row <= kScreenRows; ++row) {
                    for (const ScreenCell& cell : screenRow(consoleScreen(), row)) {
                        seen += static_cast<char>(cell.character);
                        seen += static_cast<char>(cell.attribute);
                    }
                }
                const CursorPosition cursor = cursorPosition();
                return seen + "@" + std::to_string(cursor.row) + ":" + std::to_string(cursor.column) + ":" +
                       std::to_string(cursorColumn());
            };
            const std::string once = run(true);
            const std::string byStatements = run(false);
            ASSERT_EQ(once, byStatements);
        }
    }
}

// The report's copy goes to a file open for writing; the statements would raise the same.
TEST_F(DayLines, ADayLineToAFileNotOpenForWritingRaises) {
    const DayValues day{"  1/1/2000", 1, 50.2f, 30.1f, 10.1f, 0.0f, 10.1f};
    put("W.CSV", "x\r\n");
    openFile("W.csv", "I", 1);
    for (const std::pair<int, int>& row : {std::pair{1, 54}, std::pair{3, 52}}) {
        // Named apart, not bound: older compilers let a lambda take no structured binding.
        const int number = row.first;
        const int error = row.second;
        EXPECT_RAISES(error, writeLaidOut(day, number)) << "file " << number;
        EXPECT_RAISES(error, writeByStatements(day, number)) << "file " << number;
    }
}

}  // namespace
}  // namespace sinedd
