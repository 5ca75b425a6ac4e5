#include "files/file_table.hpp"

#include <array>
#include <cstring>
#include <optional>

#include "errors/errors.hpp"
#include "files/file_names.hpp"
#include "platform/posix_files.hpp"

namespace sinedd {

namespace {

using platform::FileFailure;

constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 255;

struct OpenFile {
    bool open = false;
    bool writing = false;
    int fd = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool atEnd = false;         // reading: the end has been met, and stays met
    bool toBeEmptied = false;   // writing: the old content is still to be discarded
    std::size_t count = 0;      // valid bytes in the buffer
    std::size_t position = 0;   // reading: the next byte to hand out
    std::size_t beforeEnd = 0;  // reading: the bytes up to the block's first Ctrl-Z, or all
    unsigned char buffer[kFileBlockSize];
};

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
    file.position = 0;
    file.beforeEnd = 0;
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
    file.count = 0;
    if (written.failure == FileFailure::None) return;
    if (written.failure == FileFailure::NoSpace) {
        platform::closeFile(file.fd);
        release(file);
        raiseError(61);
    }
    raiseError(75);
}

// Reading: the next block, or the end of the file when the system gives no more bytes.
bool fillBuffer(OpenFile& file) {
    const platform::Transfer read = platform::readBlock(file.fd, file.buffer, kFileBlockSize);
    if (read.failure != FileFailure::None) raiseError(75);
    file.count = read.bytes;
    file.position = 0;
    const void* controlZ = std::memchr(file.buffer, kControlZ, file.count);
    file.beforeEnd = controlZ == nullptr ? file.count
                                         : static_cast<std::size_t>(static_cast<const unsigned char*>(controlZ) - file.buffer);
    return read.bytes != 0;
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
        return device == opened.device && inode == opened.inode;
    };
    for (const OpenFile& other : g_files) {
        if (other.open && isThisFile(other.device, other.inode) && (writing || other.writing)) refuse(55);
    }
    // Emptying the file that the answers come from, or that the screen's text goes to, would
    // cut it under the stream.
    if (writing) {
        for (const platform::FileIdentity& stream : platform::standardStreamFiles()) {
            if (isThisFile(stream.device, stream.inode)) refuse(55);
        }
    }
    // Only after the checks above: this process's own opening of the same file holds a lock
    // too, and that case is 55, not another program's 70.
    const FileFailure locked = platform::lockFile(opened.fd, writing);
    if (locked == FileFailure::Busy) refuse(70);
    if (locked != FileFailure::None) refuse(75);
    file.open = true;
    file.writing = writing;
    file.fd = opened.fd;
    file.device = opened.device;
    file.inode = opened.inode;
    file.atEnd = false;
    file.toBeEmptied = writing;
    file.count = 0;
    file.position = 0;
    file.beforeEnd = 0;
}

int takeChar(int fileNumber) {
    OpenFile& file = readingEntry(fileNumber);
    if (file.atEnd) return kEndOfFile;
    if (file.position == file.count && !fillBuffer(file)) {
        file.atEnd = true;
        return kEndOfFile;
    }
    // A Ctrl-Z ends the file where it stands and is never consumed.
    if (file.position == file.beforeEnd) {
        file.atEnd = true;
        return kEndOfFile;
    }
    return file.buffer[file.position++];
}

std::string_view bufferedBytes(int fileNumber) {
    const OpenFile& file = readingEntry(fileNumber);
    if (file.atEnd || file.position >= file.beforeEnd) return {};
    return {reinterpret_cast<const char*>(file.buffer) + file.position, file.beforeEnd - file.position};
}

void skipBufferedBytes(int fileNumber, std::size_t count) {
    OpenFile& file = readingEntry(fileNumber);
    file.position += count;
}

void giveBackChar(int fileNumber) {
    OpenFile& file = readingEntry(fileNumber);
    if (!file.atEnd && file.position > 0) --file.position;
}

bool atEndOfFile(int fileNumber) {
    readingEntry(fileNumber);
    if (takeChar(fileNumber) == kEndOfFile) return true;
    giveBackChar(fileNumber);
    return false;
}

bool isOpenForWriting(int fileNumber) { return entry(fileNumber).writing; }

void writeFileChar(int fileNumber, std::uint8_t byte) {
    OpenFile& file = writingEntry(fileNumber);
    file.buffer[file.count++] = byte;
    if (file.count == kFileBlockSize) writeOut(file);
}

void writeFileText(int fileNumber, std::string_view bytes) {
    OpenFile& file = writingEntry(fileNumber);
    while (!bytes.empty()) {
        const std::size_t room = kFileBlockSize - file.count;
        const std::size_t part = bytes.size() < room ? bytes.size() : room;
        std::memcpy(file.buffer + file.count, bytes.data(), part);
        file.count += part;
        bytes.remove_prefix(part);
        if (file.count == kFileBlockSize) writeOut(file);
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
