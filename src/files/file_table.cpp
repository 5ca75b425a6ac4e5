#include "files/file_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "core/bytes.hpp"
#include "core/errors.hpp"
#include "files/file_names.hpp"
#include "platform/posix_files.hpp"
#include "platform/signals.hpp"

namespace sinedd {

namespace {

using platform::FileFailure;

constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 255;

// Reading a regular file, a read takes this many bytes at once; the reader still gets them one
// 512-byte block at a time.
constexpr std::size_t kLargeRead = 64 * 1024;

constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;

// How a reading file's lines end. Until its first CR or LF byte (before any Ctrl-Z) is seen it
// is undecided; a line feed first, not directly followed by a carriage return, makes it a file of
// Unix lines, read as if a carriage return stood before each of its line feeds. Every other file
// is read as written.
enum class LineEnds : std::uint8_t { Undecided, LineFeedHeld, AsWritten, Unix };

// A file of Unix lines is read into `raw` first and its bytes copied into the cursor's buffer
// with the carriage returns put in, so that the reader above never knows.
struct RawBytes {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    std::size_t next = 0;
    std::size_t end = 0;
    bool atEnd = false;
    bool lineFeedDue = false;  // the last piece ended with a put-in CR; its LF opens the next
    bool failureDue = false;   // a read failed after bytes of the piece were ready
};

struct OpenFile {
    bool open = false;
    bool writing = false;
    int fd = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // Writing: the block being filled, and whether the old content is still to be discarded.
    bool toBeEmptied = false;
    std::size_t count = 0;
    unsigned char buffer[kFileBlockSize + kCursorSlack] = {};

    // Reading: the bytes of the last read (in `buffer`, or in `large` for a regular file), of
    // which the current block runs from blockStart to blockEnd; the reader has not taken the
    // cursor's bytes yet. Once the end is met it stays met.
    ReadCursor cursor;
    bool atEnd = false;
    std::size_t filled = 0;
    std::size_t blockStart = 0;
    std::size_t blockEnd = 0;
    std::unique_ptr<unsigned char[]> large;
    bool mayWait = false;   // its reads may wait for another program
    // After a large read failed: that piece again in 512-byte reads, so that the failure comes
    // with its own block, after the blocks before it.
    std::size_t smallReadsLeft = 0;
    LineEnds lineEnds = LineEnds::Undecided;
    RawBytes raw;

