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
  std::optional<int64_t> PasswordSetAt;   // none: now
  std::optional<int64_t> PasswordDue;     // from then on the password must be changed
  int PasswordLifetimeDays = 0;           // how long a new password lasts; 0: for ever
};

// Adds the user; throws TSqlError for a duplicate address and std::invalid_argument for a
// role name that is not one of kRoleNames.
int64_t AddUser(TSvcDatabase& db, const TNewUser& user, int64_t now);

// The settings object of a new user: the client's defaults, members in the client's order.
TJson DefaultAppConfig();

// How long a reset's temporary password works.
constexpr int64_t TempPasswordLifetime = 24 * 3600;

struct TLogon {
  int64_t UserId = 0;
  bool Temporary = false;  // the temporary password of a reset, not the user's own
};

// A password's salt, hash and iteration count as stored.
struct TStoredHash {
  std::vector<uint8_t> Salt, Hash;
  int Iterations = 0;
};

// What a logon is checked against, read from the store in one go so that the hashing can
// run without holding the store: the user's own password and a pending temporary one, or
// for an unknown address the iteration count of the dearest real check.
struct TCredentials {
  std::optional<int64_t> UserId;
  TStoredHash Own;
  std::optional<TStoredHash> Temp;
  int UnknownIterations = 0;
};
TCredentials LoadCredentials(TSvcDatabase& db, std::string_view email, int64_t now);
// Hashing only; needs no store. Every failure takes the same work.
std::optional<TLogon> CheckCredentials(const TCredentials& credentials, std::string_view password);

// The user whose address and password these are: the user's own password, or the unused
// temporary password of a reset before it expires. Nothing for an unknown address or a wrong
// password; every failure takes the same work, so the answer time tells nothing about the
// address or a pending reset.
std::optional<TLogon> Authenticate(TSvcDatabase& db, std::string_view email,
                                   std::string_view password, int64_t now);
// Spends the user's temporary password on the session it logged on.
void UseTempPassword(TSvcDatabase& db, int64_t userId, int64_t sessionId);
// The old password of a change: the user's own, or the temporary one that logged this
// session on, while it has not expired.
bool CheckOldPassword(TSvcDatabase& db, int64_t userId, int64_t sessionId,
                      std::string_view password, int64_t now);
// The same in two steps: what the old password may be (read from the store), then the
// hashing alone.
std::vector<TStoredHash> OldPasswords(TSvcDatabase& db, int64_t userId, int64_t sessionId, int64_t now);
bool MatchesAny(const std::vector<TStoredHash>& stored, std::string_view password);
// A new salt and hash of the password with the user's iteration count; hashing only.
TStoredHash HashWithIterations(std::string_view password, int iterations);
int IterationsOf(TSvcDatabase& db, int64_t userId);
// Stores a hash made by HashWithIterations as the user's password (see SetPassword).
void StorePassword(TSvcDatabase& db, int64_t userId, const TStoredHash& hashed, int64_t now);
// A new salt and hash (the user's iteration count stays); the next change falls due a
// lifetime later, or never; a pending temporary password goes.
void SetPassword(TSvcDatabase& db, int64_t userId, std::string_view password, int64_t now);
// A new temporary password for the user, in place of any earlier one; only its hash is kept.
std::string IssueTempPassword(TSvcDatabase& db, int64_t userId, int64_t now);

// <ExtraUserInfo><ReportSignOffList>1,2</ReportSignOffList></ExtraUserInfo> with the
// XML declaration.
std::string ExtraInfoXml(std::string_view signOffList);

}  // namespace SvcUsers
