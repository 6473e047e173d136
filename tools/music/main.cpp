// music_synth: renders the show's music track and writes it as Ogg Vorbis.
//
//   music_synth [--out st_t1.ogg] [--wav mix.wav]
//
// The mix is rendered, cleared of DC, brought to an integrated loudness of
// -14 LUFS and limited to a true peak of -2 dBFS (the encoder's own
// overshoot stays under the -1 dBFS that the file must keep), then encoded.
// The same program always writes the same bytes.
//
// Each file is written under a temporary name beside it and renamed into
// place when complete (tools/capture/atomic_output.h): a failed or stopped
// run leaves the file that was there as it was. Exit codes: 0 written, 2 a
// bad argument, 1 a file that cannot be written (one line on stderr).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/audio_analysis.h"
#include "master.h"
#include "ogg_writer.h"
#include "tools/capture/atomic_output.h"
#include "track.h"

namespace {

constexpr double kTargetLufs = -14.0;
constexpr double kCeilingDb = -2.0;
constexpr float kVorbisQuality = 0.5f;

double Db(double linear) { return 20.0 * std::log10(linear); }

bool WriteWav(const std::string& path, const music::Stereo& audio) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; std::fwrite(b, 1, 4, f); };
  auto u16 = [&](uint16_t v) { unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)}; std::fwrite(b, 1, 2, f); };
  uint32_t bytes = static_cast<uint32_t>(audio.Frames() * 4);
  std::fwrite("RIFF", 1, 4, f); u32(36 + bytes); std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16); u16(1); u16(2); u32(kSampleRate); u32(kSampleRate * 4); u16(4); u16(16);
  std::fwrite("data", 1, 4, f); u32(bytes);
  for (size_t i = 0; i < audio.Frames(); ++i) {
    for (float s : {audio.left[i], audio.right[i]}) {
      long v = std::lround(std::fmax(-1.0, std::fmin(1.0, s)) * 32767.0);
      u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "st_t1.ogg", wav;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) wav = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--out file.ogg] [--wav file.wav]\n", argv[0]);
      return 2;
    }
  }

  music::Stereo mix = music::RenderTrack();
  music::HighPassInPlace(mix, 20.0);
  const double ceiling = std::pow(10.0, kCeilingDb / 20.0);

  // The limiter takes off a little loudness, so the gain is found in a few
  // rounds of measuring the limited result.
  double gain = std::pow(10.0, (kTargetLufs - music::IntegratedLoudness(mix)) / 20.0);
  music::Stereo mastered;
  double loudness = 0.0;
  for (int round = 0; round < 4; ++round) {
    mastered = music::GainAndLimit(mix, gain, ceiling, 0.08);
    loudness = music::IntegratedLoudness(mastered);
    if (std::fabs(loudness - kTargetLufs) < 0.02) break;
    gain *= std::pow(10.0, (kTargetLufs - loudness) / 20.0);
  }
  std::printf("mastering gain %.2f dB, loudness %.2f LUFS, true peak %.2f dBFS, sample peak %.2f dBFS\n",
              Db(gain), loudness, Db(music::TruePeak(mastered)), Db(music::SamplePeak(mastered)));

  OutputError error;
  const auto wavWriter = [&](const std::string& partial, std::string* why) {
    if (WriteWav(partial, mastered)) return true;
    *why = "writing it failed";
    return false;
  };
  const auto oggWriter = [&](const std::string& partial, std::string* why) {
    return music::WriteOggVorbis(partial, mastered, kVorbisQuality, "st_t1", why);
  };
  if ((!wav.empty() && !WriteFileAtomically(wav, wavWriter, &error)) ||
      !WriteFileAtomically(out, oggWriter, &error)) {
    std::fprintf(stderr, "music_synth: %s\n", error.message.c_str());
    return 1;
  }
  std::printf("wrote %s (%.1f s)\n", out.c_str(), mastered.Frames() / double(kSampleRate));
  return 0;
}
