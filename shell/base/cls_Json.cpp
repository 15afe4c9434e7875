/*
 * Reads values out of parsed JSON by dotted path and parses text without throwing. Each typed
 * reader looks its value up with Find and falls back to the default, or to nullptr, if the value
 * is missing or has the wrong type. TryParse measures the nesting before it hands the text to the
 * parser.
 */
#include "cls_Json.h"

#include <cmath>
#include <limits>

namespace Json {

// Each round takes the name up to the next dot and steps into that member. A member whose own name
// contains a dot therefore cannot be reached. The pointer returned points into root and is valid
// only as long as root is unchanged.
const TJson* Find(const TJson& root, std::string_view path) {
  const TJson* node = &root;
  while (true) {
    if (!node->is_object()) return nullptr;
    const auto dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    const auto it = node->find(name);
    if (it == node->end()) return nullptr;
    node = &*it;
    if (dot == std::string_view::npos) return node;
    path.remove_prefix(dot + 1);
  }
}

std::string Str(const TJson& root, std::string_view path, const std::string& def) {
  const TJson* v = Find(root, path);
  return v && v->is_string() ? v->get<std::string>() : def;
}

int64_t Int(const TJson& root, std::string_view path, int64_t def) {
  const TJson* v = Find(root, path);
  if (!v) return def;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    const auto u = v->get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u) : def;
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // The bound lies just under 2 to the power of 63, about 9.22e18, so the cast cannot overflow.
    // 5.0 reads as 5, while 5.5 gives the default.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  }
  return def;
}

double Dbl(const TJson& root, std::string_view path, double def) {
  const TJson* v = Find(root, path);
  return v && v->is_number() ? v->get<double>() : def;
}

bool Bool(const TJson& root, std::string_view path, bool def) {
  const TJson* v = Find(root, path);
  return v && v->is_boolean() ? v->get<bool>() : def;
}

const TJson* Obj(const TJson& root, std::string_view path) {
  const TJson* v = Find(root, path);
  return v && v->is_object() ? v : nullptr;
}

const TJson* Arr(const TJson& root, std::string_view path) {
  const TJson* v = Find(root, path);
  return v && v->is_array() ? v : nullptr;
}

namespace {

// True when no array or object in the text nests deeper than MaxDepth; brackets inside
// strings do not count. One pass, no allocation.
bool WithinDepth(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the character after a backslash, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Depth 256 still passes and 257 fails. Unbalanced brackets are left for the parser to
      // refuse.
      if (++depth > MaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<TJson> TryParse(std::string_view text) {
  if (!WithinDepth(text)) return std::nullopt;
  // With exceptions off, a syntax error yields a discarded value, which is turned into nullopt
  // below.
  TJson parsed = TJson::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace Json
