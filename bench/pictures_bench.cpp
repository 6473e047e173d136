// Decoding the picture set as start-up does (DecodePictureSet into static
// storage), repeated so that the median stands out; and, as a yardstick, one
// pass of writing the same 15974400 bytes, the least any decoder must do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "pictures/pictures.h"

namespace {

GreyPicture benchSet[kPictureCount];

int64_t CodedBytes() {
  int64_t bytes = 0;
  for (int32_t n = 1; n <= kPictureCount; ++n) bytes += EmbeddedPicture(n).size;
  return bytes;
}

void BM_DecodePictureSet(benchmark::State& state) {
  for (auto _ : state) {
    DecodePictureSet(benchSet);
    benchmark::DoNotOptimize(benchSet[kPictureCount - 1][kFramePixels - 1]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * CodedBytes());
  state.SetItemsProcessed(state.iterations() * int64_t{kPictureCount} * kFramePixels);
}
BENCHMARK(BM_DecodePictureSet)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_FillPictureSet(benchmark::State& state) {
  uint32_t value = 0;
  for (auto _ : state) {
    for (GreyPicture& picture : benchSet) std::fill(picture, picture + kFramePixels, value);
    ++value;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kPictureCount} * kFramePixels);
}
BENCHMARK(BM_FillPictureSet)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
