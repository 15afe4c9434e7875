/*
 * Turns one request into one reply. Handle splits the target into module and function, finds the
 * route, checks the verb and gathers the parameters; then, under the store's lock, it checks the
 * token and the parameter names and runs the route's handler. What goes wrong in that locked
 * stretch is turned into an error reply there too. The two body limit methods read the same
 * routes, so a caller can bound a body before handing it over.
 */
#include "cls_SvcService.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cls_SvcDates.h"
#include "cls_SvcText.h"
#include "cls_SvcTokens.h"
#include "cls_TextCodec.h"

// The store has moved into fDb by the time the body runs, so its path is asked of fDb. A store at
// "/data/s.db" gives "/data/outbox"; an empty path leaves fOutboxDir empty.
TSvcService::TSvcService(std::unique_ptr<TSvcDatabase> db, TSvcOptions options)
    : fDb(std::move(db)), fOptions(options), fClock(SvcDates::NowUnix) {
  RegisterAllRoutes(fRouter);
  const std::string path = fDb->Path();
  if (!path.empty()) fOutboxDir = (std::filesystem::path(path).parent_path() / "outbox").string();
}

namespace {

// "/api/v1/<module>/<function>" into its two names; false for any other path.
bool SplitApiPath(std::string_view path, std::string& module, std::string& function) {
  constexpr std::string_view prefix = "/api/v1/";
  if (path.substr(0, prefix.size()) != prefix) return false;
  path.remove_prefix(prefix.size());
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) return false;
  // The path is split before it is decoded, so an escaped slash cannot move the boundary between
  // the names. "auth/ping/x" gives the function "ping/x", which the slash test below refuses.
  module = SvcText::PercentDecode(path.substr(0, slash), false);
  function = SvcText::PercentDecode(path.substr(slash + 1), false);
  return !module.empty() && !function.empty() && function.find('/') == std::string::npos;
}

// The scheme matches in any case, "Bearer" or "bearer". Another scheme or a missing token gives an
// empty string, which CheckToken refuses by its length.
std::string BearerToken(std::string_view header) {
  constexpr std::string_view scheme = "bearer ";
  if (header.size() <= scheme.size() || !TextCodec::EqualsNoCase(header.substr(0, scheme.size()), scheme))
    return {};
  header.remove_prefix(scheme.size());
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  return std::string(header);
}

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : sep) + s;
  return out;
}

const TSvcRoute* RouteOf(const TSvcRouter& router, std::string_view target) {
  std::string module, function;
  const std::string_view path = target.substr(0, target.find('?'));
  return SplitApiPath(path, module, function) ? router.Find(module, function) : nullptr;
}

}  // namespace

size_t TSvcService::BodyLimit(std::string_view target) const {
  const TSvcRoute* route = RouteOf(fRouter, target);
  return route && route->MaxBody > 0 ? route->MaxBody : DefaultMaxBody;
}

size_t TSvcService::LargestBodyLimit() const {
  // Routes that set no limit of their own have MaxBody 0, so the search starts from the default
  // they fall back on.
  size_t largest = DefaultMaxBody;
  for (const auto& r : fRouter.Routes()) largest = std::max(largest, r.MaxBody);
  return largest;
}

TSvcReply TSvcService::Handle(const TSvcRequest& request) {
  const size_t q = request.Target.find('?');
  const std::string_view path = std::string_view(request.Target).substr(0, q);
  const std::string_view query =
      q == std::string::npos ? std::string_view() : std::string_view(request.Target).substr(q + 1);

  std::string module, function;
  const TSvcRoute* route = SplitApiPath(path, module, function) ? fRouter.Find(module, function) : nullptr;
  if (!route) return TSvcReply::Error(404, "Not Found");
  if (std::find(route->Verbs.begin(), route->Verbs.end(), request.Verb) == route->Verbs.end()) {
    TSvcReply r = TSvcReply::Error(405, "Method Not Allowed");
    r.Headers.emplace_back("Allow", Join(route->Verbs, ", "));
    return r;
  }

  TSvcCall call;
  call.Verb = request.Verb;
  call.RemoteAddr = request.RemoteAddr;
  // A GET reads only the query and every other verb only the body. A blank body is no error:
  // Params simply stays as the call was created.
  if (request.Verb == "GET") {
    call.Params = SvcText::ParseQuery(query);
  } else if (request.Body.size() > (route->MaxBody > 0 ? route->MaxBody : DefaultMaxBody)) {
    return TSvcReply::Error(413, "The body is too large");
  } else if (request.Body.find_first_not_of(" \t\r\n") != std::string::npos) {
    auto body = Json::TryParse(request.Body);
    if (!body || !body->is_object()) return TSvcReply::Error(400, "The body must be a JSON object");
    call.Params = std::move(*body);
  }

  try {
    // Taken after the body is parsed, so a long parse does not hold up other calls. StoreLock
    // points at this local, so it must not be used once Handle has returned.
    auto lock = fDb->Lock();
    call.StoreLock = &lock;
    if (route->Access == TSvcAccess::Token) {
      call.Who = SvcTokens::CheckToken(*fDb, BearerToken(request.Authorization), Now());
      if (call.Who) call.Who->Now = Now();
      if (!call.Who) {
        TSvcReply r = TSvcReply::Error(401, "Unauthorized");
        r.Headers.emplace_back("WWW-Authenticate", "Bearer");
        return r;
      }
    }
    // Follows the token check, so a caller without a valid token gets 401 whatever its parameters
    // are called.
    if (auto misspelt = MisspeltMember(call.Params, route->Members)) return TSvcReply::Error(400, *misspelt);
    return route->Handler(*this, call);
  } catch (const TSvcError& e) {
    return TSvcReply::Error(e.Status, e.what());
  } catch (const std::exception& e) {
    // The cause goes to the service's own log, never to the caller.
    std::fprintf(stderr, "orvex-service: %s /api/v1/%s/%s failed: %s\n", request.Verb.c_str(),
                 route->Module.c_str(), route->Function.c_str(), e.what());
    return TSvcReply::Error(500, "Internal Server Error");
  }
}
