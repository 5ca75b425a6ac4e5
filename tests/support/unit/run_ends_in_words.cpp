// A step in a child process that lets out the run's own error or end says which, with its
// number, instead of "an exception of an unknown kind".
#include <string>

#include "core/errors.hpp"
#include "core/run_end.hpp"
#include "support/child.hpp"

namespace sinedd::testing {
namespace {

std::string runEndInWords() {
    try {
        throw;
    } catch (const RunError& error) {
        return "error " + std::to_string(error.number);
    } catch (const StopRequest& stop) {
        return "a stop with exit code " + std::to_string(stop.exitCode);
    } catch (const ProcessEnd& end) {
        return "the end of the run with exit code " + std::to_string(end.exitCode);
    } catch (const BreakRequest&) {
        return "a break";
    } catch (...) {
        return "";
    }
}

const bool g_registered = [] {
    describeOtherExceptionsWith(&runEndInWords);
    return true;
}();

}  // namespace
}  // namespace sinedd::testing
