// The core's speed, each figure beside its yardstick in the same run:
//  - Update of the line field against the plain model on the same trajectory
//    (both start from the same state and stay bit-identical), as a speedup;
//  - FeedbackFilter alone against streaming three frame-sized arrays
//    (c = a + b), the least any pass over frame and picture can cost;
//  - each row converter over a 640x480 frame against memcpy of the same
//    destination size, row by row.
// The reported time is the fast code's; the counters give the yardstick.
// Each iteration runs a batch of the fast code, then a batch of each
// yardstick, so that both see the same machine over the run while each
// batch, but for its first round, finds the caches as it left them.
#include <benchmark/benchmark.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "models/conformance_picture.h"
#include "display/row_converter.h"
#include "linefield/feedback_filter.h"
#include "isa/isa.h"
#include "linefield/line_field.h"
#include "models/linefield_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Every buffer starts on a page boundary, so that source and destination of a
// copy always stand at the same offset within a page, for the code measured
// and for its yardstick alike. (The copy speed of this machine's memcpy swings
// by a factor of several with the distance between the two modulo 4096.)
template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) {}
  T* allocate(size_t n) {
    const size_t bytes = (n * sizeof(T) + 4095) / 4096 * 4096;
    void* p = std::aligned_alloc(4096, bytes);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  bool operator==(const PageAllocator&) const { return true; }
};
template <class T>
using PageVector = std::vector<T, PageAllocator<T>>;

// The picture of the conformance run.
PageVector<uint32_t> BenchPicture() {
  PageVector<uint32_t> p(kFramePixels);
  DrawConformancePicture(p.data());
  return p;
}

const PageVector<uint32_t>& Picture() {
  static const PageVector<uint32_t> picture = BenchPicture();
  return picture;
}

// A spectrum whose level is exactly `level`: s = 4 * spectrum[12].
std::vector<float> SpectrumFor(double level) {
  std::vector<float> spectrum(kSpectrumBins, 0.0f);
  spectrum[12] = static_cast<float>(level / 4.0);
  return spectrum;
}

// One line field with its own frame and its own generator state, so that two
// of them can take turns on the process-wide generator. A shared_ptr holds
// the field: it deletes a ModelLineField as one (LineField has no virtual
// destructor).
struct Run {
  explicit Run(std::shared_ptr<LineField> f) : field(std::move(f)), frame(kFramePixels, 0) {
    SetRuntimeRandState({});
    field->Init(kFrameWidth, kFrameHeight);
    rand = GetRuntimeRandState();
  }
  void Update(const float* spectrum, LineFieldMode mode) {
    SetRuntimeRandState(rand);
    field->Update(frame.data(), Picture().data(), spectrum, mode);
    rand = GetRuntimeRandState();
  }
  std::shared_ptr<LineField> field;
  PageVector<uint32_t> frame;
  RuntimeRandState rand;
};

constexpr int kWarmUpFrames = 300;
constexpr int kBatch = 8;  // rounds of each contestant per iteration
// A fixed number of iterations: the run's length is set by the slow model,
// which the automatic count (set by the fast code's time) knows nothing of.
constexpr int kIterations = 40;

// Runs `work` kBatch times and returns the seconds it took.
template <class Work>
double TimeBatch(Work&& work) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kBatch; ++i) work();
  benchmark::ClobberMemory();
  return Seconds(t0, Clock::now());
}

void BM_Update(benchmark::State& state, LineFieldMode mode, double level) {
  const std::vector<float> spectrum = SpectrumFor(level);
  Run fast(std::make_unique<LineField>());
  Run model(std::make_unique<ModelLineField>());
  for (int i = 0; i < kWarmUpFrames; ++i) {
    fast.Update(spectrum.data(), mode);
    model.Update(spectrum.data(), mode);
  }
  double fastTotal = 0, modelTotal = 0;
  for (auto _ : state) {
    const double fastTime = TimeBatch([&] { fast.Update(spectrum.data(), mode); });
    modelTotal += TimeBatch([&] { model.Update(spectrum.data(), mode); });
    state.SetIterationTime(fastTime / kBatch);
    fastTotal += fastTime;
  }
  if (fast.frame != model.frame) state.SkipWithError("fast and model frames differ");
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["model_us"] = benchmark::Counter(modelTotal * 1e6 / n);
  state.counters["speedup"] = benchmark::Counter(modelTotal / fastTotal);
}

// c = a + b over three frame-sized arrays: two streams in, one out, as the
// filter reads picture and frame and writes the frame. Written with the
// widest vectors the processor has, so that it measures the memory alone.
#if defined(__SSE2__)
void StreamSumSse2(uint32_t* c, const uint32_t* a, const uint32_t* b, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_add_epi32(x, y));
  }
  for (; i < n; ++i) c[i] = a[i] + b[i];
}

#if defined(ISA_AVX2_BUILT)
__attribute__((target("avx2"))) void StreamSumAvx2(uint32_t* c, const uint32_t* a, const uint32_t* b,
                                                   size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i), _mm256_add_epi32(x, y));
  }
  for (; i < n; ++i) c[i] = a[i] + b[i];
}
#endif

