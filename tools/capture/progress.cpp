// The progress line on standard error (see progress.h).

#include "tools/capture/progress.h"

#include <cinttypes>
#include <cstdio>

// Redraws one status line in place by starting it with a carriage return, with the rate and time
// left worked out from the frames done since Start.
Progress::Progress(bool shown, int64_t total) : shown_(shown), total_(total), start_(Clock::now()) {}

void Progress::Start() { start_ = Clock::now(); }

void Progress::Update(int64_t done) {
  if (!shown_) return;
  const auto now = Clock::now();
  // The last frame skips the 100 ms limit, so the line ends on the full count.
  if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double fps = seconds > 0 ? double(done) / seconds : 0.0;
  const double left = fps > 0 ? double(total_ - done) / fps : 0.0;
  constexpr int kBar = 24;
  // 60 of 240 frames fill 60 * 24 / 240 = 6 cells; a total of 0 gives a full bar instead of a
  // division by zero.
  const int filled = total_ > 0 ? int(done * kBar / total_) : kBar;
  char bar[kBar + 1];
  for (int i = 0; i < kBar; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBar] = '\0';
  const int l = int(left + 0.5);
  std::fprintf(stderr, "\rcapture [%s] %" PRId64 "/%" PRId64 " frames  %6.1f fps  %d:%02d left ",
               bar, done, total_, fps, l / 60, l % 60);
  std::fflush(stderr);
}

void Progress::End() {
  if (shown_) std::fputc('\n', stderr);
  // A second End, such as the destructor's, then prints no further newline.
  shown_ = false;
}

double Progress::Seconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}
