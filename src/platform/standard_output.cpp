#include "platform/standard_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/bytes.hpp"
#include "core/run_end.hpp"
#include "core/errors.hpp"
#include "platform/signals.hpp"

namespace sinedd::platform {

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;
constexpr int kBrokenPipeExit = 141;
constexpr int kDeviceIoError = 57;

// Standard output's bytes not written yet, collected so that they go out in few writes; the
// buffer takes any text whole on top of what waits to go out.
struct StandardOutput {
    OutputWriteCall write = &::write;
    std::string* sink = nullptr;   // tests: the bytes go here instead
    bool broken = false;           // a write failed: nothing more goes out
    std::size_t size = 0;
    char bytes[kFlushAt + 48 * 1024];
};
StandardOutput g_output;

}  // namespace

namespace {

// Stands in for a closed standard stream where the null device cannot be opened (a bare
// container): the reading end of a pipe whose writing end is closed. Read, it is at its end at
// once; written, it refuses as the closed stream did; and no file of the run can land on it.
int emptyPipeEnd() {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[1]);
    return ends[0];
}

}  // namespace

void openClosedStandardStreams() { openClosedStandardStreams("/dev/null"); }

void openClosedStandardStreams(const char* nullDevice) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = ::open(nullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) opened = emptyPipeEnd();
        if (opened < 0 || opened == fd) continue;
        // The lower descriptors are open by now, so the lowest free one is this one; should
        // it not be, it is moved into place.
        ::dup2(opened, fd);
        ::close(opened);
    }
}

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

constexpr int kAbandoned = -1;

// A write to standard output can block for as long as its reader does not read. A signal
// that ends the run interrupts it: the run then ends from here (pollSignals throws), or, when
// it is already ending, what the reader has not taken is given up.
bool interrupted() {
    if (runIsStopping()) return true;
    pollSignals();
    return false;
}

// `done` counts the bytes written, also when a stop ends the run from inside.
int writeAll(int fd, std::string_view bytes, std::size_t& done) {
    while (done < bytes.size()) {
        // Once a signal has ended the run, a reader that does not read gets nothing more: only
        // what it takes without a long wait is written, in pieces a pipe takes whole.
        std::size_t piece = bytes.size() - done;
        if (runIsStopping()) {
            if (!writableWhileStopping(fd)) return kAbandoned;
            if (piece > PIPE_BUF) piece = PIPE_BUF;
        }
        const ssize_t n = g_output.write(fd, bytes.data() + done, piece);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            // A signal that interrupts a write after some bytes makes it return short (once the
            // run is stopping, the pieces are short by design).
            if (done < bytes.size() && !runIsStopping()) pollSignals();
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (interrupted()) return kAbandoned;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno == EINTR && interrupted()) return kAbandoned;
            continue;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

}  // namespace

int writeAllBytes(int fd, std::string_view bytes) {
    std::size_t done = 0;
    return writeAll(fd, bytes, done);
}

namespace {

std::size_t appendText(char* line, std::size_t at, std::size_t room, const char* text) {
    while (*text != '\0' && at < room) line[at++] = *text++;
    return at;
}

// The error that a failed standard output raises is shown on standard output, where nobody will
// see it: this one line on standard error says why the run ended. Nothing else ever goes there.
void tellStandardError(int failure) {
    char line[160];
    const std::size_t room = sizeof line - 1;
    std::size_t at = appendText(line, 0, room, "sinedd: standard output: ");
    at = appendText(line, at, room, std::strerror(failure));
    line[at++] = '\n';
    // Standard error may be the failed output itself: then there is nowhere left to tell.
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, at);
}

// The bytes to standard output; `done` counts what went out, also when a stop ends the run from
// inside the write. A failure ends the run, and what is written after it has nowhere to go.
void writeOut(std::string_view bytes, std::size_t& done) {
    const int failure = writeAll(STDOUT_FILENO, bytes, done);
    if (failure == 0) return;
    g_output.broken = true;
    done = bytes.size();
    if (failure == kAbandoned) return;
    // A reader that has gone is no failure to tell of.
    if (failure == EPIPE) throw StopRequest{kBrokenPipeExit};
    tellStandardError(failure);
    raiseError(kDeviceIoError);
}

}  // namespace

void writeStandardOutput(std::string_view bytes) {
    if (g_output.sink != nullptr) {
        g_output.sink->append(bytes);
        return;
    }
    if (g_output.broken) return;
    if (bytes.size() > sizeof g_output.bytes - g_output.size) {
        // More than the buffer takes: what it holds goes out first, then these bytes.
        flushStandardOutput();
        std::size_t done = 0;
        writeOut(bytes, done);
        return;
    }
    copyBytes(g_output.bytes + g_output.size, bytes.data(), bytes.size());
    g_output.size += bytes.size();
    if (g_output.size >= kFlushAt) flushStandardOutput();
}

void writeStandardOutputPieces(std::string_view bytes, const std::uint8_t* ends, std::size_t count,
                               std::string_view lineEnd) {
    const std::size_t total = bytes.size() + lineEnd.size();
    // twin: writeStandardOutput for each piece
    if (g_output.sink != nullptr || g_output.broken || total > sizeof g_output.bytes - g_output.size ||
        g_output.size + total >= kFlushAt) {
        // A piece of them makes the buffer large, or there is no buffer to take them: one at a time.
        std::size_t start = 0;
        for (std::size_t piece = 0; piece < count; ++piece) {
            writeStandardOutput(bytes.substr(start, ends[piece] - start));
            start = ends[piece];
        }
        if (!lineEnd.empty()) writeStandardOutput(lineEnd);
        return;
    }
    copyBytes(g_output.bytes + g_output.size, bytes.data(), bytes.size());
    copyBytes(g_output.bytes + g_output.size + bytes.size(), lineEnd.data(), lineEnd.size());
    g_output.size += total;
}

void flushStandardOutput() {
    if (g_output.size == 0) return;
    // What went out leaves the buffer also when a stop ends the run from inside the write: the
    // end of the run writes the rest, should the reader take it.
    std::size_t done = 0;
    struct TakeOffWritten {
        std::size_t& done;
        ~TakeOffWritten() {
            std::memmove(g_output.bytes, g_output.bytes + done, g_output.size - done);
            g_output.size -= done;
        }
    } takeOff{done};
    writeOut(std::string_view(g_output.bytes, g_output.size), done);
}

void resetStandardOutput() { g_output = StandardOutput{}; }

void captureStandardOutput(std::string* sink) { g_output.sink = sink; }

void replaceOutputWriteCall(OutputWriteCall call) { g_output.write = call != nullptr ? call : &::write; }

}  // namespace sinedd::platform
