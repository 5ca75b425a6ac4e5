// Files that the user may not read or write. As root the program runs as the unprivileged
// user nobody, since root passes every permission check; as any other user it runs as that
// user, the owner of the files, so every mode here keeps the owner out as well as the others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const std::string kWeather = kStationHeader + "1/1/2000,1,50.2,30.1\r\n";
const std::string kDayLine = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
const std::string kAccessError =
    "\r\nPath/File access error in line No line number in module MORLAN   at address ";

class Permissions : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(run_ + "/SITE1.CSV", kWeather);
        fs::permissions(run_ + "/SITE1.CSV", fs::perms(0644));
    }

    void mode(const std::string& name, unsigned bits) const {
        ASSERT_EQ(::chmod((run_ + "/" + name).c_str(), bits), 0) << name;
    }

    CommandResult runAsUser(const std::string& input) const {
        CommandOptions options;
        options.directory = run_;
        options.input = input;
        return runCommand(asUnprivilegedUser({SINEDD_BINARY}), options);
    }

    // The default report's line, up to the location field.
    static void expectAccessError(const CommandResult& result) {
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.standardError, "");
        const std::size_t at = result.standardOutput.rfind(kAccessError);
        ASSERT_NE(at, std::string::npos) << visible(result.standardOutput);
        EXPECT_EQ(result.standardOutput.size(), at + kAccessError.size() + 9 + 2) << visible(result.standardOutput);
    }

    const ScratchDirectory scratch_;
    const std::string& run_ = scratch_.path();
};

TEST_F(Permissions, WeatherFileThatCannotBeRead) {
    mode("", 0777);
    mode("SITE1.CSV", 0);
    const CommandResult result = runAsUser("\r\rSITE1\r");
    expectAccessError(result);
    EXPECT_FALSE(fs::exists(run_ + "/SITE1.SIN")) << "the report is not touched";
}

TEST_F(Permissions, ReportThatCannotBeWritten) {
    mode("", 0777);
    writeFile(run_ + "/SITE1.SIN", "an old report\r\n");
    mode("SITE1.SIN", 0444);
    expectAccessError(runAsUser("\r\rSITE1\r"));
    EXPECT_EQ(readFile(run_ + "/SITE1.SIN"), "an old report\r\n");
}

TEST_F(Permissions, ReportThatCannotBeCreated) {
    mode("", 0555);
    expectAccessError(runAsUser("\r\rSITE1\r"));
    EXPECT_FALSE(fs::exists(run_ + "/SITE1.SIN"));
}

// A directory that may be searched and written but not listed: the names are tried as typed
// and in upper case, and a new report is made under the upper-case name.
TEST_F(Permissions, DirectoryThatCannotBeListed) {
#if defined(SINEDD_POSIX_HOST) && !defined(O_SEARCH)
    GTEST_SKIP() << "the POSIX host calls without O_SEARCH open a directory only to read it";
#endif
    mode("", 0755);
    fs::create_directory(run_ + "/SUB");
    writeFile(run_ + "/SUB/SITE1.CSV", kWeather);
    mode("SUB/SITE1.CSV", 0644);
    mode("SUB", 0333);
    const CommandResult result = runAsUser("\r\rsub\\site1\r ");
    EXPECT_EQ(result.exitCode, 0) << visible(result.standardOutput);
    mode("SUB", 0755);
    ASSERT_TRUE(fs::exists(run_ + "/SUB/SITE1.SIN"));
    EXPECT_EQ(visible(readFile(run_ + "/SUB/SITE1.SIN")),
              visible(" sub\\site1,  45.5, -120.25,  350,  2000\r\n" + kReportHeadingLine + kDayLine));
}

}  // namespace
}  // namespace sinedd::testing
