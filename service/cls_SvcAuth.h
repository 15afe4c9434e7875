#pragma once
// Module "auth": logon, password change and reset.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"

namespace SvcAuth {

// The whole logon reply for the user and session. "userInfo"."nextChangeDate" is the earlier
// of the user's own due time and changeDue, as local date and time; absent when neither is set.
TJson LogonReply(TSvcDatabase& db, int64_t userId, int64_t sessionId, const std::string& token,
                 std::optional<int64_t> changeDue = std::nullopt);

constexpr size_t MinPasswordLength = 8;  // characters, not bytes
constexpr size_t MaxAppIdLength = 256;   // bytes of "appId", as stored with the session

// Why a new password cannot be taken (too few characters, or nothing but blanks); nothing
// when it can.
std::optional<std::string> NewPasswordProblem(std::string_view password);

}  // namespace SvcAuth
