#include "cls_SvcUsers.h"

#include <stdexcept>

#include "cls_SvcCrypto.h"

namespace SvcUsers {

const char* const kRoleNames[5] = {"arUserAdmin", "arUserComments", "arRemoveOverdue",
                                   "arRemoveAction", "arOrvexUser"};

namespace {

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
  std::vector<uint8_t> Salt = SvcCrypto::NewSalt();
};

}  // namespace

int64_t AddUser(TSvcDatabase& db, const TNewUser& user, int64_t now) {
  CheckRoles(user.Roles);
  const int iterations = user.KdfIterations > 0 ? user.KdfIterations : SvcCrypto::DefaultKdfIterations;
  const auto salt = SvcCrypto::NewSalt();
  const auto hash = SvcCrypto::Pbkdf2(user.Password, salt, iterations);
  const TJson config = user.AppConfig.is_object() ? user.AppConfig : DefaultAppConfig();
  db.Prepare(
        "INSERT INTO users (email, user_name, full_name, client_id, roles, tembra_user, "
        "shared_account, sign_off_list, pw_salt, pw_hash, pw_iterations, pw_changed_at, app_config) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .BindAll(user.EMail, user.UserName, user.FullName, user.ClientId, user.Roles, user.TembraUser,
               user.SharedAccount, user.SignOffList, TSqlBlob{salt.data(), salt.size()},
               TSqlBlob{hash.data(), hash.size()}, iterations, now, config.dump())
      .Run();
  const int64_t userId = db.LastInsertId();
  auto grant = db.Prepare("INSERT INTO user_policies (user_id, policy_no) VALUES (?, ?)");
  for (const auto& policy : user.Policies) {
    grant.Reset();
    grant.BindAll(userId, policy).Run();
  }
  return userId;
}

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
struct TStoredHash {
  std::vector<uint8_t> Salt, Hash;
  int Iterations = 0;
};

bool Matches(const TStoredHash& stored, std::string_view password) {
  return SvcCrypto::SameBytes(SvcCrypto::Pbkdf2(password, stored.Salt, stored.Iterations), stored.Hash);
}
}  // namespace

std::optional<int64_t> Authenticate(TSvcDatabase& db, std::string_view email,
                                    std::string_view password) {
  auto st = db.Prepare("SELECT user_id, pw_salt, pw_hash, pw_iterations FROM users WHERE email = ?");
  st.BindAll(email);
  if (!st.Step()) {
    // As much work as the dearest real check.
    static const TDummy dummy;
    auto most = db.Prepare("SELECT coalesce(max(pw_iterations), ?) FROM users");
    most.BindAll(SvcCrypto::DefaultKdfIterations);
    most.Step();
    SvcCrypto::Pbkdf2(password, dummy.Salt, static_cast<int>(most.Int(0)));
    return std::nullopt;
  }
  const TStoredHash stored{st.Blob(1), st.Blob(2), static_cast<int>(st.Int(3))};
  if (!Matches(stored, password)) return std::nullopt;
  return st.Int(0);
}

bool CheckPassword(TSvcDatabase& db, int64_t userId, std::string_view password) {
  auto st = db.Prepare("SELECT pw_salt, pw_hash, pw_iterations FROM users WHERE user_id = ?");
  st.BindAll(userId);
  if (!st.Step()) return false;
  return Matches({st.Blob(0), st.Blob(1), static_cast<int>(st.Int(2))}, password);
}

void SetPassword(TSvcDatabase& db, int64_t userId, std::string_view password, int64_t now) {
  auto st = db.Prepare("SELECT pw_iterations FROM users WHERE user_id = ?");
  st.BindAll(userId);
  if (!st.Step()) throw std::invalid_argument("no such user");
  const int iterations = static_cast<int>(st.Int(0));
  const auto salt = SvcCrypto::NewSalt();
  const auto hash = SvcCrypto::Pbkdf2(password, salt, iterations);
  db.Prepare("UPDATE users SET pw_salt = ?, pw_hash = ?, pw_changed_at = ? WHERE user_id = ?")
      .BindAll(TSqlBlob{salt.data(), salt.size()}, TSqlBlob{hash.data(), hash.size()}, now, userId)
      .Run();
}

std::string ExtraInfoXml(std::string_view signOffList) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ExtraUserInfo><ReportSignOffList>" +
         XmlEscape(signOffList) + "</ReportSignOffList></ExtraUserInfo>";
}

}  // namespace SvcUsers
