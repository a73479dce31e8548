#pragma once
// Text that came from outside (a server's manifest path, its answer's words) made safe for a
// terminal or a log: a control byte would move the cursor, clear the screen or forge a line, so
// each is written as \xNN. Bytes from 0x80 up (Cyrillic in Windows-1251 or UTF-8) stay as they are.

#include <string>
#include <string_view>

namespace tolvane {

enum class LineBreaks { kEscaped, kKept };

// `text` with every control byte (below 0x20, and 0x7F) as \xNN; with kKept, '\n' stays.
std::string Printable(std::string_view text, LineBreaks line_breaks = LineBreaks::kEscaped);

}  // namespace tolvane
