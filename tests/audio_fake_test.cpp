// The audio library's recording double: it records what the driver's tests
// look at, and answers as scripted.
#include <gtest/gtest.h>

#include <vector>

#include "platform/fake/bass_fake.h"

// Scripts the double's answers, makes one run of library calls, then checks both the answers and
// the recorded log. The script and log are shared by the whole program, so Reset comes first.
TEST(BassFake, RecordsCallsInOrderAndAnswersAsScripted) {
  bassfake::Reset();
  bassfake::SetVersion(0x00010000);
  bassfake::SetStreamHandle(42);
  int fetches = 0;
  // Bin 5 carries the running count, so the first fill reads 1.0.
  bassfake::SetSpectrum([&](float* s) { s[5] = float(++fetches); });

  int window = 0;
  EXPECT_EQ(BASS_GetVersion(), 0x00010000u);
  EXPECT_EQ(BASS_Init(1, 44100, 0, reinterpret_cast<HWND>(&window), nullptr), TRUE);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, "st_t1.ogg", 0, 0, 0), 42u);
  EXPECT_EQ(BASS_SetVolume(0), TRUE);
  EXPECT_EQ(BASS_ChannelPlay(42, FALSE), TRUE);
  // Starting at -1 tells a zeroed bin from one never written.
  std::vector<float> spectrum(1024, -1.0f);
  // 1024 floats of 4 bytes each give 4096.
  EXPECT_EQ(BASS_ChannelGetData(42, spectrum.data(), BASS_DATA_FFT2048), 4096u);
  EXPECT_EQ(spectrum[5], 1.0f);
  EXPECT_EQ(spectrum[4], 0.0f) << "the rest is zeroed";
  std::vector<float> untouched(1024, -1.0f);
  // Handle 0 is not the scripted 42: the call fails and leaves the buffer alone, yet is still
  // logged.
  EXPECT_EQ(BASS_ChannelGetData(0, untouched.data(), BASS_DATA_FFT2048), DWORD(-1));
  EXPECT_EQ(untouched[5], -1.0f);
  EXPECT_EQ(BASS_Stop(), TRUE);
  EXPECT_EQ(BASS_Free(), TRUE);

  // Pointers appear as ptr or NULL, since addresses change between runs.
  const std::vector<std::string> expected = {
      "BASS_GetVersion()",
      "BASS_Init(1,44100,0,ptr,NULL)",
      "BASS_StreamCreateFile(0,\"st_t1.ogg\",0,0,0)",
      "BASS_SetVolume(0)",
      "BASS_ChannelPlay(42,0)",
      "BASS_ChannelGetData(42,ptr,0x80000002)",
      "BASS_ChannelGetData(0,ptr,0x80000002)",
      "BASS_Stop()",
      "BASS_Free()",
  };
  EXPECT_EQ(bassfake::CallTexts(), expected);
  const bassfake::Call* init = bassfake::FindCall("BASS_Init");
  ASSERT_NE(init, nullptr);
  // The text hides the address, so the raw argument is compared.
  EXPECT_EQ(init->args[3], uint64_t(reinterpret_cast<uintptr_t>(&window)));
  EXPECT_EQ(bassfake::CountCalls("BASS_ChannelGetData"), 2);
  EXPECT_EQ(fetches, 1) << "the spectrum is filled only for the stream";

  bassfake::Reset();
  EXPECT_TRUE(bassfake::Calls().empty());
  // 65538 is 0x00010002, not the scripted 0x00010000.
  EXPECT_EQ(BASS_GetVersion(), 65538u) << "defaults after Reset";
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, "x.ogg", 0, 0, 0), 1u);
}
