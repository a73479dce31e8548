#pragma once
// Sizes as every line of the publisher writes them: bytes, kB, MB and GB, in powers of 1000.

#include <cstdint>
#include <string>

namespace tolvane::publish {

std::string BytesText(std::uint64_t bytes);

}  // namespace tolvane::publish
