// What the service holds of a user's account: member names as the client spells them, and
// the upgrade setting that only the service may switch off.

#include <gtest/gtest.h>

#include "SvcServiceTest.h"
#include "cls_SvcAppConfig.h"
#include "cls_SvcUsers.h"

namespace {

using namespace SvcTestData;

using AccountTest = ServiceTest;

TEST_F(AccountTest, MembersAreMatchedWithTheirExactCaseOnEveryRoute) {
  const std::string token = TokenOf(kAdmin);
  const std::string password = UserNamed(kClient).Password;
  const TJson settings = SvcUsers::DefaultAppConfig();
  struct TCase {
    const char* Verb;
    const char* Target;
    TJson Body;
    bool WithToken;
    int Status;
    const char* Misspelt;  // the member the refusal names
  };
  const TCase cases[] = {
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"eMailAddress", kClient}, {"password", password}}, false, 200, ""},
      {"POST", "/api/v1/auth/UserLogin", {{"AppId", "a"}, {"EMailAddress", kClient}, {"Password", password}}, false, 200, ""},
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"Emailaddress", kClient}, {"password", password}}, false, 400, "Emailaddress"},
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"emailAddress", kClient}, {"password", password}}, false, 400, "emailAddress"},
      {"POST", "/api/v1/auth/UserLogin", {{"appId", "a"}, {"eMailAddress", kClient}, {"Password", password}}, false, 400, "Password"},
      {"POST", "/api/v1/auth/UserLogin", {{"APPID", "a"}, {"EMailAddress", kClient}, {"Password", password}}, false, 400, "APPID"},
      {"POST", "/api/v1/auth/UserLogin", {{"appid", "a"}, {"eMailAddress", kClient}, {"password", password}}, false, 400, "appid"},
      {"POST", "/api/v1/auth/ResetPassword", {{"emailAddress", "nobody@example.com"}}, false, 200, ""},
      {"POST", "/api/v1/auth/ResetPassword", {{"eMailAddress", kClient}}, false, 400, "eMailAddress"},
      {"POST", "/api/v1/auth/ResetPassword", {{"EmailAddress", kClient}}, false, 400, "EmailAddress"},
      // Past the member check, the old password is wrong.
      {"PATCH", "/api/v1/auth/ChangePassword", {{"eMailAddress", kAdmin}, {"oldPassword", "x"}, {"newPassword", "long enough"}}, true, 412, ""},
      {"PATCH", "/api/v1/auth/ChangePassword", {{"EMailAddress", kAdmin}, {"oldPassword", "x"}, {"newPassword", "long enough"}}, true, 400, "EMailAddress"},
      {"PATCH", "/api/v1/auth/ChangePassword", {{"eMailAddress", kAdmin}, {"OldPassword", "x"}, {"newPassword", "long enough"}}, true, 400, "OldPassword"},
      {"PATCH", "/api/v1/auth/ChangePassword", {{"eMailAddress", kAdmin}, {"oldPassword", "x"}, {"newpassword", "long enough"}}, true, 400, "newpassword"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", settings, true, 200, ""},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"AutoUpgrade", "udDisabled"}}, true, 400, "AutoUpgrade"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"PDFConfig", TJson::object()}}, true, 400, "PDFConfig"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"gridConfig", {{"MaxResults", 10}}}}, true, 400, "gridConfig.MaxResults"},
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"pdfConfig", {{"encryptdocument", true}}}}, true, 400, "pdfConfig.encryptdocument"},
      // Members the settings do not name are kept, whatever their spelling.
      {"PATCH", "/api/v1/app-config/UpdateAppSettings", {{"autoUpgrade", "udEnabled"}, {"Note", 1}}, true, 200, ""},
      {"GET", "/api/v1/auth/ping?Anything=1", TJson::object(), false, 200, ""},
  };
  for (const auto& c : cases) {
    const auto r = Call(c.Verb, c.Target, c.Body, c.WithToken ? token : std::string());
    EXPECT_EQ(r.Status, c.Status) << c.Target << " " << c.Body.dump();
    const std::string message = Json::Str(r.Body, "message");
    if (*c.Misspelt) {
      EXPECT_NE(message.find(std::string("\"") + c.Misspelt + "\""), std::string::npos) << message;
    }
  }
  // The refused calls changed nothing: the admin's password and the last settings stand.
  EXPECT_EQ(Login(kAdmin, UserNamed(kAdmin).Password).Status, 200);
  const auto next = Login(kAdmin, UserNamed(kAdmin).Password);
  EXPECT_EQ(Json::Str(next.Body, "appConfig.autoUpgrade"), "udEnabled");
  EXPECT_EQ(Json::Int(next.Body, "appConfig.Note"), 1);
}

