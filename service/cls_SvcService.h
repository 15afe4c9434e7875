#pragma once
// The stand-in service without its transport: takes one request (verb, target, body,
// Authorization header), checks route and token, runs the handler, gives the reply.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cls_SvcDatabase.h"
#include "cls_SvcRateLimit.h"
#include "cls_SvcRouter.h"

struct TSvcOptions {
  int64_t TokenLifetime = 8 * 3600;  // seconds
};

struct TSvcRequest {
  std::string Verb;
  std::string Target;  // path and query, as sent: "/api/v1/auth/ping?x=1"
  std::string Body;
  std::string Authorization;
  std::string RemoteAddr;
};

class TSvcService {
 public:
  explicit TSvcService(std::unique_ptr<TSvcDatabase> db, TSvcOptions options = {});

  TSvcReply Handle(const TSvcRequest& request);

  // Bodies of ordinary calls stay under this; a body is measured before it is parsed.
  static constexpr size_t DefaultMaxBody = size_t(1) << 20;
  // The largest body the call at this target takes (the ordinary limit for an unknown one).
  size_t BodyLimit(std::string_view target) const;
  // The largest body any call takes.
  size_t LargestBodyLimit() const;

  TSvcDatabase& Db() { return *fDb; }
  const TSvcOptions& Options() const { return fOptions; }
  const TSvcRouter& Router() const { return fRouter; }
  // Where the mails the service sends are written: "outbox" beside the store's file.
  const std::string& OutboxDir() const { return fOutboxDir; }
  // Unix seconds; tests move the clock.
  int64_t Now() const { return fClock(); }
  void SetClock(std::function<int64_t()> clock) { fClock = std::move(clock); }
  // Password resets: 10 per address and 60 in all within ten minutes.
  TSvcRateLimit& ResetLimit() { return fResetLimit; }

 private:
  std::unique_ptr<TSvcDatabase> fDb;
  TSvcOptions fOptions;
  TSvcRouter fRouter;
  std::function<int64_t()> fClock;
  std::string fOutboxDir;
  TSvcRateLimit fResetLimit{10, 60, 600};
};
