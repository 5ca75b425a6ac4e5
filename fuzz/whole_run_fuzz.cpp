// The whole run inside this process, both standard streams redirected: any answers, any
// weather file.
//
// Input: the bytes before the first "\n~~\n" are standard input (the answers and the keys), the
// bytes after it the weather file SITE1.CSV, alone in a directory of its own. Without the
// separator the weather file is empty. A separator "\n~N~\n" (N up to six digits) runs the
// same input a second time on a disk that takes only N bytes of the report.
//
// After each run: it ended by returning an exit code (no exception, no signal, no sanitizer
// report), 0, 255 or a number of the error table, and standard output ends as that end says;
// the weather file is as it was; the directory holds nothing new but one report; no line
// reaches 32,768 bytes; every file is closed and no descriptor is left open. When the disk
// takes everything, the report is empty or the title line, the heading and whole day lines of
// their fixed shape, each shown on standard output too, in the same order. When it fills up,
// the report is what it took of that report, and the run ends with "Disk full".
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.hpp"
#include "driver/error_trap.hpp"
#include "core/errors.hpp"
#include "files/file_table.hpp"
#include "platform/posix_files.hpp"
#include "platform/standard_input.hpp"
#include "platform/standard_output.hpp"
#include "support/checks.hpp"
#include "support/run_report.hpp"
#include "support/run_scratch.hpp"

