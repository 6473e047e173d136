// A test's way into the audio library's threads (bass_sdl.cpp): nothing sets
// these in the programs.
#pragma once

#include <atomic>
#include <cstdint>

namespace bass_sdl_hooks {

// Called by a stream's decoder thread after each block it decodes, with the
// frames it has decoded so far, outside every lock of the library: a test
// stalls the decoder here, as a loaded machine or a slow disk would.
using DecodeHook = void (*)(uint64_t decodedFrames);
extern std::atomic<DecodeHook> afterDecode;

// Called by BASS_ChannelGetData while it reads what the output published,
// holding what it holds then: a test stalls the reader here, as a loaded
// machine may preempt the main thread in the middle of its per-frame read.
using ReadHook = void (*)();
extern std::atomic<ReadHook> whileReading;

}  // namespace bass_sdl_hooks
