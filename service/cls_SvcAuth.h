#pragma once
// Module "auth": logon, password change and reset; bearer tokens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcRouter.h"

namespace SvcAuth {

// A new token for the session; only its SHA-256 hash is kept.
std::string IssueToken(TSvcDatabase& db, int64_t userId, int64_t sessionId, int64_t now,
                       int64_t lifetime);
// The user behind a token that is known and not expired at `now`.
std::optional<TSvcIdentity> CheckToken(TSvcDatabase& db, std::string_view token, int64_t now);

// The whole logon reply for the user and session.
TJson LogonReply(TSvcDatabase& db, int64_t userId, int64_t sessionId, const std::string& token);

void RegisterRoutes(TSvcRouter& router);

constexpr size_t MinPasswordLength = 8;

}  // namespace SvcAuth
