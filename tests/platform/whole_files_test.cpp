#include "platform/whole_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/file_fixture.hpp"

namespace sinedd::testing {
namespace {

// The hidden name gives way in its copy of the final name, never in what makes it unique,
// and cuts no character in two.
TEST(HiddenName, StaysWithinTheNameLimitForEveryNameThatFits) {
    struct Case {
        std::string path;
        std::size_t limit;
        std::string expected;
    };
    const std::string stem233 = std::string(233, 's') + ".season.csv";   // 244 bytes
    const Case cases[] = {
        {"out/a.season.csv", 255, "out/.a.season.csv.1234-7"},
        {"a.csv", 255, ".a.csv.1234-7"},
        // 244 + 1 + 7 = 252 fits; one more byte of process number and it would not.
        {stem233, 255, "." + stem233 + ".1234-7"},
        {"d/" + stem233, 250, "d/." + stem233.substr(0, 242) + ".1234-7"},
        {std::string(255, 'n'), 255, "." + std::string(247, 'n') + ".1234-7"},
        // "é" is two bytes: the cut falls before it rather than through it.
        {"xxxxx\xC3\xA9z", 14, ".xxxxx.1234-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string name = platform::hiddenName(c.path, 1234, 7, c.limit);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size() - (name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1),
                  c.limit);
    }
}

class WholeFiles : public InTempDirectory {};

TEST_F(WholeFiles, AFileAppearsOnlyWholeAndReplacesTheOldOne) {
    put("out.csv", "old");
    platform::WholeFile file;
    ASSERT_EQ(platform::beginWholeFile(path("out.csv"), file), 0);
    ASSERT_EQ(::write(file.fd, "new", 3), 3);
    EXPECT_EQ(get("out.csv"), "old");
    ASSERT_EQ(platform::commitWholeFile(file), 0);
    EXPECT_EQ(get("out.csv"), "new");
    EXPECT_EQ(file.fd, -1);

    ASSERT_EQ(platform::beginWholeFile(path("gone.csv"), file), 0);
    platform::abandonWholeFile(file);
    EXPECT_FALSE(std::filesystem::exists(path("gone.csv")));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path(""))) ++entries;
    EXPECT_EQ(entries, 1u) << "only out.csv stays";
}

}  // namespace
}  // namespace sinedd::testing
