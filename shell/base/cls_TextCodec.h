#pragma once
// Text conversions the wire formats need: UTF-8 code points, the Windows-1252 code page the
// service's query strings use, and ASCII-only case folding for names and keywords.

#include <string>
#include <string_view>
#include <vector>

namespace TextCodec {

// Code points of UTF-8 text; every invalid byte reads as U+FFFD.
std::vector<char32_t> Utf8ToCodePoints(std::string_view text);
std::string CodePointToUtf8(char32_t cp);
// The text with every invalid byte replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);

// Windows-1252: a character the code page lacks becomes "?".
std::string Utf8ToCp1252(std::string_view text);
std::string Cp1252ToUtf8(std::string_view bytes);
// Whether every character of UTF-8 text has a byte in Windows-1252.
bool FitsCp1252(std::string_view text);

// Comparison folding the ASCII letters only.
bool EqualsNoCase(std::string_view a, std::string_view b);
size_t FindNoCase(std::string_view haystack, std::string_view needle);
std::string LowerAscii(std::string_view text);

}  // namespace TextCodec
