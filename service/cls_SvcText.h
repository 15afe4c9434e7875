#pragma once
// Text as the client sends it: query strings in its Windows code page, names in any case.

#include <string>
#include <string_view>

#include "cls_Json.h"

namespace SvcText {

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined become the
// control characters of the same number, as Windows converts them.
std::string Cp1252ToUtf8(std::string_view bytes);

// %XX escapes to bytes; with plusIsSpace, "+" becomes a blank. A "%" not followed by two
// hex digits stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// "a=1&b=x+y" as {"a": "1", "b": "x y"}: every value a text, decoded from Windows-1252
// percent-encoding. A later parameter of the same name replaces an earlier one.
TJson ParseQuery(std::string_view query);

// Equal when they differ only in the case of ASCII letters.
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace SvcText
