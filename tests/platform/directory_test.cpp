#include "platform/directory.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/child.hpp"
#include "support/process.hpp"

namespace sinedd::platform {
namespace {

TEST(Wildcard, MatchesNameAndExtensionPartByPart) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"SITE1.CSV", "*.csv", true},
        {"site1.csv", "*.CSV", true},
        {"Site1.CsV", "*.csv", true},
        {"SITE1.CSVX", "*.csv", false},
        {"SITE1.CS", "*.csv", false},
        {"SITE1", "*.csv", false},
        {"A.B.CSV", "*.csv", true},
        {"SITE1.CSV", "SITE?.CSV", true},
        {"SITE.CSV", "SITE?.CSV", true},
        {"SITE12.CSV", "SITE?.CSV", false},
        // Within a part, what follows "*" plays no part.
        {"SITE1.CSV", "S*X.CSV", true},
        {"SITE1", "*", true},
        {"SITE1.CSV", "*", false},
        {"SITE1.CSV", "*.*", true},
        {"SITE1", "*.*", true},
        // An empty name part stands for "*.*".
        {"SITE1.CSV", ".txt", true},
        {"SITE1.CSV", "", true},
        // Only ASCII letters are folded: code 142 is not code 132.
        {"\x8E" "B.CSV", "\x84" "b.csv", false},
        {"\x8E" "B.CSV", "\x8E" "b.csv", true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

TEST(CodePage437Names, UnicodeBecomesItsCodeAndEverythingElseAQuestionMark) {
    struct Case {
        std::string utf8;
        std::string codes;
    };
    const Case cases[] = {
        {"WEATHER", "WEATHER"},
        {"caf\xC3\xA9", "caf\x82"},
        {"\xC3\x84rger", "\x8Erger"},
        {"\xE2\x96\x91", "\xB0"},
        {"\xE6\x97\xA5", "?"},
        {"a\x1b" "b", "a?b"},
        {"a\x7f", "a?"},
        {"\xFF" "x", "?x"},
        {"\xC3", "?"},
        {"\xC0\xAF", "??"},
        {"\xED\xA0\x80", "???"},
        {"\xF0\x9F\x98\x80", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(toCodePage437(c.utf8), c.codes) << testing::visible(c.utf8);
}

// The listing of a directory that holds one weather file, in a child process set up by
// `prepare` (a limit or a user that must not reach the test process): the child passes when the
// listing fails with `expected`.
testing::ChildEnd listingFailsInChild(FileFailure expected, const std::function<void()>& prepare) {
    const std::string directory = testing::makeTempDirectory();
    testing::writeFile(directory + "/SITE1.CSV", "x");
    const testing::ChildEnd end = testing::inChild([&] {
        ASSERT_EQ(::chdir(directory.c_str()), 0);
        prepare();
        // Not ASSERT_NO_FATAL_FAILURE: with no descriptor left, the undefined-behaviour
        // sanitizer cannot check the object it makes (it probes memory through a pipe). Any
        // fatal failure is the child's: one in the test would have ended the test before.
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(static_cast<int>(findMatchingEntries("*.csv").failure), static_cast<int>(expected))
            << "the failure's kind, 0 when the file was found all the same";
    });
    ::chmod(directory.c_str(), 0700);
    testing::removeTree(directory);
    return end;
}

TEST(Listing, ADirectoryThatCannotBeReadSaysWhy) {
    // Searchable, not readable, for its owner and for the others alike; root reads it all the
    // same, so the child gives up root first.
    EXPECT_PASSED(listingFailsInChild(FileFailure::AccessDenied, [] {
        ASSERT_EQ(::chmod(".", 0311), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::setgroups(0, nullptr), 0);
            ASSERT_EQ(::setgid(65534), 0);
            ASSERT_EQ(::setuid(65534), 0);
        }
    }));

    EXPECT_PASSED(listingFailsInChild(FileFailure::NoHandle, [] { ASSERT_TRUE(testing::useUpDescriptors()); }));
}

// The same names in whatever order the directory keeps them, listed alike: byte by byte, the
// name before the extension, so that "AB" comes before "AB-" as its padded form does.
TEST(Listing, NamesComeInByteOrderOfNameThenExtension) {
    const std::string directory = testing::makeTempDirectory();
    const std::vector<std::string> names = {"b.csv", "AB-.CSV", "Z.CSV", "AB.CSV", "a.csv", "AB.ABC", "A.CSV",
                                            "AB1.CSV", "~X.CSV", "NOEXT"};
    for (const std::string& name : names) testing::writeFile(directory + "/" + name, "");
    ASSERT_EQ(::mkdir((directory + "/M.DIR").c_str(), 0755), 0);
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    const Listing listing = findMatchingEntries("*.*");
    std::filesystem::current_path(previous);
    testing::removeTree(directory);
    ASSERT_EQ(listing.failure, FileFailure::None);
    std::vector<std::string> listed;
    for (const ListedEntry& entry : listing.entries) listed.push_back(entry.name + "|" + entry.extension);
    EXPECT_EQ(listed, (std::vector<std::string>{"A|CSV", "AB|ABC", "AB|CSV", "AB-|CSV", "AB1|CSV", "M|DIR", "NOEXT|",
                                                "Z|CSV", "a|csv", "b|csv", "~X|CSV"}));
}

// The entries' types as the directory gives them decide without a stat of each; where it gives
// none that settles it (a link), stat decides. Either way an entry is listed as stat sees it: a
// regular file or a directory, also through a link, and nothing else.
TEST(Listing, EntriesAreToldApartAsStatTellsThem) {
    const std::string directory = testing::makeTempDirectory();
    testing::writeFile(directory + "/FILE.CSV", "");
    ASSERT_EQ(::mkdir((directory + "/DIR.CSV").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((directory + "/FIFO.CSV").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("FILE.CSV", (directory + "/TOFILE.CSV").c_str()), 0);
    ASSERT_EQ(::symlink("DIR.CSV", (directory + "/TODIR.CSV").c_str()), 0);
    ASSERT_EQ(::symlink("FIFO.CSV", (directory + "/TOFIFO.CSV").c_str()), 0);
    ASSERT_EQ(::symlink("NOWHERE.CSV", (directory + "/BROKEN.CSV").c_str()), 0);
    ASSERT_EQ(::symlink("LOOP.CSV", (directory + "/LOOP.CSV").c_str()), 0);
    std::set<std::string> byStat;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) != 0) continue;
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) continue;
        byStat.insert(entry.path().stem().string() + (S_ISDIR(status.st_mode) ? " directory" : " file"));
    }
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    const Listing listing = findMatchingEntries("*.CSV");
    std::filesystem::current_path(previous);
    testing::removeTree(directory);
    ASSERT_EQ(listing.failure, FileFailure::None);
    std::set<std::string> listed;
    for (const ListedEntry& entry : listing.entries) {
        listed.insert(entry.name + (entry.isDirectory ? " directory" : " file"));
    }
    EXPECT_EQ(listed, byStat);
    EXPECT_EQ(listed, (std::set<std::string>{"DIR directory", "FILE file", "TODIR directory", "TOFILE file"}));
}

}  // namespace
}  // namespace sinedd::platform
