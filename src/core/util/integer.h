#pragma once
// The integer conversion of the manifest's values, sizes, numeric settings and the tools' options.
// Two stricter readers keep their own: the revision's lists take decimal digits only
// (delta_formats/revision_list.h), and the platform's HTTP backend, below this folder, reads a
// Content-Length itself.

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
