// How many worker threads capture's pools start (the hashes of --hashes, the
// PNG writers): one core is left to the rendering; at least one, at most 8.
#pragma once

#include <algorithm>
#include <thread>

inline int WorkerThreadsForThisMachine() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, 8);
}
