// The name rules and openFile on any typed names, in a scratch tree:
//   <scratch>/TOP.CSV, <scratch>/A/UP.CSV and the current directory <scratch>/A/B with
//   DATA.CSV, data.csv, Site1.csv, REPORT.SIN, README, a directory DIR.CSV, a directory SUB,
//   a first-in-first-out file PIPE.CSV, CAFÉ.CSV (its É is code 144 when typed), and two
//   files that another program holds: HELD.SIN under a lock of its own, READ.CSV under a lock
//   shared with other readers.
// Every opening ends with the file open or with one of openFile's errors; an open file is the
// one that the name stands for, inside the tree; a held file is never opened against its lock,
// and 70 comes only from such a lock; nothing is created or emptied but by mode "O" with a
// valid name; and closing leaves no descriptor behind.
//
// Names that would reach outside the tree (from the root other than into the scratch tree, or
// three or four steps up) are only taken apart by the name rules, never opened, so that the
// fuzzing touches no other file. Five or more steps up go past the root and must raise 64.
//
// Input: records of a control byte (bits 0-1: mode "I", "O", "I" or a bad mode; bits 2-4: the
// file number; bit 5: the name starts with the scratch tree's path from the root, bit 6 with
// slashes; bit 7: close all files afterwards), a length byte and the typed name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "errors/errors.hpp"
#include "files/file_names.hpp"
#include "files/file_table.hpp"
#include "support/units_check.hpp"

namespace fs = std::filesystem;
using sinedd::fuzzing::visibleBytes;
using sinedd::fuzz_units::unitsFail;

namespace {

std::string g_scratch;       // absolute, no symbolic links in it
std::string g_scratchName;   // its last part, as it is on the disk
std::string g_current;       // <scratch>/A/B
bool g_rootPrefix = false;   // /tmp is a plain directory, so the tree can be named from the root

struct Entry {
    char kind = 'f';  // f: file, d: directory, p: first-in-first-out
    std::string content;
};
using Tree = std::map<std::string, Entry>;  // relative to the scratch directory
Tree g_original;
constexpr std::string_view kHeldAlone = "A/B/HELD.SIN";
constexpr std::string_view kHeldShared = "A/B/READ.CSV";

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Tree snapshot() {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(g_scratch); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), g_scratch).string();
        const fs::file_status status = it->symlink_status();
        Entry entry;
        if (fs::is_directory(status)) entry.kind = 'd';
        else if (fs::is_fifo(status)) entry.kind = 'p';
        else entry.content = contentOf(it->path());
        tree[relative] = entry;
    }
    return tree;
}

void writeFile(const std::string& relative, const std::string& content) {
    std::ofstream out(g_scratch + "/" + relative, std::ios::binary | std::ios::trunc);
    out << content;
}

void build(const Tree& tree) {
    for (const auto& [relative, entry] : tree) {  // a directory sorts before what it holds
        const std::string path = g_scratch + "/" + relative;
        if (entry.kind == 'd') fs::create_directory(path);
        else if (entry.kind == 'p') ::mkfifo(path.c_str(), 0644);
        else writeFile(relative, entry.content);
    }
}

// Back to the original tree: what was made goes, what was changed is written again.
void restore(const Tree& now) {
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        if (g_original.count(it->first) == 0) fs::remove(g_scratch + "/" + it->first);
    }
    for (const auto& [relative, entry] : g_original) {
        const auto found = now.find(relative);
        if (found == now.end() || found->second.kind != entry.kind || found->second.content != entry.content) {
            if (found != now.end() && found->second.kind != entry.kind) fs::remove_all(g_scratch + "/" + relative);
            if (entry.kind == 'd') fs::create_directory(g_scratch + "/" + relative);
            else if (entry.kind == 'p') ::mkfifo((g_scratch + "/" + relative).c_str(), 0644);
            else writeFile(relative, entry.content);
        }
    }
}

// Without the one that reads the list.
std::set<int> openDescriptors() {
    std::set<int> fds;
    DIR* list = ::opendir("/proc/self/fd");
    if (list == nullptr) unitsFail("cannot list the open descriptors");
    while (const dirent* entry = ::readdir(list)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(list)) fds.insert(fd);
    }
    ::closedir(list);
    return fds;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameButCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    }
    return true;
}

