// Files written where nobody sees them half written: with no name at all where the file system
// can make one so, else under a hidden temporary name in the directory of the final one. The
// commit gives the file its final name in one step, replacing an older file of that name; a file
// abandoned (not committed) is removed. Safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <string>

namespace sinedd::platform {

struct WholeFile {
    int fd = -1;
    std::string path;        // the final name
    std::string temporary;   // the hidden name, while it has one
    int slot = -1;           // where removeUnfinishedFiles finds the hidden name
    bool unnamed = false;    // made with no name at all, which the commit gives it
};

// Each gives 0, or the system's error number (the file then abandoned). A file begun readable
// may be read back (appendFileTo), as a scratch file that is never committed is.
int beginWholeFile(const std::string& path, WholeFile& file, bool readable = false);
int commitWholeFile(WholeFile& file);
void abandonWholeFile(WholeFile& file);

// Removes the hidden names of every file begun and neither committed nor abandoned: for the end
// of a process stopped by a signal, once nothing else begins or commits one. Allocates nothing.
void removeUnfinishedFiles();

// The hidden name beside `path` for the process `process` and its count-th file: "." before the
// final name and ".PROCESS-COUNT" after it, the final name's part shortened as much as needed to
// stay within `longestName` bytes, the name limit of the file system.
std::string hiddenName(const std::string& path, long process, unsigned long count, std::size_t longestName);

}  // namespace sinedd::platform
