// Numbered PNG frames written into one folder by a few threads (see png_writer_pool.h).

#include "tools/capture/png_writer_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "linefield/line_field.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/upscale.h"
#include "tools/pngwriter/png_writer.h"

bool IsFramePng(const char* name) {
  if (std::strncmp(name, "frame_", 6) != 0) return false;
  const char* p = name + 6;
  if (!*p) return false;
  while (*p >= '0' && *p <= '9') ++p;
  // At least one digit is needed, so frame_.png does not match. More than six are accepted, as
  // frame 1000000 gets seven.
  return p != name + 6 && std::strcmp(p, ".png") == 0;
}

PngWriterPool::PngWriterPool(std::string folder, std::string shownAs, int scale)
    : folder_(std::move(folder)), shownAs_(std::move(shownAs)), scale_(scale) {}

void PngWriterPool::Start(int threads) {
  for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { Work(); });
}

bool PngWriterPool::Add(const uint32_t* frame, OutputError* error) {
  if (threads_.empty()) return Fail(error, kExitInternal, "the frames' folder is not open");
  Job job;
  // The number is taken on the caller's thread and without the lock, so frames must come from one
  // thread. The files may then be finished in any order.
  job.index = added_++;
  job.pixels.assign(frame, frame + kFramePixels);
  std::unique_lock<std::mutex> lock(mutex_);
  // With 4 threads, up to 8 frames wait in the queue; beyond that the caller is held back. A
  // failure ends the wait too.
  roomy_.wait(lock, [this] { return queue_.size() < 2 * threads_.size() || failed_; });
  if (failed_) return Fail(error, failure_.exitCode, failure_.message);
  queue_.push_back(std::move(job));
  ready_.notify_one();
  return true;
}

bool PngWriterPool::Finish(OutputError* error) {
  Join();
  // The threads are joined by now, so failed_ can be read without the lock.
  if (failed_) return Fail(error, failure_.exitCode, failure_.message);
  return true;
}

void PngWriterPool::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }
  Join();
}

void PngWriterPool::Work() {
  std::vector<uint32_t> scaled;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      // A stop alone does not end the thread: frames queued before Join are still taken first.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      roomy_.notify_one();
      // After a failure the rest of the queue is taken and dropped unwritten.
      if (failed_) continue;
    }
    const uint32_t* pixels = job.pixels.data();
    if (scale_ > 1) {
      scaled.resize(size_t(kFramePixels) * scale_ * scale_);
      UpscaleWords(job.pixels.data(), scale_, scaled.data());
      pixels = scaled.data();
    }
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(job.index));
    std::string why;
    if (!WritePngRgb(folder_ + name, pixels, kFrameWidth * scale_, kFrameHeight * scale_, &why)) {
      // Saved before the lock and the string work below can change errno.
      const int e = errno;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failed_) {
        failed_ = true;
        failure_.exitCode = kExitOutput;
        failure_.message = "cannot write frames into '" + shownAs_ + "': " +
                           ReplaceAll(why, folder_, shownAs_);
        // A full disk or a file that is too large is named when the writer's own text leaves it
        // out.
        if (why.find(std::strerror(e)) == std::string::npos && (e == ENOSPC || e == EFBIG))
          failure_.message += " (" + std::string(std::strerror(e)) + ")";
      }
      roomy_.notify_all();
    }
  }
}

// Lets the threads write what is queued, then joins them.
void PngWriterPool::Join() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  // With the list empty and the flag down, a second Join has nothing to wait for and Start can be
  // used again.
  stopping_ = false;
}
