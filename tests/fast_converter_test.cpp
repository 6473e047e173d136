// The vectorised row converters against the plain model: every kernel this
// processor runs and the public converters, for every count from 0 to 40 and
// a few long rows, from sources and into destinations at every offset within
// a vector, with canary bytes before and after the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/row_converter.h"
#include "display/row_converter_kernels.h"
#include "models/linefield_model.h"

namespace {

// A table pairs each converter under test with its reference model and the size of one output
// pixel, and a single test sweeps that table over row lengths and offsets. The model's row is
// computed once per source offset and then compared with eight placements of the fast one, each in
// a newly filled buffer. Which kernel sets enter the table depends on the build and, for AVX2, on
// the processor as well.
struct Converter {
  std::string name;
  RowConverter fast;
  RowConverter model;
  uint32_t bytesPerPixel;
};

std::vector<Converter> Converters() {
  std::vector<Converter> all;
  auto add = [&](const std::string& set, const rowconvert::Kernels& k) {
    all.push_back({set + " copy32", k.copy32, ModelCopyRow32, 4});
    all.push_back({set + " row24", k.row24, ModelConvertRow24, 3});
    all.push_back({set + " row565", k.row565, ModelConvertRow565, 2});
    all.push_back({set + " row555", k.row555, ModelConvertRow555, 2});
  };
  add("scalar", rowconvert::kScalar);
#if defined(__SSE2__)
  add("sse2", rowconvert::kSse2);
#endif
#if defined(ISA_AVX2_BUILT)
  // Needs both checks: the build must contain the kernels, and the processor must support them,
  // since running an unsupported instruction would crash the test.
  if (linefield::HasAvx2()) add("avx2", rowconvert::kAvx2);
#endif
  add("public", {CopyRow32, ConvertRow24, ConvertRow565, ConvertRow555});
  return all;
}

constexpr uint8_t kCanary = 0xA5;
// Wider than a 32-byte AVX2 vector, so a kernel that overruns by a whole vector still lands inside
// the buffer and is reported.
constexpr size_t kGuard = 64;

TEST(FastConverters, EveryKernelMatchesTheModelForAnyCountAndOffset) {
  // A fixed seed, so a failure comes back with the same pixels.
  std::mt19937 rng(565);
  std::vector<uint32_t> counts;
  for (uint32_t c = 0; c <= 40; ++c) counts.push_back(c);
  for (uint32_t c : {47u, 63u, 64u, 65u, 640u, 641u, 1001u}) counts.push_back(c);

  for (const Converter& conv : Converters()) {
    for (uint32_t count : counts) {
      // Eight spare words leave room for the largest source offset: with count 40, offset 7 reads
      // words 7 to 46 of 48.
      std::vector<uint32_t> sourceWords(count + 8);
      for (uint32_t& v : sourceWords) v = static_cast<uint32_t>(rng());  // top byte set too
      for (size_t sourceOffset = 0; sourceOffset < 8; ++sourceOffset) {
        const uint32_t* source = sourceWords.data() + sourceOffset;
        // For count 0 this is empty, and only the canary checks remain: the converter must write
        // nothing.
        std::vector<uint8_t> expected(count * conv.bytesPerPixel);
        conv.model(expected.data(), source, count);
        for (size_t destinationOffset = 0; destinationOffset < 8; ++destinationOffset) {
          std::vector<uint8_t> buffer(kGuard + destinationOffset + expected.size() + kGuard, kCanary);
          uint8_t* destination = buffer.data() + kGuard + destinationOffset;
          conv.fast(destination, source, count);

          const std::string where = conv.name + ", count " + std::to_string(count) + ", source +" +
                                    std::to_string(sourceOffset) + " words, destination +" +
                                    std::to_string(destinationOffset) + " bytes";
          for (size_t i = 0; i < kGuard + destinationOffset; ++i)
            ASSERT_EQ(buffer[i], kCanary) << where << ": byte " << (kGuard + destinationOffset - i)
                                          << " before the row was written";
          for (size_t i = 0; i < kGuard; ++i)
            ASSERT_EQ(destination[expected.size() + i], kCanary)
                << where << ": byte " << i << " after the row was written";
          for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(destination[i], expected[i])
                << where << ": byte " << i << " (pixel " << i / conv.bytesPerPixel << ", source 0x" << std::hex
                << source[i / conv.bytesPerPixel] << ")";
        }
      }
    }
  }
}

}  // namespace
