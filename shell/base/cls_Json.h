#pragma once
// The one JSON type of the client and its tolerant readers.
//
// Replies come from a service we do not control: a member that is missing or of the wrong
// type reads as absent (the caller's default), never as an exception.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using TJson = nlohmann::ordered_json;

namespace Json {

// The member at a dotted path ("userInfo.userId"); nullptr when any step is missing or
// is not an object.
const TJson* Find(const TJson& root, std::string_view path);

// Readers of the value at a dotted path. A value of another type counts as missing, except
// that Int takes a number with no fraction and Dbl takes any number.
std::string Str(const TJson& root, std::string_view path, const std::string& def = {});
int64_t Int(const TJson& root, std::string_view path, int64_t def = 0);
double Dbl(const TJson& root, std::string_view path, double def = 0.0);
bool Bool(const TJson& root, std::string_view path, bool def = false);
const TJson* Obj(const TJson& root, std::string_view path);  // nullptr unless an object
const TJson* Arr(const TJson& root, std::string_view path);  // nullptr unless an array

// Deepest nesting of arrays and objects TryParse accepts: deeper text is refused before it is
// parsed, so a hostile reply or body neither exhausts the stack nor builds a huge tree.
constexpr int MaxDepth = 256;

// Parses text; nullopt when it is not JSON or nests deeper than MaxDepth. Never throws.
std::optional<TJson> TryParse(std::string_view text);

}  // namespace Json
