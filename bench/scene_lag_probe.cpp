// The lag between a scene change on screen and its musical event at the
// output, for one run of the real show (bench/scene_lag.sh):
//
//   scene_lag_probe [--steady] PIPE TRACK
//
// PIPE is the named pipe the show's SDL disk audio driver writes into
// (SDL_DISKAUDIOFILE); the probe reads it as it comes and stamps each read
// with the clock. The disk driver writes each buffer the moment it has it,
// so that is when the sound would be heard. The output is silence until the
// track starts, then the track sample for sample: its frame n is at the
// output's frame (first sound) - (the track's own first sound) + n.
//
// --steady: PIPE is a recording of a sound server's sink (its monitor, by
// parec) that keeps real time; a read comes some time after its samples
// were played, so a frame's time is taken from the reads that came soonest:
// the least of (a read's time - the frames up to its end / 44100), plus the
// frame / 44100. The recording may begin after the track: a loud stretch of
// it is found in the track, and the output is compared with the track at
// 16 bits.
//
// Once the show's picture is on screen the caller writes its top-left
// corner, "X Y", to standard input (the picture at 1:1: a window, or the
// 640x480 full-screen mode). The probe then reads the 64 rows of the screen
// where pictures 1 and 2 differ most, as fast as the X server gives them,
// and finds the moment picture 2 comes: the first update of the screen of
// the rise from picture 1's level towards picture 2's.
//
// When the show ends (the pipe's writer closes), it prints two lines:
//   writes N late K longest MS whole yes|no
//   lag MS track MS screen MS drop MS
// The first is what a loaded machine did to the output. late: the writes
// that came more than 46 ms (two device buffers, what a sound card holds at
// SDL's buffer size) after the one before, so that a device with that much
// buffered would have run dry (a read that brings more than one buffer at
// once was waiting for the probe, not late); longest: the longest such
// wait; whole: whether the output is the track sample for sample as far as
// it goes (no: the library ran short, a gap).
// The second: lag, the drop (the track's 9.333 s) heard minus picture 2 on
// screen, in ms; track, the same with the drop where a device that plays
// exactly in real time puts it, 9333 ms after the first sample (SDL's disk
// driver keeps no exact time: it sleeps whole milliseconds between its
// 23.2 ms buffers, and wakes late on a loaded machine); screen and drop,
// each after the track's first sample was heard.
// Exit code 1 when it could not measure (the reason on standard error).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/audio_analysis.h"
#include "pictures/pictures.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDropSeconds = 9.333;  // the musical event of the change to picture 2
constexpr int kStripeRows = 64;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Read {
  size_t firstFrame;
  Clock::time_point at;
};

struct Audio {
  std::vector<float> samples;  // interleaved stereo, all the output
  std::vector<Read> reads;
  std::atomic<bool> ended{false};
};

void ReadPipe(const char* path, Audio* audio) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    audio->ended = true;
    return;
  }
  std::vector<char> buffer(65536);
  std::vector<char> pending;
  size_t frames = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    const Clock::time_point at = Clock::now();
    if (n <= 0) break;
    pending.insert(pending.end(), buffer.begin(), buffer.begin() + n);
    const size_t whole = pending.size() / 8;
    if (whole == 0) continue;
    audio->reads.push_back({frames, at});
    const size_t old = audio->samples.size();
    audio->samples.resize(old + whole * 2);
    std::memcpy(audio->samples.data() + old, pending.data(), whole * 8);
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(whole * 8));
    frames += whole;
  }
  close(fd);
  audio->ended = true;
}

// When the output's frame `frame` was heard: on a steady output from the
// reads that came soonest; else its read's time plus its place in it.
bool steady = false;

bool FrameTime(const Audio& audio, int64_t frame, Clock::time_point* at) {
  auto frames = [](double n) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / kSampleRate));
  };
  if (steady) {
    if (audio.reads.empty()) return false;
    Clock::time_point zero = Clock::time_point::max();
    for (size_t i = 0; i < audio.reads.size(); ++i) {
      const size_t end =
          i + 1 < audio.reads.size() ? audio.reads[i + 1].firstFrame : audio.samples.size() / 2;
      zero = std::min(zero, audio.reads[i].at - frames(double(end)));
    }
    *at = zero + frames(double(frame));
    return true;
  }
  if (frame < 0) return false;
  auto it = std::upper_bound(audio.reads.begin(), audio.reads.end(), size_t(frame),
                             [](size_t f, const Read& r) { return f < r.firstFrame; });
  if (it == audio.reads.begin()) return false;
  --it;
  *at = it->at + frames(double(size_t(frame) - it->firstFrame));
  return true;
}

size_t FirstSound(const std::vector<float>& samples) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i] != 0.0f) return i / 2;
  return samples.size() / 2;
}

