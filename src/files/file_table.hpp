// The files of a run: numbers 1 to 255, read and written in 512-byte blocks.
#pragma once

#include <cstdint>
#include <string_view>

namespace sinedd {

inline constexpr int kEndOfFile = -1;
inline constexpr std::size_t kFileBlockSize = 512;

// mode "I": read an existing file; "O": write (an existing file is emptied at its first
// write-out or at closing, never before). Raises the file errors (52, 53, 55, 64, 67, 68,
// 70, 75, 76).
void openFile(std::string_view name, std::string_view mode, int fileNumber);

// The next byte (0-255) of a reading file, or kEndOfFile at the physical end or at a
// Ctrl-Z, which is never consumed.
int takeChar(int fileNumber);
// The last byte taken is taken again by the next takeChar.
void giveBackChar(int fileNumber);
// True when the next takeChar would meet the end; consumes nothing.
bool atEndOfFile(int fileNumber);

// True when the number is open for writing; false when open for reading; raises 52 when
// the number is not open or out of range.
bool isOpenForWriting(int fileNumber);

// Bytes into a writing file's buffer; a full buffer is written out.
void writeFileChar(int fileNumber, std::uint8_t byte);
void writeFileText(int fileNumber, std::string_view bytes);

// Every open file closed, writing files first written out; every number freed.
void closeAllFiles();

}  // namespace sinedd
