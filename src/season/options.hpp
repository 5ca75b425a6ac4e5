// The command line of sinedd-season.
#pragma once

#include <string>
#include <vector>

#include "season/station.hpp"
#include "season/tally.hpp"

namespace sinedd::season {

struct Options {
    SeasonSettings settings;
    ReadSettings reading;
    std::string outputDirectory = ".";
    std::string compareChart;   // empty: none
    std::string htmlPage;       // empty: none
    unsigned jobs = 0;          // 0: one per processor
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

// Raises SeasonError with kExitUsage for a command line it cannot take; the message names
// the option and what was wrong with its value.
Options parseOptions(int argc, char** argv);

// The text of --help, and of --version.
std::string helpText();
std::string versionText();

// Most files read at once.
inline constexpr unsigned kMostJobs = 256;

}  // namespace sinedd::season
