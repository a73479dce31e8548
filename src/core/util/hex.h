#pragma once
// Bytes as lower-case hexadecimal text (digests, chunk hashes, the names of chunk files) and back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

// Two lower-case digits per byte, in order.
std::string HexOf(std::span<const std::uint8_t> bytes);

// Whether `text` is HexOf(bytes), without making it.
bool IsHexOf(std::string_view text, std::span<const std::uint8_t> bytes);

// Fills `bytes` from exactly twice as many lower-case digits; false, with `bytes` unspecified, for
// any other text.
bool ReadHex(std::string_view text, std::span<std::uint8_t> bytes);

}  // namespace tolvane
