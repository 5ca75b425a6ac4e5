#include "season/program.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "platform/posix_files.hpp"
#include "platform/signals.hpp"
#include "platform/whole_files.hpp"
#include "season/chart.hpp"
#include "season/files.hpp"
#include "season/numbers.hpp"
#include "season/texts.hpp"
#include "season/options.hpp"
#include "season/outputs.hpp"
#include "season/page.hpp"
#include "season/season_error.hpp"
#include "season/station.hpp"
#include "season/summary.hpp"

namespace sinedd::season {

namespace {

constexpr std::string_view kName = "sinedd-season: ";

// A message as its line of standard error: under the program's name, on one line, with any
// control byte (of a file's name, say) written out as text.
std::string messageLine(std::string_view message) { return std::string(kName) + plainLine(message) + "\n"; }

void toStandardError(const std::string& text) {
    // A standard error that fails leaves nowhere to say so.
    writeToStream(STDERR_FILENO, text);
}

std::string stemOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t point = name.find_last_of('.');
    if (point != std::string::npos && point > 0) name.resize(point);
    return name;
}

std::string degrees(TemperatureUnit unit) { return "\xC2\xB0" + std::string(unitSymbol(unit)); }

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") return name;
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

struct Job {
    std::string path;
    std::string stem;
    std::string problem;   // set when the file is known bad before it is read
};

// What the crew makes of one file, for the main thread to report in the order of the files.
struct Report {
    std::unique_ptr<StationResult> result;   // null until the file is done
    std::string csvRows;                     // its rows of the summary, as CSV
    SummaryCells rows;                       // and as cells, for the terminal
    std::string chart;                       // its chart, for the page
};

// What the crew shares: the next job to take and the reports in the order of the jobs.
struct Crew {
    std::vector<Job> jobs;
    const Options* options = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<Report> reports;
    // Each station's rows of the summary, as CSV and as cells, as the run wants them.
    bool rowsAsCsv = true;
    bool rowsAsCells = false;
    std::size_t finishedCount = 0;
    // The reports the main thread has written, and how far ahead of them the crew may read: a
    // file is begun only when fewer than that many before it wait to be written, so that a main
    // thread held up (a slow terminal, a busy machine) keeps the memory of a few reports, not of
    // every station.
    std::size_t reportedCount = 0;   // under the lock
    std::size_t mostAhead = static_cast<std::size_t>(-1);
    std::condition_variable progressed;
    std::atomic<int> working{0};   // the threads still in work()
    // Without --unit, the one unit the files said before the run, which every file must share.
    std::optional<TemperatureUnit> runUnit;
    // The crew waits at the gate until the main thread lets it read (or sends it home); without
    // --unit, it first looks at each file's unit.
    bool lookFirst = false;
    std::atomic<std::size_t> nextLook{0};
    std::vector<std::optional<TemperatureUnit>> units;
    std::size_t looked = 0;   // under the lock
    bool open = false;        // under the lock
    bool abandoned = false;   // under the lock
    std::condition_variable gate;
};

std::string stationCsvPath(const Options& options, const Job& job) {
    return joinPath(options.outputDirectory, job.stem + ".season.csv");
}

std::string stationSvgPath(const Options& options, const Job& job) {
    return joinPath(options.outputDirectory, job.stem + ".season.svg");
}

void readOneFile(const Job& job, const Options& options, std::optional<TemperatureUnit> runUnit, StationResult& result,
                 std::string* chartText) {
    result.path = job.path;
    result.stem = job.stem;
    if (!job.problem.empty()) {
        result.unreadable = true;
        result.failure = job.problem;
        return;
    }
    int fd = -1;
    Output csv;
    std::optional<std::string> failure;
    // Each output fails on its own: a CSV that cannot be written keeps no chart from being drawn.
    auto failed = [&](const SeasonError& error) { result.outputFailures.push_back(error.message); };
    try {
        // "-" is standard input, as for every filter.
        fd = job.path == "-" ? STDIN_FILENO : openForReading(job.path);
        const std::string csvPath = stationCsvPath(options, job);
        TextSink sink;
        sink.name = csvPath;
        try {
            csv = beginOutput(csvPath);
            sink.fd = csv.fd;
        } catch (const SeasonError& error) {
            failed(error);
        }
        readStation(ByteSource{fd, {}}, sink, options.settings, options.reading, result);
        if (fd != STDIN_FILENO) closeFile(fd);
        fd = -1;
        // A file the look before the run could not see into (standard input, a FIFO, a header
        // row far down) must still share the unit of the others.
        if (!result.unreadable && !options.reading.unit && runUnit && result.fileUnit && *result.fileUnit != *runUnit) {
            result.unreadable = true;
            result.failure = "its temperatures are in " + degrees(*result.fileUnit) + ", those of the other files in " +
                             degrees(*runUnit) + "; --unit=C or --unit=F converts them into one";
        }
        if (result.unreadable) {
            abandonOutput(csv);
            return;
        }
        // Nothing is named once the run is stopping: the sweep after it would miss it.
        if (platform::notedStopSignal() != 0) throw SeasonError{kExitTrouble, "stopped"};
        if (!sink.failure.empty()) {
            abandonOutput(csv);
            result.outputFailures.push_back(sink.failure);
        } else if (csv.fd >= 0) {
            try {
                commitOutput(csv);
            } catch (const SeasonError& error) {
                failed(error);
            }
        }
        const std::string chart = stationChart(result, options.settings);
        if (platform::notedStopSignal() != 0) throw SeasonError{kExitTrouble, "stopped"};
        try {
            writeOutputFile(stationSvgPath(options, job), chart);
        } catch (const SeasonError& error) {
            failed(error);
        }
        if (chartText != nullptr) *chartText = chart;
    } catch (const SeasonError& error) {
        failure = error.message;
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    } catch (const RunError& error) {
        // The arithmetic's own failure, which the checks of each value are there to keep from
        // coming: should one come all the same, it ends this file and not the run of all.
        clearErrorNumber();
        failure = "a value the arithmetic cannot take (its error " + std::to_string(error.number) + ")";
    }
    if (failure) {
        if (fd >= 0 && fd != STDIN_FILENO) closeFile(fd);
        abandonOutput(csv);
        result.unreadable = true;
        result.failure = *failure;
    }
    // What stays until the end: the summary's rows, and the latest season for the comparison.
    auto& chart = result.tally.chart;
    if (options.compareChart.empty()) {
        chart.clear();
    } else {
        while (chart.size() > 1) chart.pop_front();
    }
    chart.shrink_to_fit();
}

// The unit a job's file says in its first lines, when it is a regular file that can be read
// twice: standard input and a FIFO are read once, later.
std::optional<TemperatureUnit> unitOfJob(const Job& job, const Options& options) {
    platform::FileIdentity identity;
    if (!job.problem.empty() || job.path == "-" || platform::identifyPath(job.path, identity) != 0 || !identity.regular) {
        return std::nullopt;
    }
    const platform::Opened opened = platform::openNamedForReading(job.path);
    if (opened.fd < 0) return std::nullopt;
    std::optional<TemperatureUnit> unit;
    try {
        unit = unitOfFile(ByteSource{opened.fd, {}}, options.reading);
    } catch (const std::bad_alloc&) {
        // The reading of the file will say so.
    }
    platform::closeFile(opened.fd);
    return unit;
}

// The crew's first work without --unit: the units of the files, as many threads as read them.
void lookAtUnits(Crew& crew) {
    for (std::size_t i = crew.nextLook.fetch_add(1); i < crew.jobs.size(); i = crew.nextLook.fetch_add(1)) {
        if (platform::notedStopSignal() == 0) crew.units[i] = unitOfJob(crew.jobs[i], *crew.options);
        const std::lock_guard<std::mutex> hold(crew.lock);
        ++crew.looked;
        crew.gate.notify_all();
    }
}

void work(Crew& crew) {
    // Nothing is read before the main thread has made the output directory and locked it.
    if (crew.lookFirst) lookAtUnits(crew);
    {
        std::unique_lock<std::mutex> hold(crew.lock);
        crew.gate.wait(hold, [&] { return crew.open || crew.abandoned; });
        if (crew.abandoned) return;
    }
    for (;;) {
        // A stop lets the files under way end (abandoned) and begins no other.
        if (platform::notedStopSignal() != 0) return;
        const std::size_t index = crew.next.fetch_add(1);
        if (index >= crew.jobs.size()) return;
        {
            std::unique_lock<std::mutex> hold(crew.lock);
            while (index >= crew.reportedCount + crew.mostAhead) {
                // Awake now and then for a stop, which a signal handler cannot announce here.
                crew.progressed.wait_for(hold, std::chrono::milliseconds(50));
                if (platform::notedStopSignal() != 0 || crew.abandoned) return;
            }
        }
        auto result = std::make_unique<StationResult>();
        std::string chart;
        readOneFile(crew.jobs[index], *crew.options, crew.runUnit, *result,
                    crew.options->htmlPage.empty() ? nullptr : &chart);
        // The summary's rows are made here, in parallel, and not all at the end by one thread.
        std::string csvRows;
        if (crew.rowsAsCsv) appendStationCsv(csvRows, *result, crew.options->settings);
        SummaryCells rows;
        if (crew.rowsAsCells) appendStationRows(rows, *result, crew.options->settings, Figures::Shown);
        const std::lock_guard<std::mutex> hold(crew.lock);
        crew.reports[index] = Report{std::move(result), std::move(csvRows), std::move(rows), std::move(chart)};
        ++crew.finishedCount;
        crew.finished.notify_one();
    }
}

// Without --unit, the files must say one unit (or none). Gives the run's unit, or sets the
// message that ends the run when they say more than one.
std::optional<TemperatureUnit> unitOfTheFiles(const Crew& crew, std::string& mixed) {
    // Each unit met, with up to two of its files.
    std::vector<std::pair<TemperatureUnit, std::vector<std::string>>> met;
    for (std::size_t i = 0; i < crew.jobs.size(); ++i) {
        const std::optional<TemperatureUnit>& unit = crew.units[i];
        if (!unit) continue;
        auto found = std::find_if(met.begin(), met.end(), [&](const auto& m) { return m.first == *unit; });
        if (found == met.end()) {
            met.push_back({*unit, {}});
            found = met.end() - 1;
        }
        if (found->second.size() < 2) found->second.push_back(crew.jobs[i].path);
    }
    if (met.empty()) return std::nullopt;
    if (met.size() == 1) return met[0].first;
    mixed = "the files' temperatures are in more than one unit:";
    for (std::size_t m = 0; m < 2; ++m) {
        mixed += (m == 0 ? " " : " and ") + degrees(met[m].first) + " (" + met[m].second[0] +
                 (met[m].second.size() > 1 ? ", " + met[m].second[1] : std::string()) + ")";
    }
    mixed += "; --unit=C or --unit=F converts them into one";
    return std::nullopt;
}

// The one warning of thresholds that look like the other unit's than the file's they are
// taken in; none when they do not, or --unit said theirs.
std::optional<std::string> thresholdWarning(const StationResult& station, const Options& options) {
    if (options.reading.unit || station.unreadable || !station.fileUnit) return std::nullopt;
    const SeasonSettings& settings = options.settings;
    char text[32];
    if (*station.fileUnit == TemperatureUnit::Celsius && settings.lower > 40.0f) {
        return station.path + ": the lower threshold " + std::string(text, writeShortest(text, settings.lower)) +
               " is taken in \xC2\xB0" "C, the unit of the file's temperatures, but looks like \xC2\xB0" "F; --unit=F "
               "converts the temperatures into \xC2\xB0" "F";
    }
    if (*station.fileUnit == TemperatureUnit::Fahrenheit && settings.upper < 40.0f) {
        return station.path + ": the upper threshold " + std::string(text, writeShortest(text, settings.upper)) +
               " is taken in \xC2\xB0" "F, the unit of the file's temperatures, but looks like \xC2\xB0" "C; --unit=C "
               "converts the temperatures into \xC2\xB0" "C";
    }
    return std::nullopt;
}

// The files named, directories opened up, and each given the stem its outputs are named by. The
// lines to say about them go into `notes`, said once the run is sure to go on.
std::vector<Job> jobsFor(const std::vector<std::string>& names, std::vector<std::string>& notes, int& status) {
    std::vector<Job> jobs;
    std::map<std::string, std::string> stems;
    for (const std::string& name : names) {
        std::vector<std::string> paths;
        if (name != "-" && isDirectory(name)) {
            try {
                paths = weatherFilesIn(name, notes);
            } catch (const SeasonError& error) {
                notes.push_back(error.message);
                status = kExitTrouble;
                continue;
            }
            if (paths.empty()) {
                notes.push_back(name + ": no .csv or .CSV file in the directory");
                status = kExitTrouble;
            }
        } else if (isOwnOutput(name)) {
            // A glob of a run before (`*.csv`) takes in its outputs: they are no stations.
            notes.push_back(name + ": skipped: an output of sinedd-season, not a weather file");
        } else {
            paths.push_back(name);
        }
        for (const std::string& path : paths) {
            Job job{path, path == "-" ? "stdin" : stemOf(path), ""};
            const auto [where, fresh] = stems.emplace(job.stem, path);
            if (!fresh) {
                job.problem = "its outputs would replace those of " + where->second + " (the same name, " + job.stem + ")";
            }
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

// Every output of the run against its inputs and each other, before anything is written.
std::optional<std::string> clashOf(const std::vector<Job>& jobs, const Options& options) {
    std::vector<std::string> inputs;
    std::vector<NamedOutput> outputs;
    if (!options.compareChart.empty()) outputs.push_back({"--compare=" + options.compareChart, options.compareChart});
    if (!options.htmlPage.empty()) outputs.push_back({"--html=" + options.htmlPage, options.htmlPage});
    for (const Job& job : jobs) {
        inputs.push_back(job.path);
        if (!job.problem.empty()) continue;
        for (const std::string& path : {stationCsvPath(options, job), stationSvgPath(options, job)}) {
            outputs.push_back({path, path});
        }
    }
    return findClash(inputs, outputs);
}

// One run at a time writes into a directory, so that each station's files come from one run.
// Gives the descriptor that holds the lock until the process ends (-1 where there is none).
int lockOutputDirectory(const Options& options) {
    const platform::Opened directory = platform::openDirectoryToLock(options.outputDirectory);
    if (directory.fd < 0) throw SeasonError{kExitTrouble, options.outputDirectory + ": " + platform::systemMessage(directory.error)};
    if (platform::lockFile(directory.fd, true) == platform::FileFailure::Busy) {
        if (!options.quiet) {
            toStandardError(messageLine("waiting for another run that writes into " + options.outputDirectory));
        }
        if (platform::waitForLock(directory.fd) == platform::FileFailure::Stopped) {
            platform::endAsSignalled(platform::notedStopSignal());
        }
    }
    return directory.fd;
}

struct Progress {
    bool shown = false;
    std::size_t total = 0;
    bool lineOnScreen = false;
};

void clearProgress(Progress& progress) {
    if (progress.lineOnScreen) toStandardError("\r\033[K");
    progress.lineOnScreen = false;
}

void showProgress(Progress& progress, std::size_t done) {
    if (!progress.shown) return;
    toStandardError("\r" + std::to_string(done) + "/" + std::to_string(progress.total) + " files\033[K");
    progress.lineOnScreen = true;
}

void report(const StationResult& result, Progress& progress, int& status) {
    if (result.messages.empty() && !result.unreadable && result.hiddenMessages == 0 && result.outputFailures.empty()) {
        return;
    }
    clearProgress(progress);
    std::string text;
    for (const std::string& message : result.messages) text += messageLine(message);
    if (result.hiddenMessages > 0) {
        text += messageLine(result.path + ": " + std::to_string(result.hiddenMessages) + " more messages not shown");
    }
    if (result.unreadable) {
        const std::string line = result.failureLine > 0 ? ":" + std::to_string(result.failureLine) : "";
        text += messageLine(result.path + line + ": " + result.failure);
    }
    for (const std::string& failure : result.outputFailures) text += messageLine(result.path + ": " + failure);
    toStandardError(text);
    if (result.unreadable || result.refusedLines > 0 || !result.outputFailures.empty()) status = kExitTrouble;
}

// The page, written as the stations are reported: each station's section straight into the
// page, the rows of the full table into a scratch file beside it that follows the sections at
// the end. A failure ends the page alone, said once at the end.
struct StreamedPage {
    std::string path;   // empty: no page
    std::vector<std::string> heading;
    Output page;
    Output table;
    std::string failure;
};

void writePiece(StreamedPage& page, Output& file, const std::string& text) {
    if (!page.failure.empty()) return;
    try {
        writeBytes(file.fd, text.data(), text.size(), page.path);
    } catch (const SeasonError& error) {
        page.failure = error.message;
    }
}

void beginPage(StreamedPage& page, const Options& options, std::optional<TemperatureUnit> unit) {
    page.path = options.htmlPage;
    if (page.path.empty()) return;
    page.heading = summaryHeading(options.settings);
    try {
        page.page = beginOutput(page.path);
        page.table = platform::WholeFile{};
        if (const int error = platform::beginWholeFile(page.path, page.table, true); error != 0) {
            throw SeasonError{kExitTrouble, page.path + ": " + platform::systemMessage(error)};
        }
    } catch (const SeasonError& error) {
        page.failure = error.message;
        return;
    }
    writePiece(page, page.page, pageHead(options.settings, unit));
}

void addToPage(StreamedPage& page, const StationResult& station, const SummaryCells& rows, const std::string& chart) {
    if (page.path.empty()) return;
    if (!station.unreadable && !chart.empty()) writePiece(page, page.page, pageStation(station.stem, page.heading, rows, chart));
    writePiece(page, page.table, pageRows(page.heading, rows));
}

// Gives the page's failure, empty when it was written whole.
std::string finishPage(StreamedPage& page) {
    writePiece(page, page.page, pageTableStart(page.heading));
    if (page.failure.empty()) {
        if (const int error = platform::appendFileTo(page.table.fd, page.page.fd); error != 0) {
            page.failure = page.path + ": write: " + platform::systemMessage(error);
        }
    }
    writePiece(page, page.page, pageTableEnd() + pageEnd());
    platform::abandonWholeFile(page.table);
    if (page.failure.empty()) {
        try {
            commitOutput(page.page);
        } catch (const SeasonError& error) {
            page.failure = error.message;
        }
    }
    abandonOutput(page.page);
    return page.failure;
}

// The stop the signals ask for: the crew stopped first, so that no output is begun or named
// after the unfinished ones are removed; then the end the signal would have made.
[[noreturn]] void endByStop(std::vector<std::thread>& workers, const Crew& crew, Progress& progress) {
    while (crew.working.load() > 0) {
        // Again and again, for a thread that was just about to wait when the signal came.
        for (std::thread& worker : workers) platform::interruptThread(worker.native_handle());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& worker : workers) {
        if (worker.joinable()) worker.join();
    }
    platform::removeUnfinishedFiles();
    clearProgress(progress);
    platform::endAsSignalled(platform::notedStopSignal());
}

// Ends the run at once when a stop was noted.
void honourStop(std::vector<std::thread>& workers, const Crew& crew, Progress& progress) {
    if (platform::notedStopSignal() != 0) endByStop(workers, crew, progress);
}

// Starts the crew's threads, as many as can be had; says so once when that is fewer than wanted.
std::vector<std::thread> startCrew(Crew& crew, unsigned wanted) {
    std::vector<std::thread> workers;
    workers.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            ++crew.working;
            workers.emplace_back([&crew] {
                work(crew);
                --crew.working;
            });
        } catch (const std::system_error& error) {
            --crew.working;
            toStandardError(messageLine(
                "only " + std::to_string(workers.size()) + " of " + std::to_string(wanted) +
                " threads could be started (" + platform::systemMessage(error.code().value()) + "); going on with " +
                (workers.empty() ? std::string("the main one alone") : std::to_string(workers.size()))));
            break;
        }
    }
    return workers;
}

int run(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const SeasonError& error) {
        toStandardError(messageLine(error.message) + "Try 'sinedd-season --help' for more information.\n");
        return error.status;
    }
    if (options.help || options.version) {
        if (const int error = writeToStream(STDOUT_FILENO, options.help ? helpText() : versionText()); error != 0) {
            toStandardError(messageLine("standard output: " + platform::systemMessage(error)));
            return kExitTrouble;
        }
        return kExitDone;
    }

    int status = kExitDone;
    if (options.settings.lower > options.settings.upper) {
        // The arithmetic takes them so, as sinedd does; said all the same, as a swap is likelier.
        char lower[32];
        char upper[32];
        toStandardError(messageLine("the lower threshold " +
                                    std::string(lower, writeShortest(lower, options.settings.lower)) +
                                    " is above the upper " +
                                    std::string(upper, writeShortest(upper, options.settings.upper)) +
                                    "; taken as sinedd takes them, no day has more than 0 degree-days"));
    }
    static constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};
    platform::noteStopSignals(kStops, static_cast<int>(std::size(kStops)));
    Crew crew;
    std::vector<std::string> notes;
    crew.jobs = jobsFor(options.files, notes, status);
    crew.options = &options;
    if (const std::optional<std::string> clash = clashOf(crew.jobs, options)) {
        toStandardError(messageLine(*clash));
        return kExitUsage;
    }
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        options.jobs > 0 ? options.jobs : platform::processorCount(), std::max<std::size_t>(crew.jobs.size(), 1)));
    Progress progress;
    progress.total = crew.jobs.size();
    progress.shown = !options.quiet && crew.jobs.size() > 1 && platform::isTerminal(STDERR_FILENO);
    // The crew starts with the files' units, before anything is written, when --unit says none.
    crew.runUnit = options.reading.unit;
    crew.lookFirst = !options.reading.unit;
    crew.units.resize(crew.jobs.size());
    std::vector<std::thread> workers = startCrew(crew, threads);
    // A main thread that reads alone reports only once it has read every file.
    if (!workers.empty()) crew.mostAhead = 2 * workers.size() + 8;
    // Whatever way the run leaves this function, the crew begins no other file and is joined
    // first: a thread still joinable at its end would end the process.
    struct CrewEnd {
        Crew& crew;
        std::vector<std::thread>& workers;
        ~CrewEnd() {
            crew.next.store(crew.jobs.size());
            {
                const std::lock_guard<std::mutex> hold(crew.lock);
                crew.abandoned = true;
            }
            crew.gate.notify_all();
            crew.progressed.notify_all();
            for (std::thread& worker : workers) {
                if (worker.joinable()) worker.join();
            }
        }
    } crewEnd{crew, workers};
    // Lets the crew go on to read, or sends it home.
    auto openGate = [&](bool read) {
        {
            const std::lock_guard<std::mutex> hold(crew.lock);
            (read ? crew.open : crew.abandoned) = true;
        }
        crew.gate.notify_all();
    };
    auto sendHome = [&] {
        openGate(false);
        for (std::thread& worker : workers) worker.join();
    };
    if (crew.lookFirst) {
        if (workers.empty()) lookAtUnits(crew);
        {
            std::unique_lock<std::mutex> hold(crew.lock);
            while (!crew.gate.wait_for(hold, std::chrono::milliseconds(50), [&] { return crew.looked == crew.jobs.size(); })) {
                if (platform::notedStopSignal() != 0) break;
            }
        }
        if (platform::notedStopSignal() != 0) {
            sendHome();
            platform::endAsSignalled(platform::notedStopSignal());
        }
        std::string mixed;
        crew.runUnit = unitOfTheFiles(crew, mixed);
        if (!mixed.empty()) {
            sendHome();
            toStandardError(messageLine(mixed));
            return kExitUsage;
        }
    }
    try {
        makeDirectories(options.outputDirectory);
        lockOutputDirectory(options);
    } catch (const SeasonError& error) {
        sendHome();
        toStandardError(messageLine(error.message));
        return kExitTrouble;
    }
    for (const std::string& note : notes) toStandardError(messageLine(note));
    // The summary goes out as CSV, or in columns on a terminal; the page shows its cells too.
    const bool inColumns = platform::isTerminal(STDOUT_FILENO);
    const bool keepCells = inColumns || !options.htmlPage.empty();
    StreamedPage page;
    beginPage(page, options, crew.runUnit);
    crew.rowsAsCsv = !inColumns;
    crew.rowsAsCells = keepCells;
    crew.reports.resize(crew.jobs.size());
    openGate(true);
    // Without a thread of its own, the main one does the work before it reports.
    if (workers.empty()) {
        crew.lookFirst = false;
        work(crew);
    }
    honourStop(workers, crew, progress);

    // The messages of each file in the order the files were named, as soon as it is read, and
    // its rows of the summary.
    CompareLines compareLines;
    SummaryCells cells{summaryHeading(options.settings)};
    std::string summary;
    if (!inColumns) appendCsvRows(summary, cells);
    std::size_t reported = 0;
    bool thresholdsWarned = false;
    showProgress(progress, 0);
    {
        std::unique_lock<std::mutex> hold(crew.lock);
        while (reported < crew.jobs.size()) {
            // Awake now and then for a stop, which a signal handler cannot announce here.
            while (!crew.finished.wait_for(hold, std::chrono::milliseconds(50),
                                           [&] { return crew.reports[reported].result != nullptr; })) {
                if (platform::notedStopSignal() != 0) {
                    hold.unlock();
                    endByStop(workers, crew, progress);
                }
            }
            while (reported < crew.jobs.size() && crew.reports[reported].result != nullptr) {
                // What a stop cut short is no file to report.
                if (platform::notedStopSignal() != 0) {
                    hold.unlock();
                    endByStop(workers, crew, progress);
                }
                Report done = std::move(crew.reports[reported]);
                crew.reports[reported].result.reset();
                hold.unlock();
                report(*done.result, progress, status);
                if (!thresholdsWarned) {
                    if (const auto warning = thresholdWarning(*done.result, options)) {
                        toStandardError(messageLine(*warning));
                        thresholdsWarned = true;
                    }
                }
                summary += done.csvRows;
                addToPage(page, *done.result, done.rows, done.chart);
                if (inColumns) std::move(done.rows.begin(), done.rows.end(), std::back_inserter(cells));
                // Let go of at once, while the crew still reads, but for what the chart of all wants.
                if (!options.compareChart.empty()) addCompareLine(compareLines, *done.result);
                done = Report{};
                hold.lock();
                ++reported;
                crew.reportedCount = reported;
                crew.progressed.notify_all();
            }
            showProgress(progress, crew.finishedCount);
        }
    }
    for (std::thread& worker : workers) worker.join();
    honourStop(workers, crew, progress);
    clearProgress(progress);

    // The files first: a reader of the summary that stops early (`| head`) ends the program by
    // SIGPIPE, and must not take the chart of all and the page with it.
    // Each on its own: a chart that cannot be written keeps no page from being written.
    auto writeShared = [&](const std::string& path, const auto& make) {
        if (path.empty()) return;
        try {
            writeOutputFile(path, make());
        } catch (const SeasonError& error) {
            toStandardError(messageLine(error.message));
            status = kExitTrouble;
        } catch (const std::bad_alloc&) {
            toStandardError(messageLine(path + ": out of memory"));
            status = kExitTrouble;
        }
        honourStop(workers, crew, progress);
    };
    writeShared(options.compareChart, [&] { return compareChart(compareLines, options.settings, crew.runUnit); });
    compareLines = CompareLines{};
    if (!page.path.empty()) {
        if (const std::string failure = finishPage(page); !failure.empty()) {
            toStandardError(messageLine(failure));
            status = kExitTrouble;
        }
    }
    honourStop(workers, crew, progress);

    if (inColumns) summary = summaryColumns(cells);
    if (const int error = writeToStream(STDOUT_FILENO, summary); error != 0) {
        honourStop(workers, crew, progress);
        toStandardError(messageLine("standard output: " + platform::systemMessage(error)));
        status = kExitTrouble;
    }
    return status;
}

}  // namespace

int runSeason(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const SeasonError& error) {
        toStandardError(messageLine(error.message));
        return error.status;
    } catch (const std::bad_alloc&) {
        toStandardError(messageLine("out of memory"));
        return kExitTrouble;
    }
}

}  // namespace sinedd::season
