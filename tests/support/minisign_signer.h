#pragma once
// A minisign key pair made in the test, and signatures in minisign's file format made with it by
// the signing code the publisher uses, so that signed trees can be published on every platform.

#include <string>
#include <string_view>

#include "publish/signing/signing.h"
#include "trust/minisign.h"

namespace tolvane::testing {

class TestSigner {
 public:
  TestSigner() : key_(publish::NewSecretKey()) {}

  // The public key's base64 line, as `minisign -P` and the launcher's build setting take it.
  std::string PublicKeyLine() const { return minisign::PublicKeyLine(key_); }

  // A whole .minisig file over `message`: prehashed ("ED") or legacy ("Ed").
  std::string Sign(std::string_view message, const std::string& trusted_comment,
                   bool prehashed = true) const {
    return minisign::SignMessage(key_, message, trusted_comment, prehashed);
  }

 private:
  minisign::SecretKey key_;
};

}  // namespace tolvane::testing