void StreamSum(uint32_t* c, const uint32_t* a, const uint32_t* b, size_t n) {
#if defined(ISA_AVX2_BUILT)
  if (linefield::HasAvx2()) return StreamSumAvx2(c, a, b, n);
#endif
  StreamSumSse2(c, a, b, n);
}
#else
void StreamSum(uint32_t* c, const uint32_t* a, const uint32_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) c[i] = a[i] + b[i];
}
#endif

void BM_FeedbackFilter(benchmark::State& state, double level) {
  const std::vector<float> spectrum = SpectrumFor(0.5);
  Run fast(std::make_unique<LineField>());
  for (int i = 0; i < kWarmUpFrames; ++i) fast.Update(spectrum.data(), RespawnWalk);
  ModelLineField model;
  model.width = kFrameWidth;
  model.height = kFrameHeight;
  PageVector<uint32_t> modelFrame = fast.frame;
  PageVector<uint32_t> a(kFramePixels, 1), b(kFramePixels, 2), c(kFramePixels, 0);
  const float filterLevel = static_cast<float>(level);

  double fastTotal = 0, modelTotal = 0, streamTotal = 0;
  for (auto _ : state) {
    const double fastTime =
        TimeBatch([&] { fast.field->FeedbackFilter(fast.frame.data(), Picture().data(), filterLevel); });
    streamTotal += TimeBatch([&] {
      StreamSum(c.data(), a.data(), b.data(), c.size());
      benchmark::DoNotOptimize(c.data());
    });
    modelTotal += TimeBatch([&] { model.FeedbackFilter(modelFrame.data(), Picture().data(), filterLevel); });
    state.SetIterationTime(fastTime / kBatch);
    fastTotal += fastTime;
  }
  if (fast.frame != modelFrame) state.SkipWithError("fast and model frames differ");
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["stream_us"] = benchmark::Counter(streamTotal * 1e6 / n);
  state.counters["vs_stream"] = benchmark::Counter(fastTotal / streamTotal);
  state.counters["model_us"] = benchmark::Counter(modelTotal * 1e6 / n);
  state.counters["speedup"] = benchmark::Counter(modelTotal / fastTotal);
}

void BM_Converter(benchmark::State& state, RowConverter fast, RowConverter model, uint32_t bytesPerPixel) {
  const std::vector<float> spectrum = SpectrumFor(0.5);
  Run run(std::make_unique<LineField>());
  for (int i = 0; i < 50; ++i) run.Update(spectrum.data(), JitterWalk);
  const uint32_t* frame = run.frame.data();
  const size_t pitch = kFrameWidth * bytesPerPixel;
  PageVector<uint8_t> surface(pitch * kFrameHeight), modelSurface(surface.size());
  PageVector<uint8_t> copySource(surface.size(), 0x5A), copyTarget(surface.size());

  double fastTotal = 0, copyTotal = 0, modelTotal = 0;
  for (auto _ : state) {
    const double fastTime = TimeBatch([&] {
      for (int y = 0; y < kFrameHeight; ++y) fast(surface.data() + y * pitch, frame + y * kFrameWidth, kFrameWidth);
    });
    copyTotal += TimeBatch([&] {
      for (int y = 0; y < kFrameHeight; ++y)
        std::memcpy(copyTarget.data() + y * pitch, copySource.data() + y * pitch, pitch);
      benchmark::DoNotOptimize(copyTarget.data());
    });
    modelTotal += TimeBatch([&] {
      for (int y = 0; y < kFrameHeight; ++y)
        model(modelSurface.data() + y * pitch, frame + y * kFrameWidth, kFrameWidth);
    });
    state.SetIterationTime(fastTime / kBatch);
    fastTotal += fastTime;
  }
  if (surface != modelSurface) state.SkipWithError("fast and model surfaces differ");
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["memcpy_us"] = benchmark::Counter(copyTotal * 1e6 / n);
  state.counters["vs_memcpy"] = benchmark::Counter(fastTotal / copyTotal);
  state.counters["model_us"] = benchmark::Counter(modelTotal * 1e6 / n);
  state.counters["speedup"] = benchmark::Counter(modelTotal / fastTotal);
}

BENCHMARK_CAPTURE(BM_Update, JitterWalk/level:0, JitterWalk, 0.0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Update, JitterWalk/level:0.5, JitterWalk, 0.5)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Update, JitterWalk/level:1, JitterWalk, 1.0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Update, RespawnWalk/level:0, RespawnWalk, 0.0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Update, RespawnWalk/level:0.5, RespawnWalk, 0.5)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Update, RespawnWalk/level:1, RespawnWalk, 1.0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_FeedbackFilter, level:0, 0.0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_FeedbackFilter, level:0.5, 0.5)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_FeedbackFilter, level:1, 1.0)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Converter, CopyRow32, CopyRow32, ModelCopyRow32, 4)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Converter, ConvertRow24, ConvertRow24, ModelConvertRow24, 3)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Converter, ConvertRow565, ConvertRow565, ModelConvertRow565, 2)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_Converter, ConvertRow555, ConvertRow555, ModelConvertRow555, 2)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kIterations);

}  // namespace
