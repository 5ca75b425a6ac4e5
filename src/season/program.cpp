#include "season/program.hpp"

#include <signal.h>
#include <unistd.h>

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
#include "season/options.hpp"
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

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") return name;
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

struct Job {
    std::string path;
    std::string stem;
    std::string problem;   // set when the file is known bad before it is read
};

// What the crew shares: the next job to take and the results in the order of the jobs.
struct Crew {
    std::vector<Job> jobs;
    const Options* options = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<std::unique_ptr<StationResult>> results;
    // Each station's rows of the summary, as CSV and as cells, as the run wants them.
    bool rowsAsCsv = true;
    bool rowsAsCells = false;
    std::vector<std::string> csvRows;
    std::vector<SummaryCells> rows;
    std::size_t finishedCount = 0;
    std::vector<std::string> charts;   // the station charts, kept for the page
    std::atomic<int> working{0};       // the threads still in work()
};

void readOneFile(const Job& job, const Options& options, StationResult& result, std::string* chartText) {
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
    try {
        // "-" is standard input, as for every filter.
        fd = job.path == "-" ? STDIN_FILENO : openForReading(job.path);
        csv = beginOutput(joinPath(options.outputDirectory, job.stem + ".season.csv"));
        TextSink sink;
        sink.fd = csv.fd;
        sink.name = csv.path;
        readStation(ByteSource{fd, {}}, sink, options.settings, options.reading, result);
        if (fd != STDIN_FILENO) closeFile(fd);
        fd = -1;
        if (result.unreadable) {
            abandonOutput(csv);
            return;
        }
        // Nothing is named once the run is stopping: the sweep after it would miss it.
        if (platform::notedStopSignal() != 0) throw SeasonError{kExitTrouble, "stopped"};
        commitOutput(csv);
        const std::string chart = stationChart(result, options.settings);
        if (platform::notedStopSignal() != 0) throw SeasonError{kExitTrouble, "stopped"};
        writeOutputFile(joinPath(options.outputDirectory, job.stem + ".season.svg"), chart);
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
    if (options.compareChart.empty() && options.htmlPage.empty()) {
        chart.clear();
    } else {
        while (chart.size() > 1) chart.pop_front();
    }
    chart.shrink_to_fit();
}

void work(Crew& crew) {
    for (;;) {
        // A stop lets the files under way end (abandoned) and begins no other.
        if (platform::notedStopSignal() != 0) return;
        const std::size_t index = crew.next.fetch_add(1);
        if (index >= crew.jobs.size()) return;
        auto result = std::make_unique<StationResult>();
        std::string chart;
        readOneFile(crew.jobs[index], *crew.options, *result, crew.options->htmlPage.empty() ? nullptr : &chart);
        // The summary's rows are made here, in parallel, and not all at the end by one thread.
        std::string csvRows;
        if (crew.rowsAsCsv) appendStationCsv(csvRows, *result);
        SummaryCells rows;
        if (crew.rowsAsCells) appendStationRows(rows, *result);
        const std::lock_guard<std::mutex> hold(crew.lock);
        crew.results[index] = std::move(result);
        crew.csvRows[index] = std::move(csvRows);
        crew.rows[index] = std::move(rows);
        ++crew.finishedCount;
        if (!crew.options->htmlPage.empty()) crew.charts[index] = std::move(chart);
        crew.finished.notify_one();
    }
}

// The files named, directories opened up, and each given the stem its outputs are named by.
std::vector<Job> jobsFor(const std::vector<std::string>& names, int& status) {
    std::vector<Job> jobs;
    std::map<std::string, std::string> stems;
    for (const std::string& name : names) {
        std::vector<std::string> paths;
        if (name != "-" && isDirectory(name)) {
            try {
                paths = weatherFilesIn(name);
            } catch (const SeasonError& error) {
                toStandardError(messageLine(error.message));
                status = kExitTrouble;
                continue;
            }
            if (paths.empty()) {
                toStandardError(messageLine(name + ": no .csv or .CSV file in the directory"));
                status = kExitTrouble;
            }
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
    if (result.messages.empty() && !result.unreadable && result.hiddenMessages == 0) return;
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
    toStandardError(text);
    if (result.unreadable || result.refusedLines > 0) status = kExitTrouble;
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
    try {
        makeDirectories(options.outputDirectory);
    } catch (const SeasonError& error) {
        toStandardError(messageLine(error.message));
        return kExitTrouble;
    }
    Crew crew;
    crew.jobs = jobsFor(options.files, status);
    crew.options = &options;
    // The summary goes out as CSV, or in columns on a terminal; the page shows its cells too.
    const bool inColumns = platform::isTerminal(STDOUT_FILENO);
    const bool keepCells = inColumns || !options.htmlPage.empty();
    crew.rowsAsCsv = !inColumns;
    crew.rowsAsCells = keepCells;
    crew.results.resize(crew.jobs.size());
    crew.csvRows.resize(crew.jobs.size());
    crew.rows.resize(crew.jobs.size());
    if (!options.htmlPage.empty()) crew.charts.resize(crew.jobs.size());
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        options.jobs > 0 ? options.jobs : platform::processorCount(), std::max<std::size_t>(crew.jobs.size(), 1)));

    Progress progress;
    progress.total = crew.jobs.size();
    progress.shown = !options.quiet && crew.jobs.size() > 1 && platform::isTerminal(STDERR_FILENO);
    std::vector<std::thread> workers = startCrew(crew, threads);
    // Without a thread of its own, the main one does the work before it reports.
    if (workers.empty()) work(crew);
    honourStop(workers, crew, progress);

    // The messages of each file in the order the files were named, as soon as it is read, and
    // its rows of the summary.
    const bool keepStations = !options.compareChart.empty() || !options.htmlPage.empty();
    std::vector<std::unique_ptr<StationResult>> kept;
    SummaryCells cells{summaryHeading(options.settings)};
    std::string summary;
    if (!inColumns) appendCsvRows(summary, cells);
    std::size_t reported = 0;
    showProgress(progress, 0);
    {
        std::unique_lock<std::mutex> hold(crew.lock);
        while (reported < crew.jobs.size()) {
            // Awake now and then for a stop, which a signal handler cannot announce here.
            while (!crew.finished.wait_for(hold, std::chrono::milliseconds(50),
                                           [&] { return crew.results[reported] != nullptr; })) {
                if (platform::notedStopSignal() != 0) {
                    hold.unlock();
                    endByStop(workers, crew, progress);
                }
            }
            while (reported < crew.jobs.size() && crew.results[reported] != nullptr) {
                // What a stop cut short is no file to report.
                if (platform::notedStopSignal() != 0) {
                    hold.unlock();
                    endByStop(workers, crew, progress);
                }
                std::unique_ptr<StationResult> result = std::move(crew.results[reported]);
                std::string csvRows = std::move(crew.csvRows[reported]);
                SummaryCells rows = std::move(crew.rows[reported]);
                hold.unlock();
                report(*result, progress, status);
                summary += csvRows;
                std::move(rows.begin(), rows.end(), std::back_inserter(cells));
                // Let go of at once, while the crew still reads, unless a chart of all wants it.
                if (keepStations) kept.push_back(std::move(result));
                result.reset();
                csvRows = std::string();
                rows.clear();
                hold.lock();
                ++reported;
            }
            showProgress(progress, crew.finishedCount);
        }
    }
    for (std::thread& worker : workers) worker.join();
    honourStop(workers, crew, progress);
    clearProgress(progress);

    std::vector<const StationResult*> stations;
    for (const auto& result : kept) stations.push_back(result.get());
    // The files first: a reader of the summary that stops early (`| head`) ends the program by
    // SIGPIPE, and must not take the chart of all and the page with it.
    try {
        if (!options.compareChart.empty()) {
            writeOutputFile(options.compareChart, compareChart(stations, options.settings));
        }
        if (!options.htmlPage.empty()) {
            writeOutputFile(options.htmlPage, htmlPage(stations, crew.charts, cells, options.settings));
        }
    } catch (const SeasonError& error) {
        toStandardError(messageLine(error.message));
        status = kExitTrouble;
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
