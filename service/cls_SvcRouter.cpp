/*
 * Holds the route table, reads a call's parameters and collects the modules that supply the
 * routes. Each TSvcModule enters itself in one process-wide list when it is constructed, and
 * RegisterAllRoutes copies the functions of that list into a router, so it must run after the
 * modules exist. MisspeltMember compares parameters with a route's member names, which lets the
 * readers of TSvcCall look names up exactly. Those readers give an empty result for a missing or
 * unusable value and leave the answer to the handler.
 */
#include "cls_SvcRouter.h"

#include <charconv>

#include "cls_TextCodec.h"

// Compares whole names between commas, ignoring case, so "admin" does not match "administrator".
// Blanks are not trimmed: "a, b" holds the role " b".
bool TSvcIdentity::HasRole(std::string_view role) const {
  if (TembraUser) return true;
  size_t pos = 0;
  while (pos <= Roles.size()) {
    size_t end = Roles.find(',', pos);
    if (end == std::string::npos) end = Roles.size();
    if (TextCodec::EqualsNoCase(std::string_view(Roles).substr(pos, end - pos), role)) return true;
    // Steps past the comma. For "ab,cd" the names start at 0 and 3; after the last one pos is 6,
    // beyond the size of 5, which ends the loop.
    pos = end + 1;
  }
  return false;
}

const TJson* TSvcCall::Param(std::string_view name) const {
  if (!Params.is_object()) return nullptr;
  if (auto it = Params.find(std::string(name)); it != Params.end()) return &*it;
  return nullptr;
}

namespace {

struct TMisspelling {
  std::string Sent, Expected;
};

// Every member (and member of an object member that the names reach into) sent in another
// case than one of the names, in the order sent.
void FindMisspellings(const TJson& object, const std::string& prefix, const TSvcMemberNames& names,
                      std::vector<TMisspelling>& found) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string path = prefix + it.key();
    bool exact = false;
    for (const auto& n : names) exact = exact || n == path;
    if (exact) {
      // Reached only when the object's own path is among the names, so a list with
      // "gridConfig.maxResults" must also hold "gridConfig" for the inner member to be checked.
      if (it->is_object()) FindMisspellings(*it, path + ".", names, found);
      continue;
    }
    for (const auto& n : names)
      if (TextCodec::EqualsNoCase(n, path)) {
        found.push_back({path, n});
        break;
      }
  }
}

}  // namespace

std::optional<std::string> MisspeltMember(const TJson& params, const TSvcMemberSpellings& spellings) {
  if (!params.is_object() || spellings.empty()) return std::nullopt;
  std::vector<TMisspelling> best;
  for (size_t i = 0; i < spellings.size(); ++i) {
    std::vector<TMisspelling> found;
    FindMisspellings(params, "", spellings[i], found);
    // Strictly fewer, so the earlier spelling wins a tie. One spelling without a misspelling is
    // enough to accept the call, because best is then empty.
    if (i == 0 || found.size() < best.size()) best = std::move(found);
  }
  if (best.empty()) return std::nullopt;
  return "The member \"" + best[0].Sent + "\" is misspelt; this call spells it \"" + best[0].Expected + "\"";
}

std::optional<std::string> TSvcCall::Text(std::string_view name) const {
  const TJson* v = Param(name);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

// A fraction such as 12.5 counts as missing, as does text that is not entirely a number.
std::optional<int64_t> TSvcCall::Int(std::string_view name) const {
  const TJson* v = Param(name);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    return std::nullopt;
  }
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    int64_t out = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first character it cannot use, hence the test that it reached the
    // end: "12" is read, "12x", " 12" and "+12" are not. A number too large for int64_t sets ec.
    if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return out;
  }
  return std::nullopt;
}

// Numbers and text differ here: the number 2 is true, but the text "2" counts as missing.
std::optional<bool> TSvcCall::Bool(std::string_view name) const {
  const TJson* v = Param(name);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<int64_t>() != 0;
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    if (TextCodec::EqualsNoCase(s, "true") || s == "1") return true;
    if (TextCodec::EqualsNoCase(s, "false") || s == "0") return false;
  }
  return std::nullopt;
}

const TSvcIdentity& TSvcCall::User() const {
  if (!Who) throw TSvcError(401, "Unauthorized");
  return *Who;
}

TSvcReply TSvcReply::Ok(TJson body) {
  TSvcReply r;
  r.Body = std::move(body);
  return r;
}

TSvcReply TSvcReply::Error(int status, const std::string& message) {
  TSvcReply r;
  r.Status = status;
  r.Body = TJson{{"message", message}};
  return r;
}

void TSvcRouter::Add(std::string module, std::string function, std::vector<std::string> verbs,
                     TSvcAccess access, TSvcHandler handler, TSvcMemberSpellings members,
                     size_t maxBody) {
  // Find ignores case, so "Search/Run" clashes with "search/run".
  if (Find(module, function)) throw std::logic_error("route added twice: " + module + "/" + function);
  fRoutes.push_back({std::move(module), std::move(function), std::move(verbs), access,
                     std::move(handler), std::move(members), maxBody});
}

// The pointer goes into fRoutes, and a later Add may move its elements, so add all routes before
// keeping a result.
const TSvcRoute* TSvcRouter::Find(std::string_view module, std::string_view function) const {
  for (const auto& r : fRoutes)
    if (TextCodec::EqualsNoCase(r.Module, module) && TextCodec::EqualsNoCase(r.Function, function))
      return &r;
  return nullptr;
}

namespace {

// Built on first use, so a module defined in a unit initialised before this one still finds it.
std::vector<const TSvcModule*>& Modules() {
  static std::vector<const TSvcModule*> modules;
  return modules;
}

}  // namespace

TSvcModule::TSvcModule(std::string name, std::vector<TSvcFunction> functions)
    : fName(std::move(name)), fFunctions(std::move(functions)) {
  // The list keeps a bare pointer and nothing removes it, so a module must live as long as the
  // list is used.
  Modules().push_back(this);
}

const std::vector<const TSvcModule*>& TSvcModule::All() { return Modules(); }

void RegisterAllRoutes(TSvcRouter& router) {
  for (const TSvcModule* module : TSvcModule::All())
    for (const TSvcFunction& f : module->Functions())
      router.Add(module->Name(), f.Function, f.Verbs, f.Access, f.Handler, f.Members, f.MaxBody);
}
