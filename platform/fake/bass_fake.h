// The recording double of the audio library (library `bass_fake`). It
// implements every call of bass.h without a sound card: each call is
// appended to Calls(), and what the calls answer is scripted here. Reset()
// puts everything back to the defaults named below.
//
// Each call is recorded with
//   name: the function's name, e.g. "BASS_Init";
//   args: every argument in order as an integer (pointers as their address,
//         FALSE/TRUE as 0/1);
//   text: the call as written, e.g. "BASS_SetVolume(0)",
//         "BASS_StreamCreateFile(0,\"st_t1.ogg\",0,0,0)",
//         "BASS_ChannelGetData(1,ptr,0x80000002)": numbers in decimal, flags of
//         BASS_ChannelGetData in hex, pointers as NULL or ptr, and the file
//         name of a file stream (mem = FALSE) in quotes.
//
// Answers (defaults):
//   BASS_GetVersion      SetVersion (kBassVersion)
//   BASS_Init            SetInitResult (TRUE)
//   BASS_StreamCreateFile SetStreamHandle (1); the handle is what every later
//                        call accepts as the stream
//   BASS_ChannelPlay     TRUE for the stream's handle, FALSE for any other
//   BASS_SetVolume       TRUE for 0..100, FALSE above
//   BASS_Stop, BASS_Free TRUE
//   BASS_ChannelGetData  for the stream's handle (not 0), a non-null buffer and
//                        BASS_DATA_FFT2048: zeros the 1024 floats, then lets
//                        the SetSpectrum function (none) fill them, and returns
//                        4096; otherwise returns (DWORD)-1 and leaves the
//                        buffer alone, as the real library does.
// Not thread-safe: for single-threaded tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/bass.h"

namespace bassfake {

struct Call {
  std::string name;
  std::vector<uint64_t> args;
  std::string text;
};

std::vector<Call>& Calls();
std::vector<std::string> CallNames();  // the names of Calls(), in order
std::vector<std::string> CallTexts();  // the texts of Calls(), in order
int CountCalls(const std::string& name);
const Call* FindCall(const std::string& name, int occurrence = 0);  // null if absent
void Reset();

void SetVersion(DWORD version);
void SetInitResult(BOOL result);
void SetStreamHandle(HSTREAM handle);
// Called with the 1024-float buffer of each successful BASS_ChannelGetData.
void SetSpectrum(std::function<void(float* spectrum1024)> fill);

}  // namespace bassfake
