#include "driver/run.hpp"
#include "platform/signals.hpp"
#include "platform/standard_output.hpp"

int main() {
    // Before the signal handlers' own descriptors: a closed standard stream is opened on
    // /dev/null first, so that nothing else lands on descriptors 0 to 2.
    sinedd::platform::openClosedStandardStreams();
    sinedd::platform::installSignalHandlers();
    return sinedd::runProgram();
}
