#pragma once
// The route table of "/api/v1/<module>/<function>", what a handler gets and gives, and the
// modules that fill the table by announcing themselves.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cls_Json.h"

class TSvcService;

// The signed-on user behind a bearer token.
struct TSvcIdentity {
  int64_t UserId = 0;
  int64_t SessionId = 0;
  std::string EMail;
  std::string Roles;  // comma-separated role names
  bool TembraUser = false;
  int64_t Now = 0;  // the service's clock when the call arrived (Unix seconds)
  // The operator's own users hold every role.
  bool HasRole(std::string_view role) const;
};

class TSvcCall {
 public:
  std::string Verb;  // "GET", "POST", "PUT", "PATCH", "DELETE"
  TJson Params = TJson::object();
  std::optional<TSvcIdentity> Who;  // set on every call that needs a token
  std::string RemoteAddr;

  // A parameter by its exact name: the calls spell their members exactly, and a member in
  // another case is refused before the handler runs (TSvcRoute::Members).
  const TJson* Param(std::string_view name) const;
  // Tolerant readers: GET parameters all arrive as text, so numbers and Booleans are also
  // read from their text ("12", "true"). A value of another kind counts as missing.
  std::optional<std::string> Text(std::string_view name) const;
  std::optional<int64_t> Int(std::string_view name) const;
  std::optional<bool> Bool(std::string_view name) const;
  const TSvcIdentity& User() const;  // for handlers of token routes

  // Runs slow work that needs nothing of the store (a password hash) without holding the
  // store's lock, so that other calls go on meanwhile. Never call it inside a transaction:
  // another call's statements would join it.
  template <class F>
  auto WithoutStore(F&& work) const {
    if (!StoreLock || !StoreLock->owns_lock()) return work();
    StoreLock->unlock();
    struct TRelock {
      std::unique_lock<std::mutex>* Lock;
      ~TRelock() { Lock->lock(); }
    } relock{StoreLock};
    return work();
  }
  std::unique_lock<std::mutex>* StoreLock = nullptr;  // held while the handler runs
};

struct TSvcReply {
  int Status = 200;
  TJson Body = TJson::object();
  std::vector<std::pair<std::string, std::string>> Headers;

  static TSvcReply Ok(TJson body = TJson::object());
  static TSvcReply Error(int status, const std::string& message);
};

// Thrown by a handler to answer with an error status and a short message.
class TSvcError : public std::runtime_error {
 public:
  TSvcError(int status, const std::string& message) : std::runtime_error(message), Status(status) {}
  int Status;
};

enum class TSvcAccess { Public, Token };
using TSvcHandler = std::function<TSvcReply(TSvcService&, const TSvcCall&)>;

// The member names a call takes, as the client spells them; a member of an object member is
// named by its path ("gridConfig.maxResults"). A call spelt two ways has two lists.
using TSvcMemberNames = std::vector<std::string>;
using TSvcMemberSpellings = std::vector<TSvcMemberNames>;

// The first member of the parameters that is one of the names in another letter case, as the
// refusal's text: 'The member "Emailaddress" is misspelt; this call spells it "eMailAddress"'.
// With two spellings the one that fits better is held against the parameters. Members that
// are none of the names are no concern of this check.
std::optional<std::string> MisspeltMember(const TJson& params, const TSvcMemberSpellings& spellings);

struct TSvcRoute {
  std::string Module;
  std::string Function;
  std::vector<std::string> Verbs;
  TSvcAccess Access = TSvcAccess::Token;
  TSvcHandler Handler;
  TSvcMemberSpellings Members;  // none: no member is checked
  size_t MaxBody = 0;           // largest body taken, in bytes; 0: the ordinary limit
};

class TSvcRouter {
 public:
  // Module and function names are matched without regard to ASCII case; a name that is
  // already taken throws std::logic_error, since the second route could never be reached.
  void Add(std::string module, std::string function, std::vector<std::string> verbs,
           TSvcAccess access, TSvcHandler handler, TSvcMemberSpellings members = {},
           size_t maxBody = 0);
  const TSvcRoute* Find(std::string_view module, std::string_view function) const;
  const std::vector<TSvcRoute>& Routes() const { return fRoutes; }

 private:
  std::vector<TSvcRoute> fRoutes;
};

// One function of a module, as the module declares it.
struct TSvcFunction {
  std::string Function;
  std::vector<std::string> Verbs;
  TSvcAccess Access = TSvcAccess::Token;
  TSvcHandler Handler;
  TSvcMemberSpellings Members = {};
  size_t MaxBody = 0;  // only calls that carry documents take more than the ordinary limit
};

// A module announces itself with one of these defined at namespace scope in its own unit, so
// adding a module touches no other unit and neither the router nor the service names one.
// Nothing refers to those objects, so the service library is an object library: the linker
// keeps every module's object instead of dropping it from an archive.
class TSvcModule {
 public:
  TSvcModule(std::string name, std::vector<TSvcFunction> functions);
  TSvcModule(const TSvcModule&) = delete;
  TSvcModule& operator=(const TSvcModule&) = delete;

  const std::string& Name() const { return fName; }
  const std::vector<TSvcFunction>& Functions() const { return fFunctions; }

  // Every module announced so far, in no particular order.
  static const std::vector<const TSvcModule*>& All();

 private:
  std::string fName;
  std::vector<TSvcFunction> fFunctions;
};

// The functions of every announced module.
void RegisterAllRoutes(TSvcRouter& router);