bool isForbidden(unsigned char c) { return c < 32 || std::string_view("\"+,:;<=>[]|*?").find(static_cast<char>(c)) != std::string_view::npos; }

// The shape that the rules give every part of a full name.
void checkFullName(std::string_view typed, const sinedd::FileName& name) {
    if (name.parts.empty()) unitsFail("%s: a full name without parts", visibleBytes(typed).c_str());
    if (name.fullName.size() > sinedd::kMaxFullNameLength) {
        unitsFail("%s: a full name of %zu characters", visibleBytes(typed).c_str(), name.fullName.size());
    }
    if (name.fromRoot && name.parentSteps != 0) unitsFail("%s: steps up from the root", visibleBytes(typed).c_str());
    std::string full = "C:\\";
    for (std::size_t i = 0; i < name.parts.size(); ++i) {
        const sinedd::NamePart& part = name.parts[i];
        const std::size_t point = part.upper.find('.');
        const std::size_t base = point == std::string::npos ? part.upper.size() : point;
        const std::size_t extension = point == std::string::npos ? 0 : part.upper.size() - point - 1;
        if (base < 1 || base > 8 || (point != std::string::npos && (extension < 1 || extension > 3))) {
            unitsFail("%s: the part %s is not of the 8 + 3 form", visibleBytes(typed).c_str(), visibleBytes(part.upper).c_str());
        }
        if (part.upper.size() != part.typed.size()) unitsFail("%s: the two spellings differ", visibleBytes(typed).c_str());
        for (std::size_t j = 0; j < part.upper.size(); ++j) {
            const char c = part.upper[j];
            if ((j != point && (c == '.' || c == '\\' || c == '/')) || isForbidden(static_cast<unsigned char>(c)) ||
                c != asciiUpper(part.typed[j]) || (c >= 'a' && c <= 'z')) {
                unitsFail("%s: the part %s / %s", visibleBytes(typed).c_str(), visibleBytes(part.upper).c_str(),
                          visibleBytes(part.typed).c_str());
            }
        }
        if (i != 0) full += '\\';
        full += part.upper;
    }
    if (full != name.fullName) unitsFail("%s: the full name %s", visibleBytes(typed).c_str(), visibleBytes(name.fullName).c_str());
}

// The name on the disk that a part must open in a directory: the exact spelling, else the
// first in byte order of those equal to it but for the case of ASCII letters.
std::string expectedMatch(const std::string& directory, const std::string& spelled) {
    std::string first;
    bool found = false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name == spelled) return name;
        if (sameButCase(name, spelled) && (!found || name < first)) {
            first = name;
            found = true;
        }
    }
    return found ? first : spelled;
}

// Where a name that stays in the tree leads: the directory it starts from, then its parts.
// Empty when it would leave the tree; "above" when it goes past the root.
std::string startOf(const sinedd::FileName& name, bool& aboveRoot) {
    aboveRoot = false;
    if (name.fromRoot) {
        if (!g_rootPrefix || name.parts.size() < 3 || !sameButCase(name.parts[0].typed, "tmp") ||
            !sameButCase(name.parts[1].typed, g_scratchName)) {
            return {};
        }
        return "/";
    }
    if (name.parentSteps <= 2) return g_current;
    int depth = 0;
    for (const char c : g_current) depth += c == '/';
    if (name.parentSteps > depth) aboveRoot = true;
    return {};
}

// Part by part, the names the rules choose: where a name that stays in the tree leads.
std::string expectedPath(const sinedd::FileName& name, const std::string& start, bool writing) {
    fs::path from = start;
    for (int step = 0; step < name.parentSteps; ++step) from = from.parent_path();
    std::string path = start == "/" ? "" : from.string();
    for (std::size_t i = 0; i < name.parts.size(); ++i) {
        const std::string spelled = sinedd::systemSpelling(name.parts[i].typed);
        const bool last = i + 1 == name.parts.size();
        std::string chosen = expectedMatch(path.empty() ? "/" : path, spelled);
        if (last && writing && !fs::exists(path + "/" + chosen)) chosen = sinedd::systemSpelling(name.parts[i].upper);
        path += "/" + chosen;
    }
    return path;
}

