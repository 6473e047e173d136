// The frame loop's spectrum fetch allocates nothing: every operator new made
// on the calling thread while it runs is counted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "tools/testtracks/test_tracks.h"
#include "platform/api/bass.h"

namespace {
// Per thread, so the count needs no lock and other threads' allocations stay out of it.
thread_local long allocations = 0;
}  // namespace

// The default operator new[] forwards here, so arrays count too; direct malloc calls and
// over-aligned news do not.
void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like exhaustion, so zero bytes become one.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(AudioLibraryFetch, AllocatesNothing) {
  using namespace audiotest;
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  TempDir dir;
  const std::string path = dir.File("a.ogg");
  ASSERT_TRUE(WriteFile(path, EncodeOgg(44100, 2, 22050, [](int, size_t f) {
    return Tone(30, 0.5, 44100, f);
  })));
  ASSERT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), TRUE);
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  ASSERT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
  std::vector<float> spectrum(1024);
  BASS_ChannelGetData(stream, spectrum.data(), BASS_DATA_FFT2048);  // warm up
  // Taken after the warm-up fetch, so anything allocated once on first use is left out.
  const long before = allocations;
  for (int i = 0; i < 50; ++i) {
    // 1024 floats of 4 bytes each make 4096.
    EXPECT_EQ(BASS_ChannelGetData(stream, spectrum.data(), BASS_DATA_FFT2048), 4096u);
    // The pauses spread the 50 fetches over at least 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(allocations - before, 0) << "allocations in 50 fetches";
  BASS_Free();
  unsetenv("SDL_AUDIODRIVER");
}
