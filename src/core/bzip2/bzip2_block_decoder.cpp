#include "bzip2/bzip2_block_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tolvane::bzip2 {
namespace {

constexpr int kMostGroups = 6;
constexpr int kGroupSize = 50;  // symbols coded by one table before the next selector
constexpr int kMostSelectors = 2 + 900000 / kGroupSize;
constexpr int kMostAlphabet = 258;
constexpr int kMostCodeLength = 20;
constexpr int kLookupBits = 10;  // codes this long or shorter are read with one look-up
constexpr std::uint32_t kLongestRun = 2 * 1024 * 1024;
constexpr std::uint32_t kSlack = 16;        // bytes the column may be written past its end
constexpr std::size_t kMostKept = 4 << 20;  // a block's output kept between its check and Read

// The CRC's tables, slicing eight bytes at a time: table k gives a byte followed by k zero bytes.
const std::array<std::array<std::uint32_t, 256>, 8>& CrcTables() {
  static const auto tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04c11db7u : c << 1;
      t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::size_t i = 0; i < 256; ++i) {
        t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
      }
    }
    return t;
  }();
  return tables;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Takes the entry at `index` of the move-to-front list to its front, and returns it. Most indexes
// are small: those move within the list's first sixteen bytes as two words, without a call.
std::uint8_t MoveToFront(std::uint8_t* list, std::size_t index) {
  const std::uint8_t moved = list[index];
  if (std::endian::native != std::endian::little || index >= 16) {
    std::memmove(list + 1, list, index);
    list[0] = moved;
    return moved;
  }
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, list, 8);
  std::memcpy(&high, list + 8, 8);
  // Bytes 0 to index take their left neighbour (byte 0 the moved one); the others stay.
  const std::uint64_t shifted_low = (low << 8) | moved;
  const std::uint64_t shifted_high = (high << 8) | (low >> 56);
  const std::uint64_t all = ~std::uint64_t{0};
  const std::uint64_t mask_low = index >= 7 ? all : (std::uint64_t{1} << (8 * (index + 1))) - 1;
  const std::uint64_t mask_high = index < 8     ? 0
                                  : index == 15 ? all
                                                : (std::uint64_t{1} << (8 * (index - 7))) - 1;
  low = (shifted_low & mask_low) | (low & ~mask_low);
  high = (shifted_high & mask_high) | (high & ~mask_high);
  std::memcpy(list, &low, 8);
  std::memcpy(list + 8, &high, 8);
  return moved;
}

}  // namespace

std::uint32_t UpdateBlockCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& t = CrcTables();
  for (; size >= 8; data += 8, size -= 8) {
    const std::uint32_t high = crc ^ BigEndian32(data);
    const std::uint32_t low = BigEndian32(data + 4);
    crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xff] ^ t[5][(high >> 8) & 0xff] ^
          t[4][high & 0xff] ^ t[3][low >> 24] ^ t[2][(low >> 16) & 0xff] ^ t[1][(low >> 8) & 0xff] ^
          t[0][low & 0xff];
  }
  for (; size > 0; ++data, --size) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data];
  return crc;
}

// One block's coding tables, laid out as libbz2 builds them, so that a code means here what it
// means there; a look-up table in front answers the short codes.
struct BlockDecoder::Tables {
  struct Code {
    std::int32_t limit[kMostCodeLength + 3];
    std::int32_t base[kMostCodeLength + 3];
    std::uint16_t perm[kMostAlphabet];
    int placed = 0;  // symbols in perm
    int shortest = 0;
    // Per first kLookupBits bits: the symbol and the code's length, or 0 when the code is longer
    // or leads nowhere and is read bit by bit.
    std::uint32_t lookup[1 << kLookupBits];
  };

  std::uint8_t symbol_byte[256];  // the bytes the block uses, in order
  int used = 0;
  int groups = 0;
  int selector_count = 0;
  std::uint8_t selectors[kMostSelectors];
  Code codes[kMostGroups];

  bool ReadCode(Code& code, const std::uint8_t* lengths, int alphabet);
  // The symbol of the code at the reader; -1 when none is.
  static int Symbol(const Code& code, BitReader& bits);
};

