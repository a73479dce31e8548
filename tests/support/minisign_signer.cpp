/*
 * Makes an Ed25519 key pair with libsodium and writes the public key and the signatures in
 * minisign's text forms. The constructor draws the keys and a random key id; PublicKeyLine and
 * Sign both put that id into what they write, so a verifier can match a signature to its key. Sign
 * signs twice: the message or its hash first, then that signature joined with the trusted comment.
 */
#include "support/minisign_signer.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace tolvane::testing {
namespace {

std::string Base64(const unsigned char* bytes, std::size_t size) {
  // The length libsodium gives here counts a closing NUL: 3 bytes need 4 characters, so the text
  // starts with 5.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the closing NUL
  return text;
}

}  // namespace

TestSigner::TestSigner() {
  // A repeated call returns 1, so a second signer passes; only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string TestSigner::PublicKeyLine() const {
  std::vector<unsigned char> raw = {'E', 'd'};
  raw.insert(raw.end(), key_id_.begin(), key_id_.end());
  raw.insert(raw.end(), public_key_.begin(), public_key_.end());
  return Base64(raw.data(), raw.size());
}

std::string TestSigner::Sign(std::string_view message, const std::string& trusted_comment,
                             bool prehashed) const {
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  const auto* signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t signed_size = message.size();
  if (prehashed) {
    crypto_generichash(hash.data(), hash.size(), signed_bytes, signed_size, nullptr, 0);
    signed_bytes = hash.data();
    signed_size = hash.size();
  }
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, signed_bytes, signed_size, secret_key_.data());
  // 'D' tells a verifier to hash the message before checking, 'd' to check the message itself.
  std::vector<unsigned char> raw = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
  raw.insert(raw.end(), key_id_.begin(), key_id_.end());
  raw.insert(raw.end(), signature.begin(), signature.end());

  // Covers the signature and the comment together, so neither can be exchanged without breaking
  // this second signature.
  std::vector<unsigned char> bound(signature.begin(), signature.end());
  bound.insert(bound.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, bound.data(), bound.size(), secret_key_.data());
  return "untrusted comment: signature from a test key\n" + Base64(raw.data(), raw.size()) +
         "\ntrusted comment: " + trusted_comment + "\n" + Base64(global.data(), global.size()) +
         "\n";
}

}  // namespace tolvane::testing
