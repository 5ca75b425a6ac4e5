// Asserting that a step raises an error number, failing differently for no error, another
// exception, or another number.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "core/errors.hpp"

namespace sinedd::testing {

// Runs the step once and turns each outcome into a result instead of letting an exception out.
// With 5 expected, a RunError numbered 6 fails with "raised error 6, expected 5".
template <class Step>
::testing::AssertionResult raisesError(int expected, Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const RunError& error) {
        if (error.number == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised error " << error.number << ", expected " << expected;
    } catch (...) {
        return ::testing::AssertionFailure() << "threw something that is not a RunError, expected error "
                                             << expected;
    }
    return ::testing::AssertionFailure() << "raised nothing, expected error " << expected;
}

}  // namespace sinedd::testing

// The variadic part lets a step contain commas outside parentheses; it runs in a lambda that
// captures by reference, so its changes to locals remain.
#define EXPECT_RAISES(number, ...) EXPECT_TRUE(::sinedd::testing::raisesError((number), [&] { __VA_ARGS__; }))
// Unlike the form above, a failure here also leaves the current function.
#define ASSERT_RAISES(number, ...) ASSERT_TRUE(::sinedd::testing::raisesError((number), [&] { __VA_ARGS__; }))
