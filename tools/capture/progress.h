// The progress line on standard error while capture runs: a bar, the frames
// done of all, the rate and the time left, redrawn at most ten times a
// second, and only when asked for (not --quiet, standard error a terminal).
#pragma once

#include <chrono>
#include <cstdint>

class Progress {
 public:
  Progress(bool shown, int64_t total);
  ~Progress() { End(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // From now on the rate is counted.
  void Start();
  // `done` frames of the total are done.
  void Update(int64_t done);
  // Ends the line; nothing is drawn after it.
  void End();
  // Seconds since Start.
  double Seconds() const;

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  int64_t total_;
  Clock::time_point start_;
  Clock::time_point last_{};
};
