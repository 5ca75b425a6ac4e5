// The files of sinedd-season as the program uses them: the host's calls (platform/), each
// failure raised as SeasonError with the system's words, and which entries of a directory are
// weather files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/whole_files.hpp"

namespace sinedd::season {

// Bytes read, 0 at the end of the file; interrupted reads are retried, but for a stop.
std::size_t readBytes(int fd, char* bytes, std::size_t size);
// All of the bytes, short writes continued; a failure names `what`, the file written.
void writeBytes(int fd, const char* bytes, std::size_t size, const std::string& what);
// The same for a standard stream: gives 0, or the system's error number for the caller to
// say or not.
int writeToStream(int fd, const std::string& text);

int openForReading(const std::string& path);
void closeFile(int fd);
bool isDirectory(const std::string& path);
// The names in the directory (not recursive) ending in .csv or .CSV, sorted by their bytes,
// but for the program's own outputs (.season.csv), which a second run in the same directory
// would otherwise read as stations, and the file standard output goes to. Only regular files
// count: a FIFO, a socket or a device of that name gets a line in `notes` instead, since
// reading it could wait for ever.
std::vector<std::string> weatherFilesIn(const std::string& directory, std::vector<std::string>& notes);
// Makes the directory and the ones above it that are missing.
void makeDirectories(const std::string& path);

// An output: never seen half written (platform/whole_files.hpp).
using Output = platform::WholeFile;
Output beginOutput(const std::string& path);
void commitOutput(Output& output);
void abandonOutput(Output& output);
// The whole text as one output.
void writeOutputFile(const std::string& path, const std::string& text);

}  // namespace sinedd::season
