#pragma once
// The operator's keys in minisign's formats: key pairs (the secret key encrypted with a password as
// minisign does it, scrypt and a BLAKE2b checksum) and reading a key made by `minisign -G`. Only
// the publisher reads or writes a secret key file; the public key and the signatures it makes are
// written by trust/minisign, beside the launcher's reading of them. Main thread.

#include <filesystem>
#include <functional>
#include <string>

#include "trust/minisign.h"

namespace tolvane::publish {

using minisign::SecretKey;

// Reads a minisign secret key file; `password` is asked for only when the key is encrypted.
// Throws PublishError saying what is wrong (not a key, a wrong password).
SecretKey LoadSecretKey(const std::filesystem::path& file,
                        const std::function<std::string()>& password);

// A fresh key; minisign::PublicKeyLine gives its public half.
SecretKey NewSecretKey();

struct KeyFiles {
  std::string public_key;  // minisign.pub's text
  std::string secret_key;  // the secret key file's text
};
// A new key pair; the secret key encrypted with `password`, or left plain when it is empty.
KeyFiles GenerateKeyPair(const std::string& password);

}  // namespace tolvane::publish
