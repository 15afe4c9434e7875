/*
 * Converts words through a pair of iconv descriptors, one for each direction, opened in the
 * constructor and closed by Close. UTF-8 dictionaries open none. The descriptors hold conversion
 * state, so one codec must not convert on two threads at once, although its methods are const.
 */
#include "cls_DictionaryCodec.h"

#include <cctype>
#include <cerrno>

#include "cls_TextCodec.h"

TDictionaryCodec::TDictionaryCodec(const std::string& encoding) : Encoding(encoding) {
  std::string name;
  for (char c : encoding) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.empty() || name == "UTF-8" || name == "UTF8") return;
  // Drops the ten-character prefix: "microsoft-cp1251" becomes "CP1251".
  if (name.rfind("MICROSOFT-", 0) == 0) name = name.substr(10);
  if (name == "TIS620-2533") name = "TIS-620";
  fToDict = iconv_open(name.c_str(), "UTF-8");
  fFromDict = iconv_open("UTF-8", name.c_str());
  if (fToDict == reinterpret_cast<iconv_t>(-1) || fFromDict == reinterpret_cast<iconv_t>(-1)) {
    // The destructor does not run when a constructor throws, so a descriptor that did open is
    // closed here.
    Close();
    throw ESpellingError("The spelling dictionary's encoding \"" + encoding + "\" is not supported");
  }
  fUtf8 = false;
}

TDictionaryCodec::~TDictionaryCodec() { Close(); }

std::optional<std::string> TDictionaryCodec::ToDictionary(const std::string& utf8) const {
  if (fUtf8) return utf8;
  std::string out;
  if (!Convert(fToDict, utf8, out, false)) return std::nullopt;
  return out;
}

std::string TDictionaryCodec::FromDictionary(const std::string& bytes) const {
  // A dictionary said to be UTF-8 may still hold other bytes (a damaged copy in the data folder).
  if (fUtf8) return TextCodec::ValidUtf8(bytes);
  std::string out;
  Convert(fFromDict, bytes, out, true);
  return out;
}

bool TDictionaryCodec::Convert(iconv_t cd, const std::string& in, std::string& out, bool replaceBad) {
  // Returns the descriptor to its initial state, so a word that failed earlier cannot affect this
  // one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // A full buffer is no error: iconv has moved src and left on, and the loop carries on from
    // there.
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (!replaceBad) return false;
    // Puts U+FFFD in place of one bad byte and resumes at the next.
    out += "\xEF\xBF\xBD";
    ++src;
    --left;
  }
  char* dst = buffer;
  size_t room = sizeof buffer;
  // Writes out any closing shift sequence a stateful encoding needs.
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<size_t>(dst - buffer));
  return true;
}

void TDictionaryCodec::Close() {
  if (fToDict != reinterpret_cast<iconv_t>(-1)) iconv_close(fToDict);
  if (fFromDict != reinterpret_cast<iconv_t>(-1)) iconv_close(fFromDict);
  // Resetting both makes a second Close do nothing.
  fToDict = fFromDict = reinterpret_cast<iconv_t>(-1);
}
