#pragma once
// The kinds of content the benchmark's clients are made of, each drawn from its own seeded
// generator so that the same seed always gives the same bytes. One thread per instance.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "seeded_random.h"

namespace tolvane::bench {

// Blocks of 16-64 KiB, a third random bytes, the rest text that bzip2 takes about 2.4:1.
class MixedContent {
 public:
  explicit MixedContent(std::uint32_t seed);
  Bytes Make(std::size_t size);

 private:
  Bytes Text(std::size_t size);
  SeededRandom random_;
  std::vector<std::string> vocabulary_;
};

// Like machine code (bzip2 about 2:1): frequent short opcodes with addresses, padding, tables.
class NativeContent {
 public:
  explicit NativeContent(std::uint32_t seed);
  Bytes Make(std::size_t size);

 private:
  void AppendOpcodes(Bytes& out);
  SeededRandom random_;
  std::vector<Bytes> opcodes_;
  std::vector<double> cumulative_weights_;
};

// Lines of a bundled JavaScript program.
class ScriptContent {
 public:
  explicit ScriptContent(std::uint32_t seed);
  std::string Line();
  Bytes Make(std::size_t size);

 private:
  const std::string& Name();
  std::string Number(std::uint32_t top);
  // The form with each '@' a name and each '#' a number up to `top`, drawn left to right.
  std::string Fill(std::string_view form, std::uint32_t top);
  SeededRandom random_;
  std::vector<std::string> names_;
};

// Text that compresses about 2:1: the hexadecimal digits of random bytes.
Bytes HexText(SeededRandom& random, std::size_t size);

}  // namespace tolvane::bench
