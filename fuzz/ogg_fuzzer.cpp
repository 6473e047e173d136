// The audio layer's decoding path on arbitrary bytes: OggDecoder opens them
// (from memory, or as a file through a memfd), reads until the end or a bound
// in blocks of a size the input chooses, maybe rewinds and reads again, and
// every 2048 decoded frames go through MagnitudeSpectrum2048 as the spectrum
// fetch takes them (the mono mix). Checked: nothing is written past the block
// asked for, every sample is finite and within the documented limit, every
// magnitude finite, not negative and within what such samples can give.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/audio_analysis.h"

namespace {

constexpr size_t kMaxFrames = 1 << 16;  // about 1.5 s of output per pass
constexpr float kCanary = -12345.5f;
constexpr float kSampleLimit = 4.0f;
// |X[k]| <= sum of the window (1024) times the largest sample, times 2 / 1024.
constexpr float kSpectrumLimit = 2.0f * kSampleLimit * 1.0001f;

[[noreturn]] void Fail(const char* what, double a = 0, double b = 0) {
  std::fprintf(stderr, "ogg fuzzer: %s (%g, %g)\n", what, a, b);
  std::abort();
}

void CheckSpectrum(const float* mono) {
  float spectrum[1024 + 4];
  for (float& v : spectrum) v = kCanary;
  MagnitudeSpectrum2048(mono, spectrum);
  for (int k = 0; k < 1024; ++k)
    if (!std::isfinite(spectrum[k]) || spectrum[k] < 0.0f || spectrum[k] > kSpectrumLimit)
      Fail("magnitude out of range", k, spectrum[k]);
  for (int k = 1024; k < 1028; ++k)
    if (spectrum[k] != kCanary) Fail("spectrum written past bin 1023", k);
}

// Reads until the end or kMaxFrames, `block` frames at a time.
size_t ReadThrough(OggDecoder& decoder, size_t block) {
  std::vector<float> buffer(block * 2 + 8);
  std::vector<float> mono(2048);
  size_t monoFill = 0, total = 0;
  while (total < kMaxFrames) {
    std::fill(buffer.begin(), buffer.end(), kCanary);
    const size_t got = decoder.Read(buffer.data(), block);
    if (got > block) Fail("Read returned more frames than asked", double(got), double(block));
    for (size_t i = got * 2; i < buffer.size(); ++i)
      if (buffer[i] != kCanary) Fail("Read wrote past the frames it returned", double(i));
    for (size_t f = 0; f < got; ++f) {
      const float l = buffer[f * 2], r = buffer[f * 2 + 1];
      if (!std::isfinite(l) || !std::isfinite(r) || std::fabs(l) > kSampleLimit ||
          std::fabs(r) > kSampleLimit)
        Fail("sample out of range", l, r);
      mono[monoFill++] = 0.5f * (l + r);
      if (monoFill == mono.size()) {
        CheckSpectrum(mono.data());
        monoFill = 0;
      }
    }
    total += got;
    if (got < block) break;  // the end
  }
  if (monoFill > 0) {  // the last, partial window, padded with silence
    std::fill(mono.begin() + ptrdiff_t(monoFill), mono.end(), 0.0f);
    CheckSpectrum(mono.data());
  }
  return total;
}

// The bytes as a regular file without touching the disk.
int MemoryFile(const std::vector<uint8_t>& bytes) {
  const int fd = memfd_create("fuzz.ogg", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += size_t(n);
  }
  return fd;
}

}  // namespace

// libvorbisfile 1.3.7 loses a few bytes of its own (a list of serial numbers)
// when it gives up on some damaged chained files inside ov_open_callbacks; it
// has already cleared the file then and nothing points to them. On other
// damaged chains it loses a whole stream header (a vorbis_info with its
// codebooks) the same way; the fast unwinder stops inside libvorbis there,
// so that library is named too. The leak check of our own code runs in the
// test suite's sanitizer build.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbisfile.so\nleak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  static constexpr size_t kBlocks[] = {1024, 1, 37, 4096};
  const size_t block = kBlocks[(flags >> 2) & 3];
  const bool asFile = flags & 1;
  const bool rewind = flags & 2;
  // An exact-size copy, so that a read past the end meets a red zone.
  const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();

  OggDecoder decoder;
  std::string error;
  bool opened = false;
  int fd = -1;
  if (asFile) {
    fd = MemoryFile(bytes);
    if (fd < 0) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    opened = decoder.Open(path.c_str(), &error);
  } else {
    opened = decoder.OpenMemory(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &error);
  }
  if (!opened) {
    if (error.empty()) Fail("refused without a reason");
    float probe[8] = {kCanary, kCanary, kCanary, kCanary, kCanary, kCanary, kCanary, kCanary};
    if (decoder.Read(probe, 4) != 0 || probe[0] != kCanary) Fail("read from a refused source");
    if (decoder.sourceRate() != 0 || decoder.sourceChannels() != 0) Fail("format of nothing");
  } else {
    const int rate = decoder.sourceRate(), channels = decoder.sourceChannels();
    if (rate < 1000 || rate > 384000 || channels < 1 || channels > 255)
      Fail("opened an unsupported format", rate, channels);
    const double length = decoder.lengthSeconds();
    if (!(length == -1.0 || (length >= 0.0 && std::isfinite(length)))) Fail("length", length);
    const size_t first = ReadThrough(decoder, block);
    if (rewind && decoder.Rewind()) {
      const size_t second = ReadThrough(decoder, block);
      // The same source gives the same frames, unless the bound cut either.
      if (first < kMaxFrames && second < kMaxFrames && first != second)
        Fail("a second pass gave another length", double(first), double(second));
    }
    float after[4] = {kCanary, kCanary, kCanary, kCanary};
    decoder.Close();
    if (decoder.Read(after, 2) != 0 || after[0] != kCanary) Fail("read after Close");
  }
  if (fd >= 0) close(fd);
  return 0;
}
