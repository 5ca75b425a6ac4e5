#include "driver/run.hpp"

#include <cstdint>
#include <new>
#include <string>

#include "console/answers.hpp"
#include "console/console.hpp"
#include "core/errors.hpp"
#include "core/run_end.hpp"
#include "core/text.hpp"
#include "degreedays/single_sine.hpp"
#include "driver/end_of_run.hpp"
#include "driver/error_trap.hpp"
#include "files/field_reader.hpp"
#include "files/file_table.hpp"
#include "files/text_to_number.hpp"
#include "output/field_format.hpp"
#include "output/output_statement.hpp"
#include "output/report.hpp"
#include "platform/memory.hpp"
#include "platform/signals.hpp"
#include "platform/standard_output.hpp"

namespace sinedd {

namespace {

constexpr int kWeatherFile = 1;

// The call points of the run's steps, as the default report shows them. They are fixed in
// the code so that a report reads the same on every build and machine.
constexpr std::uint32_t kSegment = 0x1F3A0000u;
constexpr CallPoint kAtStart{kNoLineLabel, kSegment | 0x0010u};
constexpr CallPoint kAtScreen{kNoLineLabel, kSegment | 0x0024u};
constexpr CallPoint kAtListing{kNoLineLabel, kSegment | 0x0061u};
constexpr CallPoint kAtLowerAnswer{kNoLineLabel, kSegment | 0x0078u};
constexpr CallPoint kAtUpperAnswer{kNoLineLabel, kSegment | 0x0086u};
constexpr CallPoint kAtThresholds{kNoLineLabel, kSegment | 0x0094u};
constexpr CallPoint kAtBaseName{kNoLineLabel, kSegment | 0x00C2u};
constexpr CallPoint kAtOpenWeather{kNoLineLabel, kSegment | 0x00E5u};
constexpr CallPoint kAtOpenReport{kNoLineLabel, kSegment | 0x00F9u};
constexpr CallPoint kAtStationText{kNoLineLabel, kSegment | 0x0112u};
constexpr CallPoint kAtStationNumbers{kNoLineLabel, kSegment | 0x0125u};
constexpr CallPoint kAtHeadingLine{kNoLineLabel, kSegment | 0x0171u};
constexpr CallPoint kAtTitle{kNoLineLabel, kSegment | 0x0184u};
constexpr CallPoint kAtReportHead{kNoLineLabel, kSegment | 0x01D3u};
constexpr CallPoint kAtEndTest{kDayLoopLabel, kSegment | 0x01F0u};
constexpr CallPoint kAtRecord{kDayLoopLabel, kSegment | 0x020Au};
constexpr CallPoint kAtDayOfYear{kDayLoopLabel, kSegment | 0x0258u};
constexpr CallPoint kAtDegreeDays{kDayLoopLabel, kSegment | 0x026Du};
constexpr CallPoint kAtScreenLine{kDayLoopLabel, kSegment | 0x0290u};
constexpr CallPoint kAtReportLine{kDayLoopLabel, kSegment | 0x0307u};
constexpr CallPoint kAtFinishPrompt{kFinishLabel, kSegment | 0x0390u};
constexpr CallPoint kAtFinishKey{kFinishLabel, kSegment | 0x03A4u};
constexpr CallPoint kAtFinishClose{kFinishLabel, kSegment | 0x03B1u};
constexpr CallPoint kAtFinishEnd{kFinishLabel, kSegment | 0x03B6u};
constexpr CallPoint kAtHandler{kHandlerLabel, kSegment | 0x03CEu};
constexpr CallPoint kAtHandlerNumber{kHandlerResumeLabel, kSegment | 0x03D9u};
constexpr CallPoint kAtHandlerKey{kHandlerResumeLabel, kSegment | 0x03EDu};
constexpr CallPoint kAtHandlerEnd{kHandlerResumeLabel, kSegment | 0x03FAu};

void printLine(std::string_view text) {
    OutputStatement statement;
    printTextItem(statement, text, Ending::LineEnd);
}

float thresholdFrom(const Text& answer, float byDefault) {
    if (compareText(answer, "") == 0) return byDefault;
    return storeSingle(textToNumber(answer));
}

// The run from its first screen to the finish: the start, the weather file's header and the
// report's head, then one day per record. Returns only by raising an error or by a request to
// end; the finish ends the process.
[[noreturn]] void runSteps() {
    // Start: the screen with the column heading on its bottom row, the listing, the answers and
    // the two files.
    enterStep(kAtStart);

    enterStep(kAtScreen);
    setColors(15, 0);
    clearScreen();
    placeCursor(25, 1);
    printLine(kScreenHeading);
    placeCursor(1, 1);

    enterStep(kAtListing);
    listFiles("*.csv");
    printLine("");

    enterStep(kAtLowerAnswer);
    const Text lowerAnswer = askLine("Lower Threshold Temperature ");
    enterStep(kAtUpperAnswer);
    const Text upperAnswer = askLine("Upper Threshold Temperature ");
    enterStep(kAtThresholds);
    const float LowerThreshold = thresholdFrom(lowerAnswer, 0.0f);
    const float UpperThreshold = thresholdFrom(upperAnswer, 1000.0f);

    enterStep(kAtBaseName);
    const Text BaseName = askLine("Filename w/o ext. (.csv):    ");

    const Text weatherName = concatenate(BaseName, ".csv");
    const Text reportName = concatenate(BaseName, ".SIN");
    enterStep(kAtOpenWeather);
    openFile(weatherName, "I", kWeatherFile);
    enterStep(kAtOpenReport);
    openFile(reportName, "O", kReportFile);

    // The weather file's header: the station's text (not used), four numbers for the title, three
    // dropped, then the rest of the heading line.
    enterStep(kAtStationText);
    readTextField(kWeatherFile);
    enterStep(kAtStationNumbers);
    float H[4];
    // The header's numbers are number fields: the reader converts each one, and a space
    // between two of them separates them.
    for (float& h : H) h = readNumberField(kWeatherFile);
    for (int dropped = 0; dropped < 3; ++dropped) readNumberField(kWeatherFile);
    enterStep(kAtHeadingLine);
    readWholeLine(kWeatherFile);

    enterStep(kAtTitle);
    Text TitleLine = concatenate(" ", BaseName);
    for (float h : H) {
        TitleLine = concatenate(TitleLine, ", ");
        TitleLine = concatenate(TitleLine, numberToText(h));
    }
    enterStep(kAtReportHead);
    writeReportHead(TitleLine);
    DayLineLayout dayLines;
    // The texts of a record's four fields, held until the day's values are made of them, and the
    // values of the texts seen before.
    FieldBuffer record[4];
    SingleTextCache numberValues;

    // One day per record until the weather file ends. The trap is armed at the top of every day.
    for (;;) {
        platform::pollSignals();
        enterStep(kAtEndTest);
        if (atEndOfFile(kWeatherFile)) break;
        armErrorTrap();

        enterStep(kAtRecord);
        // A record's four fields are text fields, not number fields: in a day a space does not
        // end a field and a quoted field keeps its commas. The three numbers are converted once
        // all four are read, so that a field cut short by the end of the file fails first.
        std::string_view fields[4];
        readDayFields(kWeatherFile, record, fields);
        const float dayOfYear = singleOfText(fields[1], numberValues);
        const float Tx = singleOfText(fields[2], numberValues);
        const float Tn = singleOfText(fields[3], numberValues);
        const Text CalDate = alignDate(fields[0]);

        enterStep(kAtDayOfYear);
        const std::int16_t DOY = toInteger16(dayOfYear);

        enterStep(kAtDegreeDays);
        const DegreeDayResult result = computeDegreeDays(Tx, Tn, LowerThreshold, UpperThreshold);

        enterStep(kAtScreenLine);
        const DayLine line = layOutDayLine(dayLines, CalDate, DOY, Tx, Tn, result.DDL, result.DDU, result.DD);
        writeDayLine(dayLines, line, kConsole);
        enterStep(kAtReportLine);
        writeDayLine(dayLines, line, kReportFile);
    }

    // The finish: one key, the files closed, the end of the run.
    enterStep(kAtFinishPrompt);
    printLine("Press any key to finish ");
    enterStep(kAtFinishKey);
    readKeys(1);
    enterStep(kAtFinishClose);
    closeAllFiles();
    enterStep(kAtFinishEnd);
    endRun();
}

// The run's handler of a caught error: shows its number, waits for one key and ends the run
// with that number as the exit code (a failed run must never look like a success to its
// caller).
[[noreturn]] void runHandler(const RunError& caught) {
    enterStep(kAtHandler);
    resumeAfterError();
    enterStep(kAtHandlerNumber);
    OutputStatement statement;
    printIntegerItem(statement, caught.number, Ending::LineEnd);
    enterStep(kAtHandlerKey);
    try {
        readKeys(1);
    } catch (const RunError& keyError) {
        // Redirected input that runs out here ends the run at once instead of being caught
        // again.
        if (keyError.number != 62) throw;
    }
    enterStep(kAtHandlerEnd);
    endOfProgram(caught.number);
}

// A stop ends the run at once: files closed with what they hold, the console given back.
int endAfterStop(int exitCode) {
    try {
        endSequence(exitCode, false);
    } catch (const ProcessEnd& end) {
        return end.exitCode;
    } catch (const RunError&) {
        // The report could not take its last lines; the stop's own code still tells why.
    } catch (const StopRequest&) {
        // A second stop (standard output closed meanwhile) changes nothing of the first.
    }
    // The end sequence did not come through: the console is still to be given back.
    try {
        releaseScreen();
    } catch (...) {
    }
    return exitCode;
}

// A stop that arrived while the run was ending on its own still tells why it ended: a
// termination signal always gives 128 + its number.
int exitCodeAfter(int exitCode) {
    try {
        platform::pollSignals();
    } catch (const StopRequest& stop) {
        return stop.exitCode;
    }
    return exitCode;
}

// No memory even for the default report: the console given back, the files as they stand.
int endWithoutMemory() {
    try {
        closeAllFiles();
    } catch (...) {
    }
    try {
        releaseScreen();
    } catch (...) {
    }
    return 255;
}

// A failed allocation anywhere is error 7, raised at the step that was running. The memory
// kept back goes to the run's last steps.
RunError outOfMemory() {
    platform::releaseMemoryReserve();
    try {
        raiseError(7);
    } catch (const RunError& error) {
        return error;
    }
}

}  // namespace

int endOutOfMemoryBeforeTheRun() {
    platform::writeStandardOutput(defaultReportLine(RunError{7, kNoLineLabel, kAtStart.location}).text());
    platform::flushStandardOutput();
    return 255;
}

int runProgram() {
    try {
        RunError pending{};
        try {
            startConsole();
            try {
                runSteps();
            } catch (const BreakRequest&) {
                endSequence(0, true);
            }
        } catch (const RunError& first) {
            pending = first;
        } catch (const std::bad_alloc&) {
            pending = outOfMemory();
        }
        // Every raised error ends in one decision: the handler or the default report. An error
        // raised while they run goes through the same decision again. The default report needs
        // no memory of its own; should the console still find none, the run ends without it
        // rather than go round for ever.
        int outOfMemoryAgain = 0;
        for (;;) {
            try {
                if (errorTrapCatches(pending)) runHandler(pending);
                reportUntrappedError(pending);
            } catch (const RunError& next) {
                pending = next;
            } catch (const std::bad_alloc&) {
                if (++outOfMemoryAgain > 2) return endWithoutMemory();
                pending = outOfMemory();
            }
        }
    } catch (const ProcessEnd& end) {
        return exitCodeAfter(end.exitCode);
    } catch (const StopRequest& stop) {
        return endAfterStop(stop.exitCode);
    }
}

}  // namespace sinedd
