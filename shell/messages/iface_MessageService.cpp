/*
 * Fills message templates in one pass from left to right, copying plain text and using up one
 * argument for each placeholder it recognises. The argument's stored type chooses the conversion
 * and the letter only adjusts it, so a mismatched letter still prints the value.
 */
#include "iface_MessageService.h"

#include <cctype>
#include <cstdio>

std::string FormatText(const std::string& Format, const std::vector<TFormatArg>& Args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < Format.size(); ++i) {
    const char c = Format[i];
    if (c != '%' || i + 1 >= Format.size()) {
      out += c;
      continue;
    }
    if (Format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[.N](s|d|u|x|f)
    size_t j = i + 1;
    int precision = -1;
    if (Format[j] == '.') {
      size_t k = j + 1;
      int value = 0;
      while (k < Format.size() && std::isdigit(static_cast<unsigned char>(Format[k]))) value = value * 10 + (Format[k++] - '0');
      if (k == j + 1) {
        out += c;
        continue;
      }
      precision = value;
      j = k;
    }
    // The search text contains a space, hence the separate test for it. On rejection only the
    // percent sign is copied and no argument is used, so "%5d" comes out unchanged.
    if (j >= Format.size() || std::string("sdux f").find(Format[j]) == std::string::npos || Format[j] == ' ' ||
        next >= Args.size()) {
      out += c;
      continue;
    }
    const char kind = Format[j];
    const TFormatArg& arg = Args[next++];
    std::string text;
    if (const auto* s = std::get_if<std::string>(&arg)) {
      text = *s;
    } else if (const auto* n = std::get_if<int64_t>(&arg)) {
      // 255 gives "FF" for x and "255.00" for f without a precision.
      char buffer[64];
      if (kind == 'x')
        std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(*n));
      else if (kind == 'f')
        std::snprintf(buffer, sizeof buffer, "%.*f", precision < 0 ? 2 : precision, static_cast<double>(*n));
      else
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(*n));
      text = buffer;
    } else {
      // Integer letters cut off the fraction, so 2.9 gives "2"; other letters, s included, print
      // two decimals by default.
      const double d = std::get<double>(arg);
      char buffer[64];
      if (kind == 'd' || kind == 'u' || kind == 'x')
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(d));
      else
        std::snprintf(buffer, sizeof buffer, "%.*f", precision < 0 ? 2 : precision, d);
      text = buffer;
    }
    out += text;
    // Leaves i on the placeholder's letter; the loop's own step moves past it.
    i = j;
  }
  return out;
}
