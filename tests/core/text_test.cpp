/*
 * Checks the text operations at their limits: joining up to 32767 bytes, ordering by unsigned
 * bytes, trimming and taking the right end, and running out of memory. Refused arguments and
 * overlong results raise 5, and failed allocation raises 14.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/emulation.hpp"
#include "support/child.hpp"
#include "support/process.hpp"
#include "support/raises.hpp"
#include "support/text_steps.hpp"

namespace sinedd::testing {
namespace {

using namespace std::string_literals;

TEST(Text, JoinedTextsUpTo32767Bytes) {
    EXPECT_EQ(concatenate("ab", "cd"), "abcd");
    EXPECT_EQ(concatenate("", ""), "");
    // 16384 + 16383 is exactly 32767 and passes; two halves of 16384 make 32768, one byte too
    // many.
    const std::string half(16384, 'a');
    EXPECT_EQ(concatenate(half, std::string(16383, 'b')).size(), 32767u);
    EXPECT_RAISES(5, concatenate(half, half));
    EXPECT_RAISES(5, concatenate(std::string(32768, 'a'), ""));
    EXPECT_RAISES(5, makeText(std::string(32768, 'a')));
    Text grown(32766, 'a');
    appendText(grown, "b");
    EXPECT_EQ(grown.size(), 32767u);
    EXPECT_RAISES(5, appendText(grown, "c"));
    EXPECT_EQ(grown.size(), 32767u) << "a failed join leaves the text as it was";
}

TEST(Text, CompareAsUnsignedBytesThenByLength) {
    struct Row {
        std::string a, b;
        int order;
    };
    const std::vector<Row> rows = {
        {"", "", 0},        {"", "a", -1},     {"abc", "abc", 0}, {"ab", "abc", -1},
        {"b", "abc", 1},    {"\x80", "a", 1},  {"\xFF", "\x7F", 1}, {"a\0b"s, "a\0c"s, -1},
        {"a\0"s, "a", 1}, {"A", "a", -1},
    };
    for (const Row& row : rows) {
        const int order = compareText(row.a, row.b);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 first. The s suffix
        // on some rows keeps the bytes after a zero byte, which a plain literal would lose.
        EXPECT_EQ((order > 0) - (order < 0), row.order) << visible(row.a) << " vs " << visible(row.b);
    }
}

// The steps of the date's alignment, which its one-pass form is held to.
TEST(Text, TrimAndRightmost) {
    EXPECT_EQ(trimTrailingBlanks("a b  "), "a b");
    EXPECT_EQ(trimTrailingBlanks("  "), "");
    EXPECT_EQ(trimTrailingBlanks("a\t "), "a\t") << "only byte 32 is a blank here";
    EXPECT_EQ(trimTrailingBlanks("  a"), "  a");
    EXPECT_RAISES(5, rightmost("abc", -1));
    EXPECT_EQ(rightmost("abc", 0), "");
    EXPECT_EQ(rightmost("abc", 2), "bc");
    EXPECT_EQ(rightmost("abc", 3), "abc");
    EXPECT_EQ(rightmost("abc", 40), "abc");
    EXPECT_EQ(rightmost("", 1), "");
}

// With the memory for texts used up, making one more raises 14 instead of ending the process.
// The limit is set in a child process.
TEST(Text, NoMemoryLeftForATextIsOutOfStringSpace) {
    SKIP_UNDER_EMULATION("the emulator's own allocations share the address space the limit bounds");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not survive an address-space limit";
#else
    EXPECT_PASSED(inChild([] {
        std::vector<Text> kept;
        // Reserved before the limit is set, so that making a text runs out of memory and not the
        // growth of this list.
        kept.reserve(200000);
        const std::string piece(16000, 'x');
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        ASSERT_NE(pages, 0) << "no size of the process to set the limit from";
        // The first number in statm is the process size in pages. The limit allows 16 MiB beyond
        // it, which texts of 32000 bytes use up after some 520 joins, far below the loop's 200000.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (16u << 20);
        const rlimit space{limit, limit};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &space), 0) << "no limit set";
        EXPECT_RAISES(14, {
            try {
                for (int i = 0; i < 200000; ++i) kept.push_back(concatenate(piece, piece));
            } catch (...) {
                // Room for the words that report it.
                std::vector<Text>().swap(kept);
                // Passed on unchanged, so that the check outside still sees the number raised.
                throw;
            }
        });
    }));
#endif
}

}  // namespace
}  // namespace sinedd::testing
