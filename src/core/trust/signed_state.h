#pragma once
// What the last signed manifest that a game folder accepted said of itself: its revision and when
// it was signed. A signed manifest older than that (a lower revision, or the same revision signed
// earlier: a rebuild that fixed a file, replayed) is refused, so a valid old signature cannot take
// files back. Kept in the game folder; any thread, one writer at a time (the run's lock).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

struct SignedState {
  std::int32_t revision = 0;
  std::int64_t signed_at = 0;  // Unix time; 0 when the signature did not say
};

inline constexpr std::string_view kSignedStateFile = "tolvane.signed";

// The state stored at `path`; nothing when none was stored or the file is not one of ours.
std::optional<SignedState> ReadSignedState(const std::string& path);

// Replaces the state at `path` in one step; false when it could not be written.
bool WriteSignedState(const std::string& path, const SignedState& state);

enum class SignedAge {
  kCurrent,        // as new as the last one accepted, or newer, or the first one signed
  kOlderRevision,  // a lower revision than the last one accepted
  kSignedEarlier,  // the same revision, signed before the last one accepted
};
SignedAge AgeOf(const SignedState& offered, const std::optional<SignedState>& last);

}  // namespace tolvane
