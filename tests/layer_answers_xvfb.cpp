// The SDL layer's run of the answers table under an X server of its own.
#include <gtest/gtest.h>

#include "win32_xvfb.h"

namespace {
::testing::Environment* const server = ::testing::AddGlobalTestEnvironment(new xvfb::Server);
}  // namespace
