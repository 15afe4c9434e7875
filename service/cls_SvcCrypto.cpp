/*
 * Makes random secrets and computes hashes for tokens and passwords on top of OpenSSL. RandomBytes
 * feeds the tokens, readable passwords and salts, while Digest does the one-shot hashes that Hex
 * turns into text. Checking a password means running Pbkdf2 again with the same salt and iteration
 * count, then comparing the results with SameBytes. A failing OpenSSL call throws, so a half-made
 * secret is not returned.
 */
#include "cls_SvcCrypto.h"

#include <cctype>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace SvcCrypto {

std::vector<uint8_t> RandomBytes(size_t count) {
  std::vector<uint8_t> out(count);
  if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
    throw std::runtime_error("the random generator failed");
  return out;
}

std::string Hex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high four bits come first: the byte 0x3f gives "3f".
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

namespace {
std::vector<uint8_t> Digest(const EVP_MD* md, const void* data, size_t size) {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  if (EVP_Digest(data, size, out.data(), &len, md, nullptr) != 1)
    throw std::runtime_error("digest failed");
  // The buffer starts at the largest digest size and is cut to the real one: 32 bytes for SHA-256,
  // 16 for MD5.
  out.resize(len);
  return out;
}
}  // namespace

std::string Sha256Hex(std::string_view text) {
  const auto d = Digest(EVP_sha256(), text.data(), text.size());
  return Hex(d.data(), d.size());
}

std::string Md5HexUpper(const void* data, size_t size) {
  const auto d = Digest(EVP_md5(), data, size);
  std::string hex = Hex(d.data(), d.size());
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

std::string NewToken() {
  const auto b = RandomBytes(32);
  return Hex(b.data(), b.size());
}

std::string NewReadablePassword() {
  // 16 symbols of 31: some 79 bits.
  static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
  static_assert(sizeof(alphabet) - 1 == 31);
  std::string out;
  while (out.size() < 19) {
    for (uint8_t byte : RandomBytes(32)) {
      if (out.size() == 19) break;
      // The hyphen goes in before the byte is judged. If the byte is then dropped, the length is
      // already 5, 10 or 15, so no second hyphen follows.
      if (out.size() % 5 == 4) out += '-';
      const unsigned v = byte & 31;
      if (v < 31) out += alphabet[v];  // drop the one value with no symbol: stays uniform
    }
  }
  return out;
}

std::vector<uint8_t> NewSalt() { return RandomBytes(16); }

std::vector<uint8_t> Pbkdf2(std::string_view password, const std::vector<uint8_t>& salt,
                            int iterations) {
  std::vector<uint8_t> out(32);
  if (iterations < 1 ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1)
    throw std::runtime_error("password hashing failed");
  return out;
}

bool SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // CRYPTO_memcmp takes one length for both buffers, so the sizes must match before it runs.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace SvcCrypto