struct Sample {
  Clock::time_point at;
  double score;  // 0: picture 1's greys, 1: picture 2's
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--steady") == 0) {
    steady = true;
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: scene_lag_probe [--steady] PIPE TRACK\n");
    return 2;
  }
  // The track, from its decoder: its own first sound, and its samples.
  size_t trackFirst = 0;
  std::vector<float> track;
  {
    OggDecoder decoder;
    std::string error;
    if (!decoder.Open(argv[2], &error)) {
      std::fprintf(stderr, "scene_lag_probe: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::vector<float> block(size_t(kSampleRate) * 2);
    for (;;) {
      const size_t n = decoder.Read(block.data(), block.size() / 2);
      track.insert(track.end(), block.begin(), block.begin() + ptrdiff_t(n * 2));
      if (n < block.size() / 2) break;
    }
    trackFirst = FirstSound(track);
  }
  Audio audio;
  std::thread reader(ReadPipe, argv[1], &audio);

  // Where pictures 1 and 2 differ most: the stripe of 64 rows with the largest
  // difference, and in it the pixels that differ by 64 greys or more.
  static GreyPicture pictures[kPictureCount];
  DecodePictureSet(pictures);
  const uint32_t* p1 = pictures[0];
  const uint32_t* p2 = pictures[1];
  int bestTop = 0;
  double bestSum = -1;
  for (int top = 0; top + kStripeRows <= kFrameHeight; top += 8) {
    double sum = 0;
    for (int i = top * kFrameWidth; i < (top + kStripeRows) * kFrameWidth; ++i)
      sum += std::abs(int(p2[i]) - int(p1[i]));
    if (sum > bestSum) bestSum = sum, bestTop = top;
  }
  std::vector<int> points;
  for (int i = bestTop * kFrameWidth; i < (bestTop + kStripeRows) * kFrameWidth; ++i)
    if (std::abs(int(p2[i]) - int(p1[i])) >= 64) points.push_back(i - bestTop * kFrameWidth);

  // Ends the reading where the show never opened the pipe (its reader then
  // still waits in open): a writer that comes and goes lets it through.
  auto endReading = [&] {
    const int fd = open(argv[1], O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    reader.join();
  };
  int x = 0, y = 0;
  if (!(std::cin >> x >> y)) {
    std::fprintf(stderr, "scene_lag_probe: no picture position on standard input\n");
    endReading();
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "scene_lag_probe: cannot open the display\n");
    endReading();
    return 1;
  }
  std::vector<Sample> samples;
  samples.reserve(1 << 20);
  const Window root = DefaultRootWindow(display);
  while (!audio.ended) {
    XImage* image = XGetImage(display, root, x, y + bestTop, kFrameWidth, kStripeRows, AllPlanes,
                              ZPixmap);
    const Clock::time_point at = Clock::now();
    if (!image) break;
    double score = 0, weight = 0;
    for (int i : points) {
      const unsigned long pixel = XGetPixel(image, i % kFrameWidth, i / kFrameWidth);
      const double grey =
          double((pixel & 0xff) + ((pixel >> 8) & 0xff) + ((pixel >> 16) & 0xff)) / 3;
      const double d = double(p2[size_t(bestTop * kFrameWidth + i)]) -
                       double(p1[size_t(bestTop * kFrameWidth + i)]);
      score += (grey - double(p1[size_t(bestTop * kFrameWidth + i)])) * (d > 0 ? 1 : -1);
      weight += std::abs(d);
    }
    XDestroyImage(image);
    samples.push_back({at, weight > 0 ? score / weight : 0});
  }
  XCloseDisplay(display);
  reader.join();

  // The output's frame of the track's frame 0 (before the output's first
  // frame where a recording began after the track).
  int64_t start = 0;
  const size_t outFrames = audio.samples.size() / 2;
  if (!steady) {
    const size_t outFirst = FirstSound(audio.samples);
    if (outFirst >= outFrames || outFirst < trackFirst) {
      std::fprintf(stderr, "scene_lag_probe: the output holds no sound of the track\n");
      return 1;
    }
    start = int64_t(outFirst - trackFirst);
  } else {
    // A loud stretch of the recording, a quarter of the way in or later, found
    // in the track: at 16 bits each sample within two steps. Two seconds of
    // it, as the track repeats whole bars sample for sample.
    constexpr size_t kMatch = 88200;
    constexpr float kStep = 2.0f / 32768;
    size_t m0 = outFrames / 4;
    while (m0 + kMatch < outFrames && std::abs(audio.samples[m0 * 2]) < 0.05f) ++m0;
    bool found = false;
    for (size_t p = 0; !found && m0 + kMatch < outFrames && p + kMatch <= track.size() / 2; ++p) {
      size_t k = 0;
      while (k < kMatch * 2 && std::abs(audio.samples[m0 * 2 + k] - track[p * 2 + k]) <= kStep) ++k;
      if (k == kMatch * 2) {
        start = int64_t(m0) - int64_t(p);
        found = true;
      }
    }
    if (!found) {
      std::fprintf(stderr, "scene_lag_probe: the recording holds no stretch of the track\n");
      return 1;
    }
  }
  const int64_t dropFrame = start + std::lround(kDropSeconds * kSampleRate);
  Clock::time_point t0, drop;
  if (!FrameTime(audio, start, &t0) || !FrameTime(audio, dropFrame, &drop) ||
      dropFrame < 0 || size_t(dropFrame) >= outFrames) {
    std::fprintf(stderr, "scene_lag_probe: the show ended before the drop was heard\n");
    return 1;
  }
  // The writes: late ones, and whether the output is the track as far as it goes.
  int late = 0;
  double longest = 0;
  for (size_t i = 1; i < audio.reads.size(); ++i) {
    const size_t frames = (i + 1 < audio.reads.size() ? audio.reads[i + 1].firstFrame
                                                       : audio.samples.size() / 2) -
                          audio.reads[i].firstFrame;
    const double gap = Ms(audio.reads[i].at - audio.reads[i - 1].at);
    if (frames > 1024) continue;  // it waited for the probe
    longest = std::max(longest, gap);
    if (gap > 46.0) ++late;
  }
  bool whole = !steady;  // a recording's own start and end are not the track's
  const size_t skip = start < 0 ? size_t(-start) : 0;
  for (size_t i = size_t(std::max<int64_t>(start, 0)) * 2, j = skip * 2;
       whole && i < audio.samples.size() && j < track.size(); ++i, ++j) {
    if (std::abs(audio.samples[i] - track[j]) > (steady ? 2.0f / 32768 : 1e-6f)) {
      whole = false;
      break;
    }
  }
  std::printf("writes %zu late %d longest %.1f whole %s\n", audio.reads.size(), late, longest,
              steady ? "-" : whole ? "yes" : "no");
  std::fflush(stdout);

  // Picture 1's level before the drop, picture 2's after it (the highest
  // and the middle reads of each stretch).
  auto level = [&](double from, double to, bool highest) {
    std::vector<double> v;
    for (const Sample& s : samples) {
      const double ms = Ms(s.at - drop);
      if (ms >= from && ms < to) v.push_back(s.score);
    }
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    return highest ? v.back() : v[v.size() / 2];
  };
  // Wide enough for a lag of a second either way.
  const double before = level(-2000, -1200, true);
  const double after = level(900, 1400, false);
  if (!(after - before > 0.05)) {
    std::fprintf(stderr,
                 "scene_lag_probe: no change to picture 2 seen near the drop (%.3f before, %.3f "
                 "after, %zu reads of the screen)\n",
                 before, after, samples.size());
    return 1;
  }
  if (const char* trace = std::getenv("SCENE_LAG_TRACE")) {
    // Every read of the screen near the drop, for a look: ms from the drop, score.
    if (FILE* f = std::fopen(trace, "w")) {
      for (const Sample& s : samples) {
        const double ms = Ms(s.at - drop);
        if (ms > -300 && ms < 300) std::fprintf(f, "%.2f %.4f\n", ms, s.score);
      }
      std::fclose(f);
    }
  }
  // The screen's updates (reads that differ from the one before). The change
  // is found where the score has come a quarter of the way, then followed
  // back through the updates that each rose more than twice the most one
  // update moved before the drop (the lines' own motion): the first of them
  // is the first frame of picture 2. (The effect brings the picture in over
  // a few frames: at 60 frames/s the quarter comes two or three frames after
  // the first.)
  std::vector<Sample> updates;
  for (const Sample& s : samples)
    if (updates.empty() || s.score != updates.back().score) updates.push_back(s);
  double noise = 0;
  for (size_t i = 1; i < updates.size(); ++i) {
    const double ms = Ms(updates[i - 1].at - drop);
    if (ms >= -2000 && Ms(updates[i].at - drop) < -1200)
      noise = std::max(noise, std::abs(updates[i].score - updates[i - 1].score));
  }
  const double threshold = before + 0.25 * (after - before);
  size_t crossing = updates.size();
  for (size_t i = 0; i < updates.size(); ++i) {
    if (Ms(updates[i].at - drop) < -1200) continue;
    if (updates[i].score > threshold) {
      crossing = i;
      break;
    }
  }
  if (crossing == updates.size()) {
    std::fprintf(stderr, "scene_lag_probe: the change was not found\n");
    return 1;
  }
  auto rise = [&](size_t i) {
    return i > 0 && updates[i].score - updates[i - 1].score > 2 * noise;
  };
  size_t first = crossing;  // the first update of the rise
  while (first > 0 && Ms(updates[first - 1].at - drop) >= -1200 && rise(first - 1)) --first;
  const Sample* change = &updates[first];
  const double screen = Ms(change->at - t0);
  std::printf("lag %.1f track %.1f screen %.1f drop %.1f\n", Ms(drop - change->at),
              kDropSeconds * 1000 - screen, screen, Ms(drop - t0));

  return 0;
}
