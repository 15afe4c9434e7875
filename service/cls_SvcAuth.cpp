#include "cls_SvcAuth.h"

#include "cls_SvcRouter.h"
#include "cls_SvcService.h"
#include "cls_SvcTokens.h"
#include "cls_SvcUsers.h"
#include "cls_TextCodec.h"

namespace SvcAuth {

namespace {

TJson UserInfo(TSvcDatabase& db, int64_t userId, TJson& appConfig, bool& tembra) {
  auto st = db.Prepare(
      "SELECT user_name, full_name, email, tembra_user, roles, shared_account, sign_off_list, "
      "app_config FROM users WHERE user_id = ?");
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
  auto config = Json::TryParse(st.Text(7));
  appConfig = config && config->is_object() ? std::move(*config) : SvcUsers::DefaultAppConfig();
  return info;
}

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

TJson TemplateList(TSvcDatabase& db) {
  auto st = db.Prepare("SELECT report_type, title FROM report_types ORDER BY report_type");
  TJson list = TJson::array();
  while (st.Step()) list.push_back({{"reportType", st.Int(0)}, {"reportTitle", st.Text(1)}});
  return list;
}

TJson AppVersions(TSvcDatabase& db) {
  auto st = db.Prepare(
      "SELECT filename, release_id, is_beta, title, version_string, release_date, details, "
      "file_id, file_checksum, file_size FROM app_files ORDER BY file_id");
  TJson list = TJson::array();
  while (st.Step()) {
    TJson e = TJson::object();
    e["filename"] = st.Text(0);
    e["releaseId"] = st.Int(1);
    e["isBeta"] = st.Int(2) != 0;
    e["title"] = st.Text(3);
    e["versionString"] = st.Text(4);
    e["releaseDate"] = st.Text(5);
    e["details"] = st.Text(6);
    e["fileId"] = st.Int(7);
    e["fileCheckSum"] = st.Text(8);
    e["fileSize"] = st.Int(9);
    list.push_back(std::move(e));
  }
  return list;
}

}  // namespace

TJson LogonReply(TSvcDatabase& db, int64_t userId, int64_t sessionId, const std::string& token) {
  TJson appConfig;
  bool tembra = false;
  TJson reply = TJson::object();
  reply["apiToken"] = token;
  reply["SessionId"] = sessionId;
  reply["userInfo"] = UserInfo(db, userId, appConfig, tembra);
  reply["policyList"] = PolicyList(db, userId, tembra);
  reply["templateList"] = TemplateList(db);
  reply["appVersions"] = AppVersions(db);
  reply["appConfig"] = std::move(appConfig);
  return reply;
}

namespace {

std::string Required(const TSvcCall& call, std::string_view name) {
  auto v = call.Text(name);
  if (!v) throw TSvcError(400, "missing member: " + std::string(name));
  return *v;
}

// The logon screen spells the members "appId", "eMailAddress", "password"; the
// session-expired re-logon "AppId", "EMailAddress", "Password". The re-logon keeps the user's
// session (its policy choice and data filter) and only renews the token.
TSvcReply UserLogin(TSvcService& svc, const TSvcCall& call) {
  const bool relogon = call.Params.contains("EMailAddress");
  const std::string email = Required(call, relogon ? "EMailAddress" : "eMailAddress");
  const std::string password = Required(call, relogon ? "Password" : "password");
  const std::string appId = call.Text(relogon ? "AppId" : "appId").value_or("");
  auto& db = svc.Db();
  const auto userId = SvcUsers::Authenticate(db, email, password);
  if (!userId) return TSvcReply::Error(401, "Invalid username / password combination");

  const int64_t now = svc.Now();
  TSvcDatabase::TTransaction tx(db);
  db.Prepare("DELETE FROM api_tokens WHERE expires_at <= ?").BindAll(now).Run();
  std::optional<int64_t> sessionId;
  if (relogon) {
    auto st = db.Prepare("SELECT max(session_id) FROM sessions WHERE user_id = ?");
    st.BindAll(*userId);
    if (st.Step() && !st.IsNull(0)) sessionId = st.Int(0);
  }
  if (!sessionId) {
    db.Prepare("INSERT INTO sessions (user_id, app_id, started_at) VALUES (?, ?, ?)")
        .BindAll(*userId, appId, now)
        .Run();
    sessionId = db.LastInsertId();
  }
  const std::string token = SvcTokens::IssueToken(db, *userId, *sessionId, now, svc.Options().TokenLifetime);
  TJson reply = LogonReply(db, *userId, *sessionId, token);
  tx.Commit();
  return TSvcReply::Ok(std::move(reply));
}

TSvcReply ChangePassword(TSvcService& svc, const TSvcCall& call) {
  const auto& who = call.User();
  const std::string email = Required(call, "eMailAddress");
  const std::string oldPassword = Required(call, "oldPassword");
  const std::string newPassword = Required(call, "newPassword");
  if (!TextCodec::EqualsNoCase(email, who.EMail))
    return TSvcReply::Error(403, "A password can only be changed by its own user");
  auto& db = svc.Db();
  if (!SvcUsers::CheckPassword(db, who.UserId, oldPassword))
    return TSvcReply::Error(412, "The old password is incorrect");
  if (newPassword.size() < MinPasswordLength)
    return TSvcReply::Error(400, "The new password must have at least " +
                                     std::to_string(MinPasswordLength) + " characters");
  SvcUsers::SetPassword(db, who.UserId, newPassword, svc.Now());
  return TSvcReply::Ok();
}

// Recorded, answered alike whether or not the address belongs to a user.
TSvcReply ResetPassword(TSvcService& svc, const TSvcCall& call) {
  std::string email = Required(call, "emailAddress");
  const auto first = email.find_first_not_of(" \t");
  const auto last = email.find_last_not_of(" \t");
  email = first == std::string::npos ? std::string() : email.substr(first, last - first + 1);
  if (email.size() > 320) email.resize(320);
  auto& db = svc.Db();
  std::optional<int64_t> userId;
  auto st = db.Prepare("SELECT user_id FROM users WHERE email = ?");
  st.BindAll(email);
  if (st.Step()) userId = st.Int(0);
  db.Prepare("INSERT INTO password_resets (email, user_id, requested_at, remote_addr) VALUES (?, ?, ?, ?)")
      .BindAll(email, userId, svc.Now(), call.RemoteAddr)
      .Run();
  return TSvcReply::Ok();
}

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
