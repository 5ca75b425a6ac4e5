#include <fcntl.h>
#include <unistd.h>

#include "driver/run.hpp"
#include "platform/signals.hpp"

namespace {

// A standard stream closed at start is opened on /dev/null, so that no file the run opens
// lands on descriptors 0 to 2.
void openClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

int main() {
    openClosedStandardStreams();
    sinedd::platform::installSignalHandlers();
    return sinedd::runProgram();
}
