/*
 * Turns a typed name into a checked full form and then opens the file it stands for on a disk
 * whose names are case-sensitive. parseFileName works on the text alone; openNamedFile takes its
 * result, starts at the root or the current directory, and goes down one part at a time, looking
 * up each part in the directory it holds open. Failures of the platform calls become error numbers
 * through three mappings, one each for directories on the way, reading and writing. Descriptors
 * are held by an owner object, so that an error raised halfway closes them.
 */
#include "files/file_names.hpp"

#include <cstring>

#include "core/errors.hpp"
#include "platform/cp437.hpp"
#include "platform/posix_files.hpp"

namespace sinedd {

namespace {

using platform::FileFailure;

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes from 128 up pass unchanged, so accented letters keep their case and must match exactly.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The colon is among the refused characters, so the drive prefix must be taken off before this
// test is applied.
bool isForbidden(unsigned char c) {
    return c < 32 || (c != 0 && std::strchr("\"+,:;<=>[]|*?", c) != nullptr);
}

// One part in its 8 + 3 form. A ninth character of the base name begins the extension, as if
// a point stood before it; extension characters after the third are dropped.
NamePart normalizePart(std::string_view raw) {
    // `raw` must not be empty. The caller has already dealt with "." and "..", so a leading point
    // here means a part without a base name.
    if (raw.front() == '.') raiseError(64);
    std::string base;
    std::string extension;
    bool inExtension = false;
    for (const char c : raw) {
        if (c == '.') {
            // A second point is refused, also when the first was only implied: "weather2024"
            // becomes "weather2.024", but "weather2024.dat" raises 64, since its ninth character
            // has begun the extension already.
            if (inExtension) raiseError(64);
            inExtension = true;
        } else if (!inExtension) {
            if (base.size() < kBaseLength) {
                base += c;
            } else {
                inExtension = true;
                extension += c;
            }
        } else if (extension.size() < kExtensionLength) {
            extension += c;
        }
    }
    NamePart part;
    // A point with nothing after it is dropped: "REPORT." becomes "REPORT".
    part.typed = extension.empty() ? base : base + "." + extension;
    part.upper = part.typed;
    for (char& c : part.upper) c = asciiUpper(c);
    return part;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    }
    return true;
}

// Closes the descriptor it holds when a raised error leaves the lookup early.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(-1); }
    // Closes what is held before taking `next`, so `next` must not be the descriptor already held.
    void reset(int next) {
        if (fd >= 0) platform::closeFile(fd);
        fd = next;
    }
    // Hands the descriptor to the caller, who must close it from then on.
    int release() {
        const int held = fd;
        fd = -1;
        return held;
    }
};

// For the directories on the way to the file: a missing one, or a file in its place, falls to 76.
int directoryError(FileFailure failure) {
    switch (failure) {
        case FileFailure::AccessDenied:
        case FileFailure::Unreachable:
            return 75;
        case FileFailure::NoHandle:
            return 67;
        default:
            return 76;
    }
}

int readingError(FileFailure failure) {
    switch (failure) {
        case FileFailure::NotADirectory:
            return 76;
        case FileFailure::AccessDenied:
        case FileFailure::IsADirectory:
        case FileFailure::Unreachable:
            return 75;
        case FileFailure::NoHandle:
            return 67;
        case FileFailure::Busy:
            return 70;
        default:
            return 53;
    }
}

// A missing name counts as a path error here, not as 53, because writing may create the file
// itself.
int writingError(FileFailure failure) {
    switch (failure) {
        case FileFailure::NotFound:
        case FileFailure::NotADirectory:
            return 76;
        case FileFailure::AccessDenied:
        case FileFailure::IsADirectory:
        case FileFailure::Unreachable:
            return 75;
        case FileFailure::Busy:
            return 70;
        default:
            return 67;
    }
}

// The names on the disk that a part may stand for, in the order to try them. A directory that
// can be searched but not read gives only the part's own spellings to try.
std::vector<std::string> candidates(int directory, const NamePart& part, bool& listed) {
    // An empty result with `listed` true means that the directory has no such name; with `listed`
    // false the names are only guesses, which the caller must test by opening them.
    std::vector<std::string> names;
    listed = platform::listDirectory(directory, names);
    if (listed) {
        std::optional<std::string> match = chooseMatch(names, part);
        if (!match) return {};
        return {*match};
    }
    std::vector<std::string> spellings{systemSpelling(part.typed)};
    if (part.upper != part.typed) spellings.push_back(systemSpelling(part.upper));
    return spellings;
}

void enterDirectory(Descriptor& directory, const NamePart& part) {
    bool listed = false;
    for (const std::string& name : candidates(directory.fd, part, listed)) {
        const platform::Opened next = platform::openDirectoryAt(directory.fd, name);
        if (next.fd >= 0) {
            // The new directory was opened relative to the old one, which can be closed only now.
            directory.reset(next.fd);
            return;
        }
        // Only a missing name lets the next spelling be tried; any other failure ends the lookup.
        if (next.failure != FileFailure::NotFound) raiseError(directoryError(next.failure));
    }
    raiseError(76);
}

int openForReading(int directory, const NamePart& part) {
    bool listed = false;
    for (const std::string& name : candidates(directory, part, listed)) {
        const platform::Opened opened = platform::openForReadingAt(directory, name);
        if (opened.fd >= 0) return opened.fd;
        if (opened.failure != FileFailure::NotFound) raiseError(readingError(opened.failure));
    }
    // Reached when the listing has no match and when each guessed spelling is missing.
    raiseError(53);
}

