// The PNG writer pool: numbered frames written as PNG files into one folder
// by a few threads at once, FOLDER/frame_000000.png, frame_000001.png, ... in
// the order they were added, each frame scaled up pixel by pixel
// (upscale.h). The caller renders on while the threads compress: Add copies
// the frame and waits only while two frames per thread are queued. The
// first write that fails is the pool's failure (exit code 4, its reason with
// the folder named as the user gave it); no frame is written after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/output_error.h"

// Whether `name` is one the pool writes ("frame_" digits ".png").
bool IsFramePng(const char* name);

class PngWriterPool {
 public:
  // Writes into `folder`, named `shownAs` in messages, at 640*scale x 480*scale.
  PngWriterPool(std::string folder, std::string shownAs, int scale);
  ~PngWriterPool() { Cancel(); }
  PngWriterPool(const PngWriterPool&) = delete;
  PngWriterPool& operator=(const PngWriterPool&) = delete;

  // Starts `threads` writers (at least one).
  void Start(int threads);
  // Queues the next 640x480 frame (copied). False once a write has failed.
  bool Add(const uint32_t* frame, OutputError* error);
  // Waits until every queued frame is written; false when one failed.
  bool Finish(OutputError* error);
  // Drops the frames still queued and stops the threads.
  void Cancel();

 private:
  struct Job {
    int64_t index = 0;
    std::vector<uint32_t> pixels;
  };
  void Work();
  void Join();

  std::string folder_, shownAs_;
  int scale_;
  int64_t added_ = 0;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, roomy_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  bool failed_ = false;
  OutputError failure_;
};
