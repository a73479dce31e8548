/*
 * Produces a repeatable stream of 32-bit words with the Mersenne Twister and derives fractions,
 * bounded integers, bytes, weighted picks and samples from it. The constructor spreads the seed
 * over the state, Twist renews the whole state once its words are used up, and Next hands out one
 * scrambled word at a time. Everything else draws through Next, so how many words a method takes,
 * and in which order, decides what later calls return.
 */
#include "seeded_random.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace tolvane::bench {

SeededRandom::SeededRandom(std::uint32_t seed) {
  // The reference generator's init_by_array over the one word of the seed.
  state_[0] = 19650218u;
  for (std::size_t i = 1; i < kStateWords; ++i) {
    state_[i] =
        1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  std::size_t i = 1;
  for (std::size_t k = kStateWords; k > 0; --k) {
    // With a key of one word the key index stays 0, so only the seed is added.
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + seed;
    if (++i >= kStateWords) {
      state_[0] = state_[kStateWords - 1];
      i = 1;
    }
  }
  for (std::size_t k = kStateWords - 1; k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) -
                static_cast<std::uint32_t>(i);
    if (++i >= kStateWords) {
      state_[0] = state_[kStateWords - 1];
      i = 1;
    }
  }
  // Twist uses just the top bit of the old first word; setting it ensures that the state is not
  // all zero.
  state_[0] = 0x80000000u;
}

void SeededRandom::Twist() {
  constexpr std::size_t kShift = 397;
  for (std::size_t i = 0; i < kStateWords; ++i) {
    const std::uint32_t y =
        (state_[i] & 0x80000000u) | (state_[(i + 1) % kStateWords] & 0x7fffffffu);
    // Works in place and in ascending order: once i + kShift wraps round, it reads words already
    // renewed in this pass, which the algorithm requires.
    state_[i] = state_[(i + kShift) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  }
  next_ = 0;
}

std::uint32_t SeededRandom::Next() {
  if (next_ >= kStateWords) Twist();
  std::uint32_t y = state_[next_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  return y ^ (y >> 18);
}

// Takes the top bits of one word, for counts up to 32. Zero is handled apart because a shift by 32
// is undefined, and it draws nothing.
std::uint32_t SeededRandom::Bits(int count) { return count == 0 ? 0 : Next() >> (32 - count); }

// Joins 27 and 26 bits into a 53-bit fraction, at least 0 and below 1. The two draws are separate
// statements to fix their order.
double SeededRandom::Random() {
  const double high = Next() >> 5;
  const double low = Next() >> 6;
  return (high * 67108864.0 + low) * (1.0 / 9007199254740992.0);
}

// Redraws values that are too large instead of taking a remainder, which would favour small
// results. For n = 26 it draws 5 bits and rejects 26 to 31. n must be at least 1, or the loop
// would not end.
std::uint32_t SeededRandom::Below(std::uint32_t n) {
  const int width = std::bit_width(n);
  std::uint32_t drawn = Bits(width);
  while (drawn >= n) drawn = Bits(width);
  return drawn;
}

Bytes SeededRandom::RandomBytes(std::size_t count) {
  // Whole words little-endian, the last one's top bits for what is left.
  Bytes bytes(count);
  for (std::size_t at = 0; at < count; at += 4) {
    const std::size_t left = std::min<std::size_t>(4, count - at);
    // Six bytes take two words: all of the first and the top 16 bits of the second.
    const std::uint32_t word = Bits(static_cast<int>(left * 8));
    for (std::size_t byte = 0; byte < left; ++byte) {
      bytes[at + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
    }
  }
  return bytes;
}

std::size_t SeededRandom::Pick(std::size_t count) {
  return static_cast<std::size_t>(std::floor(Random() * static_cast<double>(count)));
}

std::vector<std::size_t> SeededRandom::PickWeighted(const std::vector<double>& cumulative,
                                                    std::size_t count) {
  const double total = cumulative.back();
  const auto last = cumulative.end() - 1;
  std::vector<std::size_t> picks(count);
  for (auto& pick : picks) {
    // The search leaves out the last sum, so the index stays in range even if rounding brings the
    // product up to the total. With sums 1, 1.5 and 1.83, a product of 1.1 picks index 1.
    pick = static_cast<std::size_t>(std::upper_bound(cumulative.begin(), last, Random() * total) -
                                    cumulative.begin());
  }
  return picks;
}

std::vector<std::uint32_t> SeededRandom::Sample(std::uint32_t population, std::size_t count) {
  // The reference draws from a copied pool below this size, by rejection above it.
  const double pool_limit =
      21.0 + (count > 5 ? std::pow(4.0, std::ceil(std::log(count * 3.0) / std::log(4.0))) : 0.0);
  if (population <= pool_limit) throw std::invalid_argument("sample too large for its population");
  std::unordered_set<std::uint32_t> taken;
  std::vector<std::uint32_t> drawn;
  while (drawn.size() < count) {
    const std::uint32_t value = Below(population);
    // A repeated value is skipped but has used up its draw. The vector keeps the order of drawing,
    // which the set would lose.
    if (taken.insert(value).second) drawn.push_back(value);
  }
  return drawn;
}

}  // namespace tolvane::bench