int openForWriting(int directory, const NamePart& part) {
    bool listed = false;
    const std::vector<std::string> found = candidates(directory, part, listed);
    // The match is opened under its own disk spelling, so typing REPORT.TXT writes to an existing
    // "Report.txt" instead of adding a second file beside it.
    if (listed && !found.empty()) {
        const platform::Opened opened = platform::openForWritingAt(directory, found.front(), true);
        if (opened.fd < 0) raiseError(writingError(opened.failure));
        return opened.fd;
    }
    // Without a listing, both spellings are tried as existing files before a new one is made.
    if (!listed) {
        for (const std::string& name : found) {
            const platform::Opened opened = platform::openForWritingAt(directory, name, false);
            if (opened.fd >= 0) return opened.fd;
            if (opened.failure != FileFailure::NotFound) raiseError(writingError(opened.failure));
        }
    }
    const platform::Opened created = platform::openForWritingAt(directory, systemSpelling(part.upper), true);
    if (created.fd < 0) raiseError(writingError(created.failure));
    return created.fd;
}

}  // namespace

FileName parseFileName(std::string_view name) {
    std::string_view rest = name;
    // "C:DATA.TXT" has no separator after the drive, so it starts in the current directory, not at
    // the root.
    if (rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == ':') {
        if (asciiUpper(rest[0]) != 'C') raiseError(68);
        rest.remove_prefix(2);
    }
    for (const char c : rest) {
        if (isForbidden(static_cast<unsigned char>(c))) raiseError(64);
    }

    FileName full;
    full.fromRoot = !rest.empty() && isSeparator(rest.front());
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        const std::string_view raw = rest.substr(start, end - start);
        // After the last part this may pass the end of the text, which ends the loop. A trailing
        // separator therefore adds no part.
        start = end + 1;
        // Separators in a row stand for one, as they do on Unix.
        if (raw.empty() || raw == ".") continue;
        // Going up cancels the part before it in the text alone: in "A\..\B.TXT" the directory A
        // is never looked up on the disk. Only steps with nothing left to cancel are counted for
        // openNamedFile to climb.
        if (raw == "..") {
            if (!full.parts.empty()) {
                full.parts.pop_back();
            } else if (full.fromRoot) {
                raiseError(64);
            } else {
                ++full.parentSteps;
            }
            continue;
        }
        full.parts.push_back(normalizePart(raw));
    }
    // Names such as "C:\" or ".." leave no part to name a file; openNamedFile relies on there
    // being at least one.
    if (full.parts.empty()) raiseError(64);

    // The parent steps are left out too, so "..\A.TXT" and "A.TXT" both give "C:\A.TXT". Equal
    // full names do not prove the same file.
    full.fullName = "C:\\";
    for (std::size_t i = 0; i < full.parts.size(); ++i) {
        if (i != 0) full.fullName += '\\';
        full.fullName += full.parts[i].upper;
    }
    if (full.fullName.size() > kMaxFullNameLength) raiseError(64);
    return full;
}

std::string systemSpelling(std::string_view part) {
    std::string spelled;
    spelled.reserve(part.size());
    for (const char c : part) {
        // Where char is signed, codes from 128 up would be negative and pass the test below as
        // ASCII.
        const auto code = static_cast<unsigned char>(c);
        if (code < 128) {
            spelled += c;
        } else {
            spelled += platform::cp437ToUtf8(code);
        }
    }
    return spelled;
}

std::optional<std::string> chooseMatch(const std::vector<std::string>& names, const NamePart& part) {
    const std::string typed = systemSpelling(part.typed);
    const std::string* first = nullptr;
    for (const std::string& name : names) {
        if (name == typed) return name;
        // The smallest name wins whatever order the listing has: for "report.txt", "REPORT.txt"
        // goes before "Report.txt", as E (69) is below e (101). The search goes on, since an exact
        // spelling may still follow.
        if (equalIgnoringAsciiCase(name, typed) && (first == nullptr || name < *first)) first = &name;
    }
    if (first == nullptr) return std::nullopt;
    return *first;
}

OpenedName openNamedFile(const FileName& name, bool forWriting) {
    Descriptor directory;
    const platform::Opened start = name.fromRoot ? platform::openRootDirectory() : platform::openCurrentDirectory();
    if (start.fd < 0) raiseError(directoryError(start.failure));
    directory.reset(start.fd);

    for (int step = 0; step < name.parentSteps; ++step) {
        const platform::Opened up = platform::openDirectoryAt(directory.fd, "..");
        if (up.fd < 0) raiseError(directoryError(up.failure));
        platform::FileIdentity here, above;
        // The parent of the root is the root itself, so equal identities mean that the step would
        // leave the file system. They are compared while both descriptors are still open.
        const bool atRoot = platform::identify(directory.fd, here) && platform::identify(up.fd, above) &&
                            here.device == above.device && here.inode == above.inode;
        directory.reset(up.fd);
        if (atRoot) raiseError(64);
    }
    for (std::size_t i = 0; i + 1 < name.parts.size(); ++i) enterDirectory(directory, name.parts[i]);

    Descriptor file;
    file.reset(forWriting ? openForWriting(directory.fd, name.parts.back())
                          : openForReading(directory.fd, name.parts.back()));
    // The identity is read from the open descriptor, not from the name, so it belongs to the very
    // file that was opened.
    platform::FileIdentity identity;
    if (!platform::identify(file.fd, identity)) raiseError(75);
    // A directory opens for reading on Linux; as a weather file it is refused before the
    // report is touched.
    if (identity.directory) raiseError(75);
    // The caller now owns the descriptor; the directory's is closed on return.
    return OpenedName{file.release(), identity};
}

}  // namespace sinedd
