#pragma once
// A Mersenne Twister seeded and drawn exactly as Python's `random` module draws, so that the
// benchmark's inputs keep the bytes they had when a Python script made them and the figures of
// earlier runs stay comparable byte for byte. One thread per instance.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane::bench {

using Bytes = std::vector<std::uint8_t>;

class SeededRandom {
 public:
  explicit SeededRandom(std::uint32_t seed);

  // In [0, 1), from 53 bits.
  double Random();
  // Uniform in [0, n); n > 0.
  std::uint32_t Below(std::uint32_t n);
  // Uniform in [low, high].
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + Below(high - low + 1);
  }
  Bytes RandomBytes(std::size_t count);
  // An index into `count` items, as `choices` picks one without weights.
  std::size_t Pick(std::size_t count);
  // `count` indexes into the items of the cumulative weights `cumulative`, as `choices` picks
  // them with weights.
  std::vector<std::size_t> PickWeighted(const std::vector<double>& cumulative, std::size_t count);
  // `count` distinct values of [0, population), in the order drawn; the population must be far
  // larger than the sample, as in every use here.
  std::vector<std::uint32_t> Sample(std::uint32_t population, std::size_t count);

 private:
  std::uint32_t Next();
  std::uint32_t Bits(int count);
  void Twist();

  static constexpr std::size_t kStateWords = 624;
  std::array<std::uint32_t, kStateWords> state_{};
  std::size_t next_ = kStateWords;
};

}  // namespace tolvane::bench
