// File names: a typed name brought to its full form by the name rules (drive, path, 8 + 3
// parts), and found on the disk part by part without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_files.hpp"

namespace sinedd {

// One part of a path in its 8 + 3 form, in code page 437 bytes.
struct NamePart {
    std::string upper;   // the full name's spelling: ASCII letters in upper case
    std::string typed;   // the same part in the case it was typed
};

// The full form of a typed name. The one drive, C:, is the root of the file system. A name
// from the root starts there; any other starts in the current directory, `parentSteps`
// directories above it when the name begins by going up.
struct FileName {
    bool fromRoot = false;
    int parentSteps = 0;
    std::vector<NamePart> parts;   // the last one names the file
    std::string fullName;          // "C:\" and the parts, the current directory left out
};

inline constexpr std::size_t kMaxFullNameLength = 129;

// Raises 68 for a drive other than C: and 64 for a name that breaks the rules.
FileName parseFileName(std::string_view name);

// The part as the file system spells it: codes 128 to 255 as the UTF-8 of their glyphs.
std::string systemSpelling(std::string_view part);

// Of the names in a directory, the one that a part stands for: the name spelled as typed,
// else the first in byte order of those equal to it but for the case of ASCII letters.
std::optional<std::string> chooseMatch(const std::vector<std::string>& names, const NamePart& part);

struct OpenedName {
    int fd = -1;
    platform::FileIdentity identity;
};

// Opens an existing file for reading, or a file for writing (an existing one under whatever
// case it has on the disk, else a new one under the upper-case name); nothing is emptied
// here. Raises 53, 64 (above the root), 67, 70, 75 and 76.
OpenedName openNamedFile(const FileName& name, bool forWriting);

}  // namespace sinedd
