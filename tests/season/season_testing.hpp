// What the tests of the season program take from the tests' shared support: running a command
// and the files around it.
#pragma once

#include <filesystem>

#include "support/command.hpp"
#include "support/process.hpp"

namespace sinedd::season::testing {

namespace fs = std::filesystem;
using sinedd::testing::CommandOptions;
using sinedd::testing::CommandResult;
using sinedd::testing::readFile;
using sinedd::testing::runCommand;
using sinedd::testing::ScratchDirectory;
using sinedd::testing::writeFile;

}  // namespace sinedd::season::testing
