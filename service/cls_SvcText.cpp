/*
 * Decodes percent-encoded text and builds the parameter object of a query string from it.
 */
#include "cls_SvcText.h"

#include "cls_TextCodec.h"

namespace SvcText {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "%41" becomes 4 * 16 + 1 = 65, "A". Decoded bytes are not looked at again, so "%2541" gives
    // "%41".
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

TJson ParseQuery(std::string_view query) {
  TJson params = TJson::object();
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    // Pairs are cut at "&" and the first "=" before decoding, so an escaped "%26" stays inside its
    // value. "a=b=c" gives a the value "b=c", a name without "=" gets an empty text, and empty
    // pairs are skipped.
    const std::string_view pair = query.substr(pos, end - pos);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      const std::string_view name = pair.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      params[TextCodec::Cp1252ToUtf8(PercentDecode(name, true))] = TextCodec::Cp1252ToUtf8(PercentDecode(value, true));
    }
    pos = end + 1;
  }
  return params;
}

}  // namespace SvcText
