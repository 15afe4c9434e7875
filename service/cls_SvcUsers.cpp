/*
 * Creates user accounts and checks, changes and resets their passwords, which are kept only as a
 * salt, a PBKDF2 hash and an iteration count. A logon runs in two stages: LoadCredentials reads
 * what is needed from the database, then CheckCredentials does the slow hashing without it. A
 * password change has the same split, with OldPasswords and IterationsOf reading, MatchesAny and
 * HashWithIterations hashing and StorePassword writing. A temporary password lives in its own
 * table row, unused until UseTempPassword ties it to a session, and it goes when a new own
 * password is stored.
 */
#include "cls_SvcUsers.h"

#include <stdexcept>

#include "cls_SvcCrypto.h"

namespace SvcUsers {

const char* const kRoleNames[5] = {"arUserAdmin", "arUserComments", "arRemoveOverdue",
                                   "arRemoveAction", "arOrvexUser"};

namespace {

// Splits at commas without trimming, so a blank before a name makes it unknown. An empty list
// passes, and so does one trailing comma: for "arUserAdmin," the first name ends at 11, pos
// becomes 12, the size of the text, and the loop stops. An empty name between two commas throws.
void CheckRoles(std::string_view roles) {
  size_t pos = 0;
  while (pos < roles.size()) {
    size_t end = roles.find(',', pos);
    if (end == std::string_view::npos) end = roles.size();
    const std::string_view name = roles.substr(pos, end - pos);
    bool known = false;
    for (const char* r : kRoleNames) known = known || name == r;
    if (!known) throw std::invalid_argument("unknown role: " + std::string(name));
    pos = end + 1;
  }
}

// Works through the source once, so the ampersand of an entity it has just written is not escaped
// again: "a<b&c" becomes "a&lt;b&amp;c". Quotes stay as they are, which element text allows but an
// attribute value might not.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A salt and hash of a password nobody has, so an unknown address costs as much as a known one.
struct TDummy {
  // Drawn once, when the static instance in CheckCredentials is built. The hashes computed with it
  // are thrown away; only the work counts.
  std::vector<uint8_t> Salt = SvcCrypto::NewSalt();
};

}  // namespace

int64_t AddUser(TSvcDatabase& db, const TNewUser& user, int64_t now) {
  // Comes first, so a bad role name throws before the costly hash and before any row is written.
  CheckRoles(user.Roles);
  const int iterations = user.KdfIterations > 0 ? user.KdfIterations : SvcCrypto::DefaultKdfIterations;
  const auto salt = SvcCrypto::NewSalt();
  const auto hash = SvcCrypto::Pbkdf2(user.Password, salt, iterations);
  // Anything but an object is replaced as a whole; an object is stored as given, with no defaults
  // merged into it.
  const TJson config = user.AppConfig.is_object() ? user.AppConfig : DefaultAppConfig();
  db.Prepare(
        "INSERT INTO users (email, user_name, full_name, client_id, roles, tembra_user, "
        "shared_account, sign_off_list, pw_salt, pw_hash, pw_iterations, pw_changed_at, app_config, "
        "pw_change_due, pw_lifetime_days) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .BindAll(user.EMail, user.UserName, user.FullName, user.ClientId, user.Roles, user.TembraUser,
               user.SharedAccount, user.SignOffList, TSqlBlob{salt.data(), salt.size()},
               TSqlBlob{hash.data(), hash.size()}, iterations, user.PasswordSetAt.value_or(now),
               config.dump(), user.PasswordDue, user.PasswordLifetimeDays)
      .Run();
  // Must be read before the policy inserts below, which would change the last inserted id.
  const int64_t userId = db.LastInsertId();
  auto grant = db.Prepare("INSERT INTO user_policies (user_id, policy_no) VALUES (?, ?)");
  for (const auto& policy : user.Policies) {
    // The one prepared statement serves every policy, and it has to be reset before new values can
    // be bound to it.
    grant.Reset();
    grant.BindAll(userId, policy).Run();
  }
  return userId;
}

// The JSON type keeps members in insertion order, so the order of these assignments is the order
// in the stored text.
TJson DefaultAppConfig() {
  TJson pdf = TJson::object();
  pdf["allowPrinting"] = true;
  pdf["allowCopying"] = true;
  pdf["allowEditing"] = false;
  pdf["encryptDocument"] = false;
  pdf["userPassword"] = "";
  pdf["ownerPassword"] = "";
  TJson grid = TJson::object();
  grid["printInColour"] = true;
  grid["printGridLines"] = false;
  grid["lookAndFeel"] = "lfOffice11";
  grid["attachmentType"] = "attachXLS";
  grid["expandOnSend"] = false;
  grid["maxResults"] = 5000;
  TJson config = TJson::object();
  config["autoUpgrade"] = "udEnabled";
  config["eMailSystem"] = "emailMAPI";
  config["promptOnExit"] = false;
  config["autoClense"] = false;
  config["slackPeriod"] = 0;
  config["defectLevel"] = 2;
  config["pdfConfig"] = std::move(pdf);
  config["gridConfig"] = std::move(grid);
  return config;
}

namespace {
bool Matches(const TStoredHash& stored, std::string_view password) {
  return SvcCrypto::SameBytes(SvcCrypto::Pbkdf2(password, stored.Salt, stored.Iterations), stored.Hash);
}
}  // namespace

// Both passwords come from one query. The conditions on the temporary password stand in the join,
// not in WHERE, so a user without a pending one still gives a row, with nulls in columns 4 to 6.
TCredentials LoadCredentials(TSvcDatabase& db, std::string_view email, int64_t now) {
  TCredentials c;
  auto st = db.Prepare(
      "SELECT u.user_id, u.pw_salt, u.pw_hash, u.pw_iterations, t.pw_salt, t.pw_hash, t.pw_iterations "
      "FROM users u LEFT JOIN temp_passwords t "
      "ON t.user_id = u.user_id AND t.used_session IS NULL AND t.expires_at > ? "
      "WHERE u.email = ?");
  st.BindAll(now, email);
  if (!st.Step()) {
    // With no users at all max() is null, and coalesce falls back to the default count.
    auto most = db.Prepare("SELECT coalesce(max(pw_iterations), ?) FROM users");
    most.BindAll(SvcCrypto::DefaultKdfIterations);
    most.Step();
    c.UnknownIterations = static_cast<int>(most.Int(0));
    return c;
  }
  c.UserId = st.Int(0);
  c.Own = {st.Blob(1), st.Blob(2), static_cast<int>(st.Int(3))};
  if (!st.IsNull(4)) c.Temp = TStoredHash{st.Blob(4), st.Blob(5), static_cast<int>(st.Int(6))};
  return c;
}

std::optional<TLogon> CheckCredentials(const TCredentials& c, std::string_view password) {
  static const TDummy dummy;
  if (!c.UserId) {
    // As much work as the dearest real check: two hashes.
    for (int i = 0; i < 2; ++i) SvcCrypto::Pbkdf2(password, dummy.Salt, c.UnknownIterations);
    return std::nullopt;
  }
  // The result is held back until the second hash is done; returning here on a match or a mismatch
  // would make the time depend on which password was tried.
  const bool ownMatches = Matches(c.Own, password);
  // A second hash always, of the pending temporary password or of nothing.
  bool tempMatches = false;
  if (c.Temp)
    tempMatches = Matches(*c.Temp, password);
  else
    SvcCrypto::Pbkdf2(password, dummy.Salt, c.Own.Iterations);
  // The user's own password wins if both match, so such a logon is not marked temporary.
  if (ownMatches) return TLogon{*c.UserId, false};
  if (tempMatches) return TLogon{*c.UserId, true};
  return std::nullopt;
}

std::optional<TLogon> Authenticate(TSvcDatabase& db, std::string_view email,
                                   std::string_view password, int64_t now) {
  return CheckCredentials(LoadCredentials(db, email, now), password);
}

void UseTempPassword(TSvcDatabase& db, int64_t userId, int64_t sessionId) {
  db.Prepare("UPDATE temp_passwords SET used_session = ? WHERE user_id = ?").BindAll(sessionId, userId).Run();
}

// The first entry is the user's own password, the second the temporary one, if this very session
// was logged on with it. An unknown user gives an empty list, which MatchesAny answers with false.
std::vector<TStoredHash> OldPasswords(TSvcDatabase& db, int64_t userId, int64_t sessionId, int64_t now) {
  std::vector<TStoredHash> found;
  auto st = db.Prepare("SELECT pw_salt, pw_hash, pw_iterations FROM users WHERE user_id = ?");
  st.BindAll(userId);
  if (!st.Step()) return found;
  found.push_back({st.Blob(0), st.Blob(1), static_cast<int>(st.Int(2))});
  auto temp = db.Prepare(
      "SELECT pw_salt, pw_hash, pw_iterations FROM temp_passwords "
      "WHERE user_id = ? AND used_session = ? AND expires_at > ?");
  temp.BindAll(userId, sessionId, now);
  if (temp.Step()) found.push_back({temp.Blob(0), temp.Blob(1), static_cast<int>(temp.Int(2))});
  return found;
}

bool MatchesAny(const std::vector<TStoredHash>& stored, std::string_view password) {
  for (const auto& s : stored)
    if (Matches(s, password)) return true;
  return false;
}

bool CheckOldPassword(TSvcDatabase& db, int64_t userId, int64_t sessionId,
                      std::string_view password, int64_t now) {
  return MatchesAny(OldPasswords(db, userId, sessionId, now), password);
}

int IterationsOf(TSvcDatabase& db, int64_t userId) {
  auto st = db.Prepare("SELECT pw_iterations FROM users WHERE user_id = ?");
  st.BindAll(userId);
  if (!st.Step()) throw std::invalid_argument("no such user");
  return static_cast<int>(st.Int(0));
}

TStoredHash HashWithIterations(std::string_view password, int iterations) {
  TStoredHash h;
  h.Salt = SvcCrypto::NewSalt();
  h.Hash = SvcCrypto::Pbkdf2(password, h.Salt, iterations);
  h.Iterations = iterations;
  return h;
}

// IterationsOf throws for an unknown user, so nothing is hashed or written then. A caller that
// must not hold the database while hashing can take the same three steps itself.
void SetPassword(TSvcDatabase& db, int64_t userId, std::string_view password, int64_t now) {
  StorePassword(db, userId, HashWithIterations(password, IterationsOf(db, userId)), now);
}

void StorePassword(TSvcDatabase& db, int64_t userId, const TStoredHash& hashed, int64_t now) {
  const auto& salt = hashed.Salt;
  const auto& hash = hashed.Hash;
  // The numbered parameters let ?3, the current time, serve twice. A lifetime of 90 days puts the
  // due time 7776000 seconds after it; with a lifetime of 0 the CASE has no matching branch and
  // yields NULL, so no change falls due.
  db.Prepare(
        "UPDATE users SET pw_salt = ?1, pw_hash = ?2, pw_changed_at = ?3, "
        "pw_change_due = CASE WHEN pw_lifetime_days > 0 THEN ?3 + pw_lifetime_days * 86400 END "
        "WHERE user_id = ?4")
      .BindAll(TSqlBlob{salt.data(), salt.size()}, TSqlBlob{hash.data(), hash.size()}, now, userId)
      .Run();
  db.Prepare("DELETE FROM temp_passwords WHERE user_id = ?").BindAll(userId).Run();
}

// The user's own password is left alone and keeps working beside the temporary one. The plain text
// exists only in the returned string, so the caller has to deliver it.
std::string IssueTempPassword(TSvcDatabase& db, int64_t userId, int64_t now) {
  auto st = db.Prepare("SELECT pw_iterations FROM users WHERE user_id = ?");
  st.BindAll(userId);
  if (!st.Step()) throw std::invalid_argument("no such user");
  const int iterations = static_cast<int>(st.Int(0));
  std::string password = SvcCrypto::NewReadablePassword();
  const auto salt = SvcCrypto::NewSalt();
  const auto hash = SvcCrypto::Pbkdf2(password, salt, iterations);
  // Writing used_session as NULL is what makes the row pending for LoadCredentials. The expiry
  // test there is strict, so the password stops working exactly 86400 seconds after issue.
  db.Prepare(
        "INSERT OR REPLACE INTO temp_passwords (user_id, pw_salt, pw_hash, pw_iterations, issued_at, "
        "expires_at, used_session) VALUES (?, ?, ?, ?, ?, ?, NULL)")
      .BindAll(userId, TSqlBlob{salt.data(), salt.size()}, TSqlBlob{hash.data(), hash.size()}, iterations,
               now, now + TempPasswordLifetime)
      .Run();
  return password;
}

std::string ExtraInfoXml(std::string_view signOffList) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ExtraUserInfo><ReportSignOffList>" +
         XmlEscape(signOffList) + "</ReportSignOffList></ExtraUserInfo>";
}

}  // namespace SvcUsers
