#pragma once
// A minisign key pair made in the test, and signatures in minisign's file format made with it
// (libsodium, as minisign does), so that signed trees can be published on every platform.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::testing {

class TestSigner {
 public:
  TestSigner();  // a fresh key pair

  // The public key's base64 line, as `minisign -P` and the launcher's build setting take it.
  std::string PublicKeyLine() const;

  // A whole .minisig file over `message`: prehashed ("ED") or legacy ("Ed").
  std::string Sign(std::string_view message, const std::string& trusted_comment,
                   bool prehashed = true) const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

}  // namespace tolvane::testing