    unsigned char* data() { return large ? large.get() : buffer; }
    std::size_t capacity() const { return large ? kLargeRead : kFileBlockSize; }
};

// The file table of the process: the only process-wide state of this layer.
std::array<OpenFile, kLastNumber + 1> g_files;

OpenFile& entry(int fileNumber) {
    if (fileNumber < kFirstNumber || fileNumber > kLastNumber) raiseError(52);
    OpenFile& file = g_files[static_cast<std::size_t>(fileNumber)];
    if (!file.open) raiseError(52);
    return file;
}

OpenFile& readingEntry(int fileNumber) {
    OpenFile& file = entry(fileNumber);
    if (file.writing) raiseError(54);
    return file;
}

OpenFile& writingEntry(int fileNumber) {
    OpenFile& file = entry(fileNumber);
    if (!file.writing) raiseError(54);
    return file;
}

void release(OpenFile& file) {
    file.open = false;
    file.fd = -1;
    file.count = 0;
    file.large.reset();
    file.raw = RawBytes{};
    file.cursor = ReadCursor{};
}

int closingError(FileFailure failure) { return failure == FileFailure::NoSpace ? 61 : 75; }

// The buffer goes to the disk, the old content discarded first if that is still to be done.
// A full disk keeps what it took; the file is closed there and then, so that nothing later
// in the run tries to write to it again.
void writeOut(OpenFile& file) {
    if (file.toBeEmptied) {
        if (platform::truncateToZero(file.fd) != FileFailure::None) {
            file.count = 0;
            raiseError(75);
        }
        file.toBeEmptied = false;
    }
    if (file.count == 0) return;
    const platform::Transfer written = platform::writeAll(file.fd, file.buffer, file.count);
    if (written.failure == FileFailure::Stopped) {
        // What the file did not take stays for the end of the run, which writes it if the file
        // takes it soon enough; once the run is ending, it is given up.
        file.count -= written.bytes;
        std::memmove(file.buffer, file.buffer + written.bytes, file.count);
        if (!platform::runIsStopping()) platform::pollSignals();
        file.count = 0;
        return;
    }
    file.count = 0;
    if (written.failure == FileFailure::None) return;
    if (written.failure == FileFailure::NoSpace) {
        platform::closeFile(file.fd);
        release(file);
        raiseError(61);
    }
    raiseError(75);
}

// The bytes of the next read into `into`, at most `limit`: a large piece of a regular file, or
// one block of anything else. 0 at the physical end. The days so far are shown before a wait for
// a source that may keep the run waiting (a first-in-first-out file, a terminal, a slow device):
// it shows each as it comes.
std::size_t readPieceInto(OpenFile& file, unsigned char* into, std::size_t limit) {
    // twin: one 512-byte block a read
    if (file.large && file.smallReadsLeft == 0) {
        const platform::Transfer read = platform::readBlock(file.fd, into, std::min(kLargeRead, limit));
        if (read.failure == FileFailure::None) return read.bytes;
        file.smallReadsLeft = kLargeRead / kFileBlockSize;
    }
    if (file.smallReadsLeft > 0) --file.smallReadsLeft;
    if (file.mayWait) platform::waitUntilReadable(file.fd);
    const platform::Transfer read = platform::readBlock(file.fd, into, std::min(kFileBlockSize, limit));
    if (read.failure != FileFailure::None) raiseError(75);
    return read.bytes;
}

// The raw bytes of a file of Unix lines into `out`, a carriage return put before each line
// feed, up to `room` bytes. Reads more while there is room; a source that may keep the run
// waiting is not read again once the piece holds something, so that its days come as they are
// written. A regular file's pieces fill the room, so that its blocks fall where they would in
// the same file written with CR LF.
std::size_t convertUnixLines(OpenFile& file, unsigned char* out, std::size_t room) {
    RawBytes& raw = file.raw;
    std::size_t made = 0;
    if (raw.failureDue) {
        raw.failureDue = false;
        raiseError(75);
    }
    if (raw.lineFeedDue) {
        out[made++] = kLineFeed;
        raw.lineFeedDue = false;
    }
    for (;;) {
        const unsigned char* in = raw.bytes.get();
        while (raw.next < raw.end && made < room) {
            const unsigned char byte = in[raw.next++];
            if (byte == kLineFeed) {
                out[made++] = kCarriageReturn;
                if (made == room) {
                    raw.lineFeedDue = true;
                    return made;
                }
            }
            out[made++] = byte;
        }
        if (made == room || raw.atEnd) return made;
        if (made > 0 && (file.mayWait || file.smallReadsLeft > 0)) return made;
        std::size_t read = 0;
        try {
            read = readPieceInto(file, raw.bytes.get(), raw.capacity);
        } catch (const RunError&) {
            // The bytes before the failed read are the file's too: they come first.
            if (made == 0) throw;
            raw.failureDue = true;
            return made;
        }
        raw.next = 0;
        raw.end = read;
        if (read == 0) {
            raw.atEnd = true;
            return made;
        }
    }
}

// Bytes data()[from, to), from the first line feed on, are yet to be put into the reading
// buffer with their carriage returns.
void holdRawBytes(OpenFile& file, std::size_t from, std::size_t to) {
    file.raw.capacity = file.capacity();
    file.raw.bytes.reset(new unsigned char[file.raw.capacity]);
    std::memcpy(file.raw.bytes.get(), file.data() + from, to - from);
    file.raw.next = 0;
    file.raw.end = to - from;
}

// The first line end of the piece data()[0, count) tells how the file's lines end, when it is
// there. A line feed that ends the piece is held back until the byte after it is read.
std::size_t decideLineEnds(OpenFile& file, std::size_t count) {
    const unsigned char* bytes = file.data();
    std::size_t at = 0;
    while (at < count && bytes[at] != kCarriageReturn && bytes[at] != kLineFeed && bytes[at] != kControlZ) ++at;
    if (at == count) return count;
    if (bytes[at] != kLineFeed || (at + 1 < count && bytes[at + 1] == kCarriageReturn)) {
        file.lineEnds = LineEnds::AsWritten;
        return count;
    }
    holdRawBytes(file, at, count);
    if (at + 1 < count) {
        file.lineEnds = LineEnds::Unix;
        return at + convertUnixLines(file, file.data() + at, file.capacity() - at);
    }
    // The held line feed waits alone in `raw`, with room after it for the byte that decides.
    file.lineEnds = LineEnds::LineFeedHeld;
    return at;
}

// After a held line feed: the bytes after it tell. A carriage return makes the file one as
// written, held bytes first; anything else, or the end of the file, one of Unix lines.
std::size_t afterHeldLineFeed(OpenFile& file) {
    RawBytes& raw = file.raw;
    const std::size_t read = readPieceInto(file, raw.bytes.get() + 1, raw.capacity - 1);
    raw.end = 1 + read;
    if (read > 0 && raw.bytes[1] == kCarriageReturn) {
        file.lineEnds = LineEnds::AsWritten;
        std::memcpy(file.data(), raw.bytes.get(), raw.end);
        const std::size_t count = raw.end;
        raw = RawBytes{};
        return count;
    }
    file.lineEnds = LineEnds::Unix;
    raw.atEnd = read == 0;
    return convertUnixLines(file, file.data(), file.capacity());
}

// The bytes of the next piece of the file as the reader is to see them.
std::size_t readPiece(OpenFile& file) {
    switch (file.lineEnds) {
    case LineEnds::AsWritten:
        return readPieceInto(file, file.data(), kLargeRead);
    // twin: the same file written with CR LF
    case LineEnds::Unix:
        return convertUnixLines(file, file.data(), file.capacity());
    case LineEnds::LineFeedHeld:
        return afterHeldLineFeed(file);
    case LineEnds::Undecided:
        break;
    }
    const std::size_t count = readPieceInto(file, file.data(), kLargeRead);
    if (count == 0) return 0;
    const std::size_t shown = decideLineEnds(file, count);
    // A piece that was only the held line feed: the byte after it decides now.
    return shown > 0 ? shown : afterHeldLineFeed(file);
}

void metEnd(OpenFile& file) {
    file.atEnd = true;
    file.cursor.end = file.cursor.next;
}

// The cursor's bytes are used up: the next block, or the end of the file. A stop asked for
// meanwhile is heard here, at every block, whatever the reader is doing with the bytes.
bool nextBlock(OpenFile& file) {
    platform::pollSignals();
    if (file.atEnd) return false;
    unsigned char* data = file.data();
    // The block stopped short of its end at a Ctrl-Z: the end of the file, never consumed.
    if (file.cursor.end != data + file.blockEnd) {
        metEnd(file);
        return false;
    }
    if (file.blockEnd == file.filled) {
        file.filled = readPiece(file);
        file.blockEnd = 0;
        if (file.filled == 0) {
            metEnd(file);
            return false;
        }
    }
    file.blockStart = file.blockEnd;
    file.blockEnd = std::min(file.blockStart + kFileBlockSize, file.filled);
    const unsigned char* start = data + file.blockStart;
    const void* controlZ = std::memchr(start, kControlZ, file.blockEnd - file.blockStart);
    file.cursor.next = start;
    file.cursor.end = controlZ != nullptr ? static_cast<const unsigned char*>(controlZ) : data + file.blockEnd;
    if (file.cursor.next == file.cursor.end) {
        metEnd(file);
        return false;
    }
    return true;
}

}  // namespace

void openFile(std::string_view name, std::string_view mode, int fileNumber) {
    const FileName full = parseFileName(name);
    if (fileNumber < kFirstNumber || fileNumber > kLastNumber) raiseError(52);
    OpenFile& file = g_files[static_cast<std::size_t>(fileNumber)];
    if (file.open) raiseError(55);
    const bool writing = mode == "O";
    if (!writing && mode != "I") raiseError(54);

    const OpenedName opened = openNamedFile(full, writing);
    // A refused file is closed again as it was found.
    const auto refuse = [&opened](int error) {
        platform::closeFile(opened.fd);
        raiseError(error);
    };
    const auto isThisFile = [&opened](std::uint64_t device, std::uint64_t inode) {
        return device == opened.identity.device && inode == opened.identity.inode;
    };
    for (const OpenFile& other : g_files) {
        if (other.open && isThisFile(other.device, other.inode) && (writing || other.writing)) refuse(55);
    }
    // Emptying the file that the answers come from, or that the screen's text goes to, would
    // cut it under the stream; reading the one the screen's text goes to would read that text
    // back as days.
    const platform::StreamFiles streams = platform::standardStreamFiles();
    const auto isStream = [&isThisFile](const std::optional<platform::FileIdentity>& stream) {
        return stream && isThisFile(stream->device, stream->inode);
    };
    if (isStream(streams.output) || (writing && isStream(streams.input))) refuse(55);
    // Only after the checks above: this process's own opening of the same file holds a lock
    // too, and that case is 55, not another program's 70.
    const FileFailure locked = platform::lockFile(opened.fd, writing);
    if (locked == FileFailure::Busy) refuse(70);
    if (locked != FileFailure::None) refuse(75);
    file.open = true;
    file.writing = writing;
    file.fd = opened.fd;
    file.device = opened.identity.device;
    file.inode = opened.identity.inode;
    file.toBeEmptied = writing;
    file.count = 0;
    file.atEnd = false;
    file.filled = file.blockStart = file.blockEnd = 0;
    file.smallReadsLeft = 0;
    file.lineEnds = LineEnds::Undecided;
    file.raw = RawBytes{};
    if (!writing && opened.identity.regular) {
        // Without the memory for it the file is read a block at a time.
        file.large.reset(new (std::nothrow) unsigned char[kLargeRead + kCursorSlack]());
    }
    // A regular file or a block device never keeps a read waiting for another program.
    file.mayWait = !writing && !opened.identity.regular && !opened.identity.blockDevice;
    file.cursor = {file.data(), file.data()};
}

ReadCursor& readCursor(int fileNumber) { return readingEntry(fileNumber).cursor; }

bool refillCursor(int fileNumber) { return nextBlock(readingEntry(fileNumber)); }

bool atEndOfFile(int fileNumber) {
    OpenFile& file = readingEntry(fileNumber);
    // A byte left in the block is no end (the block stops short of a Ctrl-Z); past the block's
    // bytes, bringing in the next block tells, and takes nothing.
    return file.cursor.next == file.cursor.end && !nextBlock(file);
}

bool isOpenForWriting(int fileNumber) { return entry(fileNumber).writing; }

namespace {

// Bytes that fill the block: it is written out as often as it is full.
[[gnu::noinline]] void writeFileBlocks(OpenFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t room = kFileBlockSize - file.count;
        const std::size_t part = bytes.size() < room ? bytes.size() : room;
        copyBytes(file.buffer + file.count, bytes.data(), part);
        file.count += part;
        bytes.remove_prefix(part);
        if (file.count == kFileBlockSize) writeOut(file);
    }
}

}  // namespace

void writeFileText(int fileNumber, std::string_view bytes) {
    OpenFile& file = writingEntry(fileNumber);
    // twin: writeFileBlocks
    if (bytes.size() >= kFileBlockSize - file.count) {
        writeFileBlocks(file, bytes);
        return;
    }
    // The usual case: the bytes leave the block short of full.
    copyBytes(file.buffer + file.count, bytes.data(), bytes.size());
    file.count += bytes.size();
}

void resetFileTable() {
    for (OpenFile& file : g_files) {
        if (file.open) platform::closeFile(file.fd);
        release(file);
    }
}

void closeAllFiles() {
    std::optional<int> failed;
    for (int number = kFirstNumber; number <= kLastNumber; ++number) {
        OpenFile& file = g_files[static_cast<std::size_t>(number)];
        if (!file.open) continue;
        if (file.writing) {
            try {
                writeOut(file);
            } catch (const RunError& error) {
                if (!failed) failed = error.number;
            }
            // A full disk has closed the file already.
            if (!file.open) continue;
        }
        const FileFailure closed = platform::closeFile(file.fd);
        release(file);
        if (closed != FileFailure::None && !failed) failed = closingError(closed);
    }
    if (failed) raiseError(*failed);
}

}  // namespace sinedd