bool BlockDecoder::Tables::ReadCode(Code& code, const std::uint8_t* lengths, int alphabet) {
  int shortest = 32;
  int longest = 0;
  for (int i = 0; i < alphabet; ++i) {
    shortest = std::min<int>(shortest, lengths[i]);
    longest = std::max<int>(longest, lengths[i]);
  }
  code.placed = 0;
  for (int length = shortest; length <= longest; ++length) {
    for (int symbol = 0; symbol < alphabet; ++symbol) {
      if (lengths[symbol] == length) code.perm[code.placed++] = static_cast<std::uint16_t>(symbol);
    }
  }
  std::fill(std::begin(code.base), std::end(code.base), 0);
  for (int i = 0; i < alphabet; ++i) ++code.base[lengths[i] + 1];
  for (int i = 1; i < kMostCodeLength + 3; ++i) code.base[i] += code.base[i - 1];
  std::fill(std::begin(code.limit), std::end(code.limit), 0);
  std::int32_t value = 0;
  for (int length = shortest; length <= longest; ++length) {
    value += code.base[length + 1] - code.base[length];
    code.limit[length] = value - 1;
    value <<= 1;
  }
  for (int length = shortest + 1; length <= longest; ++length) {
    code.base[length] = ((code.limit[length - 1] + 1) << 1) - code.base[length];
  }
  code.shortest = shortest;
  for (std::uint32_t prefix = 0; prefix < (1u << kLookupBits); ++prefix) {
    code.lookup[prefix] = 0;
    for (int length = shortest; length <= kLookupBits; ++length) {
      const auto value_here = static_cast<std::int32_t>(prefix >> (kLookupBits - length));
      if (value_here > code.limit[length]) continue;
      const std::int32_t index = value_here - code.base[length];
      if (index >= 0 && index < code.placed) {
        code.lookup[prefix] =
            (std::uint32_t{code.perm[index]} << 8) | static_cast<unsigned>(length);
      }
      break;
    }
  }
  return true;
}

[[gnu::always_inline]] inline int BlockDecoder::Tables::Symbol(const Code& code, BitReader& bits) {
  const std::uint32_t ahead = bits.Peek(kMostCodeLength);
  if (const std::uint32_t hit = code.lookup[ahead >> (kMostCodeLength - kLookupBits)]; hit != 0) {
    bits.Skip(static_cast<int>(hit & 0xff));
    return static_cast<int>(hit >> 8);
  }
  for (int length = code.shortest; length <= kMostCodeLength; ++length) {
    const auto value = static_cast<std::int32_t>(ahead >> (kMostCodeLength - length));
    if (value > code.limit[length]) continue;
    const std::int32_t index = value - code.base[length];
    if (index < 0 || index >= code.placed) return -1;
    bits.Skip(length);
    return code.perm[index];
  }
  return -1;
}

BlockDecoder::BlockDecoder() : tables_(std::make_unique<Tables>()) {}

BlockDecoder::~BlockDecoder() = default;

bool BlockDecoder::Decode(BitReader& bits, char level) {
  most_bytes_ = static_cast<std::uint32_t>(level - '0') * 100000u;
  if (most_bytes_ > capacity_) {
    bytes_.reset(new std::uint8_t[most_bytes_ + kSlack]);
    forward_.reset(new std::uint32_t[most_bytes_]);
    backward_.reset(new std::uint32_t[most_bytes_]);
    capacity_ = most_bytes_;
  }
  stored_crc_ = bits.Get(32);
  if (bits.Get(1) != 0) return false;  // randomised: left to libbz2
  origin_ = bits.Get(24);
  if (origin_ > 10 + most_bytes_) return false;
  if (!ReadTables(bits) || !ReadSymbols(bits) || bits.Overrun()) return false;
  if (origin_ >= size_) return false;
  return InvertTransform();
}

bool BlockDecoder::Verify() {
  Rewind();
  std::uint32_t crc = 0xffffffffu;
  kept_size_ = 0;
  kept_given_ = 0;
  kept_whole_ = true;
  for (;;) {
    if (kept_size_ == kept_capacity_ && !GrowKept()) break;
    const std::size_t n = Expand(kept_.get() + kept_size_, kept_capacity_ - kept_size_);
    if (n == 0) break;
    crc = UpdateBlockCrc(crc, kept_.get() + kept_size_, n);
    kept_size_ += n;
  }
  if (kept_size_ == kept_capacity_) {  // too much to keep: checked here, expanded again by Read
    kept_whole_ = false;
    std::uint8_t scratch[16384];
    for (std::size_t n; (n = Expand(scratch, sizeof scratch)) > 0;) {
      crc = UpdateBlockCrc(crc, scratch, n);
    }
  }
  const bool runs_closed = RunsClosed();
  if (!kept_whole_) Rewind();
  return runs_closed && ~crc == stored_crc_;
}

