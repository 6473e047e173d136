// SDL2's audio device calls (SDL.h in this folder) over waveOut: one device,
// three buffers of `samples` 16-bit stereo frames in flight, refilled in turn
// by a thread of the device's own as the system hands each one back. Each
// refill calls the library's callback for float frames and converts them.
//
// The thread holds `callbackLock` while it calls back, and pause and close
// take it, so once they return the callback is not running and will not run
// until the device is resumed. Three buffers keep about two of them queued
// ahead of the one being filled: what the callback writes is heard about two
// buffers later, the latency the library assumes for a sound card.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SDL.h"

namespace {

constexpr int kBuffers = 3;
constexpr SDL_AudioDeviceID kDeviceId = 2;  // opened devices count from 2, as in SDL
constexpr DWORD kWakeMs = 50;  // the thread also looks every so often, event or not

struct Device {
  HWAVEOUT wave = nullptr;
  HANDLE done = nullptr;  // set by the system whenever a buffer comes back
  std::thread thread;
  SDL_AudioSpec opened{};  // the device as opened: format, frames per buffer, callback
  std::vector<float> scratch;
  std::vector<int16_t> pcm[kBuffers];
  WAVEHDR headers[kBuffers]{};
  bool queued[kBuffers] = {};
  int next = 0;  // the buffer to refill next: they come back in order

  // The system's position is 32 bits; these extend it (under openLock).
  uint32_t lastPosition = 0;
  uint64_t positionHigh = 0;

  std::mutex callbackLock;
  bool paused = true;  // under callbackLock
  bool quit = false;   // under callbackLock
  std::atomic<bool> failed{false};
};

std::mutex openLock;
Device* openDevice = nullptr;  // under openLock

bool Returned(const WAVEHDR& header) {
  // Written by the system's own thread; the event orders it before us.
  return (*static_cast<const volatile DWORD*>(&header.dwFlags) & WHDR_DONE) != 0;
}

int16_t ToPcm(float v) {
  if (!(v == v)) return 0;  // NaN
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<int16_t>(std::lrint(v * 32767.0f));
}

// Refills and queues every buffer that is free, in order. Called with
// callbackLock held, the device playing.
void Refill(Device& d) {
  const size_t samples = size_t(d.opened.samples) * 2;
  while (!d.queued[d.next] || Returned(d.headers[d.next])) {
    const int i = d.next;
    d.opened.callback(d.opened.userdata, reinterpret_cast<Uint8*>(d.scratch.data()),
                    int(samples * sizeof(float)));
    for (size_t s = 0; s < samples; ++s) d.pcm[i][s] = ToPcm(d.scratch[s]);
    if (waveOutWrite(d.wave, &d.headers[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      d.failed = true;
      return;
    }
    d.queued[i] = true;
    d.next = (i + 1) % kBuffers;
  }
}

void DeviceThread(Device* device) {
  Device& d = *device;
  for (;;) {
    WaitForSingleObject(d.done, kWakeMs);
    std::lock_guard<std::mutex> guard(d.callbackLock);
    if (d.quit) return;
    if (d.paused || d.failed) continue;
    Refill(d);
  }
}

void Release(Device* d) {
  if (d->wave != nullptr) {
    waveOutReset(d->wave);  // every queued buffer comes back
    for (WAVEHDR& h : d->headers)
      if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(d->wave, &h, sizeof(WAVEHDR));
    waveOutClose(d->wave);
  }
  if (d->done != nullptr) CloseHandle(d->done);
  delete d;
}

Device* Find(SDL_AudioDeviceID id) { return id == kDeviceId ? openDevice : nullptr; }

}  // namespace

SDL_bool SDL_SetHint(const char*, const char*) { return 1; }

int SDL_InitSubSystem(Uint32) { return 0; }

void SDL_QuitSubSystem(Uint32) {}

const char* SDL_GetCurrentAudioDriver() { return "winmm"; }

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* name, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int) {
  std::lock_guard<std::mutex> guard(openLock);
  if (name != nullptr || iscapture != 0 || desired == nullptr || desired->callback == nullptr ||
      desired->format != AUDIO_F32SYS || desired->channels != 2 || desired->samples == 0 ||
      desired->freq < 8000 || desired->freq > 192000 ||
      openDevice != nullptr)
    return 0;
  Device* d = nullptr;
  try {
    d = new Device;
    d->opened = *desired;
    d->opened.silence = 0;
    d->opened.size = Uint32(d->opened.samples) * 2 * sizeof(float);
    d->scratch.assign(size_t(d->opened.samples) * 2, 0.0f);
    for (auto& p : d->pcm) p.assign(size_t(d->opened.samples) * 2, 0);
  } catch (...) {
    delete d;
    return 0;
  }
  d->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = DWORD(d->opened.freq);
  format.wBitsPerSample = 16;
  format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (d->done == nullptr ||
      waveOutOpen(&d->wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(d->done), 0,
                  CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    d->wave = nullptr;
    Release(d);
    return 0;
  }
  for (int i = 0; i < kBuffers; ++i) {
    WAVEHDR& h = d->headers[i];
    h.lpData = reinterpret_cast<LPSTR>(d->pcm[i].data());
    h.dwBufferLength = DWORD(d->pcm[i].size() * sizeof(int16_t));
    if (waveOutPrepareHeader(d->wave, &h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      Release(d);
      return 0;
    }
  }
  try {
    d->thread = std::thread(DeviceThread, d);
  } catch (...) {
    Release(d);
    return 0;
  }
  if (obtained != nullptr) *obtained = d->opened;
  openDevice = d;
  return kDeviceId;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID id, int pause_on) {
  std::lock_guard<std::mutex> guard(openLock);
  Device* d = Find(id);
  if (d == nullptr) return;
  {
    std::lock_guard<std::mutex> callback(d->callbackLock);
    if ((pause_on != 0) == d->paused) return;
    d->paused = pause_on != 0;
    if (d->paused) {
      waveOutPause(d->wave);
    } else {
      waveOutRestart(d->wave);
    }
  }
  if (pause_on == 0) SetEvent(d->done);
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID id) {
  std::lock_guard<std::mutex> guard(openLock);
  Device* d = Find(id);
  if (d == nullptr || d->failed) return SDL_AUDIO_STOPPED;
  std::lock_guard<std::mutex> callback(d->callbackLock);
  return d->paused ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING;
}

int64_t AudioDevicePlayedFrames(SDL_AudioDeviceID id) {
  std::lock_guard<std::mutex> guard(openLock);
  Device* d = Find(id);
  if (d == nullptr || d->failed) return -1;
  MMTIME time{};
  time.wType = TIME_SAMPLES;
  if (waveOutGetPosition(d->wave, &time, sizeof(time)) != MMSYSERR_NOERROR) return -1;
  uint32_t position = 0;
  if (time.wType == TIME_SAMPLES) {
    position = time.u.sample;
  } else if (time.wType == TIME_BYTES) {
    position = time.u.cb / (2 * sizeof(int16_t));
  } else {
    return -1;
  }
  if (position < d->lastPosition) d->positionHigh += uint64_t(1) << 32;
  d->lastPosition = position;
  return int64_t(d->positionHigh + position);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID id) {
  std::lock_guard<std::mutex> guard(openLock);
  Device* d = Find(id);
  if (d == nullptr) return;
  {
    std::lock_guard<std::mutex> callback(d->callbackLock);
    d->quit = true;
  }
  SetEvent(d->done);
  if (d->thread.joinable()) d->thread.join();
  openDevice = nullptr;
  Release(d);
}
