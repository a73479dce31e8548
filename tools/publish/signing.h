#pragma once
// The operator's side of signed trees, in minisign's formats: key pairs (the secret key encrypted
// with a password as minisign does it, scrypt and a BLAKE2b checksum), reading a key made by
// `minisign -G`, and the signature that the launcher checks. Main thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tolvane::publish {

struct SecretKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> key{};  // libsodium's Ed25519 secret key (seed and public key)
};

// Reads a minisign secret key file; `password` is asked for only when the key is encrypted.
// Throws PublishError saying what is wrong (not a key, a wrong password).
SecretKey LoadSecretKey(const std::filesystem::path& file,
                        const std::function<std::string()>& password);

// A fresh key, and its public half as the base64 line that `minisign -P` and the launcher's build
// setting take.
SecretKey NewSecretKey();
std::string PublicKeyLine(const SecretKey& key);

// A whole .minisig file over `message`: prehashed ("ED") as current minisign signs by default, or
// of the legacy kind ("Ed", the bytes themselves).
std::string SignMessage(const SecretKey& key, std::string_view message,
                        const std::string& trusted_comment, bool prehashed = true);

struct KeyFiles {
  std::string public_key;  // minisign.pub's text
  std::string secret_key;  // the secret key file's text
};
// A new key pair; the secret key encrypted with `password`, or left plain when it is empty.
KeyFiles GenerateKeyPair(const std::string& password);

}  // namespace tolvane::publish
