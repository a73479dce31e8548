/*
 * Makes, reads and writes minisign secret keys through libsodium. GenerateKeyPair and
 * LoadSecretKey share one fixed binary layout, kept as a base64 line under a comment line: the
 * first fills it, takes the checksum and then encrypts, the second decrypts and then compares the
 * checksum. Seal does both directions. The layout's offsets are written out in both functions, so
 * a change to one needs the same change in the other.
 */
#include "publish/signing/signing.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "publish/tree/publisher.h"
#include "trust/minisign.h"

namespace tolvane::publish {
namespace {

// The secret key file's payload, as minisign lays it out.
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kSealedBytes = 8 + 64 + 32;  // key id, secret key, checksum
// 158 bytes in all: the three two-byte algorithm marks at 0, 2 and 4, the salt at 6, the two
// scrypt limits at 38 and 46, and the sealed part at 54.
constexpr std::size_t kSecretFileBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + kSealedBytes;
// minisign's own cost for the password: scrypt's "sensitive" limits (about 1 GiB).
constexpr std::uint64_t kOpsLimit = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
constexpr std::uint64_t kMemLimit = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;

// sodium_init returns 1 when it has already run, so repeated calls are fine and only a negative
// result is a failure.
void Initialise() {
  if (sodium_init() < 0) throw PublishError("libsodium could not be initialised");
}

// Starts at the highest byte, so bytes[0] ends up lowest: 0x34 0x12 followed by six zeros gives
// 0x1234.
std::uint64_t LoadLittleEndian(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The inverse of LoadLittleEndian: 0x1234 is stored as 0x34 0x12 and six zeros, whatever the
// machine's byte order.
void StoreLittleEndian(std::uint64_t value, unsigned char* bytes) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// BLAKE2b-256 of the algorithm, the key id and the secret key: what proves a password right.
std::array<unsigned char, 32> Checksum(const SecretKey& key) {
  std::vector<unsigned char> data = {'E', 'd'};
  data.insert(data.end(), key.key_id.begin(), key.key_id.end());
  data.insert(data.end(), key.key.begin(), key.key.end());
  std::array<unsigned char, 32> sum{};
  crypto_generichash(sum.data(), sum.size(), data.data(), data.size(), nullptr, 0);
  return sum;
}

// XORs `sealed` with the scrypt stream of `password`.
void Seal(unsigned char* sealed, const std::string& password, const unsigned char* salt,
          std::uint64_t ops, std::uint64_t mem) {
  // XOR with the same stream undoes itself, so one function encrypts and decrypts, provided
  // password, salt and both limits are the same. A wrong password raises no error here; it only
  // yields wrong bytes, which the checksum in LoadSecretKey then shows.
  std::array<unsigned char, kSealedBytes> stream{};
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(),
                                         password.size(), salt, ops, mem) != 0) {
    throw PublishError("not enough memory for the key's password derivation");
  }
  for (std::size_t i = 0; i < kSealedBytes; ++i) sealed[i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
}

}  // namespace

SecretKey NewSecretKey() {
  Initialise();
  SecretKey key;
  std::array<unsigned char, 32> public_key{};
  // The public key is also the second half of the 64-byte secret key, so the separate copy need
  // not be returned.
  crypto_sign_keypair(public_key.data(), key.key.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

SecretKey LoadSecretKey(const std::filesystem::path& file,
                        const std::function<std::string()>& password) {
  Initialise();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw PublishError("cannot read the secret key " + file.string() + ": " +
                       std::generic_category().message(errno));
  }
  std::string comment;
  std::string line;
  if (!std::getline(in, comment) || !std::getline(in, line)) {
    throw PublishError(file.string() + " is not a minisign secret key (it has fewer than two " +
                       "lines)");
  }
  // The file is read in binary mode, so a line ended by CR LF still carries its CR, which is not
  // base64.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::array<unsigned char, kSecretFileBytes> raw{};
  std::size_t decoded = 0;
  // The decoder refuses a line too long for raw, and the comparison of decoded with its size
  // catches one too short. Bytes 2 and 3 are left for the check of the derivation below.
  if (sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &decoded,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      decoded != raw.size() || raw[0] != 'E' || raw[1] != 'd' || raw[4] != 'B' || raw[5] != '2') {
    throw PublishError(file.string() + " is not a minisign secret key");
  }
  const unsigned char* salt = raw.data() + 6;
  unsigned char* sealed = raw.data() + 6 + kSaltBytes + 16;
  const bool encrypted = raw[2] == 'S' && raw[3] == 'c';
  if (encrypted) {
    Seal(sealed, password(), salt, LoadLittleEndian(salt + kSaltBytes),
         LoadLittleEndian(salt + kSaltBytes + 8));
  } else if (raw[2] != 0 || raw[3] != 0) {
    throw PublishError(file.string() + ": the key's password derivation is of an unknown kind");
  }
  SecretKey key;
  std::copy(sealed, sealed + 8, key.key_id.begin());
  std::copy(sealed + 8, sealed + 72, key.key.begin());
  const std::array<unsigned char, 32> sum = Checksum(key);
  // A plain key made by `minisign -G -W` may carry no checksum at all.
  const bool no_checksum =
      !encrypted && std::all_of(sealed + 72, sealed + kSealedBytes, [](auto b) { return b == 0; });
  // For an encrypted key this comparison is the only test of the password, so a missing checksum
  // is accepted for plain keys alone.
  if (!no_checksum && !std::equal(sum.begin(), sum.end(), sealed + 72)) {
    sodium_memzero(raw.data(), raw.size());
    throw PublishError(encrypted ? "wrong password for the secret key " + file.string()
                                 : file.string() + " is damaged (its checksum does not match)");
  }
  sodium_memzero(raw.data(), raw.size());
  return key;
}

KeyFiles GenerateKeyPair(const std::string& password) {
  SecretKey key = NewSecretKey();

  // The zeros matter: with an empty password bytes 2 and 3 stay 0, which LoadSecretKey takes as a
  // key that is not encrypted.
  std::array<unsigned char, kSecretFileBytes> raw{};
  raw[0] = 'E';
  raw[1] = 'd';
  raw[4] = 'B';
  raw[5] = '2';
  unsigned char* salt = raw.data() + 6;
  unsigned char* sealed = raw.data() + 6 + kSaltBytes + 16;
  std::copy(key.key_id.begin(), key.key_id.end(), sealed);
  std::copy(key.key.begin(), key.key.end(), sealed + 8);
  const std::array<unsigned char, 32> sum = Checksum(key);
  // The checksum goes in before Seal, for it lies within the encrypted 104 bytes.
  std::copy(sum.begin(), sum.end(), sealed + 72);
  if (!password.empty()) {
    raw[2] = 'S';
    raw[3] = 'c';
    // A fresh salt gives each file its own stream, even when the password is used again.
    randombytes_buf(salt, kSaltBytes);
    // The limits travel in the file because LoadSecretKey derives the stream from the stored
    // values, not from the constants.
    StoreLittleEndian(kOpsLimit, salt + kSaltBytes);
    StoreLittleEndian(kMemLimit, salt + kSaltBytes + 8);
    Seal(sealed, password, salt, kOpsLimit, kMemLimit);
  }
  KeyFiles files;
  // The public half is taken from key, so this has to come before key is wiped below.
  files.public_key = minisign::PublicKeyFile(key);
  files.secret_key = "untrusted comment: minisign encrypted secret key\n" +
                     minisign::Base64(raw.data(), raw.size()) + "\n";
  sodium_memzero(raw.data(), raw.size());
  sodium_memzero(key.key.data(), key.key.size());
  return files;
}

}  // namespace tolvane::publish
