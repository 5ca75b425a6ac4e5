#include "season/records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sinedd::season {
namespace {

// A carriage return that is the last byte in hand may be the first half of CR LF: taken as a
// whole line end, its line feed would start a line of its own, and every later line number
// would be one too many.
TEST(Records, ACarriageReturnAtTheEndOfTheBytesWaitsForWhatFollows) {
    RecordScanner scanner;
    Record record;
    const std::string first = "a,b\r";
    EXPECT_EQ(scanRecord(scanner, first.data(), first.size(), false, record), 0u);
    const std::string whole = "a,b\r\nc,d\r\ne,f";
    std::size_t at = scanRecord(scanner, whole.data(), whole.size(), false, record);
    EXPECT_EQ(at, 5u);
    EXPECT_EQ(record.line, 1);
    at += scanRecord(scanner, whole.data() + at, whole.size() - at, true, record);
    EXPECT_EQ(record.line, 2);
    EXPECT_EQ(record.fields[0], "c");
    scanRecord(scanner, whole.data() + at, whole.size() - at, true, record);
    EXPECT_EQ(record.line, 3);
    // At the end of the file, a last carriage return is the line end it looks like.
    RecordScanner atEnd;
    EXPECT_EQ(scanRecord(atEnd, first.data(), first.size(), true, record), 4u);
    EXPECT_EQ(atEnd.nextLine, 2);
}

TEST(Separators, TheMostFrequentOutsideQuotesWins) {
    EXPECT_EQ(findSeparator("date,tmax,tmin"), ',');
    EXPECT_EQ(findSeparator("date\ttmax\ttmin"), '\t');
    EXPECT_EQ(findSeparator("date;tmax;tmin"), ';');
    EXPECT_EQ(findSeparator("\"a;b;c;d\",tmax,tmin"), ',');
    EXPECT_EQ(findSeparator("date"), ',');
}

}  // namespace
}  // namespace sinedd::season
