#pragma once
// Signatures in minisign's formats (Ed25519 over libsodium): its one-line public keys and its
// four-line signature files, in both kinds (legacy "Ed", over the bytes; prehashed "ED", over
// their BLAKE2b-512 hash), with the trusted comment bound to the signature by a second one. Both
// ways live here, the launcher's reading and the publisher's writing, so that what a tree is
// signed with is always what a launcher reads. Nothing here trusts its input: every parse is
// bounded and says why it refused. Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The signer's half of a key pair; only the publisher holds one.
struct SecretKey {
  KeyId key_id{};
  std::array<std::uint8_t, 64> key{};  // libsodium's Ed25519 secret key (seed and public key)
};

struct Signature {
  std::string untrusted_comment;  // the first line after "untrusted comment:", as it stands
  bool prehashed = false;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// The largest signature file read; a real one is under 400 bytes.
inline constexpr std::size_t kMaxSignatureFile = 4096;

// A public key: the base64 line (as `minisign -P` takes it), or a whole .pub file. Nothing, with
// `why` set (English, for the reasons), when it is not one.
std::optional<PublicKey> ParsePublicKey(std::string_view text, std::string* why = nullptr);

// One or more public keys separated by blanks, commas or semicolons (a build setting, several
// for a key rotation). Nothing, with `why` set, when any of them is not a key.
std::optional<std::vector<PublicKey>> ParsePublicKeyList(std::string_view text,
                                                         std::string* why = nullptr);

// A signature file's text. Nothing, with `why` set, when it is not one.
std::optional<Signature> ParseSignature(std::string_view text, std::string* why = nullptr);

// The public half of `key` as the base64 line that `minisign -P` and the launcher's build setting
// take, and as the whole .pub file that `minisign -G` writes; ParsePublicKey reads either.
std::string PublicKeyLine(const SecretKey& key);
std::string PublicKeyFile(const SecretKey& key);

// A whole .minisig file over `message`: prehashed ("ED") as current minisign signs by default, or
// of the legacy kind ("Ed", the bytes themselves). ParseSignature and Verify read it back.
std::string SignMessage(const SecretKey& key, std::string_view message,
                        const std::string& trusted_comment, bool prehashed = true);

// Standard base64, as every line of minisign's files carries its bytes (the publisher's secret key
// files too).
std::string Base64(const std::uint8_t* bytes, std::size_t size);

// The signature file's text from its values: four lines ending in "\n", as minisign writes them.
// A file that ParseSignature takes is written again byte for byte when its lines end in "\n" and
// its base64 lines carry no blanks.
std::string WriteSignature(const Signature& signature);

// The key id as minisign prints it: upper-case hexadecimal, last byte first, no leading zeros.
std::string KeyIdText(const KeyId& key_id);

enum class Verdict {
  kValid,
  kUnknownKey,         // signed by a key that is not trusted
  kBadSignature,       // the message is not the one that was signed
  kBadTrustedComment,  // the trusted comment was changed after signing
};

// Checks `signature` over `message` with whichever of `keys` has its key id.
Verdict Verify(const Signature& signature, const std::vector<PublicKey>& keys,
               std::string_view message);

// The same over a whole file, read piece by piece: a prehashed signature covers a file of any size
// in bounded memory; a legacy one only files up to kMaxLegacyFile (kBadSignature beyond, or when
// the file cannot be read).
inline constexpr std::int64_t kMaxLegacyFile = 64 << 20;
Verdict VerifyFile(const Signature& signature, const std::vector<PublicKey>& keys,
                   const std::string& path);

}  // namespace tolvane::minisign
