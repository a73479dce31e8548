#pragma once
// A small bzip2 writer whose every field can be set, for streams no encoder would write: the
// block's text (its bytes after the first run-length stage) or its last column and origin as they
// stand, the code lengths, the selectors, the block and stream CRCs. Beside it, what libbz2 makes
// of a block: its forward walk of the transform and its expansion of the runs, so that a test can
// give a damaged block the CRC that libbz2 accepts and see what our decoder does with it.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

// bzip2's CRC-32 (polynomial 0x04c11db7, most significant bit first) of `data`.
inline std::uint32_t Bzip2Crc(std::string_view data) {
  std::uint32_t crc = 0xffffffffu;
  for (const char c : data) {
    crc ^= std::uint32_t{static_cast<unsigned char>(c)} << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return ~crc;
}

// The first run-length stage of the encoder: a run of 4 to 259 equal bytes becomes four of them
// and a count of the rest.
inline std::string FirstRunLengthStage(std::string_view data) {
  std::string text;
  for (std::size_t i = 0; i < data.size();) {
    std::size_t run = 1;
    while (i + run < data.size() && run < 259 && data[i + run] == data[i]) ++run;
    if (run >= 4) {
      text.append(4, data[i]);
      text += static_cast<char>(run - 4);
    } else {
      text.append(run, data[i]);
    }
    i += run;
  }
  return text;
}

// The expansion of the runs, and whether the text ended in a run of four whose count is missing.
struct ExpandedRuns {
  std::string bytes;
  bool count_missing = false;
};
inline ExpandedRuns ExpandAllRuns(std::string_view text) {
  ExpandedRuns out;
  int run = 0;
  int last = -1;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (run == 4) {
      out.bytes.append(byte, static_cast<char>(last));
      run = 0;
      continue;
    }
    run = byte == last ? run + 1 : 1;
    last = byte;
    out.bytes += c;
  }
  out.count_missing = run == 4;
  return out;
}

// The expansion as libbz2 does it: nothing when it refuses the text for a missing count.
inline std::optional<std::string> ExpandRuns(std::string_view text) {
  ExpandedRuns out = ExpandAllRuns(text);
  if (out.count_missing) return std::nullopt;
  return std::move(out.bytes);
}

// A block as its fields. Left unset, the CRC is that of what libbz2 decodes the block to (of the
// bytes it gives before refusing a missing count), the code lengths are one fixed length for every
// symbol in two tables, and the selectors name the first table for every group of 50 symbols.
struct CraftedBlock {
  std::string column{};      // the last column of the sorted rotations, which the block codes
  std::uint32_t origin = 0;  // the row of the text among them
  std::optional<std::uint32_t> crc{};
  bool randomised = false;
  std::vector<std::vector<int>> code_lengths{};  // per table, one per symbol (alphabet: used + 2)
  std::vector<int> selectors{};                  // a table per group of 50 symbols
};

// The Burrows-Wheeler transform of a block's text (its bytes after the first run-length stage).
inline CraftedBlock BlockOf(std::string_view text) {
  const std::size_t n = text.size();
  std::vector<std::size_t> rows(n);
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < n; ++k) {
      const auto x = static_cast<unsigned char>(text[(a + k) % n]);
      const auto y = static_cast<unsigned char>(text[(b + k) % n]);
      if (x != y) return x < y;
    }
    return false;
  });
  CraftedBlock block;
  for (std::size_t row = 0; row < n; ++row) {
    block.column += text[(rows[row] + n - 1) % n];
    if (rows[row] == 0) block.origin = static_cast<std::uint32_t>(row);
  }
  return block;
}

// The text libbz2's forward walk reads from a column and its origin: `column.size()` steps from
// the origin, whatever cycles the column's rows make; nothing when the origin is out of range.
inline std::optional<std::string> ForwardWalk(std::string_view column, std::uint32_t origin) {
  const std::size_t n = column.size();
  if (origin >= n) return std::nullopt;
  std::vector<std::uint32_t> next(n);
  std::size_t start[257] = {};
  for (const char c : column) ++start[static_cast<unsigned char>(c) + 1];
  for (int c = 1; c < 257; ++c) start[c] += start[c - 1];
  for (std::size_t i = 0; i < n; ++i) {
    next[start[static_cast<unsigned char>(column[i])]++] = static_cast<std::uint32_t>(i);
  }
  std::string text;
  for (std::uint32_t row = next[origin]; text.size() < n; row = next[row]) text += column[row];
  return text;
}

// What libbz2 gives for the block: its walk's text with the runs expanded; nothing when it refuses.
inline std::optional<std::string> Libbz2Output(const CraftedBlock& block) {
  const std::optional<std::string> text = ForwardWalk(block.column, block.origin);
  if (!text) return std::nullopt;
  return ExpandRuns(*text);
}

struct CraftedStream {
  char level = '9';
  std::vector<CraftedBlock> blocks;
  std::optional<std::uint32_t> crc{};  // unset: the blocks' CRCs combined
};

