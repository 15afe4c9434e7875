#pragma once
// Query strings as the client sends them: percent-encoded Windows-1252.

#include <string>
#include <string_view>

#include "cls_Json.h"

namespace SvcText {

// %XX escapes to bytes; with plusIsSpace, "+" becomes a blank. A "%" not followed by two
// hex digits stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// "a=1&b=x+y" as {"a": "1", "b": "x y"}: every value a text, decoded from Windows-1252
// percent-encoding to UTF-8. A later parameter of the same name replaces an earlier one.
TJson ParseQuery(std::string_view query);

}  // namespace SvcText
