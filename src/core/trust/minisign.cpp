/*
 * Reads and writes minisign's key and signature texts, and checks Ed25519 signatures over a buffer
 * or a file. Parsing goes through Lines and DecodeExactly, so line count, line length and exact
 * byte count are settled before a tag byte is looked at. VerifyFile hands Verify the file's bytes
 * or their hash, so the checks of the message and of the trusted comment have one home.
 * SignMessage makes the same two signatures in the same order and leaves the text to
 * WriteSignature.
 */
#include "trust/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/file_handle.h"

namespace tolvane::minisign {
namespace {

// Ends at the colon, while the trusted prefix takes in the blank after it: an untrusted comment
// therefore keeps its leading blank, and SignMessage and PublicKeyFile supply one themselves.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kMaxLine = 1024;

// The algorithm tags that open a key's and a signature's bytes.
constexpr std::uint8_t kEd = 'E';
constexpr std::uint8_t kLegacyKind = 'd';     // a signature over the bytes, and every key
constexpr std::uint8_t kPrehashedKind = 'D';  // a signature over the bytes' BLAKE2b-512

// Called first in each function here that uses libsodium directly; call_once makes concurrent
// first callers wait until the start is done. A failure is printed once and not tried again.
void InitialiseSodiumOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sodium_init fails only when no randomness source exists; verification needs none.
    if (sodium_init() < 0) std::fputs("libsodium could not be initialised\n", stderr);
  });
}

std::nullopt_t Refuse(std::string* why, const char* text) {
  if (why) *why = text;
  return std::nullopt;
}

