/*
 * Turns the process's current directory into what the listing shows: its path, its matching
 * entries in sorted order and its free space. File names arrive from the system as UTF-8 and are
 * recoded to code page 437 first; matching, splitting and sorting then work on those codes, one
 * byte to a character. No state is kept between calls, so each call asks the system afresh and
 * follows a change of directory.
 */
#include "platform/directory.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/cp437.hpp"

namespace sinedd::platform {

namespace {

// Since many characters share this code, two different files can end up with the same listed name.
constexpr char kNoCode = '?';

// Decodes one UTF-8 character at `at`; gives -1 (and steps one byte) for a malformed one.
long decodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    long value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    }
    // Lead bytes 80 to C1 and F5 to FF leave length at 0. The size test must come before the loop,
    // which reads up to length bytes without checking again. Stepping a single byte lets decoding
    // resume at the next one: a cut E2 82 gives two failures, and C3 41 gives one failure and then
    // "A".
    if (length == 0 || at + length > text.size()) {
        ++at;
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80) {
            ++at;
            return -1;
        }
        // Each following byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 41 = 233, which is
        // U+00E9.
        value = (value << 6) | (c & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        ++at;
        return -1;
    }
    at += length;
    return value;
}

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool matchesPart(std::string_view text, std::string_view pattern) {
    std::size_t at = 0;
    for (const char p : pattern) {
        // Whatever the pattern part holds after the "*" is not looked at: "A*B" also matches
        // "AXC".
        if (p == '*') return true;
        if (p == '?') {
            if (at < text.size()) ++at;
            continue;
        }
        if (at == text.size() || asciiUpper(text[at]) != asciiUpper(p)) return false;
        ++at;
    }
    return at == text.size();
}

// Both views point into the string that was split, which must outlive them.
struct NameParts {
    std::string_view name;
    std::string_view extension;
};

NameParts splitAtLastPoint(std::string_view fileName) {
    // "a.tar.gz" splits into "a.tar" and "gz"; "README" and "README." give the same two parts.
    const std::size_t point = fileName.rfind('.');
    if (point == std::string_view::npos) return {fileName, {}};
    return {fileName.substr(0, point), fileName.substr(point + 1)};
}

// Regular files and directories count, also through a symbolic link; anything else (and a
// link that leads nowhere) does not.
bool listable(const dirent& entry, bool& isDirectory) {
    // twin: stat of each entry
    if (entry.d_type == DT_REG || entry.d_type == DT_DIR) {
        isDirectory = entry.d_type == DT_DIR;
        return true;
    }
    // Some file systems report DT_UNKNOWN for any entry, so that type has to be settled by stat,
    // as a link's target does.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat status {};
    // The bare name resolves against the current directory, which works because the entries are
    // read from ".".
    if (::stat(entry.d_name, &status) != 0) return false;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return false;
    isDirectory = S_ISDIR(status.st_mode);
    return true;
}

}  // namespace

std::string toCodePage437(std::string_view utf8) {
    std::string codes;
    codes.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const long point = decodeUtf8(utf8, at);
        int code = -1;
        if (point >= 32 && point != 127) code = unicodeToCp437(static_cast<char32_t>(point));
        codes.push_back(code < 0 ? kNoCode : static_cast<char>(code));
    }
    return codes;
}

std::string currentDirectoryText() {
    // Given a null buffer and size 0, getcwd allocates one as long as the path needs, which has to
    // be released with free.
    const std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    if (!path) return {};
    std::string_view rest(path.get());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    std::string text = toCodePage437(rest);
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

bool matchesWildcard(std::string_view fileName, std::string_view pattern) {
    NameParts wanted = splitAtLastPoint(pattern);
    // This drops the extension too: ".TXT" matches the same files as an empty pattern.
    if (wanted.name.empty()) wanted = {"*", "*"};
    const NameParts parts = splitAtLastPoint(fileName);
    return matchesPart(parts.name, wanted.name) && matchesPart(parts.extension, wanted.extension);
}

Listing findMatchingEntries(std::string_view pattern) {
    Listing listing;
    struct CloseDirectory {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir("."));
    if (!directory) {
        listing.failure = failureOf(errno);
        return listing;
    }
    for (;;) {
        // readdir tells its end from its failure only by errno.
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            // The end of the directory passes 0 here. After a real failure, the entries found so
            // far stay in the listing and are still sorted.
            listing.failure = failureOf(errno);
            break;
        }
        if (entry->d_name[0] == '.') continue;
        bool isDirectory = false;
        if (!listable(*entry, isDirectory)) continue;
        const std::string codes = toCodePage437(entry->d_name);
        // The pattern has to be in code page 437 codes as well, or its characters above 127 would
        // not compare equal.
        if (!matchesWildcard(codes, pattern)) continue;
        const NameParts parts = splitAtLastPoint(codes);
        listing.entries.push_back(ListedEntry{std::string(parts.name), std::string(parts.extension), isDirectory});
    }
    // Name before extension, each byte by byte: the order of the padded 8.3 form as shown, the
    // same on every machine whatever order the directory keeps.
    std::sort(listing.entries.begin(), listing.entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        // std::string compares chars as unsigned, so codes from 128 up sort after the ASCII ones
        // even where char is signed.
        return a.name != b.name ? a.name < b.name : a.extension < b.extension;
    });
    return listing;
}

std::uint64_t freeSpaceOfCurrentDirectory() {
    struct statvfs status {};
    if (::statvfs(".", &status) != 0) return 0;
    // Widening before multiplying keeps the product whole where the fields are 32 bits: 2,000,000
    // blocks of 4096 bytes are 8,192,000,000.
    return static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
}

}  // namespace sinedd::platform
