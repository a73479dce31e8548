/*
 * Generates the benchmark's content from seeded random draws: mixed blocks, imitation machine
 * code, script lines and hexadecimal text. Each class builds its word list or opcode table in its
 * constructor, and its Make then appends pieces until the requested size is reached and cuts off
 * the excess. Table and content come from the same generator, so the order of the draws is part of
 * the result: a draw added, removed or moved changes the bytes that follow. A second Make on one
 * object continues the sequence instead of repeating it.
 */
#include "content_kinds.h"

#include <array>

namespace tolvane::bench {
namespace {

std::vector<std::string> Words(SeededRandom& random, std::size_t count) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> words(count);
  for (auto& word : words) {
    const std::uint32_t length = random.Between(3, 10);
    for (std::uint32_t i = 0; i < length; ++i) {
      word += kLetters[random.Below(static_cast<std::uint32_t>(kLetters.size()))];
    }
  }
  return words;
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void Append(Bytes& out, std::string_view more) { out.insert(out.end(), more.begin(), more.end()); }

// Two digits per byte, high half first: 0x3f becomes "3f".
std::string Hex(const Bytes& bytes) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace

// Half the size plus one byte gives enough digits for odd sizes too: for 5, three bytes make six
// digits and one is dropped. The draws advance the caller's generator.
Bytes HexText(SeededRandom& random, std::size_t size) {
  std::string hex = Hex(random.RandomBytes(size / 2 + 1));
  return Bytes(hex.begin(), hex.begin() + static_cast<std::ptrdiff_t>(size));
}

// Words draws from random_ while the members are being initialised, so random_ has to stay
// declared before vocabulary_ in the class.
MixedContent::MixedContent(std::uint32_t seed)
    : random_(seed), vocabulary_(Words(random_, 20000)) {}

Bytes MixedContent::Text(std::size_t size) {
  Bytes out;
  while (out.size() < size) {
    for (int word = 0; word < 12; ++word) {
      if (word > 0) out.push_back(' ');
      Append(out, vocabulary_[random_.Pick(vocabulary_.size())]);
    }
    out.push_back(' ');
    // Twelve random digits per line, which keep lines from being built of vocabulary words alone.
    Append(out, Hex(random_.RandomBytes(6)));
    out.push_back('\n');
  }
  out.resize(size);
  return out;
}

Bytes MixedContent::Make(std::size_t size) {
  Bytes out;
  while (out.size() < size) {
    const std::uint32_t block = random_.Between(16 << 10, 64 << 10);
    // The choice is drawn after the block's length and before its content. The last block is made
    // in full even if little of it is kept.
    Append(out, random_.Random() < 1.0 / 3 ? random_.RandomBytes(block) : Text(block));
  }
  out.resize(size);
  return out;
}

// Opcode i gets the weight 1/(i + 1), so the running sums start 1, 1.5, 1.83 and the first opcode
// is picked twice as often as the second. PickWeighted needs these sums, not the single weights.
NativeContent::NativeContent(std::uint32_t seed) : random_(seed) {
  double sum = 0;
  for (int i = 0; i < 600; ++i) {
    opcodes_.push_back(random_.RandomBytes(random_.Between(1, 6)));
    sum += 1.0 / (i + 1);
    cumulative_weights_.push_back(sum);
  }
}

void NativeContent::AppendOpcodes(Bytes& out) {
  static constexpr std::array<std::uint8_t, 2> kAddressEnd = {0x40, 0x00};
  // All 256 picks are drawn before the first address, so the two kinds of draws don't alternate.
  for (const std::size_t opcode : random_.PickWeighted(cumulative_weights_, 256)) {
    Append(out, opcodes_[opcode]);
    if (random_.Random() < 0.2) {
      Append(out, random_.RandomBytes(2));
      out.insert(out.end(), kAddressEnd.begin(), kAddressEnd.end());
    }
  }
}

Bytes NativeContent::Make(std::size_t size) {
  Bytes out;
  while (out.size() < size) {
    const double kind = random_.Random();
    // The shares 75, 15 and 10 percent count pieces, not bytes, as the pieces differ in length.
    if (kind < 0.75) {
      AppendOpcodes(out);
    } else if (kind < 0.9) {
      out.resize(out.size() + random_.Between(16, 512), 0);
    } else {
      Append(out, random_.RandomBytes(random_.Between(256, 2048)));
    }
  }
  out.resize(size);
  return out;
}

ScriptContent::ScriptContent(std::uint32_t seed) : random_(seed), names_(Words(random_, 3000)) {}

const std::string& ScriptContent::Name() {
  return names_[random_.Below(static_cast<std::uint32_t>(names_.size()))];
}

std::string ScriptContent::Number(std::uint32_t top) {
  return std::to_string(random_.Between(0, top));
}

// Works in one pass over the form, so an inserted name or number is never itself searched for
// placeholders.
std::string ScriptContent::Fill(std::string_view form, std::uint32_t top) {
  std::string text;
  for (const char c : form) {
    if (c == '@') {
      text += Name();
    } else if (c == '#') {
      text += Number(top);
    } else {
      text += c;
    }
  }
  return text;
}

std::string ScriptContent::Line() {
  std::string line;
  switch (random_.Below(4)) {
    case 0:
      line = Fill("function @(@,@){return @.@(@)+#;}", 9999);
      break;
    case 1:
      // This form has no '#', so the 0 is not used.
      line = Fill("var @=@.@||{};@.@=\"@\";", 0);
      break;
    case 2:
      line = Fill("if(@.@>#){@(@,@);}else{@=null;}", 999);
      break;
    default: {
      line = Fill("@.prototype.@=function(){this.@=[", 0);
      // Adding 1 keeps the list from being empty.
      const std::uint32_t count = random_.Between(0, 7) + 1;
      for (std::uint32_t i = 0; i < count; ++i) line += (i > 0 ? "," : "") + Number(255);
      line += "];};";
    }
  }
  // The newline belongs to the line: callers join lines without a separator.
  return line + "\n";
}

Bytes ScriptContent::Make(std::size_t size) {
  Bytes out;
  while (out.size() < size) Append(out, Line());
  // The cut can fall inside a line, so the content need not end with a newline.
  out.resize(size);
  return out;
}

}  // namespace tolvane::bench
