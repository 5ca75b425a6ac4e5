// Bytes in pieces go out as one write of each piece would send them: the same write calls, with
// the same bytes, wherever the pieces meet the point where the buffer goes out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/standard_output.hpp"

namespace sinedd::platform {
namespace {

std::vector<std::string> g_writes;

ssize_t recordWrite(int, const void* bytes, std::size_t count) {
    g_writes.emplace_back(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
}

// Lines of five pieces and a line end, as day lines are, of lengths that vary from line to line
// so that the buffer's limit falls in every piece of some line.
std::vector<std::string> writesOfLines(bool inPieces) {
    resetStandardOutput();
    replaceOutputWriteCall(&recordWrite);
    g_writes.clear();
    for (int line = 0; line < 10000; ++line) {
        std::string text;
        std::vector<std::uint8_t> ends;
        for (int piece = 0; piece < 5; ++piece) {
            text.append(static_cast<std::size_t>(1 + (line * 7 + piece * 3) % 13), static_cast<char>('a' + piece));
            ends.push_back(static_cast<std::uint8_t>(text.size()));
        }
        // Every other line has its line end go with the pieces.
        const bool withLineEnd = line % 2 == 0;
        if (inPieces) {
            writeStandardOutputPieces(text, ends.data(), ends.size(), withLineEnd ? "\r\n" : "");
        } else {
            std::size_t start = 0;
            for (const std::uint8_t end : ends) {
                writeStandardOutput(std::string_view(text).substr(start, end - start));
                start = end;
            }
            if (withLineEnd) writeStandardOutput("\r\n");
        }
        if (!withLineEnd) writeStandardOutput("\r\n");
    }
    flushStandardOutput();
    replaceOutputWriteCall(nullptr);
    return g_writes;
}

TEST(StandardOutputPieces, TheSameWritesAsOnePerPiece) {
    const std::vector<std::string> byPiece = writesOfLines(false);
    ASSERT_GT(byPiece.size(), 3u) << "the lines must fill the buffer several times";
    EXPECT_EQ(writesOfLines(true), byPiece);
}

}  // namespace
}  // namespace sinedd::platform
