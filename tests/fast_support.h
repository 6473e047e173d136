// Helpers shared by the tests of the fast code against the plain model.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace fasttest {

// A buffer of `count` words with `pad` canary words on each side, so that a
// write before the first or after the last word shows.
struct Guarded {
  static constexpr uint32_t kCanary = 0xC0FFEE11u;
  Guarded(size_t count, size_t pad = 16) : words(count + 2 * pad, kCanary), pad(pad), count(count) {}
  uint32_t* data() { return words.data() + pad; }
  const uint32_t* data() const { return words.data() + pad; }
  bool CanariesIntact() const {
    for (size_t i = 0; i < pad; ++i)
      if (words[i] != kCanary || words[pad + count + i] != kCanary) return false;
    return true;
  }
  std::vector<uint32_t> Contents() const { return {data(), data() + count}; }
  std::vector<uint32_t> words;
  size_t pad, count;
};

// Greys as a picture holds them: mostly black, a few flat levels, some of
// every level, so that lines meet their own colour often.
inline void FillPicture(uint32_t* picture, size_t n, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<uint32_t> grey(0, 255);
  const uint32_t flat[] = {0, 40, 96, 180, 255};
  for (size_t i = 0; i < n; ++i) {
    const int k = kind(rng);
    picture[i] = k < 4 ? 0u : k < 8 ? flat[grey(rng) % 5] : grey(rng);
  }
}

// Whole random words, top byte included.
inline void FillWords(uint32_t* words, size_t n, std::mt19937& rng) {
  for (size_t i = 0; i < n; ++i) words[i] = static_cast<uint32_t>(rng());
}

}  // namespace fasttest
