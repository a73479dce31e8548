#pragma once
// The process's peak resident memory, read from Linux's /proc; elsewhere, and under
// AddressSanitizer (whose quarantine keeps freed memory resident), nothing is measured and both
// functions return -1.

#include <cstdint>
#include <fstream>
#include <string>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define TOLVANE_MEASURES_PEAK_MEMORY 1
#endif

namespace tolvane::testing {

// The value in bytes of a "Name:   123 kB" line of /proc/self/status, or -1.
inline std::int64_t ProcStatusBytes(const std::string& name) {
#ifdef TOLVANE_MEASURES_PEAK_MEMORY
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stoll(line.substr(name.size() + 1)) * 1024;
  }
#else
  (void)name;
#endif
  return -1;
}

// Starts a new peak at the memory in use now, and returns that memory.
inline std::int64_t ResetPeakMemory() {
#ifdef TOLVANE_MEASURES_PEAK_MEMORY
  std::ofstream("/proc/self/clear_refs") << "5";
#endif
  return ProcStatusBytes("VmRSS");
}

// The peak since the last reset.
inline std::int64_t PeakMemory() { return ProcStatusBytes("VmHWM"); }

}  // namespace tolvane::testing
