#pragma once
// The one integer conversion of the system, used for manifest values, sizes and numeric settings.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane {

// Reads `text` whole as a signed 32-bit number: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$" or "0x"; nothing may follow. Empty when it is not one.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// As ParseInteger, for a signed 64-bit number (sizes of files past 2 GiB).
std::optional<std::int64_t> ParseInteger64(std::string_view text);

// As ParseInteger; throws EConvertError "'%s' is not a valid integer value" when it is not one.
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

// "true" or "false" in any letter case, or an integer (0 is false, any other true); throws
// EConvertError "'%s' is not a valid boolean value" for anything else, the empty text included.
bool StrToBool(std::string_view text);

}  // namespace tolvane