bool BlockDecoder::GrowKept() {
  if (kept_capacity_ >= kMostKept) return false;
  const std::size_t capacity = std::max<std::size_t>(kept_capacity_ * 2, 1 << 16);
  std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
  if (kept_size_ > 0) std::memcpy(grown.get(), kept_.get(), kept_size_);
  kept_ = std::move(grown);
  kept_capacity_ = capacity;
  return true;
}

void BlockDecoder::Rewind() {
  next_ = 0;
  last_ = -1;
  run_ = 0;
  owed_ = 0;
}

bool BlockDecoder::ReadTables(BitReader& bits) {
  Tables& t = *tables_;
  const std::uint32_t ranges = bits.Get(16);
  t.used = 0;
  for (int range = 0; range < 16; ++range) {
    if ((ranges & (0x8000u >> range)) == 0) continue;
    const std::uint32_t present = bits.Get(16);
    for (int i = 0; i < 16; ++i) {
      if (present & (0x8000u >> i))
        t.symbol_byte[t.used++] = static_cast<std::uint8_t>(range * 16 + i);
    }
  }
  if (t.used == 0) return false;
  const int alphabet = t.used + 2;
  t.groups = static_cast<int>(bits.Get(3));
  if (t.groups < 2 || t.groups > kMostGroups) return false;
  const int selectors = static_cast<int>(bits.Get(15));
  if (selectors < 1) return false;
  // Selectors come as move-to-front indexes in unary; libbz2 ignores those past its most.
  std::uint8_t order[kMostGroups];
  for (int g = 0; g < t.groups; ++g) order[g] = static_cast<std::uint8_t>(g);
  for (int i = 0; i < selectors; ++i) {
    int index = 0;
    while (bits.Get(1) != 0) {
      if (++index >= t.groups) return false;
    }
    if (bits.Overrun()) return false;
    if (i >= kMostSelectors) continue;
    const std::uint8_t group = order[index];
    std::memmove(order + 1, order, static_cast<std::size_t>(index));
    order[0] = group;
    t.selectors[i] = group;
  }
  t.selector_count = std::min(selectors, kMostSelectors);
  std::uint8_t lengths[kMostAlphabet];
  for (int g = 0; g < t.groups; ++g) {
    int length = static_cast<int>(bits.Get(5));
    for (int symbol = 0; symbol < alphabet; ++symbol) {
      for (;;) {
        if (length < 1 || length > kMostCodeLength) return false;
        if (bits.Get(1) == 0) break;
        length += bits.Get(1) == 0 ? 1 : -1;
      }
      lengths[symbol] = static_cast<std::uint8_t>(length);
    }
    if (bits.Overrun() || !t.ReadCode(t.codes[g], lengths, alphabet)) return false;
  }
  return true;
}

// The symbols, undoing the runs of the front byte and the move to front, into the last column.
bool BlockDecoder::ReadSymbols(BitReader& reader) {
  const Tables& t = *tables_;
  // Local copies, which the stores into the column cannot alias: they stay in registers.
  BitReader bits = reader;
  std::uint32_t counts[256] = {};
  std::uint8_t* out = bytes_.get();
  const int end_of_block = t.used + 1;
  std::uint8_t front[256];
  for (int i = 0; i < 256; ++i) front[i] = static_cast<std::uint8_t>(i);
  std::uint32_t size = 0;
  int group = -1;
  int left_in_group = 0;
  const Tables::Code* code = nullptr;
  std::uint32_t run = 0;
  std::uint32_t run_weight = 1;
  for (;;) {
    if (left_in_group == 0) {
      if (++group >= t.selector_count) return false;
      code = &t.codes[t.selectors[group]];
      left_in_group = kGroupSize;
    }
    --left_in_group;
    const int symbol = Tables::Symbol(*code, bits);
    if (symbol < 0) return false;
    if (symbol <= 1) {  // RUNA, RUNB: the digits of a run's length, least significant first
      if (run_weight >= kLongestRun) return false;
      run += run_weight << symbol;
      run_weight <<= 1;
      continue;
    }
    if (run > 0) {
      if (run > most_bytes_ - size) return false;
      const std::uint8_t byte = t.symbol_byte[front[0]];
      std::memset(out + size, byte, kSlack);  // most runs are short: one fixed store
      if (run > kSlack) std::memset(out + size + kSlack, byte, run - kSlack);
      counts[byte] += run;
      size += run;
      run = 0;
      run_weight = 1;
    }
    if (symbol == end_of_block) break;
    if (size >= most_bytes_) return false;
    const std::uint8_t moved = MoveToFront(front, static_cast<std::size_t>(symbol - 1));
    const std::uint8_t byte = t.symbol_byte[moved];
    out[size++] = byte;
    ++counts[byte];
  }
  size_ = size;
  std::copy(std::begin(counts), std::end(counts), std::begin(counts_));
  reader = bits;
  return true;
}

