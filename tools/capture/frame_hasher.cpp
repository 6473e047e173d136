// The frame hashes of --hashes, on worker threads, emitted in frame order (see frame_hasher.h).

#include "tools/capture/frame_hasher.h"

#include "linefield/frame_hash.h"
#include "linefield/line_field.h"

FrameHasher::FrameHasher(int workers, Emit emit) : emit_(std::move(emit)) {
  if (workers <= 0) return;
  // Two frames in hand per worker keep every worker busy while the
  // caller waits for the oldest.
  try {
    slots_.resize(static_cast<size_t>(workers) * 2);
    for (Slot& slot : slots_) slot.pixels.resize(kFramePixels);
    for (int i = 0; i < workers; ++i) threads_.emplace_back(&FrameHasher::Work, this);
  } catch (...) {
    // No thread (or no memory) to be had: the workers that did start are
    // stopped, and every frame is hashed on the caller's thread. The hashes
    // and their order are the same either way.
    StopWorkers();
    threads_.clear();
    slots_.clear();
    stopping_ = false;
  }
}

void FrameHasher::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

FrameHasher::~FrameHasher() { StopWorkers(); }

void FrameHasher::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] {
      return stopping_ || (nextToHash_ < added_ &&
                           slots_[nextToHash_ % slots_.size()].state == Slot::State::Queued);
    });
    if (stopping_) return;
    Slot& slot = slots_[nextToHash_++ % slots_.size()];
    slot.state = Slot::State::Hashing;
    lock.unlock();
    const uint64_t hash = FrameHash(slot.pixels.data(), kFramePixels);
    lock.lock();
    slot.hash = hash;
    slot.state = Slot::State::Done;
    done_.notify_all();
  }
}

bool FrameHasher::EmitReady(std::unique_lock<std::mutex>& lock, bool wait) {
  if (wait && nextToEmit_ < added_) {
    done_.wait(lock, [&] { return slots_[nextToEmit_ % slots_.size()].state == Slot::State::Done; });
  }
  while (!failed_ && nextToEmit_ < added_) {
    Slot& slot = slots_[nextToEmit_ % slots_.size()];
    if (slot.state != Slot::State::Done) break;
    const int64_t frame = slot.frame;
    const int32_t elapsed = slot.elapsed;
    const uint64_t hash = slot.hash;
    slot.state = Slot::State::Free;
    ++nextToEmit_;
    lock.unlock();
    const bool ok = emit_(frame, elapsed, hash);
    lock.lock();
    if (!ok) failed_ = true;
  }
  return !failed_;
}

bool FrameHasher::Add(int64_t frame, int32_t elapsed, const uint32_t* pixels) {
  if (failed_) return false;
  if (slots_.empty()) {
    failed_ = !emit_(frame, elapsed, FrameHash(pixels, kFramePixels));
    return !failed_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!EmitReady(lock, false)) return false;
  // The slot this frame goes to is free once the frame before it in that
  // slot has been emitted.
  Slot* slot = &slots_[added_ % slots_.size()];
  if (slot->state != Slot::State::Free) {
    if (!EmitReady(lock, true)) return false;
    while (slot->state != Slot::State::Free)
      if (!EmitReady(lock, true)) return false;
  }
  lock.unlock();
  std::copy(pixels, pixels + kFramePixels, slot->pixels.begin());
  lock.lock();
  slot->frame = frame;
  slot->elapsed = elapsed;
  slot->state = Slot::State::Queued;
  ++added_;
  queued_.notify_one();
  return true;
}

bool FrameHasher::Finish() {
  if (slots_.empty()) return !failed_;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!failed_ && nextToEmit_ < added_)
    if (!EmitReady(lock, true)) return false;
  return !failed_;
}