class BitWriter {
 public:
  void Put(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
  }
  std::string Bytes() const {
    std::string bytes((bits_.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
    }
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

// The block's CRC: as set, or that of what libbz2's walk gives with its runs expanded (a missing
// count taken as none, so that only the count's absence is wrong with the block).
inline std::uint32_t CrcOf(const CraftedBlock& block) {
  if (block.crc) return *block.crc;
  const std::optional<std::string> text = ForwardWalk(block.column, block.origin);
  return text ? Bzip2Crc(ExpandAllRuns(*text).bytes) : 0;
}

// The column's symbols: move to front over the bytes it uses, zero runs as RUNA/RUNB digits, each
// other index one up, and the end of the block.
inline std::vector<int> SymbolsOf(std::string_view column, const std::vector<int>& used) {
  std::vector<int> order = used;
  std::vector<int> symbols;
  std::uint32_t zeros = 0;
  const auto flush = [&] {
    for (; zeros > 0; zeros = (zeros - 1) / 2) symbols.push_back((zeros - 1) % 2);
  };
  for (const char c : column) {
    const auto at = std::find(order.begin(), order.end(), static_cast<unsigned char>(c));
    const auto index = static_cast<int>(at - order.begin());
    std::rotate(order.begin(), at, at + 1);
    if (index == 0) {
      ++zeros;
      continue;
    }
    flush();
    symbols.push_back(index + 1);
  }
  flush();
  symbols.push_back(static_cast<int>(used.size()) + 1);
  return symbols;
}

inline void WriteBlock(BitWriter& out, const CraftedBlock& block) {
  out.Put(0x314159265359ull, 48);
  out.Put(CrcOf(block), 32);
  out.Put(block.randomised ? 1 : 0, 1);
  out.Put(block.origin, 24);
  std::vector<int> used;
  bool present[256] = {};
  for (const char c : block.column) present[static_cast<unsigned char>(c)] = true;
  for (int c = 0; c < 256; ++c) {
    if (present[c]) used.push_back(c);
  }
  std::uint32_t ranges = 0;
  for (const int c : used) ranges |= 0x8000u >> (c / 16);
  out.Put(ranges, 16);
  for (int range = 0; range < 16; ++range) {
    if ((ranges & (0x8000u >> range)) == 0) continue;
    std::uint32_t bits = 0;
    for (const int c : used) {
      if (c / 16 == range) bits |= 0x8000u >> (c % 16);
    }
    out.Put(bits, 16);
  }
  const int alphabet = static_cast<int>(used.size()) + 2;
  std::vector<std::vector<int>> lengths = block.code_lengths;
  if (lengths.empty()) {
    int length = 1;
    while ((1 << length) < alphabet) ++length;
    lengths.assign(2, std::vector<int>(static_cast<std::size_t>(alphabet), length));
  }
  const std::vector<int> symbols = SymbolsOf(block.column, used);
  std::vector<int> selectors = block.selectors;
  if (selectors.empty()) selectors.assign((symbols.size() + 49) / 50, 0);
  out.Put(lengths.size(), 3);
  out.Put(selectors.size(), 15);
  std::vector<int> order(lengths.size());
  std::iota(order.begin(), order.end(), 0);
  for (const int table : selectors) {
    const auto at = std::find(order.begin(), order.end(), table);
    for (auto i = order.begin(); i != at; ++i) out.Put(1, 1);
    out.Put(0, 1);
    std::rotate(order.begin(), at, at + 1);
  }
  for (const std::vector<int>& table : lengths) {
    int current = table.at(0);
    out.Put(static_cast<std::uint64_t>(current), 5);
    for (const int length : table) {
      for (; current < length; ++current) out.Put(2, 2);
      for (; current > length; --current) out.Put(3, 2);
      out.Put(0, 1);
    }
  }
  // Canonical codes, shortest first and in symbol order within a length, as libbz2 assigns them.
  std::vector<std::vector<std::uint32_t>> codes;
  for (const std::vector<int>& table : lengths) {
    std::vector<std::uint32_t> code(table.size());
    std::uint32_t next = 0;
    for (int length = 1; length <= 20; ++length) {
      for (std::size_t s = 0; s < table.size(); ++s) {
        if (table[s] == length) code[s] = next++;
      }
      next <<= 1;
    }
    codes.push_back(std::move(code));
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const std::size_t group = i / 50;
    const auto table = static_cast<std::size_t>(group < selectors.size() ? selectors[group] : 0);
    const auto symbol = static_cast<std::size_t>(symbols[i]);
    if (table >= lengths.size() || symbol >= lengths[table].size()) {
      throw std::logic_error("a crafted block names a table or symbol it does not have");
    }
    out.Put(codes[table][symbol], lengths[table][symbol]);
  }
}

inline std::string WriteStream(const CraftedStream& stream) {
  BitWriter out;
  out.Put(0x425a6800u | static_cast<unsigned char>(stream.level), 32);
  std::uint32_t combined = 0;
  for (const CraftedBlock& block : stream.blocks) {
    WriteBlock(out, block);
    combined = ((combined << 1) | (combined >> 31)) ^ CrcOf(block);
  }
  out.Put(0x177245385090ull, 48);
  out.Put(stream.crc.value_or(combined), 32);
  return out.Bytes();
}

}  // namespace tolvane::testing
