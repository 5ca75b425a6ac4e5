#include "files/field_reader.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/run_end.hpp"
#include "files/file_table.hpp"
#include "platform/signals.hpp"
#include "support/child.hpp"
#include "support/file_fixture.hpp"
#include "support/fixed_stream.hpp"
#include "support/raises.hpp"
#include "support/run_texts.hpp"
#include "support/text_steps.hpp"

namespace sinedd::testing {
namespace {

using namespace std::string_literals;

// A script of reads on one weather file: T a text field, N a number field's raw text, W a
// whole line, R a day's four fields read at once (joined by "|"), E the end test. Each gives its
// text, "true"/"false", or "!n" for error n.
struct ReadRow {
    const char* what;
    std::string bytes;
    std::string script;
    std::vector<std::string> results;
};

// A first line that ends at byte 502 of the file, so that what follows it meets the end of the
// first block of 512 bytes within its first ten: its tenth byte is the block's last, its
// eleventh the next block's first.
const std::string kLongText(500, 'x');
const std::string kLongLine = kLongText + "\r\n";

const std::vector<ReadRow> kReadRows = {
    {"the example file", kStationHeader + "1/1/2000,1,50.2,30.1\r\n1/2/2000,2,48,29\r\n",
     "TNNNNNNNWETTTTETTTTE",
     {"Station 7", "45.5", "-120.25", "350", "2000", "1", "2", "3", "CalDate,DOY,Tmax,Tmin", "false", "1/1/2000", "1",
      "50.2", "30.1", "false", "1/2/2000", "2", "48", "29", "true"}},
    {"spaces around a value", "  12.5  ,  12.5  ,x", "TNT", {"12.5", "12.5", "x"}},
    {"a comma survives only quoted", "\"a, b\",a, b", "TTT", {"a, b", "a", "b"}},
    {"a quoted field followed by more text", "\"abc\"def,g", "TTT", {"abc", "def", "g"}},
    {"a doubled quotation mark is no escape", "\"ab\"\"cd\"", "TTE", {"ab", "cd", "true"}},
    {"spaces, then the separator after a closing mark", "\"a\"   ,\"b\"  \r\n\"c\"  x", "TTTT",
     {"a", "b", "c", "x"}},
    {"a quoted field keeps its spaces and line ends", "\"  x \r\ny \"\r\nz", "TT", {"  x \r\ny ", "z"}},
    {"a quoted field cut by the end of the file", "\"abc", "TE", {"abc", "true"}},
    {"empty fields", "a,,b\r\n1,,2", "TTTNNN", {"a", "", "b", "1", "", "2"}},
    {"a line that ends in a comma has one more field", "a,\r\nb", "TTTE", {"a", "", "b", "true"}},
    {"a carriage return alone ends a line", "a\rb\r\n", "TTE", {"a", "b", "true"}},
    // A first line end of its own keeps these files from being read as ones of Unix lines.
    {"a lone line feed joins two lines", "\r30\n1/2/2000,3\n4,x", "TTNT", {"", "301/2/2000", "3\n4", "x"}},
    {"a return right after line feeds is dropped", "\rab\n\n\rcd\r\n1\n\r2,3\r\n", "TTNN", {"", "abcd", "1\n2", "3"}},
    {"a return after a dropped one ends the field", "ab\n\r\rcd", "TT", {"ab", "cd"}},
    {"zero bytes are dropped everywhere", "a\0b,\0\0c,\"d\0e\"\r\n4\0" "2 \0,x\0y\r\n"s, "TTTNW",
     {"ab", "c", "de", "42", "x\0y"s.substr(0, 1) + "y"}},
    {"zero bytes and spaces before the end of the file", "\0 \0"s, "ET", {"false", "!62"}},
    {"zero bytes before the end of the file", "\0\0"s, "W", {"!62"}},
    {"zero bytes inside separators", "\"a\" \0 \0,b\r\0\nc"s, "TTTE", {"a", "b", "c", "true"}},
    {"tabs: skipped before a text, kept after it, no separator", "\t12\t,x\t y\r\n12\t34,5", "TTN",
     {"12\t", "x\t y", "12\t34"}},
    {"a space ends a number field", "12 34\r\n5  \r\n6    7,8", "NNNNNN", {"12", "34", "5", "6", "7", "8"}},
    {"a quotation mark is ordinary in a number field", "\"12\",3", "NN", {"\"12\"", "3"}},
    {"a quotation mark after a tab opens no quoted field", "\t\"a,b\"", "TT", {"a", "b\""}},
    {"the whole line ignores commas, quotes and spaces", "  a,\"b\" c\n\rd\re\r\n", "WWE",
     {"  a,\"b\" c\n\rd", "e", "true"}},
    {"an empty whole line", "\r\nx", "WW", {"", "x"}},
    {"the file ends before a field or a line", "", "TNWE", {"!62", "!62", "!62", "true"}},
    {"spaces before the end of the file", "   ", "EN", {"false", "!62"}},
    {"the last record without a line end", "1/2/2000,2,48,29", "TTTTE", {"1/2/2000", "2", "48", "29", "true"}},
    {"a Ctrl-Z after the last line end", "29\r\n\x1A" "1/3/2000,3,1,1\r\n", "TET", {"29", "true", "!62"}},
    {"an empty line after the last record", "29\r\n\r\n", "TETT", {"29", "false", "", "!62"}},
    {"spaces after the last line end", "29\r\n   ", "TET", {"29", "false", "!62"}},
    {"a Ctrl-Z inside a record", "1/2/2000,2,4\x1A" "8,29\r\n", "TTTTE", {"1/2/2000", "2", "4", "!62", "true"}},
    {"a carriage return and whatever byte follows it", "a\rb\r,c\r\"q\"\r d", "TTTTTTE",
     {"a", "b", "", "c", "q", "d", "true"}},
    // A record read at once is looked for in the block the reads before it have loaded: each of
    // these rows reads a line first.
    {"a record whose carriage return is not followed by its line feed", "h\r\n1,2,3,4\r5\n6,7,8\r\n", "WRTTTE",
     {"h", "1|2|3|4|", "56", "7", "8", "true"}},
    {"a record read at once, and the same records by the rules",
     "h\r\n1/1/2000,1,50.2,30.1\r\n1/2/2000 ,2,\"4,8\",29\r\n1 , 2,3,4 \r\n", "WRRRE",
     {"h", "1/1/2000|1|50.2|30.1|", "1/2/2000|2|4,8|29|", "1|2|3|4|", "true"}},
    {"a record with one trailing space, before its second comma", "h\r\n1,2 ,3,4\r\n5,6,7,8 \r\n", "WRRE",
     {"h", "1|2|3|4|", "5|6|7|8|", "true"}},
    // Where the blocks of 512 bytes fall: the whole line ends at byte 502. After a Ctrl-Z, more
    // than a block follows, which must never be read.
    {"a Ctrl-Z in a later block", kLongLine + kLongLine + "1,2\x1A" "3,4\r\n" + kLongLine, "WWTTTE",
     {kLongText, kLongText, "1", "2", "!62", "true"}},
    {"a Ctrl-Z as the last byte of a block", kLongLine + "abcdefghi\x1A" "x", "WTTE",
     {kLongText, "abcdefghi", "!62", "true"}},
    {"a Ctrl-Z as the first byte of a block", kLongLine + "abcdefghij\x1A" "x\r\n" + kLongLine, "WTTE",
     {kLongText, "abcdefghij", "!62", "true"}},
    {"a comma as the last byte of a block", kLongLine + "abcdefghi,jk\r\n", "WTTE", {kLongText, "abcdefghi", "jk", "true"}},
    {"a comma as the first byte of a block", kLongLine + "abcdefghij,k\r\n", "WTTE",
     {kLongText, "abcdefghij", "k", "true"}},
    {"a carriage return at a block's end, its line feed in the next", kLongLine + "abcdefghi\r\n\rz", "WTTT",
     {kLongText, "abcdefghi", "", "z"}},
    {"a lone carriage return at a block's end", kLongLine + "abcdefghi\rz\r\n", "WTTE",
     {kLongText, "abcdefghi", "z", "true"}},
    {"a record whose line feed is the last byte of a block", kLongLine + "1,2,3,45\r\n5,6,7,8\r\n", "WRRE",
     {kLongText, "1|2|3|45|", "5|6|7|8|", "true"}},
    {"a record whose line feed begins the next block", kLongLine + "1,2,3,456\r\n5,6,7,8\r\n", "WRRE",
     {kLongText, "1|2|3|456|", "5|6|7|8|", "true"}},
    {"a record whose carriage return begins the next block", kLongLine + "1,2,3,4567\r\n5,6,7,8\r\n", "WRRE",
     {kLongText, "1|2|3|4567|", "5|6|7|8|", "true"}},
    {"a record across a block's end", kLongLine + "1,2,3,4\r\n1/2/2000,2,48,29\r\n", "WRRE",
     {kLongText, "1|2|3|4|", "1/2/2000|2|48|29|", "true"}},
    {"a record that ends in a Ctrl-Z as the last byte of a block", kLongLine + "1,2,3,456\x1A", "WRE",
     {kLongText, "1|2|3|456|", "true"}},
    {"a Ctrl-Z as the first byte of a block, in a record's last field", kLongLine + "1,2,3,4567\x1A" "8\r\n" + kLongLine, "WRE",
     {kLongText, "1|2|3|4567|", "true"}},
};

std::string run(char step, std::size_t bufferSize) {
    try {
        switch (step) {
            case 'T':
                return readTextField(1, bufferSize);
            case 'N':
                return readNumberFieldText(1, bufferSize);
            case 'W':
                return readWholeLine(1, bufferSize);
            case 'R': {
                FieldBuffer buffers[4] = {FieldBuffer(bufferSize), FieldBuffer(bufferSize), FieldBuffer(bufferSize),
                                          FieldBuffer(bufferSize)};
                std::string_view values[4];
                readDayFields(1, buffers, values);
                std::string read;
                for (const std::string_view value : values) read += std::string(value) + "|";
                return read;
            }
            default:
                return atEndOfFile(1) ? "true" : "false";
        }
    } catch (const RunError& error) {
        return "!" + std::to_string(error.number);
    }
}

class FieldReader : public InTempDirectory {
protected:
    void open(const std::string& bytes) {
        closeAllFiles();
        put("W.CSV", bytes);
        openFile("W.csv", "I", 1);
    }
};

TEST_F(FieldReader, ScriptsOfReads) {
    // Every working buffer size gives the same fields: pieces are carried on, never lost.
    for (const std::size_t bufferSize : {kFieldBufferSize, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
        for (const ReadRow& row : kReadRows) {
            open(row.bytes);
            std::vector<std::string> results;
            for (const char step : row.script) results.push_back(run(step, bufferSize));
            ASSERT_EQ(results.size(), row.results.size());
            for (std::size_t i = 0; i < results.size(); ++i) {
                EXPECT_EQ(visible(results[i]), visible(row.results[i]))
                    << row.what << ", read " << i + 1 << " (" << row.script[i] << "), buffer " << bufferSize;
            }
        }
    }
}

TEST_F(FieldReader, LongFieldsUpTo32767Bytes) {
    const std::string longest(32767, 'x');
    // Each read of the table on a fresh file; the text is compared by length and bytes so
    // that a failure does not print 32 KiB.
    struct Row {
        const char* what;
        std::string bytes;
        char step;
        std::size_t length;   // 0: raises 5
    };
    const std::vector<Row> rows = {
        {"text field", longest + ",", 'T', 32767},
        {"text field one byte too long", longest + "y,", 'T', 0},
        {"quoted: the raw text holds the opening mark", "\"" + std::string(32766, 'x') + "\"", 'T', 32766},
        {"quoted one byte too long", "\"" + longest + "\"", 'T', 0},
        {"number field", longest + " ", 'N', 32767},
        {"number field one byte too long", longest + "1 ", 'N', 0},
        {"whole line", longest + "\r\n", 'W', 32767},
        {"whole line one byte too long", longest + "\n\r\n", 'W', 0},
    };
    for (const std::size_t bufferSize : {kFieldBufferSize, std::size_t{1}, std::size_t{254}}) {
        for (const Row& row : rows) {
            open(row.bytes);
            const std::string result = run(row.step, bufferSize);
            if (row.length == 0) {
                EXPECT_EQ(result, "!5") << row.what << ", buffer " << bufferSize;
            } else {
                EXPECT_EQ(result.size(), row.length) << row.what << ", buffer " << bufferSize;
                EXPECT_TRUE(result == std::string(row.length, 'x')) << row.what << ", buffer " << bufferSize;
            }
        }
    }
    // After a first line that ends in CR LF, lines that end in a line feed alone: the whole line
    // takes the rest of the file.
    std::string lines;
    while (lines.size() <= 32767) lines += "1/1/2000,1,50.2,30.1\n";
    open("S,1,2,3,4,5,6,7\r\n" + lines);
    for (int i = 0; i < 8; ++i) readTextField(1);
    EXPECT_RAISES(5, readWholeLine(1));
}

// Hands over at most g_piece bytes per read, as a pipe may.
std::size_t g_piece = 0;
ssize_t readInPieces(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, std::min(count, g_piece)); }

TEST_F(FieldReader, AFieldTooLongStopsAtTheSameByteHoweverTheBlocksFall) {
    // The 5 leaves the file where the read stopped; the next read shows where that was.
    const std::string bytes = std::string(33000, 'x') + ",next\r\n";
    std::vector<std::string> rests;
    for (const std::size_t piece : {std::size_t{0}, std::size_t{7}, std::size_t{1}, std::size_t{300}}) {
        g_piece = piece;
        platform::replaceReadCall(piece == 0 ? nullptr : &readInPieces);
        open(bytes);
        EXPECT_EQ(run('T', kFieldBufferSize), "!5") << "pieces of " << piece;
        rests.push_back(run('T', kFieldBufferSize));
        EXPECT_EQ(run('T', kFieldBufferSize), "next") << "pieces of " << piece;
    }
    platform::replaceReadCall(nullptr);
    for (const std::string& rest : rests) EXPECT_EQ(rest.size(), rests.front().size());
}

// A termination signal arrives during one read, in the read or interrupting it. Each read gives
// at most g_readPiece bytes, as a source that hands out what it has does.
int g_reads = 0;
int g_stopAtRead = 0;
std::size_t g_readPiece = 0;
bool g_stopInterruptsTheRead = false;
ssize_t readWithAStop(int fd, void* buffer, std::size_t count) {
    if (++g_reads == g_stopAtRead) {
        ::raise(SIGTERM);
        if (g_stopInterruptsTheRead) {
            errno = EINTR;
            return -1;
        }
    }
    return ::read(fd, buffer, std::min(count, g_readPiece));
}

// A stop ends every loop over a file's bytes within the block it arrived in, however long the
// loop would go on: a megabyte of zero bytes or of spaces before a field, of one field, of one
// line. That holds for reads of one block (the stop during the third) and for reads of many
// (the stop during the first: its second block is not read through).
TEST_F(FieldReader, AStopEndsEveryLoopOverTheBytesWithinABlock) {
    const std::size_t kLong = 1 << 20;
    struct Row {
        const char* what;
        std::string bytes;
        char step;
    };
    const Row rows[] = {
        {"zero bytes before a field", std::string(kLong, '\0') + "x,", 'T'},
        {"spaces before a field", std::string(kLong, ' ') + "x,", 'T'},
        {"an unquoted field", std::string(kLong, 'x') + ",", 'T'},
        {"a quoted field", "\"" + std::string(kLong, 'x') + "\"", 'T'},
        {"a number field", std::string(kLong, '1') + " ", 'N'},
        {"a whole line", std::string(kLong, 'x') + "\r\n", 'W'},
    };
    struct Reads {
        std::size_t piece;
        int stopAt;
    };
    for (const Row& row : rows) {
        for (const Reads reads : {Reads{kFileBlockSize, 3}, Reads{kLong, 1}}) {
            for (const bool interrupting : {false, true}) {
                open(row.bytes);
                EXPECT_PASSED(inChild([&] {
                    platform::installSignalHandlers();
                    g_reads = 0;
                    g_stopAtRead = reads.stopAt;
                    g_readPiece = reads.piece;
                    g_stopInterruptsTheRead = interrupting;
                    platform::replaceReadCall(&readWithAStop);
                    try {
                        run(row.step, kFieldBufferSize);
                        ADD_FAILURE() << "the loop went through without the stop";
                    } catch (const StopRequest& stop) {
                        EXPECT_EQ(stop.exitCode, 143);
                        EXPECT_EQ(g_reads, reads.stopAt) << "reads made before the stop ended the loop";
                    }
                })) << row.what << ", reads of " << reads.piece << (interrupting ? ", the read interrupted" : "");
            }
        }
    }
}

// A day's four fields read at once are the four fields read one by one, wherever the record
// falls against the blocks of the file (blocks of 512 bytes, or as short as the reads that a
// pipe gives), and the next read goes on from the same byte.
TEST_F(FieldReader, ADayRecordReadsAsItsFourFieldsWhereverItFalls) {
    const std::vector<std::string> records = {
        "1/1/1900,1,47.8,32.5\r\n",
        "1/1/1900 ,1  ,47.8 ,32.5  \r\n",
        " 1/1/1900,1,47.8,32.5\r\n",
        "1/1/1900,\t1,47.8,32.5\r\n",
        "1/1/1900,,47.8,32.5\r\n",
        "\"1/1\",1,\"4,7\",32.5\r\n",
        "a\"b,1\t,4 7,-3\r\n",
        "1/1/1900,1,47.8,32.5\n",
        "1/1/1900,1,47.8,32.5\r",
        "1/1/1900,1,47.8,32.5\r\r\n",
        "1/1/1900,1,47.8,32.5,9\r\n",
        "1/1/1900,1\0,47.8,32.5\r\n"s,
        "1,2,3\r\n4\r\n",
        "1,2,3,4\x1A\r\n",
        "1,2,\x1A" "3,4\r\n",
        "12/31/1999 and a long date,366,-102.5,-120.5\r\n",
        "1,2,3,4\r\n",
    };
    // An error in any of the four fields is all that either way tells.
    const auto oneByOne = [] {
        try {
            std::string read;
            for (int i = 0; i < 4; ++i) read += readTextField(1) + "|";
            return read;
        } catch (const RunError& error) {
            return "!" + std::to_string(error.number);
        }
    };
    const auto atOnce = [] {
        try {
            FieldBuffer buffers[4];
            std::string_view values[4];
            readDayFields(1, buffers, values);
            std::string read;
            for (const std::string_view value : values) read += std::string(value) + "|";
            return read;
        } catch (const RunError& error) {
            return "!" + std::to_string(error.number);
        }
    };
    for (const std::size_t piece : {std::size_t{0}, std::size_t{7}, std::size_t{13}}) {
        g_piece = piece;
        platform::replaceReadCall(piece == 0 ? nullptr : &readInPieces);
        for (const std::string& record : records) {
            for (std::size_t before = 470; before <= 514; ++before) {
                const std::string bytes = std::string(before - 2, 'x') + "\r\n" + record + "next,";
                std::string expected;
                std::string read;
                for (const bool together : {false, true}) {
                    open(bytes);
                    run('W', kFieldBufferSize);
                    std::string& into = together ? read : expected;
                    into = together ? atOnce() : oneByOne();
                    into += run('T', kFieldBufferSize);
                }
                EXPECT_EQ(visible(read), visible(expected))
                    << visible(record) << " after " << before << " bytes, reads of " << piece;
            }
        }
    }
    platform::replaceReadCall(nullptr);
}

TEST_F(FieldReader, NumberFieldsAreStoredAsSingles) {
    open("45.5,-120.25, 350 ,abc,,1e39,3.4e38\r\n");
    EXPECT_EQ(readNumberField(1), 45.5f);
    EXPECT_EQ(readNumberField(1), -120.25f);
    EXPECT_EQ(readNumberField(1), 350.0f);
    EXPECT_EQ(readNumberField(1), 0.0f);
    EXPECT_EQ(readNumberField(1), 0.0f);
    EXPECT_RAISES(6, readNumberField(1));
    EXPECT_EQ(readNumberField(1), 3.4e38f);
    // Tabs and line feeds stay inside a number field and the conversion ignores them; a space
    // ends the field.
    open("12\t34\r\n3\n4,12 34\r\n");
    EXPECT_EQ(readNumberField(1), 1234.0f);
    EXPECT_EQ(readNumberField(1), 34.0f);
    EXPECT_EQ(readNumberField(1), 12.0f);
    EXPECT_EQ(readNumberField(1), 34.0f);
}

TEST_F(FieldReader, ReadsFromAFileThatIsNotOpen) {
    EXPECT_RAISES(52, readTextField(3));
    EXPECT_RAISES(52, readNumberField(3));
    EXPECT_RAISES(52, readWholeLine(3));
}

// The look at a record's 32 bytes finds each byte as a test of that byte alone would: windows
// of the bytes that matter (commas, returns, line feeds, zeros, spaces) among ordinary ones, at
// every position, built eight bytes at a time and, where the processor has them, with SSE2.
TEST(RecordLook, EachBitIsItsByte) {
    const unsigned char kinds[] = {',', '\r', '\n', 0, ' ', '1', '.', '"', 0x80, 0xFF, '\t', 0x2B};
    FixedStream stream(20270501);
    for (int i = 0; i < 20000; ++i) {
        unsigned char window[kRecordLook];
        const std::uint64_t crowd = stream.below(4);
        for (unsigned char& byte : window) {
            const std::uint64_t pick = stream.below(std::size(kinds) + 4 * crowd);
            byte = pick < std::size(kinds) ? kinds[pick] : static_cast<unsigned char>('0' + pick % 10);
        }
        RecordLook expected;
        for (std::size_t at = 0; at < kRecordLook; ++at) {
            const std::uint32_t bit = 1u << at;
            const unsigned char byte = window[at];
            if (byte == ',') expected.commas |= bit;
            if (byte == '\r') expected.returns |= bit;
            if (byte == ' ') expected.spaces |= bit;
            if (byte == ',' || byte == '\r' || byte == '\n' || byte == 0) expected.ends |= bit;
        }
        const auto same = [&](const RecordLook& look, const char* how) {
            EXPECT_EQ(look.commas, expected.commas) << how;
            EXPECT_EQ(look.returns, expected.returns) << how;
            EXPECT_EQ(look.spaces, expected.spaces) << how;
            EXPECT_EQ(look.ends, expected.ends) << how;
        };
        same(lookAtRecordBytes(window), "eight bytes at a time");
#if defined(__SSE2__)
        same(lookAtRecordBytesSse2(window), "with SSE2");
#endif
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(AlignDate, RightAlignedInNineColumns) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"1/1/2000", " 1/1/2000"}, {"12/31/2000", "2/31/2000"}, {"2000-01-01", "000-01-01"},
        {"Jan-1", "    Jan-1"},   {"1/1", "    1/1"},           {"", "    "},
        {"1/1   ", "    1/1"},    {"  1/1", "      1/1"},       {"1/1\t", "    1/1\t"},
    };
    for (const auto& [date, aligned] : rows) EXPECT_EQ(alignDate(date), aligned) << visible(date);
    // Made in one pass, it is the rule's steps: rightmost("    " + trimTrailingBlanks(date), 9),
    // for dates of every length around the nine columns, with blanks at either end.
    for (std::size_t length = 0; length <= 14; ++length) {
        for (const char* around : {"", " ", "  ", "\t"}) {
            for (const bool before : {false, true}) {
                std::string date;
                for (std::size_t i = 0; i < length; ++i) date += static_cast<char>('a' + i);
                date = before ? around + date : date + around;
                EXPECT_EQ(alignDate(date), rightmost(concatenate("    ", trimTrailingBlanks(date)), 9)) << visible(date);
            }
        }
    }
    // The four blanks joined to the longest dates pass the length limit of texts.
    EXPECT_EQ(alignDate(std::string(32763, '7') + "   "), "777777777");
    EXPECT_RAISES(5, alignDate(std::string(32764, '7')));
}

}  // namespace
}  // namespace sinedd::testing
