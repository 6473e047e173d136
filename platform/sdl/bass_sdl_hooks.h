// A test's way into the audio library's decoder threads (bass_sdl.cpp):
// nothing sets it in the programs.
#pragma once

#include <atomic>
#include <cstdint>

namespace bass_sdl_hooks {

// Called by a stream's decoder thread after each block it decodes, with the
// frames it has decoded so far, outside every lock of the library: a test
// stalls the decoder here, as a loaded machine or a slow disk would.
using DecodeHook = void (*)(uint64_t decodedFrames);
extern std::atomic<DecodeHook> afterDecode;

}  // namespace bass_sdl_hooks