// Whether another program's lock on the file stands in the way of an opening.
bool isHeldAgainst(const std::string& path, bool writing) {
    return path == g_scratch + "/" + std::string(kHeldAlone) || (writing && path == g_scratch + "/" + std::string(kHeldShared));
}

struct Opening {
    bool open = false;
    bool writing = false;
    std::string path;  // where it leads, absolute
};

void checkOpened(std::string_view typed, const sinedd::FileName& name, const std::string& start, bool writing,
                 const std::set<int>& before, Opening& opening) {
    const std::set<int> after = openDescriptors();
    std::vector<int> added;
    for (const int fd : after) {
        if (before.count(fd) == 0) added.push_back(fd);
    }
    if (added.size() != 1) unitsFail("%s: %zu new descriptors for one open file", visibleBytes(typed).c_str(), added.size());
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(added.front());
    const ssize_t length = ::readlink(proc.c_str(), link, sizeof link - 1);
    if (length <= 0) unitsFail("cannot read %s", proc.c_str());
    const std::string resolved(link, static_cast<std::size_t>(length));
    if (resolved.compare(0, g_scratch.size() + 1, g_scratch + "/") != 0) {
        unitsFail("%s opened %s, outside the scratch tree", visibleBytes(typed).c_str(), resolved.c_str());
    }
    struct stat status {};
    if (::stat(proc.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        unitsFail("%s opened a directory, %s", visibleBytes(typed).c_str(), resolved.c_str());
    }

    const std::string path = expectedPath(name, start, writing);
    if (path != resolved) unitsFail("%s opened %s, not %s", visibleBytes(typed).c_str(), resolved.c_str(), path.c_str());
    if (isHeldAgainst(path, writing)) unitsFail("%s opened %s against another program's lock", visibleBytes(typed).c_str(), resolved.c_str());
    opening.open = true;
    opening.writing = writing;
    opening.path = resolved;
}

void tryOpen(std::string_view typed, std::string_view mode, int number, std::vector<Opening>& openings) {
    int parseError = 0;
    sinedd::FileName name;
    try {
        name = sinedd::parseFileName(typed);
        checkFullName(typed, name);
    } catch (const sinedd::RunError& raised) {
        parseError = raised.number;
        if (parseError != 64 && parseError != 68) unitsFail("%s: the name rules raised %d", visibleBytes(typed).c_str(), parseError);
    }
    bool aboveRoot = false;
    const std::string start = parseError != 0 ? std::string() : startOf(name, aboveRoot);
    if (parseError == 0 && start.empty() && !aboveRoot) return;  // it would leave the tree

    const std::set<int> before = openDescriptors();
    int error = 0;
    try {
        sinedd::openFile(typed, mode, number);
    } catch (const sinedd::RunError& raised) {
        error = raised.number;
    } catch (...) {
        unitsFail("openFile(%s) threw something other than an error number", visibleBytes(typed).c_str());
    }
    static const std::set<int> kOpeningErrors{52, 53, 54, 55, 64, 67, 68, 70, 75, 76};
    if (error != 0 && kOpeningErrors.count(error) == 0) unitsFail("openFile(%s) raised %d", visibleBytes(typed).c_str(), error);
    if (parseError != 0 && error != parseError) {
        unitsFail("openFile(%s) raised %d, the name rules %d", visibleBytes(typed).c_str(), error, parseError);
    }
    if (aboveRoot && error != 52 && error != 54 && error != 55 && error != 64) {
        unitsFail("openFile(%s) went above the root with %d", visibleBytes(typed).c_str(), error);
    }
    if (error != 0) {
        if (openDescriptors() != before) unitsFail("openFile(%s) failed and left a descriptor", visibleBytes(typed).c_str());
        if (error == 70 && (start.empty() || !isHeldAgainst(expectedPath(name, start, mode == "O"), mode == "O"))) {
            unitsFail("openFile(%s) raised 70 for a file that nobody holds", visibleBytes(typed).c_str());
        }
        return;
    }
    Opening opening;
    checkOpened(typed, name, start, mode == "O", before, opening);
    openings.push_back(opening);
}

void closeAll() {
    try {
        sinedd::closeAllFiles();
    } catch (const sinedd::RunError& raised) {
        unitsFail("closing raised %d", raised.number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_scratch = sinedd::fuzz_units::makeScratchDirectory(argc, argv);
    g_scratchName = fs::path(g_scratch).filename().string();
    g_current = g_scratch + "/A/B";
    std::error_code error;
    g_rootPrefix = fs::canonical("/tmp", error) == fs::path("/tmp") && fs::path(g_scratch).parent_path() == "/tmp";
    g_original = {
        {"TOP.CSV", {'f', "top"}},
        {"A", {'d', ""}},
        {"A/UP.CSV", {'f', "up"}},
        {"A/B", {'d', ""}},
        {"A/B/DATA.CSV", {'f', "data in upper case"}},
        {"A/B/data.csv", {'f', "data in lower case"}},
        {"A/B/Site1.csv", {'f', "site 1"}},
        {"A/B/REPORT.SIN", {'f', "an old report"}},
        {"A/B/README", {'f', "read me"}},
        {"A/B/DIR.CSV", {'d', ""}},
        {"A/B/DIR.CSV/INNER.CSV", {'f', "inner"}},
        {"A/B/SUB", {'d', ""}},
        {"A/B/SUB/DEEP.TXT", {'f', "deep"}},
        {"A/B/PIPE.CSV", {'p', ""}},
        {"A/B/CAF\xC3\x89.CSV", {'f', "caf\xC3\xA9"}},
        {std::string(kHeldAlone), {'f', "a report that another program writes"}},
        {std::string(kHeldShared), {'f', "a weather file that another program reads"}},
    };
    build(g_original);
    // The locks are held through openings of their own for as long as the process lives.
    const std::pair<std::string_view, int> held[] = {{kHeldAlone, LOCK_EX}, {kHeldShared, LOCK_SH}};
    for (const auto& [relative, operation] : held) {
        const int fd = ::open((g_scratch + "/" + std::string(relative)).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, operation | LOCK_NB) != 0) unitsFail("cannot lock %s", std::string(relative).c_str());
    }
    if (snapshot().size() != g_original.size()) unitsFail("the scratch tree is not as made");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sinedd::fuzz_units::InDirectory current(g_current);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    static constexpr int kNumbers[] = {1, 2, 3, 255, 0, 256, -1, 1};
    static constexpr std::string_view kModes[] = {"I", "O", "I", "A"};
    const std::set<int> before = openDescriptors();
    std::vector<Opening> openings;
    for (int records = 0; input.size() >= 2 && records < 16; ++records) {
        const auto control = static_cast<unsigned char>(input[0]);
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[1]), input.size() - 2);
        std::string typed;
        if ((control & 0x20) != 0) {
            const char separator = (control & 0x40) != 0 ? '/' : '\\';
            typed = std::string("c:") + separator + "tmp" + separator + g_scratchName + separator;
        }
        typed.append(input.substr(2, length));
        input.remove_prefix(2 + length);
        tryOpen(typed, kModes[control & 3], kNumbers[(control >> 2) & 7], openings);
        if ((control & 0x80) != 0) closeAll();
    }
    closeAll();
    if (openDescriptors() != before) unitsFail("descriptors are left open after closing all files");

    // Only what mode "O" opened may be new or emptied, and it is empty after closing.
    const Tree now = snapshot();
    std::set<std::string> written;
    for (const Opening& opening : openings) {
        if (opening.writing) written.insert(fs::relative(opening.path, g_scratch).string());
    }
    for (const auto& [relative, entry] : now) {
        const auto original = g_original.find(relative);
        const bool changed = original == g_original.end() || original->second.kind != entry.kind ||
                             original->second.content != entry.content;
        if (!changed) continue;
        if (written.count(relative) == 0) unitsFail("%s was made or changed without an opening for writing", relative.c_str());
        if (entry.kind != 'f' || !entry.content.empty()) unitsFail("%s is not empty after closing", relative.c_str());
        if (original == g_original.end()) {
            const std::string made = fs::path(relative).filename().string();
            for (const char c : made) {
                if (c >= 'a' && c <= 'z') unitsFail("%s was made in lower case", relative.c_str());
            }
        }
    }
    for (const auto& [relative, entry] : g_original) {
        if (now.count(relative) == 0) unitsFail("%s has gone", relative.c_str());
    }
    for (const std::string& relative : written) {
        if (now.count(relative) == 0 || !now.at(relative).content.empty()) unitsFail("%s is not there, empty", relative.c_str());
    }
    restore(now);
    return 0;
}