namespace {

using sinedd::fuzzing::check;
using sinedd::fuzzing::visibleBytes;

constexpr std::string_view kWeatherName = "SITE1.CSV";
constexpr std::size_t kLongestText = 32767;

const sinedd::fuzzrun::ScratchDirectory& scratch() {
    static const sinedd::fuzzrun::ScratchDirectory directory;
    return directory;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The bytes of a screen line as a redirected standard output receives them: every carriage
// return and every line feed becomes the pair.
std::string asStandardOutput(std::string_view line) {
    std::string out;
    for (const char c : line) {
        if (c == '\r' || c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The default report's line: the message of a table number, where, and the location.
void checkDefaultReport(const std::string& output) {
    const std::string shown = visibleBytes(output.substr(output.size() > 200 ? output.size() - 200 : 0));
    constexpr std::string_view kModule = "module MORLAN   at address ";
    const std::size_t module = output.rfind(kModule);
    check(module != std::string::npos, "exit code 255 comes with the default report", shown);
    const std::string_view location = std::string_view(output).substr(module + kModule.size());
    check(location.size() == 11 && location[4] == ':' && location.substr(9) == "\r\n", "the report ends with its location",
          shown);
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u}) check(isUpperHex(location[i]), "the location is hexadecimal", shown);
    const std::size_t lineStart = output.rfind("\r\n", module);
    check(lineStart != std::string::npos, "the default report starts on a line of its own", shown);
    const std::string_view line = std::string_view(output).substr(lineStart + 2, module - lineStart - 2);
    bool known = false;
    for (int n = 1; n <= 255 && !known; ++n) {
        if (!sinedd::fuzzing::isTableErrorNumber(n)) continue;
        const std::string message(sinedd::messageFor(n));
        for (const std::string_view where : {" in line No line number in ", " in line 1000 of ", " in line 4000 of ",
                                             " in line 5000 of ", " in line 5010 of "}) {
            if (line == message + std::string(where)) known = true;
        }
    }
    check(known, "the default report names a table error and where it happened", shown);
}

// How standard output ends tells which end the run took.
void checkEnd(int exitCode, const std::string& output, bool reportExists) {
    const std::string tail = visibleBytes(output.substr(output.size() > 200 ? output.size() - 200 : 0));
    check(exitCode == 0 || exitCode == 255 || sinedd::fuzzing::isTableErrorNumber(exitCode),
          "the exit code is 0, 255 or a number of the error table", std::to_string(exitCode));
    if (exitCode == 255) {
        checkDefaultReport(output);
    } else if (exitCode == 0) {
        // The normal finish, after the report's head at least, or a break at a prompt.
        const bool finished = endsWith(output, "Press any key to finish \r\n");
        check(finished || endsWith(output, "*Break*"), "exit code 0 comes after the finish or a break", tail);
        check(!finished || reportExists, "the normal finish leaves a report", tail);
        check(finished || !reportExists, "a break comes before the files are opened", tail);
    } else {
        // The handler's end: the number shown, then nothing.
        check(endsWith(output, " " + std::to_string(exitCode) + " \r\n"), "the handler shows the number it ends with",
              tail);
        check(reportExists, "the handler's end comes after the report was opened", tail);
    }
}

void checkLines(const std::string& output) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = output.find('\n', from);
        const std::size_t length = (end == std::string::npos ? output.size() : end) - from;
        check(length <= kLongestText + 1, "no line on standard output passes 32,767 bytes");
        if (end == std::string::npos) return;
        from = end + 1;
    }
}

void checkFilesClosed() {
    for (const int number : {1, 2}) {
        bool open = true;
        try {
            (void)sinedd::isOpenForWriting(number);
        } catch (const sinedd::RunError& error) {
            open = error.number != 52;
        }
        check(!open, "every file is closed at the end of the run", std::to_string(number));
    }
}

// The disk takes this many bytes of the report and then reports itself full; below 0 it takes all.
long g_diskRoom = -1;

ssize_t writeToLimitedDisk(int fd, const void* bytes, std::size_t count) {
    if (g_diskRoom < 0) return ::write(fd, bytes, count);
    if (g_diskRoom == 0) {
        errno = ENOSPC;
        return -1;
    }
    const std::size_t taken = std::min(count, static_cast<std::size_t>(g_diskRoom));
    const ssize_t n = ::write(fd, bytes, taken);
    if (n > 0) g_diskRoom -= n;
    return n;
}

struct Outcome {
    int exitCode = -1;
    std::string output;
    std::string reportName;   // empty: no report
    std::string report;
};

// One run in a directory that holds the weather file alone, with the checks that hold for every
// run, whether writing the report fails or not.
Outcome runOnce(const std::string& answers, const std::string& weather, long diskRoom) {
    const sinedd::fuzzrun::ScratchDirectory& directory = scratch();
    directory.clear();
    const std::string weatherPath = directory.run() + "/" + std::string(kWeatherName);
    sinedd::fuzzrun::writeWholeFile(weatherPath, weather);
    const std::vector<std::string> baseBefore = sinedd::fuzzrun::entriesOf(directory.base());
    const int descriptorsBefore = sinedd::fuzzrun::openDescriptorCount();

    // One process runs once; here every run starts from the state of a fresh process.
    sinedd::resetErrorTrap();
    sinedd::platform::feedStandardInput(answers);
    Outcome outcome;
    std::string& output = outcome.output;
    int& exitCode = outcome.exitCode;
    sinedd::platform::captureStandardOutput(&output);
    g_diskRoom = diskRoom;
    sinedd::platform::replaceWriteCall(&writeToLimitedDisk);
    {
        const sinedd::fuzzrun::RunPlace place(directory.run());
        try {
            exitCode = sinedd::runProgram();
        } catch (const sinedd::RunError& error) {
            sinedd::fuzzing::propertyFailed("an error escaped the run", std::to_string(error.number));
        } catch (const std::exception& e) {
            sinedd::fuzzing::propertyFailed("an exception escaped the run", e.what());
        } catch (...) {
            sinedd::fuzzing::propertyFailed("something was thrown out of the run");
        }
    }
    sinedd::platform::replaceWriteCall(nullptr);
    sinedd::platform::captureStandardOutput(nullptr);

    checkFilesClosed();
    check(sinedd::fuzzrun::openDescriptorCount() == descriptorsBefore, "the run leaves no descriptor open");
    check(sinedd::fuzzrun::readWholeFile(weatherPath) == weather, "the weather file is never changed");
    check(sinedd::fuzzrun::entriesOf(directory.base()) == baseBefore, "nothing is created beside the run's directory");

    std::string reportName;
    for (const std::string& name : sinedd::fuzzrun::entriesOf(directory.run())) {
        if (name == kWeatherName) continue;
        check(reportName.empty() && endsWith(name, ".SIN"), "nothing but one report is created", name);
        reportName = name;
    }
    if (std::getenv("SINEDD_FUZZ_TRACE") != nullptr) {
        std::fprintf(stderr, "exit %d, report %s, standard output ends %s\n", exitCode,
                     reportName.empty() ? "none" : reportName.c_str(),
                     visibleBytes(output.substr(output.size() > 120 ? output.size() - 120 : 0)).c_str());
    }
    checkEnd(exitCode, output, !reportName.empty());
    checkLines(output);
    if (!reportName.empty()) outcome.report = sinedd::fuzzrun::readWholeFile(directory.run() + "/" + reportName);
    outcome.reportName = std::move(reportName);
    return outcome;
}

// The checks of a run whose writing did not fail: the report's shape, and the day lines on the
// screen as in the report.
void checkWholeReport(const Outcome& outcome) {
    const int exitCode = outcome.exitCode;
    const std::string& output = outcome.output;
    const std::string& report = outcome.report;
    if (outcome.reportName.empty()) return;
    std::vector<std::string> dayLines;
    if (const auto fault = sinedd::fuzzrun::reportFault(report, dayLines)) {
        sinedd::fuzzing::propertyFailed("the report is whole lines of their shape", *fault + ": " + visibleBytes(report));
    }
    check(!report.empty() || exitCode == 255, "a report is left empty only by a failure in the header");
    if (std::getenv("SINEDD_FUZZ_TRACE") != nullptr) std::fprintf(stderr, "  %zu day lines\n", dayLines.size());
    if (report.empty()) return;
    if (exitCode == 255) {
        // Only a run that read no day can fail past the report's head without the handler.
        check(dayLines.empty(), "an error after a day goes to the handler");
        return;
    }
    // Each day line went to the screen just before the report, with the same characters; the
    // screen shows no day line that the report lacks. So standard output ends with the day lines
    // and the finish, and before them stands the answer to the last prompt.
    std::string tail;
    for (const std::string& line : dayLines) tail += asStandardOutput(line) + "\r\n";
    constexpr std::string_view kFinish = "Press any key to finish \r\n";
    if (exitCode == 0) {
        tail += kFinish;
    } else {
        // The handler, for an error in a day or in the finish's key wait.
        const std::string number = " " + std::to_string(exitCode) + " \r\n";
        if (endsWith(output, std::string(kFinish) + number)) tail += kFinish;
        tail += number;
    }
    check(endsWith(output, tail), "standard output shows the report's day lines and then the end",
          visibleBytes(output.substr(output.size() > tail.size() + 100 ? output.size() - tail.size() - 100 : 0)));
    const std::string_view before = std::string_view(output).substr(0, output.size() - tail.size());
    const std::size_t lastLine = before.size() < 2 ? std::string_view::npos : before.rfind("\r\n", before.size() - 3);
    check(endsWith(before, "\r\n") && lastLine != std::string_view::npos &&
              before.substr(lastLine + 2).starts_with("Filename w/o ext. (.csv):    "),
          "the day lines follow the answer to the last prompt", visibleBytes(before.substr(before.size() > 200 ? before.size() - 200 : 0)));
}

// Standard output with the listing's count of free bytes left out: other programs change it
// between two runs.
std::string withoutFreeSpace(std::string output) {
    const std::size_t words = output.find(" Bytes free\r");
    if (words == std::string::npos) return output;
    const std::size_t line = output.rfind("\r\n", words);
    const std::size_t from = line == std::string::npos ? 0 : line + 2;
    return output.replace(from, words - from, "#");
}

// The input split at its first separator "\n~~\n", or "\n~N~\n" with N the bytes the disk
// takes of the report.
struct Parts {
    std::string answers;
    std::string weather;
    long diskRoom = -1;
};

Parts partsOf(std::string_view input) {
    for (std::size_t at = input.find("\n~"); at != std::string_view::npos; at = input.find("\n~", at + 1)) {
        std::size_t end = at + 2;
        long room = 0;
        while (end < input.size() && end < at + 8 && input[end] >= '0' && input[end] <= '9') {
            room = room * 10 + (input[end] - '0');
            ++end;
        }
        if (input.substr(end, 2) != "~\n") continue;
        return {std::string(input.substr(0, at)), std::string(input.substr(end + 2)), end > at + 2 ? room : -1};
    }
    return {std::string(input), std::string(), -1};
}

void run(std::string_view input) {
    const Parts parts = partsOf(input);
    const Outcome whole = runOnce(parts.answers, parts.weather, -1);
    checkWholeReport(whole);
    if (parts.diskRoom < 0) return;

    // The same run on a disk that fills up: the report keeps what the disk took, exactly the
    // start of the report the run writes otherwise, and the run ends with "Disk full", caught
    // or reported. A disk with room enough changes nothing.
    const Outcome full = runOnce(parts.answers, parts.weather, parts.diskRoom);
    check(full.reportName == whole.reportName, "a full disk makes the same report file");
    if (static_cast<std::size_t>(parts.diskRoom) >= whole.report.size()) {
        check(full.exitCode == whole.exitCode && withoutFreeSpace(full.output) == withoutFreeSpace(whole.output) &&
                  full.report == whole.report,
              "a disk with room enough changes nothing");
        return;
    }
    check(full.report == whole.report.substr(0, static_cast<std::size_t>(parts.diskRoom)),
          "a full disk keeps what it took of the report, and nothing else",
          visibleBytes(full.report) + " / " + visibleBytes(whole.report));
    check(full.exitCode == 61 || (full.exitCode == 255 && full.output.find("\r\nDisk full in line ") != std::string::npos),
          "a full disk ends the run with error 61", std::to_string(full.exitCode));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
