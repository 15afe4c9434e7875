#pragma once
// Converts words between our UTF-8 and the encoding a dictionary's affix file names on its SET
// line ("UTF-8", "ISO8859-1", "microsoft-cp1251", ...).

#include <iconv.h>

#include <optional>
#include <stdexcept>
#include <string>

// A dictionary file that can be neither found nor written, or one in an encoding that cannot be
// converted; start-up treats it as fatal.
class ESpellingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDictionaryCodec {
 public:
  // Throws ESpellingError for an encoding that cannot be converted.
  explicit TDictionaryCodec(const std::string& encoding);
  ~TDictionaryCodec();
  TDictionaryCodec(const TDictionaryCodec&) = delete;
  TDictionaryCodec& operator=(const TDictionaryCodec&) = delete;

  // Nothing when the word has a character the encoding lacks: no such word is in the dictionary.
  std::optional<std::string> ToDictionary(const std::string& utf8) const;
  // Always UTF-8: bytes the encoding does not define become U+FFFD.
  std::string FromDictionary(const std::string& bytes) const;

  const std::string Encoding;

 private:
  static bool Convert(iconv_t cd, const std::string& in, std::string& out, bool replaceBad);
  void Close();

  bool fUtf8 = true;
  iconv_t fToDict = reinterpret_cast<iconv_t>(-1);
  iconv_t fFromDict = reinterpret_cast<iconv_t>(-1);
};
