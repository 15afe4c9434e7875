#pragma once
// The route table of "/api/v1/<module>/<function>" and what a handler gets and gives.

#include <cstdint>
#include <functional>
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
  // The operator's own users hold every role.
  bool HasRole(std::string_view role) const;
};

class TSvcCall {
 public:
  std::string Verb;  // "GET", "POST", "PUT", "PATCH", "DELETE"
  TJson Params = TJson::object();
  std::optional<TSvcIdentity> Who;  // set on every call that needs a token
  std::string RemoteAddr;

  // A parameter by name: the exact name first, else the first whose name differs only in
  // letter case (the client spells some members differently in different calls).
  const TJson* Param(std::string_view name) const;
  // Tolerant readers: GET parameters all arrive as text, so numbers and Booleans are also
  // read from their text ("12", "true"). A value of another kind counts as missing.
  std::optional<std::string> Text(std::string_view name) const;
  std::optional<int64_t> Int(std::string_view name) const;
  std::optional<bool> Bool(std::string_view name) const;
  const TSvcIdentity& User() const;  // for handlers of token routes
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

struct TSvcRoute {
  std::string Module;
  std::string Function;
  std::vector<std::string> Verbs;
  TSvcAccess Access = TSvcAccess::Token;
  TSvcHandler Handler;
};

class TSvcRouter {
 public:
  // Module and function names are matched without regard to ASCII case.
  void Add(std::string module, std::string function, std::vector<std::string> verbs,
           TSvcAccess access, TSvcHandler handler);
  const TSvcRoute* Find(std::string_view module, std::string_view function) const;

 private:
  std::vector<TSvcRoute> fRoutes;
};

// Every module's routes; each module's unit adds its own Register... call here.
void RegisterAllRoutes(TSvcRouter& router);
