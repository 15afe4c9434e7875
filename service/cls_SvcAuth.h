#pragma once
// Module "auth": logon, password change and reset.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"

namespace SvcAuth {

// The whole logon reply for the user and session.
TJson LogonReply(TSvcDatabase& db, int64_t userId, int64_t sessionId, const std::string& token);

constexpr size_t MinPasswordLength = 8;

}  // namespace SvcAuth
