// The minisign key and signature parsers on any text: they take it or say why not, and no parsed
// signature verifies a message that a trusted key never signed.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trust/minisign.h"
#include "trust/trusted_comment.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A key pair made at start: its secret half signs nothing, so no input may verify with it.
const std::vector<tolvane::minisign::PublicKey>& TrustedKeys() {
  static const std::vector<tolvane::minisign::PublicKey> keys = [] {
    tolvane::minisign::PublicKey key;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
    if (sodium_init() < 0 || crypto_sign_keypair(key.key.data(), secret.data()) != 0) {
      __builtin_trap();
    }
    randombytes_buf(key.key_id.data(), key.key_id.size());
    return std::vector<tolvane::minisign::PublicKey>{key};
  }();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto keys = tolvane::minisign::ParsePublicKeyList(text, &why);
  Check(keys.has_value() || !why.empty());
  if (keys) {
    for (const auto& key : *keys) Check(!tolvane::minisign::KeyIdText(key.key_id).empty());
  }
  why.clear();
  const auto signature = tolvane::minisign::ParseSignature(text, &why);
  Check(signature.has_value() || !why.empty());
  if (signature) {
    Check(tolvane::minisign::Verify(*signature, TrustedKeys(), "a message") !=
          tolvane::minisign::Verdict::kValid);
    tolvane::minisign::ReadTrustedComment(signature->trusted_comment);
  }
  return 0;
}
