#include "files/file_table.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "errors/errors.hpp"

namespace sinedd {

// Main-path placeholder: plain POSIX files, names used as typed.

namespace {

struct OpenFile {
    bool open = false;
    bool writing = false;
    int fd = -1;
    bool toBeEmptied = false;
    bool atEnd = false;
    char buffer[kFileBlockSize];
    std::size_t count = 0;
    std::size_t position = 0;
};

std::array<OpenFile, 256> g_files;

OpenFile& entry(int fileNumber) {
    if (fileNumber < 1 || fileNumber > 255) raiseError(52);
    OpenFile& file = g_files[static_cast<std::size_t>(fileNumber)];
    if (!file.open) raiseError(52);
    return file;
}

void writeOut(OpenFile& file) {
    if (file.toBeEmptied) {
        if (::ftruncate(file.fd, 0) != 0) raiseError(75);
        file.toBeEmptied = false;
    }
    std::size_t done = 0;
    while (done < file.count) {
        const ssize_t n = ::write(file.fd, file.buffer + done, file.count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            file.count = 0;
            raiseError(errno == ENOSPC ? 61 : 75);
        }
        done += static_cast<std::size_t>(n);
    }
    file.count = 0;
}

}  // namespace

void openFile(std::string_view name, std::string_view mode, int fileNumber) {
    if (fileNumber < 1 || fileNumber > 255) raiseError(52);
    OpenFile& file = g_files[static_cast<std::size_t>(fileNumber)];
    if (file.open) raiseError(55);
    std::string path(name);
    for (char& c : path) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const bool writing = mode == "O";
    const int fd = writing ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)
                           : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) raiseError(errno == ENOENT ? (writing ? 76 : 53) : 75);
    file = OpenFile{};
    file.open = true;
    file.writing = writing;
    file.fd = fd;
    file.toBeEmptied = writing;
}

int takeChar(int fileNumber) {
    OpenFile& file = entry(fileNumber);
    if (file.atEnd) return kEndOfFile;
    if (file.position == file.count) {
        ssize_t n;
        do {
            n = ::read(file.fd, file.buffer, kFileBlockSize);
        } while (n < 0 && errno == EINTR);
        if (n < 0) raiseError(75);
        file.count = static_cast<std::size_t>(n);
        file.position = 0;
        if (n == 0) {
            file.atEnd = true;
            return kEndOfFile;
        }
    }
    const auto byte = static_cast<unsigned char>(file.buffer[file.position]);
    if (byte == 26) {
        file.atEnd = true;
        return kEndOfFile;
    }
    ++file.position;
    return byte;
}

void giveBackChar(int fileNumber) {
    OpenFile& file = entry(fileNumber);
    if (file.position > 0) --file.position;
}

bool atEndOfFile(int fileNumber) {
    OpenFile& file = entry(fileNumber);
    if (file.writing) raiseError(54);
    if (takeChar(fileNumber) == kEndOfFile) return true;
    giveBackChar(fileNumber);
    return false;
}

bool isOpenForWriting(int fileNumber) { return entry(fileNumber).writing; }

void writeFileChar(int fileNumber, std::uint8_t byte) {
    OpenFile& file = entry(fileNumber);
    file.buffer[file.count++] = static_cast<char>(byte);
    if (file.count == kFileBlockSize) writeOut(file);
}

void writeFileText(int fileNumber, std::string_view bytes) {
    for (char c : bytes) writeFileChar(fileNumber, static_cast<std::uint8_t>(c));
}

void closeAllFiles() {
    for (OpenFile& file : g_files) {
        if (!file.open) continue;
        if (file.writing) {
            try {
                writeOut(file);
            } catch (const RunError&) {
                ::close(file.fd);
                file.open = false;
                throw;
            }
        }
        ::close(file.fd);
        file.open = false;
    }
}

}  // namespace sinedd
