// The audio library's costs on the show's thread (the spectrum fetch of every
// frame) and on its decoder thread (decoding, converting the rate).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "analysis/audio_analysis.h"
#include "platform/api/bass.h"
#include "tools/testtracks/test_tracks.h"

namespace {

std::vector<uint8_t> MusicLike(int rate, size_t frames) {
  using namespace audiotest;
  return EncodeOgg(rate, 2, frames, [rate](int ch, size_t f) {
    return Tone(40 + 7 * ch, 0.4, rate, f) + Tone(300, 0.2, rate, f) + 0.05f * Noise(f, ch);
  });
}

void BM_MagnitudeSpectrum2048(benchmark::State& state) {
  std::vector<float> mono(2048), spectrum(1024);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = audiotest::Noise(i);
  for (auto _ : state) {
    MagnitudeSpectrum2048(mono.data(), spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
  }
}
BENCHMARK(BM_MagnitudeSpectrum2048);

// A playing stream on the silent output, fetched as the frame loop does.
void BM_ChannelGetData(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  const std::vector<uint8_t> track = MusicLike(44100, 44100 * 20);
  BASS_Init(1, 44100, 0, nullptr, nullptr);
  const HSTREAM stream = BASS_StreamCreateFile(TRUE, track.data(), 0, track.size(), 0);
  BASS_ChannelPlay(stream, FALSE);
  std::vector<float> spectrum(1024);
  for (auto _ : state) {
    BASS_ChannelGetData(stream, spectrum.data(), BASS_DATA_FFT2048);
    benchmark::DoNotOptimize(spectrum.data());
  }
  BASS_Free();
  unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_ChannelGetData);

// Decoding 10 s of a track to 44100 Hz stereo; the counter is the speed in
// multiples of real time.
void BM_DecodeTrack(benchmark::State& state) {
  const int rate = int(state.range(0));
  const std::vector<uint8_t> track = MusicLike(rate, size_t(rate) * 10);
  std::vector<float> block(4096 * 2);
  OggDecoder decoder;
  for (auto _ : state) {
    decoder.OpenMemory(track.data(), track.size());
    while (decoder.Read(block.data(), 4096) == 4096) {
    }
  }
  state.counters["xRealTime"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeTrack)->Arg(44100)->Arg(48000)->Arg(22050)->Unit(benchmark::kMillisecond);

}  // namespace
