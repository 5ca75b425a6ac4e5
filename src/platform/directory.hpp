// The host side of the file listing: the current directory, its entries that match a
// wildcard pattern, and the free space of its file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_files.hpp"

namespace sinedd::platform {

// Text of the file system (UTF-8) as code page 437 codes. A character that the code page
// has no code for, a control character and a byte that is not valid UTF-8 each become "?".
std::string toCodePage437(std::string_view utf8);

// The current directory for the listing's directory line: the path without its leading
// "/", with "\" between its parts, as code page 437 codes; empty at the root, and empty
// when the system cannot tell where the process is.
std::string currentDirectoryText();

struct ListedEntry {
    std::string name;        // before the last ".", as code page 437 codes
    std::string extension;   // after the last "." (empty when there is none)
    bool isDirectory = false;
};

// Whether a file name matches a pattern with "*" and "?" in its name and extension parts,
// ASCII letters compared without regard to case. Within a part, "*" matches the rest of
// it, and "?" one character or the end of the part. A pattern whose name part is empty is
// taken as "*.*".
bool matchesWildcard(std::string_view fileName, std::string_view pattern);

struct Listing {
    std::vector<ListedEntry> entries;
    FileFailure failure = FileFailure::None;   // why the directory could not be read to its end
};

// The regular files and subdirectories of the current directory that match, in byte order of
// their name, then of their extension; names beginning with "." are left out.
Listing findMatchingEntries(std::string_view pattern);

// The bytes free for the user on the file system of the current directory; 0 when the
// system does not tell.
std::uint64_t freeSpaceOfCurrentDirectory();

}  // namespace sinedd::platform
