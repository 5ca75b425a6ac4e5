// Asserting that a step ends the process with an exit code, failing differently for a step
// that returns, one that raises an error or throws something else, and another exit code.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "core/errors.hpp"
#include "core/run_end.hpp"

namespace sinedd::testing {

template <class Step>
::testing::AssertionResult endsWithExitCode(int expected, Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const ProcessEnd& end) {
        if (end.exitCode == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "ended with exit code " << end.exitCode << ", expected " << expected;
    } catch (const RunError& error) {
        return ::testing::AssertionFailure() << "raised error " << error.number << ", expected the end with "
                                             << expected;
    } catch (...) {
        return ::testing::AssertionFailure() << "threw something else than the end, expected exit code " << expected;
    }
    return ::testing::AssertionFailure() << "returned, expected the end with exit code " << expected;
}

}  // namespace sinedd::testing

#define EXPECT_ENDS_WITH(code, ...) EXPECT_TRUE(::sinedd::testing::endsWithExitCode((code), [&] { __VA_ARGS__; }))
