#include "season/files.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix_files.hpp"
#include "season/season_error.hpp"

namespace sinedd::season {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw SeasonError{kExitTrouble, what + ": " + platform::systemMessage(error)};
}

}  // namespace

std::size_t readBytes(int fd, char* bytes, std::size_t size) {
    const platform::Transfer got = platform::readBlock(fd, reinterpret_cast<unsigned char*>(bytes), size);
    if (got.failure != platform::FileFailure::None) fail("read", got.error);
    return got.bytes;
}

void writeBytes(int fd, const char* bytes, std::size_t size, const std::string& what) {
    const platform::Transfer put = platform::writeAll(fd, reinterpret_cast<const unsigned char*>(bytes), size);
    if (put.failure != platform::FileFailure::None) fail(what + ": write", put.error);
}

int writeToStream(int fd, const std::string& text) {
    return platform::writeAll(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size()).error;
}

int openForReading(const std::string& path) {
    const platform::Opened opened = platform::openNamedForReading(path);
    if (opened.fd < 0) throw SeasonError{kExitTrouble, platform::systemMessage(opened.error)};
    return opened.fd;
}

void closeFile(int fd) { platform::closeFile(fd); }

bool isDirectory(const std::string& path) {
    platform::FileIdentity identity;
    return platform::identifyPath(path, identity) == 0 && identity.directory;
}

namespace {

std::string whatItIs(const platform::FileIdentity& identity) {
    if (identity.fifo) return "a FIFO, ";
    if (identity.socket) return "a socket, ";
    if (identity.characterDevice || identity.blockDevice) return "a device, ";
    return "";
}

}  // namespace

std::vector<std::string> weatherFilesIn(const std::string& directory, std::vector<std::string>& notes) {
    using Type = platform::DirectoryEntry::Type;
    const platform::Opened opened = platform::openDirectoryAt(AT_FDCWD, directory);
    if (opened.fd < 0) fail(directory, opened.error);
    std::vector<platform::DirectoryEntry> entries;
    const int error = platform::readDirectoryEntries(opened.fd, entries);
    platform::FileIdentity here;
    const bool hereKnown = platform::identify(opened.fd, here);
    platform::closeFile(opened.fd);
    if (error != 0) fail(directory, error);
    // The summary may be going to a file of this very directory (`sinedd-season . > all.csv`):
    // like the season outputs, it is the program's own and no station.
    const platform::StreamFiles streams = platform::standardStreamFiles();
    const bool outputIsHere = streams.output && hereKnown && here.device == streams.output->device;
    const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
    std::vector<std::string> names;
    // The entry's own type and inode number answer for most files without a stat of each,
    // which a directory of a thousand stations would otherwise wait for before any is read.
    for (const platform::DirectoryEntry& entry : entries) {
        const std::string_view name = entry.name;
        if (name.size() <= 4 || name.front() == '.' || !(name.ends_with(".csv") || name.ends_with(".CSV")) ||
            name.ends_with(".season.csv")) {
            continue;
        }
        if (outputIsHere && entry.inode == streams.output->inode) continue;
        if (entry.type == Type::Directory) continue;
        // twin: stat of each entry
        if (entry.type != Type::Regular) {
            // A link, a file system that does not say, or no regular file: what it is decides.
            // One that cannot be looked at stays in, for its opening to say why.
            platform::FileIdentity target;
            if (platform::identifyPath(prefix + entry.name, target) == 0) {
                if (target.directory) continue;
                if (!target.regular) {
                    notes.push_back(prefix + entry.name + ": skipped: " + whatItIs(target) + "not a regular file");
                    continue;
                }
                if (streams.output && target.device == streams.output->device && target.inode == streams.output->inode) {
                    continue;
                }
            }
        }
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name.insert(0, prefix);
    return names;
}

void makeDirectories(const std::string& path) {
    if (const int error = platform::makeDirectories(path); error != 0) fail(path, error);
}

Output beginOutput(const std::string& path) {
    Output output;
    if (const int error = platform::beginWholeFile(path, output); error != 0) fail(path, error);
    return output;
}

void commitOutput(Output& output) {
    const std::string path = output.path;
    if (const int error = platform::commitWholeFile(output); error != 0) fail(path, error);
}

void abandonOutput(Output& output) { platform::abandonWholeFile(output); }

void writeOutputFile(const std::string& path, const std::string& text) {
    Output output = beginOutput(path);
    const platform::Transfer put =
        platform::writeAll(output.fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (put.failure != platform::FileFailure::None) {
        abandonOutput(output);
        fail(path + ": write", put.error);
    }
    commitOutput(output);
}

}  // namespace sinedd::season
