// The run of sinedd-season: the command line, the files read by a crew of threads, the
// messages and the progress line, the summary and the shared charts.
#pragma once

namespace sinedd::season {

// The whole program; gives its exit status.
int runSeason(int argc, char** argv);

}  // namespace sinedd::season
