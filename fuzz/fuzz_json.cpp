// The JSON reader every reply goes through, and the tolerant readers on what it makes.
// Parsing never throws; a document deeper than the nesting cap is refused and every other
// valid one is read; a document that parses writes out and reads back the same; each reader
// gives the value exactly when it has the reader's type, else the default.

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "cls_Json.h"

namespace {

// Nesting depth without recursion: the document may be as deep as the input is long.
size_t DepthOf(const TJson& root) {
  size_t deepest = 0;
  std::vector<std::pair<const TJson*, size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    if (node->is_structured())
      for (const auto& child : *node) stack.push_back({&child, depth + 1});
  }
  return deepest;
}

// The deepest nesting of a valid document, by the library's own event parser (no recursion, so
// any depth is safe); nullopt when the text is not JSON.
struct TDepthCounter : nlohmann::json_sax<TJson> {
  size_t Depth = 0, Deepest = 0;
  bool Open() {
    Deepest = std::max(Deepest, ++Depth);
    return true;
  }
  bool Close() {
    --Depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::optional<size_t> ValidDocumentDepth(std::string_view text) {
  TDepthCounter counter;
  if (!TJson::sax_parse(text, &counter, nlohmann::detail::input_format_t::json, true, false)) return std::nullopt;
  return counter.Deepest;
}

void CheckReaders(const TJson& root, const std::string& path, const TJson* expected) {
  const TJson* found = Json::Find(root, path);
  FUZZ_CHECK(found == expected);
  const std::string def = "\x01" "def";
  const std::string s = Json::Str(root, path, def);
  FUZZ_CHECK(found && found->is_string() ? s == found->get<std::string>() : s == def);
  FUZZ_CHECK((Json::Obj(root, path) != nullptr) == (found && found->is_object()));
  FUZZ_CHECK((Json::Arr(root, path) != nullptr) == (found && found->is_array()));
  FUZZ_CHECK(Json::Bool(root, path, true) == (found && found->is_boolean() ? found->get<bool>() : true));
  const double d = Json::Dbl(root, path, -0.5);
  if (found && found->is_number())
    FUZZ_CHECK(d == found->get<double>());
  else
    FUZZ_CHECK(d == -0.5);
  const int64_t i = Json::Int(root, path, -77);
  if (found && found->is_number_integer()) FUZZ_CHECK(i == found->get<int64_t>());
  if (!found || !found->is_number()) FUZZ_CHECK(i == -77);
  if (found && found->is_number_float()) {
    const double v = found->get<double>();
    FUZZ_CHECK(std::trunc(v) == v && std::fabs(v) < 9.2e18 ? i == static_cast<int64_t>(v) : i == -77);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = Json::TryParse(text);
  // The depth cap: a document nested deeper than Json::MaxDepth is refused (never a deep
  // recursion), and every other valid document is read.
  // (The library ends a document at a NUL byte; what follows is not read, but its brackets
  // still count against the cap.)
  const auto depth = ValidDocumentDepth(text);
  const bool withinCap = depth && *depth <= static_cast<size_t>(Json::MaxDepth);
  if (text.find('\0') == std::string_view::npos)
    FUZZ_CHECK(parsed.has_value() == withinCap);
  else if (parsed)
    FUZZ_CHECK(withinCap);
  if (!parsed) return 0;
  const TJson& root = *parsed;
  // The tree no deeper than the text (a scalar below the deepest array or object adds one; a
  // repeated member name keeps only its last value, which may be shallower).
  FUZZ_CHECK(DepthOf(root) <= *depth + 1);

  // Written out and read back, the document is the same (member order included).
  const auto again = Json::TryParse(root.dump());
  FUZZ_CHECK(again && *again == root);

  // The readers on every member path two levels down. Member names are unique after parsing
  // (a repeated name keeps its last value); a name holding a dot is not a path of its own.
  if (!root.is_object()) {
    CheckReaders(root, "a", nullptr);
    return 0;
  }
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string& name = it.key();
    if (name.find('.') != std::string::npos) continue;
    CheckReaders(root, name, &it.value());
    if (!it.value().is_object()) continue;
    for (auto inner = it.value().begin(); inner != it.value().end(); ++inner) {
      if (inner.key().find('.') != std::string::npos) continue;
      CheckReaders(root, name + "." + inner.key(), &inner.value());
    }
  }
  return 0;
}
