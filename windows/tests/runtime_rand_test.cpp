// On Windows the line field's generator must be the runtime's own rand: the
// same numbers from the same unseeded start. A fresh thread starts the
// runtime's per-thread generator from its initial state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "linefield/line_field.h"

TEST(RuntimeRandOnWindows, EqualsTheRuntimeLibrarysUnseededRand) {
  constexpr int kDraws = 20000;
  std::vector<int> runtime;
  runtime.reserve(kDraws);
  std::thread fresh([&runtime] {
    for (int i = 0; i < kDraws; ++i) runtime.push_back(std::rand());
  });
  fresh.join();

  const RuntimeRandState saved = GetRuntimeRandState();
  SetRuntimeRandState({});
  for (int i = 0; i < kDraws; ++i) {
    const int32_t ours = RuntimeRand();
    ASSERT_EQ(ours, runtime[i]) << "draw " << i << ": ours " << ours << ", the runtime's "
                                << runtime[i];
  }
  SetRuntimeRandState(saved);
}
