#pragma once
// Windows-1251 <-> UTF-8. The system keeps its texts as Windows-1251 bytes and converts only where
// text is shown or becomes a local file name on a platform that names files in UTF-8.

#include <string>
#include <string_view>

namespace tolvane {

std::string Cp1251ToUtf8(std::string_view text);

// Characters that Windows-1251 lacks, and bytes that are not UTF-8, become "?".
std::string Utf8ToCp1251(std::string_view text);

// True when `text` is well-formed UTF-8 (plain ASCII is).
bool IsUtf8(std::string_view text);

// As Utf8ToCp1251, but fails (false, `out` unspecified) instead of losing a character.
bool TryUtf8ToCp1251(std::string_view text, std::string& out);

}  // namespace tolvane
