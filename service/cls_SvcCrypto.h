#pragma once
// Secrets of the stand-in: random tokens and passwords, token and password hashes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SvcCrypto {

// Bytes from the system's cryptographic generator; throws when it fails.
std::vector<uint8_t> RandomBytes(size_t count);
std::string Hex(const void* data, size_t size);  // lower-case
std::string Sha256Hex(std::string_view text);
std::string Md5HexUpper(const void* data, size_t size);

// A bearer token: 32 random bytes as 64 hex digits.
std::string NewToken();
// A random password that is easy to read and type: four groups of four letters and digits
// without look-alikes, joined by "-".
std::string NewReadablePassword();

// PBKDF2-HMAC-SHA256 with 32 bytes of output.
constexpr int DefaultKdfIterations = 600000;
std::vector<uint8_t> NewSalt();
std::vector<uint8_t> Pbkdf2(std::string_view password, const std::vector<uint8_t>& salt,
                            int iterations);
// Compares in constant time.
bool SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace SvcCrypto
