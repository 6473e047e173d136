// The capture program's speed, part by part: a whole pass (the track's
// spectrum at the reading, then the show's drawing), the spectrum alone, the
// scaling for the encoder, the hash of --hashes and the contact sheet's
// thumbnail. Compare a pass with 1/60 s to see how far ahead of real time the
// rendering runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "tools/capture/capture_run.h"
#include "tools/capture/contact_sheet.h"
#include "tools/capture/upscale.h"
#include "tools/capture/yuv420.h"

namespace {

// One pass at 60 fps, with the committed track when it can be opened.
void BM_CapturePass(benchmark::State& state) {
  MusicWindow music;
  if (state.range(0) != 0 && !music.Open(CAPTURE_BENCH_TRACK, nullptr)) {
    state.SkipWithError("the track cannot be opened");
    return;
  }
  CaptureRun run(60, &music);
  for (auto _ : state) {
    run.Next();
    benchmark::DoNotOptimize(run.frame());
    // Past the track's end the window is silence: start again.
    if (run.frameIndex() == 3600) run = CaptureRun(60, &music);
  }
  state.SetLabel(music.isOpen() ? "with the track" : "silent");
}
BENCHMARK(BM_CapturePass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_TrackSpectrum(benchmark::State& state) {
  MusicWindow music;
  if (!music.Open(CAPTURE_BENCH_TRACK, nullptr)) {
    state.SkipWithError("the track cannot be opened");
    return;
  }
  float spectrum[kSpectrumBins];
  int64_t n = 0;
  for (auto _ : state) {
    music.SpectrumHeardAt(SampleHeardAtFrame(n++ % 3600, 60), spectrum);
    benchmark::DoNotOptimize(spectrum);
  }
}
BENCHMARK(BM_TrackSpectrum)->Unit(benchmark::kMicrosecond);

void BM_UpscaleToRgb24(benchmark::State& state) {
  const int scale = int(state.range(0));
  std::vector<uint32_t> frame(size_t(kFramePixels), 0x123456u);
  std::vector<uint8_t> rgb(size_t(kFramePixels) * scale * scale * 3);
  for (auto _ : state) {
    UpscaleToRgb24(frame.data(), scale, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size()));
}
BENCHMARK(BM_UpscaleToRgb24)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The frame as the MP4's YUV 4:2:0 (what capture hands ffmpeg), by the
// vector code (1) and by the plain code (0).
void BM_ConvertToYuv420(benchmark::State& state) {
  std::vector<uint32_t> frame(static_cast<size_t>(kFramePixels));
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint32_t(i * 2654435761u);
  std::vector<uint8_t> out(Yuv420Bytes(1));
  for (auto _ : state) {
    if (state.range(0) != 0) {
      ConvertToYuv420(frame.data(), 1, out.data());
    } else {
      ConvertToYuv420Plain(frame.data(), 1, out.data());
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(state.range(0) != 0 ? "SSE2" : "plain");
}
BENCHMARK(BM_ConvertToYuv420)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FrameHash(benchmark::State& state) {
  std::vector<uint32_t> frame(size_t(kFramePixels), 0x123456u);
  for (auto _ : state) benchmark::DoNotOptimize(FrameHash(frame.data(), kFramePixels));
  state.SetBytesProcessed(int64_t(state.iterations()) * kFramePixels * 4);
}
BENCHMARK(BM_FrameHash)->Unit(benchmark::kMicrosecond);

void BM_Thumbnail(benchmark::State& state) {
  std::vector<uint32_t> frame(size_t(kFramePixels), 0x123456u);
  std::vector<uint32_t> thumb(size_t(kThumbWidth) * kThumbHeight);
  for (auto _ : state) {
    Thumbnail(frame.data(), thumb.data());
    benchmark::DoNotOptimize(thumb.data());
  }
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMicrosecond);

}  // namespace
