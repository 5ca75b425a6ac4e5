// The files of a run: numbers 1 to 255, read and written in 512-byte blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sinedd {

inline constexpr int kEndOfFile = -1;
inline constexpr std::size_t kFileBlockSize = 512;
inline constexpr std::uint8_t kControlZ = 26;

// mode "I": read an existing file; "O": write (an existing file is emptied at its first
// write-out or at closing, never before). The name goes through the name rules first
// (64, 68); then a number outside 1 to 255 raises 52, a number in use 55; then the opening's
// own errors (53, 67, 70, 75, 76). A file that another number holds (open for writing, or at
// all when this one writes), or a file to write that standard input or output is, raises 55.
// Last, the lock: shared among readers, the writer's alone; one held elsewhere raises 70.
void openFile(std::string_view name, std::string_view mode, int fileNumber);

// For a reader that scans the block it is given: the bytes of a reading file's current block
// that have not been taken, up to the block's end or its first Ctrl-Z. The reader takes bytes
// by moving `next` on (and gives one back by moving it back). When they are used up,
// refillCursor makes the next block the cursor's, or gives false at the end of the file, which
// stays met; a stop asked for meanwhile is heard there (StopRequest). 52 when the number is
// not open, 54 for a file open for writing.
// Past `end` lie at least kCursorSlack more bytes that may be looked at but are none of the
// block's, so that a reader may look at several bytes at once near the block's end.
struct ReadCursor {
    const unsigned char* next = nullptr;
    const unsigned char* end = nullptr;
};
inline constexpr std::size_t kCursorSlack = 32;
ReadCursor& readCursor(int fileNumber);
bool refillCursor(int fileNumber);
// True when the next byte read would meet the end: the physical end or a Ctrl-Z, which is
// never consumed; consumes nothing. A failed block read raises 75. 52 when not open, 54
// for a file open for writing.
bool atEndOfFile(int fileNumber);

// True when the number is open for writing; false when open for reading; raises 52 when
// the number is not open or out of range.
bool isOpenForWriting(int fileNumber);

// Bytes into a writing file's buffer; a full buffer is written out. A disk that takes no more
// raises 61 and closes the file at once, keeping what the disk took; another refusal raises
// 75 and drops the buffer.
void writeFileText(int fileNumber, std::string_view bytes);

// Every open file closed, writing files first written out; every number freed, also when one
// of them fails, whose error is raised once all are closed.
void closeAllFiles();

// Tests: every number free again, the descriptors closed and nothing written out.
void resetFileTable();

}  // namespace sinedd
