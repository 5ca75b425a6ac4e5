// The pieces of one day on its way from the weather file to the screen and the report.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.hpp"
#include "core/screen.hpp"
#include "files/field_reader.hpp"
#include "files/file_table.hpp"
#include "output/output_statement.hpp"
#include "output/report.hpp"
#include "platform/standard_output.hpp"

namespace {

// A scratch directory for the files a benchmark opens.
struct Scratch {
    char path[64] = "/tmp/sinedd-bench-XXXXXX";
    char previous[4096] = {};
    Scratch() {
        if (::mkdtemp(path) == nullptr || ::getcwd(previous, sizeof previous) == nullptr || ::chdir(path) != 0) {
            std::perror("scratch directory");
        }
    }
    ~Scratch() {
        sinedd::closeAllFiles();
        std::string command = std::string("rm -rf ") + path;
        if (::chdir(previous) != 0 || std::system(command.c_str()) != 0) std::perror("scratch cleanup");
    }
};

// Four fields a day, read from a file of 100,000 records that is read again from its start
// whenever it runs out.
void readDayRecord(benchmark::State& state) {
    Scratch scratch;
    std::FILE* file = std::fopen("DAYS.CSV", "wb");
    for (int day = 0; day < 100000; ++day) std::fprintf(file, "%d/%d/1990,%d,%.1f,%.1f\r\n", day % 12 + 1, day % 28 + 1, day % 366 + 1, 60.0 + day % 37, 40.0 + day % 23);
    std::fclose(file);
    sinedd::openFile("DAYS.CSV", "I", 1);
    sinedd::FieldBuffer fields[4];
    for (auto _ : state) {
        if (sinedd::atEndOfFile(1)) {
            state.PauseTiming();
            sinedd::closeAllFiles();
            sinedd::openFile("DAYS.CSV", "I", 1);
            state.ResumeTiming();
        }
        for (sinedd::FieldBuffer& field : fields) benchmark::DoNotOptimize(sinedd::readTextField(1, field));
    }
}
BENCHMARK(readDayRecord);

// A day line to a redirected screen and then to the report, as the day loop writes them.
void writeDayLineToBoth(benchmark::State& state) {
    Scratch scratch;
    sinedd::resetConsole({true, true});
    std::string screen;
    sinedd::platform::captureStandardOutput(&screen);
    sinedd::openFile("DAYS.SIN", "O", 2);
    sinedd::DayLineLayout layout;
    float tx = 50.2f;
    for (auto _ : state) {
        const sinedd::DayLine line = sinedd::layOutDayLine(layout, " 1/1/2000", 1, tx, 30.1f, 40.15f, 0.0f, 40.15f);
        sinedd::writeDayLine(layout, line, sinedd::kConsole);
        sinedd::writeDayLine(layout, line, sinedd::kReportFile);
        tx = tx > 90.0f ? 50.2f : tx + 0.1f;
        if (screen.size() > (1u << 20)) screen.clear();
    }
    sinedd::platform::captureStandardOutput(nullptr);
}
BENCHMARK(writeDayLineToBoth);

// One scroll of rows 1-24: a new line on row 24.
void scrollScreen(benchmark::State& state) {
    sinedd::ConsoleScreen screen;
    sinedd::placeScreenCursor(screen, 24, 1);
    for (auto _ : state) {
        sinedd::writeScreenText(screen, " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2");
        sinedd::screenNewLine(screen);
        benchmark::DoNotOptimize(&screen);
    }
}
BENCHMARK(scrollScreen);

}  // namespace