// From the last column to the text before its runs, in place of the column. A row's successor in
// the text is found by the forward vector, its predecessor by the backward one; the walk from the
// origin goes both ways and meets in the middle. libbz2 walks forward only, size steps from the
// origin: the two walks give the same bytes exactly when that walk comes back to the origin, which
// a damaged column need not do (its rows may form several cycles). Where the walks meet says so:
// false, for libbz2 to decode the block its way.
bool BlockDecoder::InvertTransform() {
  std::uint32_t next_row[256];
  std::uint32_t sum = 0;
  for (int c = 0; c < 256; ++c) {
    next_row[c] = sum;
    sum += counts_[c];
  }
  std::uint8_t* text = bytes_.get();
  std::uint32_t* forward = forward_.get();
  std::uint32_t* backward = backward_.get();
  const std::uint32_t size = size_;
  for (std::uint32_t i = 0; i < size; ++i) {
    const std::uint8_t c = text[i];
    const std::uint32_t row = next_row[c]++;
    forward[row] = i << 8;
    backward[i] = (row << 8) | c;
  }
  for (std::uint32_t i = 0; i < size; ++i) forward[i] |= backward[i] & 0xff;
  std::uint32_t up = forward[origin_] >> 8;
  std::uint32_t down = origin_;
  std::uint8_t* from_end = text + size;
  std::uint32_t k = 0;
  for (const std::uint32_t half = size / 2; k < half; ++k) {
    const std::uint32_t f = forward[up];
    const std::uint32_t b = backward[down];
    text[k] = static_cast<std::uint8_t>(f);
    *--from_end = static_cast<std::uint8_t>(b);
    up = f >> 8;
    down = b >> 8;
  }
  if (size % 2 != 0) {
    text[k] = static_cast<std::uint8_t>(forward[up]);
    return up == down;
  }
  return forward[down] >> 8 == up;
}

std::size_t BlockDecoder::Read(std::uint8_t* buffer, std::size_t size) {
  if (!kept_whole_) return Expand(buffer, size);
  const std::size_t n = std::min(size, kept_size_ - kept_given_);
  std::memcpy(buffer, kept_.get() + kept_given_, n);
  kept_given_ += n;
  return n;
}

// Whether the expansion, once at the text's end, ended outside a run's count: libbz2 refuses a
// text whose last four bytes are equal, as their count is missing.
bool BlockDecoder::RunsClosed() const { return run_ != 4; }

// The text with its runs of four and a count expanded, from where the last call stopped.
std::size_t BlockDecoder::Expand(std::uint8_t* buffer, std::size_t size) {
  const std::uint8_t* text = bytes_.get();
  std::size_t given = 0;
  while (given < size) {
    if (owed_ > 0) {
      const std::size_t n = std::min<std::size_t>(owed_, size - given);
      std::memset(buffer + given, last_, n);
      given += n;
      owed_ -= static_cast<std::uint32_t>(n);
      continue;
    }
    if (next_ == size_) break;
    const std::uint8_t byte = text[next_++];
    if (run_ == 4) {
      owed_ = byte;
      run_ = 0;
      continue;
    }
    if (byte == last_) {
      ++run_;
    } else {
      last_ = byte;
      run_ = 1;
    }
    buffer[given++] = byte;
  }
  return given;
}

}  // namespace tolvane::bzip2