// The text's lines without their line ends; nothing when there are too many or one is too long.
std::optional<std::vector<std::string_view>> Lines(std::string_view text, std::size_t most) {
  std::vector<std::string_view> lines;
  // The views point into the caller's text, which must outlive them. A closing "\n" adds no line:
  // "a\nb\n" gives two, "a\n\n" gives "a" and an empty one.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine || lines.size() == most) return std::nullopt;
    lines.push_back(line);
    // npos + 1 wraps to 0, so without this the last line would be read again until the line limit
    // refused the text.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decodes standard base64 of exactly `size` bytes.
bool DecodeExactly(std::string_view base64, std::uint8_t* out, std::size_t size) {
  InitialiseSodiumOnce();
  std::size_t decoded = 0;
  const char* end = nullptr;
  // The null ignore list lets no blank inside the base64 pass. Since `end` is asked for, libsodium
  // can report success after stopping at a foreign character, so the comparison with the text's
  // end is what refuses trailing ones; `decoded` refuses a text that is too short.
  return sodium_base642bin(out, size, base64.data(), base64.size(), nullptr, &decoded, &end,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         decoded == size && end == base64.data() + base64.size();
}

}  // namespace

std::optional<PublicKey> ParsePublicKey(std::string_view text, std::string* why) {
  const auto lines = Lines(text, 3);
  if (!lines || lines->empty()) return Refuse(why, "not a minisign public key");
  // The key is the last line: alone, or under the untrusted comment of a .pub file.
  const std::string_view line = Trimmed(lines->back());
  // 2 tag bytes, 8 of key id, 32 of key: 42, copied out below from offsets 2 and 10.
  std::array<std::uint8_t, 42> raw{};
  if (!DecodeExactly(line, raw.data(), raw.size())) {
    return Refuse(why, "the public key is not 42 bytes of base64");
  }
  if (raw[0] != kEd || raw[1] != kLegacyKind) {
    return Refuse(why, "the public key is not an Ed25519 key");
  }
  PublicKey key;
  std::copy(raw.begin() + 2, raw.begin() + 10, key.key_id.begin());
  std::copy(raw.begin() + 10, raw.end(), key.key.begin());
  return key;
}

std::optional<std::vector<PublicKey>> ParsePublicKeyList(std::string_view text, std::string* why) {
  std::vector<PublicKey> keys;
  // All or nothing: one bad entry drops the keys already read. Text of separators alone gives an
  // empty list, not a refusal, and Verify then answers kUnknownKey. Blanks separate entries, so a
  // .pub file with its comment line does not fit here.
  while (!text.empty()) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n,;");
    if (begin == std::string_view::npos) break;
    text.remove_prefix(begin);
    const std::size_t end = text.find_first_of(" \t\r\n,;");
    const std::optional<PublicKey> key = ParsePublicKey(text.substr(0, end), why);
    if (!key) return std::nullopt;
    keys.push_back(*key);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return keys;
}

std::optional<Signature> ParseSignature(std::string_view text, std::string* why) {
  if (text.size() > kMaxSignatureFile) return Refuse(why, "the signature file is too long");
  const auto lines = Lines(text, 5);
  // A fifth line passes only when empty, as one extra "\n" at the end leaves it; a sixth already
  // made Lines refuse.
  if (!lines || lines->size() < 4 || (lines->size() == 5 && !(*lines)[4].empty())) {
    return Refuse(why, "a signature file has four lines");
  }
  if ((*lines)[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix) {
    return Refuse(why, "the first line is not an untrusted comment");
  }
  if ((*lines)[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return Refuse(why, "the third line is not a trusted comment");
  }
  // 2 tag bytes, 8 of key id, 64 of signature.
  std::array<std::uint8_t, 74> raw{};
  if (!DecodeExactly(Trimmed((*lines)[1]), raw.data(), raw.size())) {
    return Refuse(why, "the signature is not 74 bytes of base64");
  }
  Signature signature;
  if (raw[0] != kEd || (raw[1] != kLegacyKind && raw[1] != kPrehashedKind)) {
    return Refuse(why, "the signature is of an unknown kind");
  }
  signature.untrusted_comment = std::string((*lines)[0].substr(kUntrustedPrefix.size()));
  signature.prehashed = raw[1] == kPrehashedKind;
  std::copy(raw.begin() + 2, raw.begin() + 10, signature.key_id.begin());
  std::copy(raw.begin() + 10, raw.end(), signature.signature.begin());
  signature.trusted_comment = std::string((*lines)[2].substr(kTrustedPrefix.size()));
  if (!DecodeExactly(Trimmed((*lines)[3]), signature.global_signature.data(),
                     signature.global_signature.size())) {
    return Refuse(why, "the global signature is not 64 bytes of base64");
  }
  return signature;
}

std::string Base64(const std::uint8_t* bytes, std::size_t size) {
  InitialiseSodiumOnce();
  // The length counts a closing NUL: 42 bytes take 56 characters and so 57 here, cut back to 56
  // below.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the closing NUL
  return text;
}

std::string PublicKeyLine(const SecretKey& key) {
  std::vector<std::uint8_t> raw = {kEd, kLegacyKind};
  raw.insert(raw.end(), key.key_id.begin(), key.key_id.end());
  // The secret key holds the seed in its first 32 bytes and the public key in the last 32;
  // starting anywhere earlier would publish part of the seed.
  raw.insert(raw.end(), key.key.begin() + 32, key.key.end());
  return Base64(raw.data(), raw.size());
}

std::string PublicKeyFile(const SecretKey& key) {
  return std::string(kUntrustedPrefix) + " minisign public key " + KeyIdText(key.key_id) + "\n" +
         PublicKeyLine(key) + "\n";
}

// `trusted_comment` must hold no line break, as it gets one line of the file, and at most 1007
// bytes: with its 17-byte prefix that fills the kMaxLine that ParseSignature allows.
std::string SignMessage(const SecretKey& key, std::string_view message,
                        const std::string& trusted_comment, bool prehashed) {
  InitialiseSodiumOnce();
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  const auto* signed_bytes = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t signed_size = message.size();
  if (prehashed) {
    // Verify and VerifyFile must hash with this same output size and no key; BLAKE2b gives an
    // unrelated hash for another size, not a shortened one.
    crypto_generichash(hash.data(), hash.size(), signed_bytes, signed_size, nullptr, 0);
    signed_bytes = hash.data();
    signed_size = hash.size();
  }
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, signed_bytes, signed_size, key.key.data());
  Signature written;
  written.untrusted_comment = " signature from tolvane-publish secret key";
  written.prehashed = prehashed;
  written.key_id = key.key_id;
  std::copy(signature.begin(), signature.end(), written.signature.begin());
  written.trusted_comment = trusted_comment;
  // The global signature binds the trusted comment to the signature, as Verify checks it.
  std::vector<unsigned char> bound(signature.begin(), signature.end());
  bound.insert(bound.end(), trusted_comment.begin(), trusted_comment.end());
  crypto_sign_detached(written.global_signature.data(), nullptr, bound.data(), bound.size(),
                       key.key.data());
  return WriteSignature(written);
}

std::string WriteSignature(const Signature& signature) {
  std::array<std::uint8_t, 74> raw{};
  raw[0] = kEd;
  raw[1] = signature.prehashed ? kPrehashedKind : kLegacyKind;
  std::copy(signature.key_id.begin(), signature.key_id.end(), raw.begin() + 2);
  std::copy(signature.signature.begin(), signature.signature.end(), raw.begin() + 10);
  return std::string(kUntrustedPrefix) + signature.untrusted_comment + "\n" +
         Base64(raw.data(), raw.size()) + "\n" + std::string(kTrustedPrefix) +
         signature.trusted_comment + "\n" +
         Base64(signature.global_signature.data(), signature.global_signature.size()) + "\n";
}

std::string KeyIdText(const KeyId& key_id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Bytes 34 12 followed by six 00 become "0000000000001234", then "1234".
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    text += kDigits[*byte >> 4];
    text += kDigits[*byte & 0x0F];
  }
  // minisign prints the id as a plain number, without leading zeros.
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

Verdict Verify(const Signature& signature, const std::vector<PublicKey>& keys,
               std::string_view message) {
  InitialiseSodiumOnce();
  const PublicKey* key = nullptr;
  // The id only picks the key and proves nothing by itself; the signature check below decides.
  // When two keys share an id, the last in the list is used.
  for (const PublicKey& candidate : keys) {
    if (candidate.key_id == signature.key_id) key = &candidate;
  }
  if (key == nullptr) return Verdict::kUnknownKey;
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  if (signature.prehashed) {
    crypto_generichash(hash.data(), hash.size(), bytes, message.size(), nullptr, 0);
    bytes = hash.data();
  }
  const std::size_t length = signature.prehashed ? hash.size() : message.size();
  if (crypto_sign_verify_detached(signature.signature.data(), bytes, length, key->key.data()) !=
      0) {
    return Verdict::kBadSignature;
  }
  // The comment goes in without its prefix and directly after the 64 signature bytes, exactly as
  // SignMessage signed it. This check comes second, so a file with both message and comment
  // changed is reported as kBadSignature.
  std::string bound(signature.signature.begin(), signature.signature.end());
  bound += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(bound.data()),
                                  bound.size(), key->key.data()) != 0) {
    return Verdict::kBadTrustedComment;
  }
  return Verdict::kValid;
}

