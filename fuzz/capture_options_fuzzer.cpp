// The capture tool's command line: the input, split at NUL bytes, is argv[1..]
// (argv[0] is "capture"). The parse must end in one of its three outcomes,
// with a one-line message for an error and options within their documented
// bounds for a run; the frame count of those options, for a track of a length
// taken from the input's last eight bytes (NaN, infinities and huge values
// included), must be at least 1 and must not overflow.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/capture/capture_options.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "capture options fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

constexpr size_t kMaxArguments = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double trackSeconds = -1.0;
  if (size >= 8) {
    std::memcpy(&trackSeconds, data + size - 8, 8);
    size -= 8;
  }
  // argv as a program gets it: NUL-terminated strings, a null pointer after.
  std::vector<std::string> words(1, "capture");
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(current);
      current.clear();
      if (words.size() > kMaxArguments) break;
    } else {
      current.push_back(char(data[i]));
    }
  }
  if (!current.empty() && words.size() <= kMaxArguments) words.push_back(current);
  std::vector<std::vector<char>> storage;
  for (const std::string& w : words) storage.emplace_back(w.c_str(), w.c_str() + w.size() + 1);
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  CaptureOptions options;
  options.fps = -7;  // must be left alone unless the parse succeeds
  std::string error;
  const ParseOutcome outcome = ParseCaptureOptions(int(words.size()), argv.data(), &options, &error);
  switch (outcome) {
    case ParseOutcome::kHelp:
      if (CaptureUsage("capture").empty()) Fail("no usage text");
      break;
    case ParseOutcome::kVersion:
      break;
    case ParseOutcome::kError:
      if (error.empty()) Fail("an error without a message");
      if (options.fps != -7) Fail("options changed by a failed parse");
      break;
    case ParseOutcome::kRun: {
      if (options.fps < 1 || options.fps > kMaxFps) Fail("fps", std::to_string(options.fps));
      if (options.scale < 1 || options.scale > kMaxScale) Fail("scale", std::to_string(options.scale));
      if (options.crf < 0 || options.crf > 51) Fail("crf");
      if (options.lengthMs != -1 && (options.lengthMs < 1 || options.lengthMs > kMaxLengthMs))
        Fail("length", std::to_string(options.lengthMs));
      if (options.frames != -1 && (options.frames < 1 || options.frames > kMaxLengthMs))
        Fail("frames", std::to_string(options.frames));
      if (options.output.empty() != (options.outputKind == OutputKind::kNone))
        Fail("output kind", options.output);
      if (options.output.empty() && options.contactSheet.empty() && !options.hashes)
        Fail("nothing to write");
      if (options.music.empty()) Fail("no music name");
      const int64_t frames = CaptureFrameCount(options, trackSeconds);
      // At most a day and the 4 s after a track, at the highest rate, and at least one.
      if (frames < 1 || frames > (kMaxLengthMs + 5000) * kMaxFps / 1000)
        Fail("frame count", std::to_string(frames));
      break;
    }
    default:
      Fail("an outcome outside the three");
  }
  // getopt_long permutes argv; the strings themselves must be intact.
  for (size_t i = 0; i < words.size(); ++i)
    if (std::strcmp(storage[i].data(), words[i].c_str()) != 0) Fail("an argument was changed");
  return 0;
}
