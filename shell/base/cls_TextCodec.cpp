/*
 * Converts between UTF-8, code points and Windows-1252, and compares text with ASCII-only folding.
 * DecodeOne is the one place that judges a UTF-8 sequence; Utf8ToCodePoints and IsValidUtf8 walk
 * text with it, and ValidUtf8 and the conversion to Windows-1252 build on the code points. kHigh
 * serves both directions of the code page, by index for decoding and by search for encoding.
 */
#include "cls_TextCodec.h"

#include <algorithm>
#include <array>

namespace TextCodec {
namespace {

// Code points of the bytes 0x80 to 0x9F; the five bytes the code page leaves undefined map to
// the C1 control of the same number, as Windows does.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences survive folding whatever the locale.
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when invalid.
static int DecodeOne(std::string_view text, size_t i, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  int len = 0;
  char32_t min = 0;
  if (c < 0x80) { cp = c; return 1; }
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  // A stray continuation byte or a lead byte above 0xF7 matches no pattern and leaves len at 0; a
  // sequence cut off by the end of the text is refused too.
  if (len == 0 || i + len > text.size()) return 0;
  for (int k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // min refuses overlong forms such as C0 80, which would otherwise decode to 0; surrogates are
  // refused as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::vector<char32_t> Utf8ToCodePoints(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const int len = DecodeOne(text, i, cp);
    out.push_back(len ? cp : 0xFFFD);
    // After an invalid byte only that byte is skipped, so a valid character right behind it is
    // still read; a cut-off E2 82 gives two U+FFFD.
    i += len ? len : 1;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const int len = DecodeOne(text, i, cp);
    if (!len) return false;
    i += len;
  }
  return true;
}

// The caller keeps cp within 0x10FFFF, as DecodeOne and kHigh do.
std::string CodePointToUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string ValidUtf8(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : Utf8ToCodePoints(text)) out += CodePointToUtf8(cp);
  return out;
}

bool FitsCp1252(std::string_view text) {
  for (char32_t cp : Utf8ToCodePoints(text)) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) continue;
    // U+FFFD is not in kHigh, so text with invalid UTF-8 does not fit.
    if (std::find(kHigh.begin(), kHigh.end(), cp) == kHigh.end()) return false;
  }
  return true;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : Utf8ToCodePoints(text)) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (size_t k = 0; k < kHigh.size(); ++k) {
      // The index is the byte's offset from 0x80: U+2122 sits at 25 and becomes 0x99. U+0080 is
      // not in the table and becomes "?".
      if (kHigh[k] == cp) { mapped = static_cast<char>(0x80 + k); break; }
    }
    out += mapped;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else if (c < 0xA0) out += CodePointToUtf8(kHigh[c - 0x80]);
    else out += CodePointToUtf8(c);
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  return true;
}

// Returns a byte offset; an empty needle is found at 0, also in an empty haystack.
size_t FindNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLower(c);
  return out;
}

}  // namespace TextCodec
