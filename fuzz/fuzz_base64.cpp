// Base64 of file contents. The lenient reader takes any text (nothing only for empty text);
// the strict one all or nothing, and what it takes the lenient one reads the same. Bytes
// written as base64 read back the same through both.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cls_JsonHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto lenient = Base64ToStream(input);
  FUZZ_CHECK(lenient.has_value() == !input.empty());
  if (lenient) FUZZ_CHECK(lenient->size() <= input.size() * 3 / 4);

  const auto strict = Base64DecodeStrict(input);
  if (strict && !input.empty()) FUZZ_CHECK(*lenient == *strict);

  // The input as bytes to send: written, it reads back through both readers.
  const std::string text = StreamToBase64(input);
  FUZZ_CHECK(text.size() == (size + 2) / 3 * 4 + (size + 2) / 3 * 4 / 76 * 2);
  FUZZ_CHECK(Base64DecodeStrict(text) == std::string(input));
  if (!input.empty()) FUZZ_CHECK(Base64ToStream(text) == std::string(input));
  return 0;
}
