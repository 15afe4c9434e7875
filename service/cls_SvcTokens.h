#pragma once
// Bearer tokens: issued by the logon, checked by the service before every token route. Kept
// apart from the auth module so the service can check a token without naming any module.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

namespace SvcTokens {

// A new token for the session; only its SHA-256 hash is kept.
std::string IssueToken(TSvcDatabase& db, int64_t userId, int64_t sessionId, int64_t now,
                       int64_t lifetime);
// The user behind a token that is known and not expired at `now`.
std::optional<TSvcIdentity> CheckToken(TSvcDatabase& db, std::string_view token, int64_t now);

}  // namespace SvcTokens