Verdict VerifyFile(const Signature& signature, const std::vector<PublicKey>& keys,
                   const std::string& path) {
  InitialiseSodiumOnce();
  // Asked before the file is opened, so that an archive of many GiB is not read for a signer who
  // would be refused anyway.
  const bool known = std::any_of(keys.begin(), keys.end(), [&](const PublicKey& key) {
    return key.key_id == signature.key_id;
  });
  if (!known) return Verdict::kUnknownKey;
  if (!signature.prehashed) {
    std::string bytes;
    bool fits = true;
    const bool read =
        platform::ReadFileSequentially(path, [&](const std::uint8_t* data, std::size_t size) {
          // Once a piece does not fit, `fits` stays false and later pieces are dropped, so memory
          // stays bounded however long the file is. A file of exactly kMaxLegacyFile bytes still
          // passes.
          fits = fits && static_cast<std::int64_t>(bytes.size() + size) <= kMaxLegacyFile;
          if (fits) bytes.append(reinterpret_cast<const char*>(data), size);
        });
    return read && fits ? Verify(signature, keys, bytes) : Verdict::kBadSignature;
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  const bool read =
      platform::ReadFileSequentially(path, [&state](const std::uint8_t* data, std::size_t size) {
        crypto_generichash_update(&state, data, size);
      });
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  // After a failed read the hash covers only part of the file, so it must not reach Verify.
  if (!read) return Verdict::kBadSignature;
  // The prehashed message is the hash itself; Verify hashes what it is given, so hand it over as
  // a legacy signature over the 64 bytes.
  Signature over_hash = signature;
  // Left set, Verify would hash the hash. Clearing it does not upset the comment check, because
  // the global signature covers the signature bytes and the comment but not the kind.
  over_hash.prehashed = false;
  return Verify(over_hash, keys,
                std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()));
}

}  // namespace tolvane::minisign
