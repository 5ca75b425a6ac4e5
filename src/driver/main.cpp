#include <new>

#include "driver/run.hpp"
#include "platform/memory.hpp"
#include "platform/signals.hpp"
#include "platform/standard_output.hpp"

int main() {
    // Without even the memory kept back for its end, a run could not report its own error.
    if (!sinedd::platform::holdMemoryReserve()) return sinedd::endOutOfMemoryBeforeTheRun();
    try {
        // Before the signal handlers' own descriptors: a closed standard stream is opened on
        // /dev/null first, so that nothing else lands on descriptors 0 to 2.
        sinedd::platform::openClosedStandardStreams();
        sinedd::platform::installSignalHandlers();
    } catch (const std::bad_alloc&) {
        sinedd::platform::releaseMemoryReserve();
        return sinedd::endOutOfMemoryBeforeTheRun();
    }
    return sinedd::runProgram();
}