TEST(SvcMembers, NamesTheFirstMisspeltMemberOfTheBetterFittingSpelling) {
  const TSvcMemberSpellings spellings = {{"appId", "eMailAddress", "password"}, {"AppId", "EMailAddress", "Password"}};
  struct TCase {
    TJson Params;
    std::string Says;  // empty: accepted
  };
  const TCase cases[] = {
      {{{"appId", 1}, {"eMailAddress", 1}, {"password", 1}}, ""},
      {{{"AppId", 1}, {"EMailAddress", 1}, {"Password", 1}}, ""},
      {TJson::object(), ""},
      {{{"other", 1}, {"OTHER", 2}}, ""},
      {{{"appId", 1}, {"EMailAddress", 1}, {"password", 1}},
       "The member \"EMailAddress\" is misspelt; this call spells it \"eMailAddress\""},
      {{{"AppId", 1}, {"EMailAddress", 1}, {"password", 1}},
       "The member \"password\" is misspelt; this call spells it \"Password\""},
      {{{"PASSWORD", 1}}, "The member \"PASSWORD\" is misspelt; this call spells it \"password\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MisspeltMember(c.Params, spellings).value_or(""), c.Says) << c.Params.dump();
  // Nested members are reached only through an object member of the exact name.
  const TSvcMemberSpellings nested = {{"gridConfig", "gridConfig.maxResults"}};
  EXPECT_EQ(MisspeltMember({{"gridConfig", {{"maxresults", 1}}}}, nested).value_or(""),
            "The member \"gridConfig.maxresults\" is misspelt; this call spells it \"gridConfig.maxResults\"");
  EXPECT_EQ(MisspeltMember({{"GridConfig", {{"maxresults", 1}}}}, nested).value_or(""),
            "The member \"GridConfig\" is misspelt; this call spells it \"gridConfig\"");
  EXPECT_FALSE(MisspeltMember({{"gridConfig", 5}}, nested).has_value());
  EXPECT_FALSE(MisspeltMember(TJson::array({1}), nested).has_value());
}

TEST_F(AccountTest, SettingsMayNotLiftTheServicesUpgradeLock) {
  const std::string target = "/api/v1/app-config/UpdateAppSettings";
  const auto storedUpgrade = [&] {
    return Json::Str(Login(kAdmin, UserNamed(kAdmin).Password).Body, "appConfig.autoUpgrade");
  };
  const auto withUpgrade = [](const char* value) {
    TJson settings = SvcUsers::DefaultAppConfig();
    if (value) settings["autoUpgrade"] = value;
    else settings.erase("autoUpgrade");
    settings["promptOnExit"] = true;
    return settings;
  };
  const std::string token = TokenOf(kAdmin);
  TJson locked = SvcUsers::DefaultAppConfig();
  locked["autoUpgrade"] = "udServerDisabled";
  fService->Db().Prepare("UPDATE users SET app_config = ? WHERE email = ?").BindAll(locked.dump(), kAdmin).Run();

  struct TCase {
    const char* Sent;  // nullptr: the member left out
    int Status;
  };
  const TCase refused[] = {{"udDisabled", 400}, {"udEnabled", 400}, {"udEnabledWithBeta", 400}, {nullptr, 400}};
  for (const auto& c : refused) {
    const auto r = Call("PATCH", target, withUpgrade(c.Sent), token);
    EXPECT_EQ(r.Status, c.Status) << (c.Sent ? c.Sent : "(none)");
    EXPECT_NE(Json::Str(r.Body, "message").find("\"autoUpgrade\""), std::string::npos);
    EXPECT_EQ(Login(kAdmin, UserNamed(kAdmin).Password).Body["appConfig"].dump(), locked.dump());
  }
  // The rest of the settings may change while the lock stays.
  ASSERT_EQ(Call("PATCH", target, withUpgrade("udServerDisabled"), token).Status, 200);
  EXPECT_EQ(storedUpgrade(), "udServerDisabled");
  EXPECT_TRUE(Json::Bool(Login(kAdmin, UserNamed(kAdmin).Password).Body, "appConfig.promptOnExit"));

  // Without the lock the client chooses freely.
  const std::string other = TokenOf(kClient);
  EXPECT_EQ(Call("PATCH", target, withUpgrade("udDisabled"), other).Status, 200);
  EXPECT_EQ(Json::Str(Login(kClient, UserNamed(kClient).Password).Body, "appConfig.autoUpgrade"), "udDisabled");
}

}  // namespace
