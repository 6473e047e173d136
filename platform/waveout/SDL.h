// The waveOut output of the audio library: the few SDL2 audio device calls
// that bass_sdl.cpp makes, declared here and implemented over the system's
// waveOut output (winmm) in sdl_audio_waveout.cpp. The Windows build puts this
// folder first on the library's include path, so the library's one source
// plays through waveOut there and through SDL2 on Linux, with one mixer, one
// spectrum and one set of rules. Nothing else of SDL2 exists here.
//
// What the library relies on, as SDL2 gives it:
// - One output device at a time, opened paused at the rate asked for, stereo float
//   (the only format asked for), `samples` frames per callback.
// - The callback runs on a thread of the device's own and is never running
//   once SDL_PauseAudioDevice(device, 1) or SDL_CloseAudioDevice has returned.
// - AudioDevicePlayedFrames, which SDL2 does not have, says how far the
//   device has played what the callback gave it.
// - SDL_GetAudioDeviceStatus reports SDL_AUDIO_STOPPED for a device that has
//   failed (the system refused a buffer) or is unknown.
#pragma once

#include <cstdint>

typedef uint8_t Uint8;
typedef uint16_t Uint16;
typedef uint32_t Uint32;
typedef Uint16 SDL_AudioFormat;
typedef Uint32 SDL_AudioDeviceID;
typedef void (*SDL_AudioCallback)(void* userdata, Uint8* stream, int len);

struct SDL_AudioSpec {
  int freq;
  SDL_AudioFormat format;
  Uint8 channels;
  Uint8 silence;
  Uint16 samples;  // frames per callback
  Uint16 padding;
  Uint32 size;     // bytes per callback
  SDL_AudioCallback callback;
  void* userdata;
};

inline constexpr Uint32 SDL_INIT_AUDIO = 0x00000010u;
inline constexpr SDL_AudioFormat AUDIO_F32SYS = 0x8120;  // 32-bit float, little-endian

enum SDL_AudioStatus { SDL_AUDIO_STOPPED = 0, SDL_AUDIO_PLAYING = 1, SDL_AUDIO_PAUSED = 2 };

// Hints are accepted and change nothing: there are no signal handlers to
// keep out of the way here.
#define SDL_HINT_NO_SIGNAL_HANDLERS "SDL_NO_SIGNAL_HANDLERS"
typedef int SDL_bool;
SDL_bool SDL_SetHint(const char* name, const char* value);

// 0 on success.
int SDL_InitSubSystem(Uint32 flags);
void SDL_QuitSubSystem(Uint32 flags);

// `device` must be null (the default output) and `iscapture` 0; the desired
// format must be float stereo at 8000..192000 Hz with a callback. Returns 0 when the
// system has no output or one is already open.
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes);
void SDL_CloseAudioDevice(SDL_AudioDeviceID device);
void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pause_on);
SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID device);
// "winmm".
const char* SDL_GetCurrentAudioDriver();

// Not SDL2's: the frames the device has played since it was opened, as the
// system reports its position (waveOutGetPosition), counted in the frames
// the callback was asked for; -1 when it cannot tell (no such device, a
// failed one, a position the system does not give in samples or bytes).
#define SHOW_AUDIO_DEVICE_POSITION 1
int64_t AudioDevicePlayedFrames(SDL_AudioDeviceID device);
