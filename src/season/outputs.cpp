/*
 * Compares the files a run would write with those it reads, and recognises season files written by
 * an earlier run. findClash enters inputs, then standard output, then the named outputs into maps,
 * and the first entry that finds its place taken becomes the message. isOwnOutput judges a file by
 * its name, its kind and its first bytes, in that order, so that few files are opened.
 */
#include "season/outputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <utility>

#include "platform/posix_files.hpp"
#include "season/files.hpp"
#include "season/station.hpp"

namespace sinedd::season {

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

struct Seen {
    std::string label;
    bool input = false;
    std::string path;   // an input's name as given
};

// For an output "a.csv", an input given as "a.csv" yields "is also an input", while the same file
// given as "./a.csv" is named in the message, as the reader could not guess it.
std::string clashText(const NamedOutput& output, const Seen& other) {
    if (!other.input) return output.label + " is also " + other.label;
    if (other.path == output.path) return output.label + " is also an input";
    return output.label + " is also the input " + other.path;
}

}  // namespace

// Inputs may repeat: emplace keeps the first and reports nothing. An input that cannot be
// identified is left out.
std::optional<std::string> findClash(const std::vector<std::string>& inputs, const std::vector<NamedOutput>& outputs) {
    std::map<Identity, Seen> byIdentity;
    std::map<std::string, Seen> byPath;
    for (const std::string& input : inputs) {
        platform::FileIdentity identity;
        if (input != "-" && platform::identifyPath(input, identity) == 0) {
            byIdentity.emplace(Identity{identity.device, identity.inode}, Seen{"", true, input});
        }
    }
    // Standard output first: it is the one the shell made before the run began.
    std::vector<NamedOutput> all;
    platform::FileIdentity standardOutput;
    const bool outputIsFile = platform::identify(STDOUT_FILENO, standardOutput) && standardOutput.regular;
    // A terminal or a pipe is not entered, so it cannot clash.
    if (outputIsFile) {
        const Identity identity{standardOutput.device, standardOutput.inode};
        if (const auto found = byIdentity.find(identity); found != byIdentity.end()) {
            return clashText(NamedOutput{"standard output", ""}, found->second);
        }
        byIdentity.emplace(identity, Seen{"standard output", false, ""});
    }
    for (const NamedOutput& output : outputs) {
        platform::FileIdentity identity;
        if (platform::identifyPath(output.path, identity) == 0) {
            const auto [found, fresh] =
                byIdentity.emplace(Identity{identity.device, identity.inode}, Seen{output.label, false, ""});
            if (!fresh) return clashText(output, found->second);
        }
        // An output that exists is entered here as well; for those still to be made, this is the
        // only check.
        const auto [found, fresh] = byPath.emplace(platform::resolvedPath(output.path), Seen{output.label, false, ""});
        if (!fresh) return clashText(output, found->second);
    }
    return std::nullopt;
}

bool isOwnOutput(const std::string& path) {
    if (!path.ends_with(".season.csv")) return false;
    platform::FileIdentity identity;
    // Only a regular file is looked into: a FIFO of that name must not be read here.
    if (platform::identifyPath(path, identity) != 0 || !identity.regular) return false;
    const platform::Opened opened = platform::openForReadingAt(AT_FDCWD, path);
    if (opened.fd < 0) return false;
    char first[kSeasonCsvHeader.size()];
    std::size_t got = 0;
    // A read may give fewer bytes than asked for, so reading goes on until the buffer is full, the
    // file ends or a read fails.
    while (got < sizeof first) {
        const platform::Transfer read =
            platform::readBlock(opened.fd, reinterpret_cast<unsigned char*>(first) + got, sizeof first - got);
        if (read.failure != platform::FileFailure::None || read.bytes == 0) break;
        got += read.bytes;
    }
    platform::closeFile(opened.fd);
    // A file shorter than the header compares unequal by its length.
    return std::string_view(first, got) == kSeasonCsvHeader;
}

}  // namespace sinedd::season
