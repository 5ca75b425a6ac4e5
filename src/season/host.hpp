// The host for sinedd-season: files, directories, terminals, processors and signals. The
// only file of the program that makes system calls; each function raises SeasonError with the
// system's message when the call fails.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sinedd::season {

// Bytes read, 0 at the end of the file; interrupted reads are retried.
std::size_t readBytes(int fd, char* bytes, std::size_t size);
// All of the bytes, short writes continued.
void writeBytes(int fd, const char* bytes, std::size_t size);

int openForReading(const std::string& path);
void closeFile(int fd);
bool isDirectory(const std::string& path);
// The names in the directory (not recursive) ending in .csv or .CSV, sorted by their bytes,
// but for the program's own outputs (.season.csv), which a second run in the same directory
// would otherwise read as stations.
std::vector<std::string> weatherFilesIn(const std::string& directory);
// Makes the directory and the ones above it that are missing.
void makeDirectories(const std::string& path);

// A file written where nobody sees it half written: with no name at all where the file system
// can make one so, else under a temporary name in the directory of its final one. commitOutput
// gives it its final name in one step, replacing an older file of that name. Abandoned (not
// committed), it is removed; the temporary names of the outputs in progress are also removed
// when a signal ends the program.
struct Output {
    int fd = -1;
    std::string path;        // the final name
    std::string temporary;
    int slot = -1;           // where the signal handler finds the temporary name
    bool unnamed = false;    // made with no name at all, which the commit gives it
};
Output beginOutput(const std::string& path);
void commitOutput(Output& output);
void abandonOutput(Output& output);
// The whole text as one output.
void writeOutputFile(const std::string& path, const std::string& text);

// From now on, SIGINT, SIGTERM and SIGHUP remove the outputs in progress before they end the
// program as they would have.
void removeOutputsOnSignals();

bool isTerminal(int fd);
// The processors this process may run on.
unsigned processorCount();

std::string systemMessage(int error);

}  // namespace sinedd::season
