/*
 * Logs users on, changes and resets their passwords, and builds the reply a logon returns. A logon
 * runs from the stored credentials through a session row to a token and the reply; a reset stores
 * a temporary password and mails it, and a later logon spends it. The handlers check their input
 * first and then write inside one transaction, so a failure before the commit leaves nothing half
 * done. Logon and password change compare passwords inside WithoutStore, so whatever that step
 * needs is read from the database beforehand.
 */
#include "cls_SvcAuth.h"

#include <algorithm>

#include "cls_SvcDates.h"
#include "cls_SvcMail.h"
#include "cls_SvcRouter.h"
#include "cls_SvcService.h"
#include "cls_SvcTokens.h"
#include "cls_SvcUpdates.h"
#include "cls_SvcUsers.h"
#include "cls_TextCodec.h"

namespace SvcAuth {

namespace {

// Reads one user row for three results: the returned object, the settings in appConfig, and the
// tembra flag, which LogonReply passes on to PolicyList. Answers 401 when the user no longer
// exists.
TJson UserInfo(TSvcDatabase& db, int64_t userId, std::optional<int64_t> changeDue, TJson& appConfig,
               bool& tembra) {
  auto st = db.Prepare(
      "SELECT user_name, full_name, email, tembra_user, roles, shared_account, sign_off_list, "
      "app_config, pw_change_due FROM users WHERE user_id = ?");
  st.BindAll(userId);
  if (!st.Step()) throw TSvcError(401, "Unauthorized");
  tembra = st.Int(3) != 0;
  TJson info = TJson::object();
  info["userId"] = userId;
  info["userName"] = st.Text(0);
  info["fullName"] = st.Text(1);
  info["eMailAddress"] = st.Text(2);
  info["tembraUser"] = tembra;
  info["applicationRoles"] = st.Text(4);
  info["sharedAccount"] = st.Int(5) != 0;
  info["extraInfo"] = SvcUsers::ExtraInfoXml(st.Text(6));
  // The earlier of the user's own due time and the one the caller brings; absent when none.
  if (!st.IsNull(8)) changeDue = changeDue ? std::min(*changeDue, st.Int(8)) : st.Int(8);
  // A logon with a temporary password brings the present time as changeDue, so an own due time of
  // now + 1000 loses to it and the client sees a change that is due at once.
  if (changeDue) info["nextChangeDate"] = SvcDates::FormatLocalDateTime(*changeDue);
  // Stored text that is not JSON, or is JSON but not an object (such as a list), gives the default
  // settings instead of failing the logon.
  auto config = Json::TryParse(st.Text(7));
  appConfig = config && config->is_object() ? std::move(*config) : SvcUsers::DefaultAppConfig();
  return info;
}

// Both queries yield the same three columns in the same order, so one loop reads either. With
// tembra set, the left join keeps policies the user has no row for, and coalesce reports those as
// 0; other users get just the policies that user_policies ties to them.
TJson PolicyList(TSvcDatabase& db, int64_t userId, bool tembra) {
  // The operator's own users may see every policy.
  auto st = db.Prepare(
      tembra ? "SELECT p.policy_no, c.name, coalesce(up.last_selected, 0) FROM policies p "
               "JOIN clients c ON c.client_id = p.client_id "
               "LEFT JOIN user_policies up ON up.policy_no = p.policy_no AND up.user_id = ?1 "
               "ORDER BY c.name, p.policy_no"
             : "SELECT p.policy_no, c.name, up.last_selected FROM user_policies up "
               "JOIN policies p ON p.policy_no = up.policy_no "
               "JOIN clients c ON c.client_id = p.client_id "
               "WHERE up.user_id = ?1 ORDER BY c.name, p.policy_no");
  st.BindAll(userId);
  TJson list = TJson::array();
  while (st.Step())
    list.push_back({{"policyNo", st.Text(0)}, {"clientName", st.Text(1)}, {"selected", st.Int(2)}});
  return list;
}

// Takes no user: the list of report types is the same for every logon.
TJson TemplateList(TSvcDatabase& db) {
  auto st = db.Prepare("SELECT report_type, title FROM report_types ORDER BY report_type");
  TJson list = TJson::array();
  while (st.Step()) list.push_back({{"reportType", st.Int(0)}, {"reportTitle", st.Text(1)}});
  return list;
}


}  // namespace

// Counts characters, not bytes: "é" is two bytes in UTF-8 but counts once, so eight of them pass
// although they take 16 bytes. Blankness is tested first, because eight spaces would satisfy the
// length rule.
std::optional<std::string> NewPasswordProblem(std::string_view password) {
  size_t characters = 0;
  // Starts as true so that an empty password is reported as blank.
  bool blank = true;
  for (const char c : password) {
    // A UTF-8 character is one lead byte and any number of continuation bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') blank = false;
  }
  if (blank) return "The new password must not be blank";
  if (characters < MinPasswordLength)
    return "The new password must have at least " + std::to_string(MinPasswordLength) + " characters";
  return std::nullopt;
}

TJson LogonReply(TSvcDatabase& db, int64_t userId, int64_t sessionId, const std::string& token,
                 std::optional<int64_t> changeDue) {
  TJson appConfig;
  bool tembra = false;
  TJson reply = TJson::object();
  reply["apiToken"] = token;
  reply["SessionId"] = sessionId;
  // Must run before the policy list and the "appConfig" member are made: it fills appConfig and
  // sets tembra, which chooses the policy query.
  reply["userInfo"] = UserInfo(db, userId, changeDue, appConfig, tembra);
  reply["policyList"] = PolicyList(db, userId, tembra);
  reply["templateList"] = TemplateList(db);
  reply["appVersions"] = SvcUpdates::AppVersions(db);
  reply["appConfig"] = std::move(appConfig);
  return reply;
}

namespace {

// Turns an absent member into a 400 error, so the handlers can use the result without testing it.
std::string Required(const TSvcCall& call, std::string_view name) {
  auto v = call.Text(name);
  if (!v) throw TSvcError(400, "missing member: " + std::string(name));
  return *v;
}

// The logon screen spells the members "appId", "eMailAddress", "password"; the
// session-expired re-logon "AppId", "EMailAddress", "Password". The re-logon keeps the user's
// session (its policy choice and data filter) and only renews the token. A logon with a
// reset's temporary password spends it and is told to change the password at once.
TSvcReply UserLogin(TSvcService& svc, const TSvcCall& call) {
  // The spelling of this one member decides which spelling is asked for in the other two, and
  // whether an existing session is looked for.
  const bool relogon = call.Params.contains("EMailAddress");
  const std::string email = Required(call, relogon ? "EMailAddress" : "eMailAddress");
  const std::string password = Required(call, relogon ? "Password" : "password");
  // May be absent and is then taken as empty. It is stored only with a new session; a re-logon
  // that finds its session leaves the stored one alone.
  const std::string appId = call.Text(relogon ? "AppId" : "appId").value_or("");
  if (appId.size() > MaxAppIdLength) return TSvcReply::Error(400, "The application id is too long");
  auto& db = svc.Db();
  // Read once, so the credential check, the token clean-up, the session start, the new token and
  // the due time all go by the same moment.
  const int64_t now = svc.Now();
  // Loaded ahead of the check, which then works on this copy and the given password alone and
  // needs no database inside WithoutStore.
  const auto credentials = SvcUsers::LoadCredentials(db, email, now);
  const auto logon = call.WithoutStore([&] { return SvcUsers::CheckCredentials(credentials, password); });
  // One answer for every failed check; it does not tell whether the address or the password was
  // wrong.
  if (!logon) return TSvcReply::Error(401, "Invalid username / password combination");
  const int64_t userId = logon->UserId;

  // From here to the commit everything stands or falls together: if the reply cannot be built, the
  // temporary password is not spent and no token or session is left behind.
  TSvcDatabase::TTransaction tx(db);
  // Clears the expired tokens of all users, not just this one; a token that expires exactly now
  // goes too.
  db.Prepare("DELETE FROM api_tokens WHERE expires_at <= ?").BindAll(now).Run();
  std::optional<int64_t> sessionId;
  if (relogon) {
    auto st = db.Prepare("SELECT max(session_id) FROM sessions WHERE user_id = ?");
    st.BindAll(userId);
    // max() returns a row even when the user has no sessions, and that row holds NULL. The null
    // test is therefore what sends such a re-logon on to a new session below.
    if (st.Step() && !st.IsNull(0)) sessionId = st.Int(0);
  }
  if (!sessionId) {
    // A new session starts from the user's own starting data filter.
    db.Prepare("INSERT INTO sessions (user_id, app_id, started_at, filter_active, filter_info) "
               "SELECT ?1, ?2, ?3, start_filter_active, start_filter_info FROM users WHERE user_id = ?1")
        .BindAll(userId, appId, now)
        .Run();
    // Read straight after the insert, before another insert can change it.
    sessionId = db.LastInsertId();
  }
  // Needs the session id, so it comes after the session is settled. ChangePassword looks up the
  // acceptable old passwords by user and session as well.
  if (logon->Temporary) SvcUsers::UseTempPassword(db, userId, *sessionId);
  const std::string token = SvcTokens::IssueToken(db, userId, *sessionId, now, svc.Options().TokenLifetime);
  TJson reply = LogonReply(db, userId, *sessionId, token,
                           logon->Temporary ? std::optional<int64_t>(now) : std::nullopt);
  tx.Commit();
  return TSvcReply::Ok(std::move(reply));
}

// Refusals come in a fixed order: another user's address, a wrong old password, then an unfit new
// one. A wrong old password thus gives 412 even when the new one is too short.
TSvcReply ChangePassword(TSvcService& svc, const TSvcCall& call) {
  const auto& who = call.User();
  const std::string email = Required(call, "eMailAddress");
  const std::string oldPassword = Required(call, "oldPassword");
  const std::string newPassword = Required(call, "newPassword");
  // The user changed is always the token's own; the address in the body only has to agree with it,
  // ignoring case.
  if (!TextCodec::EqualsNoCase(email, who.EMail))
    return TSvcReply::Error(403, "A password can only be changed by its own user");
  auto& db = svc.Db();
  const auto old = SvcUsers::OldPasswords(db, who.UserId, who.SessionId, svc.Now());
  // Read here because the hashing below runs inside WithoutStore; the new hash keeps the user's
  // present iteration count.
  const int iterations = SvcUsers::IterationsOf(db, who.UserId);
  const auto problem = NewPasswordProblem(newPassword);
  // Set only when the old password matches and the new one has no problem. Both other outcomes
  // return before StorePassword, so it holds a value when it is dereferenced there.
  std::optional<SvcUsers::TStoredHash> hashed;
  const bool oldMatches = call.WithoutStore([&] {
    if (!SvcUsers::MatchesAny(old, oldPassword)) return false;
    if (!problem) hashed = SvcUsers::HashWithIterations(newPassword, iterations);
    return true;
  });
  if (!oldMatches) return TSvcReply::Error(412, "The old password is incorrect");
  if (problem) return TSvcReply::Error(400, *problem);
  TSvcDatabase::TTransaction tx(db);
  SvcUsers::StorePassword(db, who.UserId, *hashed, svc.Now());
  // Whoever held the old password may hold a session: only the one that changed it goes on.
  db.Prepare("DELETE FROM api_tokens WHERE user_id = ? AND session_id <> ?")
      .BindAll(who.UserId, who.SessionId)
      .Run();
  tx.Commit();
  return TSvcReply::Ok();
}

// The mail of a password reset, to the user, holding the temporary password.
SvcMail::TMessage ResetMail(const std::string& fullName, const std::string& email,
                            const std::string& tempPassword, int64_t expires) {
  // The body takes the day from the first ten characters and hours and minutes from the five at
  // position 11, leaving the seconds out.
  const std::string until = SvcDates::FormatLocalDateTime(expires);
  SvcMail::TMessage m;
  m.FromName = "Orvex Portal";
  m.FromAddress = "noreply@orvex.example";
  m.ToName = fullName;
  m.ToAddress = email;
  m.Subject = "Your Orvex Report password has been reset";
  m.Body = "Dear " + (fullName.empty() ? email : fullName) + ",\n"
           "\n"
           "A new password was asked for your Orvex Report logon\n"
           "(" + email + ").\n"
           "\n"
           "Your temporary password is:\n"
           "\n"
           "    " + tempPassword + "\n"
           "\n"
           "It works for one logon, until " + until.substr(0, 10) + " " + until.substr(11, 5) + ".\n"
           "Orvex Report then asks you to choose a new password of your own.\n"
           "\n"
           "Your old password keeps working until you choose a new one. If you did\n"
           "not ask for this, you can ignore this message.\n"
           "\n"
           "Orvex Portal\n";
  return m;
}

// Recorded, and answered alike whether or not the address belongs to a user. A user's
// reset mails a temporary password to the outbox; an unknown address gets no mail.
TSvcReply ResetPassword(TSvcService& svc, const TSvcCall& call) {
  std::string email = Required(call, "emailAddress");
  // Trims blanks at both ends: for " ab " first is 1, last is 2 and the length 2. Text of nothing
  // but blanks has no first position and becomes empty.
  const auto first = email.find_first_not_of(" \t");
  const auto last = email.find_last_not_of(" \t");
  email = first == std::string::npos ? std::string() : email.substr(first, last - first + 1);
  // A longer address is cut, not refused, which bounds what the record below can store; the lookup
  // uses the cut text too.
  if (email.size() > 320) email.resize(320);
  auto& db = svc.Db();
  const int64_t now = svc.Now();
  // Asked before anything is written, so a refused request adds no row and sends no mail.
  if (!svc.ResetLimit().Allow(call.RemoteAddr, now))
    return TSvcReply::Error(429, "Too many password resets have been asked for; please try again later");
  TSvcDatabase::TTransaction tx(db);
  // The record of resets stays bounded: a month, and no more than the latest 10,000.
  db.Prepare("DELETE FROM password_resets WHERE requested_at < ?").BindAll(now - 30 * 86400).Run();
  // With a highest rowid of 10050, rows up to 50 are deleted. On an empty table max() is NULL, the
  // comparison is not true for any row, and nothing is deleted.
  db.Prepare("DELETE FROM password_resets WHERE rowid <= (SELECT max(rowid) - 10000 FROM password_resets)").Run();
  std::optional<int64_t> userId;
  std::string userEmail, fullName;
  auto st = db.Prepare("SELECT user_id, email, full_name FROM users WHERE email = ?");
  st.BindAll(email);
  if (st.Step()) {
    userId = st.Int(0);
    // The mail goes to the address stored with the user, not to the one that was typed.
    userEmail = st.Text(1);
    fullName = st.Text(2);
  }
  db.Prepare("INSERT INTO password_resets (email, user_id, requested_at, remote_addr) VALUES (?, ?, ?, ?)")
      .BindAll(email, userId, now, call.RemoteAddr)
      .Run();
  if (userId) {
    // Uses the same now as the expiry worked out for the mail, so the time the user reads is
    // counted from the moment of issue.
    const std::string temp = SvcUsers::IssueTempPassword(db, *userId, now);
    const auto mail = ResetMail(fullName, userEmail, temp, now + SvcUsers::TempPasswordLifetime);
    // Written before the commit: when the mail cannot be written, the reset is undone.
    SvcMail::WriteToOutbox(svc.OutboxDir(), SvcMail::Compose(mail, now), now);
  }
  tx.Commit();
  return TSvcReply::Ok();
}

// ChangePassword is the one route here that requires a token, and the one handler that relies on
// call.User(). UserLogin lists two member sets, one for each spelling it accepts.
const TSvcModule kModule("auth", {
    {"UserLogin", {"POST"}, TSvcAccess::Public, UserLogin,
     {{"appId", "eMailAddress", "password"}, {"AppId", "EMailAddress", "Password"}}},
    {"ResetPassword", {"POST"}, TSvcAccess::Public, ResetPassword, {{"emailAddress"}}},
    {"ChangePassword", {"PATCH"}, TSvcAccess::Token, ChangePassword,
     {{"eMailAddress", "oldPassword", "newPassword"}}},
    {"ping", {"GET"}, TSvcAccess::Public, [](TSvcService&, const TSvcCall&) { return TSvcReply::Ok(); }},
});

}  // namespace

}  // namespace SvcAuth
