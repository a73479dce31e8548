/*
 * Picks the largest unit the count reaches and keeps one decimal, so 1500 gives "1.5 kB", while
 * 999 reaches none and gives "999 bytes".
 */
#include "publish/tree/size_text.h"

#include <cstdio>

namespace tolvane::publish {

std::string BytesText(std::uint64_t bytes) {
  struct Unit {
    double size;
    const char* name;
  };
  // Largest first, because the loop returns at the first unit that fits.
  constexpr Unit kUnits[] = {{1e9, "GB"}, {1e6, "MB"}, {1e3, "kB"}};
  char text[32];
  for (const Unit& unit : kUnits) {
    if (static_cast<double>(bytes) >= unit.size) {
      std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / unit.size,
                    unit.name);
      return text;
    }
  }
  std::snprintf(text, sizeof text, "%llu byte%s", static_cast<unsigned long long>(bytes),
                bytes == 1 ? "" : "s");
  return text;
}

}  // namespace tolvane::publish
