// The frame hashes of --hashes, at the speed of rendering. FNV-1a is one
// long chain of multiplications that no single core runs faster than about
// 1.5 ms a frame, so each frame is copied and hashed on one of a few worker
// threads while the next frames render; the hashes come back in frame order,
// on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FrameHasher {
 public:
  // Called on the caller's thread, in frame order; false stops the run.
  using Emit = std::function<bool(int64_t frame, int32_t elapsed, uint64_t hash)>;

  // `workers` threads (0: every frame is hashed at once, on the caller's
  // thread). When the threads or their frames' memory cannot be had, the
  // hasher works as with 0.
  FrameHasher(int workers, Emit emit);
  ~FrameHasher();
  FrameHasher(const FrameHasher&) = delete;
  FrameHasher& operator=(const FrameHasher&) = delete;

  // Hands over frame `frame` (640x480 words, copied). Emits every hash
  // that is ready, waiting while all slots are taken. False once an Emit
  // returned false.
  bool Add(int64_t frame, int32_t elapsed, const uint32_t* pixels);
  // Waits for the hashes still out and emits them. False as Add.
  bool Finish();

 private:
  struct Slot {
    std::vector<uint32_t> pixels;
    int64_t frame = -1;
    int32_t elapsed = 0;
    uint64_t hash = 0;
    enum class State { Free, Queued, Hashing, Done } state = State::Free;
  };
  void Work();
  // Tells the workers to stop and joins them.
  void StopWorkers();
  // Emits the hashes that are done, in order; with `wait`, waits for the
  // next one first. Called with the lock held.
  bool EmitReady(std::unique_lock<std::mutex>& lock, bool wait);

  Emit emit_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable queued_, done_;
  int64_t nextToEmit_ = 0;   // slot index nextToEmit_ % slots holds it
  int64_t nextToHash_ = 0;
  int64_t added_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
};
