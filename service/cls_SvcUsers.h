#pragma once
// Users of the stand-in: creation, passwords, settings and the policies each may see.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cls_Json.h"
#include "cls_SvcDatabase.h"

namespace SvcUsers {

// The role names, in the client's order.
extern const char* const kRoleNames[5];

struct TNewUser {
  std::string EMail;
  std::string UserName;
  std::string FullName;
  std::optional<int64_t> ClientId;  // none for the operator's own staff
  std::string Roles;                // comma-separated role names
  bool TembraUser = false;
  bool SharedAccount = false;
  std::string SignOffList;          // report types, comma-separated
  std::string Password;
  int KdfIterations = 0;            // 0: the default count
  TJson AppConfig;                  // null: the default settings
  std::vector<std::string> Policies;  // policy numbers the user may see
};

// Adds the user; throws TSqlError for a duplicate address and std::invalid_argument for a
// role name that is not one of kRoleNames.
int64_t AddUser(TSvcDatabase& db, const TNewUser& user, int64_t now);

// The settings object of a new user: the client's defaults, members in the client's order.
TJson DefaultAppConfig();

// The user whose address and password these are; nothing for an unknown address or a wrong
// password (both take the same work, so the answer time tells nothing).
std::optional<int64_t> Authenticate(TSvcDatabase& db, std::string_view email,
                                    std::string_view password);
bool CheckPassword(TSvcDatabase& db, int64_t userId, std::string_view password);
// A new salt and hash; keeps the user's iteration count.
void SetPassword(TSvcDatabase& db, int64_t userId, std::string_view password, int64_t now);

// <ExtraUserInfo><ReportSignOffList>1,2</ReportSignOffList></ExtraUserInfo> with the
// XML declaration.
std::string ExtraInfoXml(std::string_view signOffList);

}  // namespace SvcUsers
