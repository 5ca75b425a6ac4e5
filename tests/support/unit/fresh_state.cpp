// Every unit test starts from the state of a process that has not begun its run, whatever the
// tests before it left behind and in whatever order they run: each layer's process-wide state
// is reset before each test.
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "core/errors.hpp"
#include "driver/error_trap.hpp"
#include "files/file_table.hpp"
#include "platform/host.hpp"

namespace sinedd::testing {
namespace {

void resetEveryLayer() {
    resetErrors();
    platform::resetHost();
    resetFileTable();
    resetConsole({});
    resetErrorTrap();
}

struct FreshState : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resetEveryLayer(); }
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
    return true;
}();

}  // namespace
}  // namespace sinedd::testing
