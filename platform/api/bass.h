// The audio library: the calls the show makes to play its music track and to
// read the track's spectrum, under the library's published names.
//
// Three libraries implement these declarations, the first two over the
// decoder and spectrum of the audio analysis (analysis/audio_analysis.h):
// `bass`, the real one (an output device: SDL2 audio on Linux, waveOut on
// Windows), `bass_web` (Web Audio in the page, platform/web) and
// `bass_fake`, a recording double for tests (platform/fake/bass_fake.h).
//
// Contract of `bass`
// ------------------
// Results: BOOL calls return TRUE (1) on success and FALSE (0) on failure; a
// handle of 0 means failure; BASS_ChannelGetData returns (DWORD)-1 on failure.
// No call throws, blocks for long or crashes, whatever it is given: a call
// made before BASS_Init, after BASS_Free, or with a handle that is 0 or not a
// live stream simply fails.
//
// Threading: the calls may be made from any thread; they are serialised
// inside. The library plays on threads of its own (the output device's
// callback or a clock thread, and one decoder thread per stream); nothing of
// the caller's runs on them.
//
// Output: always 44100 Hz stereo. BASS_Init opens the system's default output
// device through SDL2. When there is none (SDL's audio cannot start or the
// device cannot be opened), or the device is lost while running, the output
// goes on silently, paced by the clock, so a stream still plays in real time
// and its spectrum still follows the music.
//
// Spectrum (BASS_ChannelGetData with BASS_DATA_FFT2048): 1024 floats, bin k
// for the frequency k * 44100 / 2048 Hz, k = 0..1023. They are the magnitudes
// of the FFT of the 2048 most recent samples that the listener hears now: the
// mono mix (L + R) / 2 of the stream's own output, before the volume of
// BASS_SetVolume (so a muted stream analyses the same), with the position
// "now" estimated from the samples handed to the device, minus the device's
// buffering, plus the time since the device last asked for samples. The
// samples are weighted by the periodic Hann window w[n] = 0.5 - 0.5 cos(2 pi
// n / 2048), whose sum is 1024, and
//     spectrum[k] = |X[k]| * 2 / 1024,  X[k] = sum_n w[n] x[n] e^(-2 pi i k n / 2048)
// so a full-scale sine (amplitude 1.0) centred on bin k reads 1.0 there
// (a sine between two bins reads down to about 0.85), and a constant offset
// c reads 2c at bin 0. The values are not clipped or converted to decibels.
#pragma once

#include <cstdint>

#include "platform/api/win32_types.h"

typedef uint64_t QWORD;
typedef DWORD HSTREAM;

// BASS_ChannelGetData: 1024 spectrum magnitudes of a 2048-sample FFT.
inline constexpr DWORD BASS_DATA_FFT2048 = 0x80000002;

// What BASS_GetVersion returns, the version the show requires: 2.1 as the
// library reports it, major 2 in the low word and minor 1 in the high word.
inline constexpr DWORD kBassVersion = 0x00010002;

extern "C" {

// The library's version, kBassVersion. Needs no BASS_Init.
DWORD BASS_GetVersion();

// Starts the output. device: 1 or -1 = the default output device (silent,
// clock-paced output when there is none), 0 = the silent output; any other
// value fails. freq, flags, win and clsid are accepted and not used: the
// output runs at 44100 Hz stereo. FALSE when already initialised.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);

// Opens an Ogg Vorbis stream, stopped, and starts decoding it ahead on a
// thread of its own. mem = FALSE: `file` is a file name (a NUL-terminated
// string, relative to the current directory); only a regular file is opened
// (never blocks on a pipe or a device), and it is read as it plays, never
// loaded whole. mem = TRUE: `file` points to `length` bytes of Ogg data that
// must stay valid until BASS_Free. offset/length: the byte range of the file
// that holds the stream, length 0 meaning "to the end" (a file only). flags
// are accepted and not used: the stream plays once. Any sample rate and
// channel count is converted to 44100 Hz stereo (mono to both sides, more
// channels mixed down). Damaged data is skipped and playback goes on.
// Returns the stream's handle, or 0 for a missing, unreadable or non-Vorbis
// file, a bad range, or before BASS_Init.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                              DWORD flags);

// Plays the stream from where it stands (restart = TRUE: from its start) and
// resumes the output if BASS_Stop stopped it. Returns once the first sample
// it starts is heard: the output has taken it and the device has played
// what it held before it (SDL's buffers on Linux, the device's reported
// position under waveOut), so a clock read on return counts from the sound
// the listener hears. It may wait up to half a second for the decoder to
// have 0.37 s ready, and at most a second each for the output to take the
// first sample and for the device to play it. A stream that has played to
// its end stays ended unless restarted. FALSE for an unknown handle.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);

// Output gain 0..100 (linear, 100 = unchanged), applied by this library to
// what it hands to the device; the system mixer is never touched. The
// spectrum is unaffected. FALSE for a value above 100 or before BASS_Init.
BOOL BASS_SetVolume(DWORD volume);

// Stops the output (the streams keep their place); BASS_ChannelPlay resumes
// it. While stopped, nothing is heard and the spectrum reads zeros.
BOOL BASS_Stop();

// Stops everything and releases it all: threads joined, device closed,
// streams freed (their handles become invalid). FALSE, and harmless, when
// not initialised (never initialised, BASS_Init failed, already freed).
BOOL BASS_Free();

// length = BASS_DATA_FFT2048: writes the stream's spectrum (see above) as
// 1024 floats into `buffer` (any alignment) and returns 4096, the number of
// bytes written. The spectrum is all zeros before the stream has been
// played, after it has played to its end (once the last 2048 samples are
// heard), and while the output is stopped. Returns (DWORD)-1 and leaves the
// buffer untouched for a null buffer, another `length`, a handle that is 0
// or not a live stream, or before BASS_Init. Allocates nothing.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

}  // extern "C"
