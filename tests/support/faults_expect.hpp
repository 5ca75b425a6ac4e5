// What a run that met a fault has shown and left: the screen after the answers, the default
// report's line, a directory's files.
#pragma once

#include <map>
#include <string>

namespace sinedd::testing {

// True when `text` is `expected` with each "@@LOC@@" standing for one location field (four
// and four upper-case hex digits around a colon).
bool matchesWithLocation(const std::string& expected, const std::string& text);

// Standard output after the line of the base name's prompt, "" when that line is missing.
std::string shownAfterAnswers(const std::string& standardOutput, const std::string& baseName);

// The default report's line for a failure before the trap is armed, led by its empty line.
std::string defaultReportOf(const std::string& message);

// The regular files under a directory, by relative path, with their bytes; directories are
// listed with the bytes "<dir>".
std::map<std::string, std::string> treeOf(const std::string& directory);

}  // namespace sinedd::testing
