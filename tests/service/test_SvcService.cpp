// The service's request pipeline in-process: routes, tokens and the "auth" module.

#include <gtest/gtest.h>

#include "SvcServiceTest.h"
#include "cls_SvcAppConfig.h"
#include "cls_SvcAuth.h"
#include "cls_SvcText.h"

namespace {

using namespace SvcTestData;

// The requests go through the service as a client's would, so both the splitting of the target and
// the look-up of the names are tested. A 404 means that nothing has that address, a 405 that the
// address exists but does not take this verb.
TEST_F(ServiceTest, RouteTableAnswers404And405AndMatchesNamesInAnyCase) {
  struct TCase {
    const char* Verb;
    const char* Target;
    int Status;
  };
  // The "/api/v1" prefix must match exactly, so "/API/v1/auth/ping" is a 404, while "AUTH/Ping"
  // finds the same route as "auth/ping". The query plays no part in the look-up. The path must be
  // one module and one function: "/api/v1/auth" has a segment too few, "/api/v1/auth/ping/more"
  // one too many.
  const TCase cases[] = {
      {"GET", "/api/v1/auth/ping", 200},
      {"GET", "/API/v1/auth/ping", 404},
      {"GET", "/api/v1/AUTH/Ping", 200},
      {"GET", "/api/v1/auth/ping?x=1&y=%41", 200},
      {"GET", "/api/v1/auth/nothing", 404},
      {"GET", "/api/v1/nothing/ping", 404},
      {"GET", "/api/v2/auth/ping", 404},
      {"GET", "/api/v1/auth", 404},
      {"GET", "/api/v1/auth/ping/more", 404},
      {"GET", "/", 404},
      {"POST", "/api/v1/auth/ping", 405},
      {"GET", "/api/v1/auth/UserLogin", 405},
      {"POST", "/api/v1/auth/ChangePassword", 405},
  };
  for (const auto& c : cases) {
    const auto r = Call(c.Verb, c.Target);
    EXPECT_EQ(r.Status, c.Status) << c.Verb << " " << c.Target;
    // Refusals carry a JSON object as well, so a client can parse the body before it looks at the
    // status.
    EXPECT_TRUE(r.Body.is_object());
  }
  // A 405 reply names the verb that would have worked. The size is asserted first because
  // Headers[0] must not be read from an empty list.
  const auto r = Call("GET", "/api/v1/auth/ChangePassword");
  ASSERT_EQ(r.Headers.size(), 1u);
  EXPECT_EQ(r.Headers[0], (std::pair<std::string, std::string>{"Allow", "PATCH"}));
}

// Each module announces its functions from its own unit; none may be lost on the way to a
// service's router (a linker dropping a module's object would lose them silently).
TEST_F(ServiceTest, EveryModulesFunctionsReachTheRouter) {
  struct TCase {
    const char* Module;
    const char* Function;
    std::vector<std::string> Verbs;
    TSvcAccess Access;
  };
  // A sample from four modules, with the verbs and the access each function must keep. Changing a
  // Token entry to Public would open the function to callers who have not logged on.
  const TCase cases[] = {
      {"auth", "UserLogin", {"POST"}, TSvcAccess::Public},
      {"auth", "ResetPassword", {"POST"}, TSvcAccess::Public},
      {"auth", "ChangePassword", {"PATCH"}, TSvcAccess::Token},
      {"auth", "ping", {"GET"}, TSvcAccess::Public},
      {"app-config", "UpdateAppSettings", {"PATCH"}, TSvcAccess::Token},
      {"display", "GetRenderedReport", {"GET"}, TSvcAccess::Token},
      {"search", "UpdatePolicyFilter", {"PUT"}, TSvcAccess::Token},
  };
  for (const auto& c : cases) {
    const TSvcRoute* route = fService->Router().Find(c.Module, c.Function);
    // This has to be an ASSERT: the following lines read through the pointer, and a failed EXPECT
    // would carry on into a null route.
    ASSERT_NE(route, nullptr) << c.Module << "/" << c.Function;
    EXPECT_EQ(route->Module, c.Module);
    EXPECT_EQ(route->Verbs, c.Verbs) << c.Module << "/" << c.Function;
    EXPECT_EQ(route->Access, c.Access) << c.Module << "/" << c.Function;
  }
  // Every announced function, and nothing else, in every service.
  size_t functions = 0;
  // The sum catches a function that a listed module announces but the router lacks, or the
  // reverse. A module absent from All() adds nothing to the sum, so it is the named cases above
  // that notice such a loss.
  for (const TSvcModule* module : TSvcModule::All()) functions += module->Functions().size();
  EXPECT_EQ(fService->Router().Routes().size(), functions);
}

// A route is identified by module and function without regard to case, and the verb is not part of
// that identity. "AUTH"/"Ping" with POST therefore collides with "auth"/"ping" with GET, while
// "other"/"ping" is a route of its own.
TEST(SvcRouter, RefusesAFunctionAddedTwice) {
  TSvcRouter router;
  const TSvcHandler handler = [](TSvcService&, const TSvcCall&) { return TSvcReply::Ok(); };
  router.Add("auth", "ping", {"GET"}, TSvcAccess::Public, handler);
  EXPECT_THROW(router.Add("AUTH", "Ping", {"POST"}, TSvcAccess::Token, handler), std::logic_error);
  router.Add("other", "ping", {"GET"}, TSvcAccess::Public, handler);
  // The refused Add must leave no trace: two routes remain, and the first still lists GET alone
  // instead of having POST merged in.
  EXPECT_EQ(router.Routes().size(), 2u);
  EXPECT_EQ(router.Find("auth", "PING")->Verbs, std::vector<std::string>{"GET"});
}

TEST_F(ServiceTest, TokenRoutesRefuseMissingMalformedAndUnknownTokens) {
  // The old password "x" is wrong, so a request that gets past the token check ends in 412 and
  // changes nothing. That keeps it apart from the 401 of a refused token.
  const TJson body = {{"eMailAddress", kClient}, {"oldPassword", "x"}, {"newPassword", "yyyyyyyy"}};
  const std::string valid = TokenOf(kClient);
  // In order: no header, the scheme without a token (with and without a blank), another scheme, a
  // real token with two extra characters, 64 zeros as a token that was not issued, 64 letters that
  // are not hex digits, and a real token without its scheme.
  const std::string badHeaders[] = {"", "Bearer", "Bearer ", "Basic " + valid, "Bearer " + valid + "00",
                                    "Bearer " + std::string(64, '0'), "Bearer " + std::string(64, 'G'),
                                    valid};
  for (const auto& header : badHeaders) {
    const auto r = fService->Handle({"PATCH", "/api/v1/auth/ChangePassword", body.dump(), header, ""});
    EXPECT_EQ(r.Status, 401) << header;
    EXPECT_FALSE(r.Headers.empty());
  }
  // The scheme in any case, the token with blanks around it.
  const auto ok = fService->Handle({"PATCH", "/api/v1/auth/ChangePassword", body.dump(),
                                    "bearer  " + valid + " ", ""});
  EXPECT_EQ(ok.Status, 412);  // past the token check: the old password is wrong
}

TEST_F(ServiceTest, LogonReplyCarriesEveryMemberTheClientReads) {
  const auto& user = SvcTestData::UserNamed(kAdmin);
  const auto r = Login(kAdmin, user.Password);
  ASSERT_EQ(r.Status, 200);
  // The names are compared as a vector, so order counts: a member that is missing, added or moved
  // fails the test. The nested objects below are checked the same way.
  EXPECT_EQ(Keys(r.Body), (std::vector<std::string>{"apiToken", "SessionId", "userInfo", "policyList",
                                                     "templateList", "appVersions", "appConfig"}));
  EXPECT_EQ(Json::Str(r.Body, "apiToken").size(), 64u);
  EXPECT_GT(Json::Int(r.Body, "SessionId"), 0);

  const TJson& info = r.Body["userInfo"];
  EXPECT_EQ(Keys(info), (std::vector<std::string>{"userId", "userName", "fullName", "eMailAddress",
                                                   "tembraUser", "applicationRoles", "sharedAccount",
                                                   "extraInfo"}));
  EXPECT_EQ(Json::Str(info, "eMailAddress"), kAdmin);
  EXPECT_EQ(Json::Str(info, "fullName"), "Carl Dunmore");
  EXPECT_EQ(Json::Str(info, "applicationRoles"), "arUserAdmin,arUserComments");
  // The fallback is the opposite of the expected value, so a missing member fails instead of
  // passing as false. The release id below uses -1 for the same reason, because 0 is the value
  // expected there.
  EXPECT_FALSE(Json::Bool(info, "tembraUser", true));
  EXPECT_EQ(Json::Str(info, "extraInfo"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ExtraUserInfo><ReportSignOffList>1,2"
            "</ReportSignOffList></ExtraUserInfo>");

  const TJson* policies = Json::Arr(r.Body, "policyList");
  ASSERT_NE(policies, nullptr);
  // With an empty list the loop below would run no checks and the test would pass without having
  // seen a policy.
  ASSERT_FALSE(policies->empty());
  for (const auto& p : *policies) {
    EXPECT_EQ(Keys(p), (std::vector<std::string>{"policyNo", "clientName", "selected"}));
    EXPECT_EQ(Json::Str(p, "clientName"), "Harrowfield Engineering Ltd");
  }

  const TJson* templates = Json::Arr(r.Body, "templateList");
  ASSERT_NE(templates, nullptr);
  // The size is asserted before the first element is read. Element 0 must be report type 1, so the
  // order of the list is part of what is checked.
  ASSERT_EQ(templates->size(), 6u);
  EXPECT_EQ(Json::Int((*templates)[0], "reportType"), 1);
  EXPECT_EQ(Json::Str((*templates)[0], "reportTitle"), "Lifting Equipment Thorough Examination");

  const TJson* versions = Json::Arr(r.Body, "appVersions");
  ASSERT_NE(versions, nullptr);
  ASSERT_EQ(versions->size(), 1u);
  EXPECT_EQ(Keys((*versions)[0]),
            (std::vector<std::string>{"filename", "releaseId", "isBeta", "title", "versionString", "releaseDate",
                                      "details", "fileId", "fileCheckSum", "fileSize"}));
  EXPECT_EQ(Json::Str((*versions)[0], "filename"), "OrvexReport");
  EXPECT_EQ(Json::Int((*versions)[0], "releaseId", -1), 0);
  EXPECT_EQ(Json::Str((*versions)[0], "fileCheckSum"), "D41D8CD98F00B204E9800998ECF8427E");

  const TJson& config = r.Body["appConfig"];
  EXPECT_EQ(Keys(config), (std::vector<std::string>{"autoUpgrade", "eMailSystem", "promptOnExit", "autoClense",
                                                     "slackPeriod", "defectLevel", "pdfConfig", "gridConfig"}));
  EXPECT_EQ(Keys(config["pdfConfig"]), (std::vector<std::string>{"allowPrinting", "allowCopying", "allowEditing",
                                                                  "encryptDocument", "userPassword",
                                                                  "ownerPassword"}));
  EXPECT_EQ(Keys(config["gridConfig"]), (std::vector<std::string>{"printInColour", "printGridLines", "lookAndFeel",
                                                                   "attachmentType", "expandOnSend",
                                                                   "maxResults"}));
  // These are the values for a user who has stored no settings. The settings tests further down
  // use "udEnabled" and 5000 as the sign that nothing was written for a user, so a change of these
  // defaults has to be made there too.
  EXPECT_EQ(Json::Str(config, "autoUpgrade"), "udEnabled");
  // A dotted name reaches into a nested object: "gridConfig.lookAndFeel" is the member lookAndFeel
  // of gridConfig.
  EXPECT_EQ(Json::Str(config, "gridConfig.lookAndFeel"), "lfOffice11");
  EXPECT_EQ(Json::Str(config, "gridConfig.attachmentType"), "attachXLS");
  EXPECT_EQ(Json::Int(config, "gridConfig.maxResults"), 5000);
}

TEST_F(ServiceTest, PolicyListFollowsWhatEachUserMaySee) {
  // Logs the user on and reduces the policy list to two facts: how many entries it has and which
  // different clients they belong to. The set drops repeats, since one client may hold several
  // policies.
  const auto policiesOf = [&](const std::string& email) {
    const auto r = Login(email, SvcTestData::UserNamed(email).Password);
    std::set<std::string> clients;
    for (const auto& p : r.Body["policyList"]) clients.insert(Json::Str(p, "clientName"));
    return std::make_pair(r.Body["policyList"].size(), clients);
  };
  const auto [all, allClients] = policiesOf(kOperator);
  // The operator's list must be as long as the whole policies table, so the expected number
  // follows the test data. The staff user sees three of the five clients, the client user only
  // their own company.
  EXPECT_EQ(static_cast<int64_t>(all), Count("SELECT count(*) FROM policies"));
  EXPECT_EQ(allClients.size(), 5u);
  EXPECT_EQ(policiesOf(kStaff).second,
            (std::set<std::string>{"Harrowfield Engineering Ltd", "Northgate Logistics Ltd", "Pennine Aggregates Ltd"}));
  EXPECT_EQ(policiesOf(kClient).second, (std::set<std::string>{"Harrowfield Engineering Ltd"}));

  const auto op = Login(kOperator, SvcTestData::UserNamed(kOperator).Password);
  // The operator is marked as tembraUser, whereas the administrator in the logon test above is
  // not.
  EXPECT_TRUE(Json::Bool(op.Body, "userInfo.tembraUser"));
}

TEST_F(ServiceTest, LogonAcceptsBothSpellingsAndRefusesWrongCredentials) {
  const auto& user = SvcTestData::UserNamed(kClient);
  const auto first = Login(kClient, user.Password);
  ASSERT_EQ(first.Status, 200);
  const auto second = Login(kClient, user.Password);
  ASSERT_EQ(second.Status, 200);
  // Two plain logons of one user get different session ids and tokens. The second reply is kept
  // because the re-logon below must return its session id, not that of the first.
  EXPECT_NE(Json::Int(first.Body, "SessionId"), Json::Int(second.Body, "SessionId"));  // a new logon session
  EXPECT_NE(Json::Str(first.Body, "apiToken"), Json::Str(second.Body, "apiToken"));

  // The re-logon after an expired session renews the token and keeps the latest session.
  const auto again = Login(kClient, user.Password, true);
  ASSERT_EQ(again.Status, 200);
  EXPECT_EQ(Json::Int(again.Body, "SessionId"), Json::Int(second.Body, "SessionId"));
  EXPECT_NE(Json::Str(again.Body, "apiToken"), Json::Str(second.Body, "apiToken"));

  // The address in another case is the same user.
  EXPECT_EQ(Login("ANN.Baker@HarrowField.example", user.Password).Status, 200);

  // A wrong password, an empty one and an unknown address give the same status, so the status does
  // not tell whether the address exists.
  EXPECT_EQ(Login(kClient, user.Password + "x").Status, 401);
  EXPECT_EQ(Login(kClient, "").Status, 401);
  EXPECT_EQ(Login("nobody@example.com", user.Password).Status, 401);
  // From here on the request itself is wrong, which is a 400 and not a 401: a missing password, a
  // number where text is needed, JSON that breaks off, and valid JSON that is not an object. The
  // broken text goes straight to Handle because Call takes its body as a TJson value.
  EXPECT_EQ(Call("POST", "/api/v1/auth/UserLogin", {{"eMailAddress", kClient}}).Status, 400);
  EXPECT_EQ(Call("POST", "/api/v1/auth/UserLogin", {{"eMailAddress", 12}, {"password", "x"}}).Status, 400);
  EXPECT_EQ(fService->Handle({"POST", "/api/v1/auth/UserLogin", "{\"eMailAddress\":", "", ""}).Status, 400);
  EXPECT_EQ(fService->Handle({"POST", "/api/v1/auth/UserLogin", "[1,2]", "", ""}).Status, 400);
}

TEST_F(ServiceTest, TokensAreStoredOnlyAsHashesAndExpire) {
  const std::string token = TokenOf(kClient);
  EXPECT_EQ(Count("SELECT count(*) FROM api_tokens"), 1);
  // The difference of the two times gives the lifetime in seconds. The stored text must differ
  // from the token the client holds, so reading the table does not yield a usable token.
  auto st = fService->Db().Prepare("SELECT token_hash, expires_at - issued_at FROM api_tokens");
  ASSERT_TRUE(st.Step());
  EXPECT_NE(st.Text(0), token);
  EXPECT_EQ(st.Int(1), 3600);

  const TJson body = {{"eMailAddress", kClient}, {"oldPassword", "wrong"}, {"newPassword", "long enough"}};
  EXPECT_EQ(Call("PATCH", "/api/v1/auth/ChangePassword", body, token).Status, 412);
  // fNow is the clock the service sees, moved on by hand. A token of 3600 seconds still works at
  // an age of 3599 and is refused at exactly 3600. The call at 3599 also shows that using a token
  // does not prolong it. The 412 comes from the wrong old password, after the token was accepted.
  fNow += 3599;
  EXPECT_EQ(Call("PATCH", "/api/v1/auth/ChangePassword", body, token).Status, 412);
  fNow += 1;
  EXPECT_EQ(Call("PATCH", "/api/v1/auth/ChangePassword", body, token).Status, 401);
  // A later logon clears the expired token away.
  TokenOf(kClient);
  EXPECT_EQ(Count("SELECT count(*) FROM api_tokens"), 1);
}

TEST_F(ServiceTest, ChangePasswordChecksOwnerAndOldPassword) {
  const auto& user = SvcTestData::UserNamed(kClient);
  const std::string token = TokenOf(kClient);
  // Each change uses the same token, that of kClient, whatever address is in the body. This is
  // what lets the test tell the owner of the token from the account named in the request.
  const auto change = [&](const std::string& email, const std::string& oldPw, const std::string& newPw) {
    return Call("PATCH", "/api/v1/auth/ChangePassword",
                {{"eMailAddress", email}, {"oldPassword", oldPw}, {"newPassword", newPw}}, token)
        .Status;
  };
  EXPECT_EQ(change(kClient, "wrong", "new password 1"), 412);
  // The administrator's password is correct here, yet the answer is 403: knowing another account's
  // password does not help when the token belongs to someone else.
  EXPECT_EQ(change(kAdmin, SvcTestData::UserNamed(kAdmin).Password, "new password 1"), 403);
  // The old password is right, so the length of the new one is the reason for the 400.
  EXPECT_EQ(change(kClient, user.Password, "short"), 400);
  EXPECT_EQ(Call("PATCH", "/api/v1/auth/ChangePassword", {{"eMailAddress", kClient}}, token).Status, 400);
  EXPECT_EQ(Login(kClient, user.Password).Status, 200);  // nothing changed so far

  // The address differs from the token owner's only in case and counts as the same account. From
  // here the order matters, because each step logs on with the password the step before has set.
  EXPECT_EQ(change("Ann.Baker@harrowfield.example", user.Password, "new password 1"), 200);
  EXPECT_EQ(Login(kClient, user.Password).Status, 401);
  EXPECT_EQ(Login(kClient, "new password 1").Status, 200);
  EXPECT_EQ(change(kClient, "new password 1", "new password 2"), 200);  // the old token still works
  EXPECT_EQ(Login(kClient, "new password 2").Status, 200);
  // The change must stay with one account, so the administrator's password has to work as before.
  EXPECT_EQ(Login(kAdmin, SvcTestData::UserNamed(kAdmin).Password).Status, 200);
}

TEST_F(ServiceTest, ResetPasswordRecordsTheRequestAndTellsNothingAboutTheAddress) {
  // The blanks around the address must be trimmed before the look-up. Otherwise this request would
  // be recorded without a user, and the two counts below would be 0 and 2 instead of 1 and 1.
  const auto known = Call("POST", "/api/v1/auth/ResetPassword", {{"emailAddress", " " + kClient + " "}});
  const auto unknown = Call("POST", "/api/v1/auth/ResetPassword", {{"emailAddress", "nobody@example.com"}});
  EXPECT_EQ(known.Status, 200);
  EXPECT_EQ(unknown.Status, 200);
  // The replies are compared with each other as well as with the empty object: any difference
  // would tell a caller which addresses have an account.
  EXPECT_EQ(known.Body, unknown.Body);
  EXPECT_EQ(known.Body, TJson::object());
  EXPECT_EQ(Count("SELECT count(*) FROM password_resets WHERE user_id IS NOT NULL"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM password_resets WHERE user_id IS NULL"), 1);
  // Nothing is reset until the user acts: the password still works.
  EXPECT_EQ(Login(kClient, SvcTestData::UserNamed(kClient).Password).Status, 200);
  EXPECT_EQ(Call("POST", "/api/v1/auth/ResetPassword").Status, 400);
}

TEST_F(ServiceTest, SettingsAreKeptWholePerUserAndReturnedAtTheNextLogon) {
  const std::string token = TokenOf(kAdmin);
  // Member order as sent, members the client does not know included.
  TJson settings = TJson::object();
  // The members are not in alphabetical order, so a store that sorts them would change the text
  // compared below.
  settings["gridConfig"] = {{"maxResults", 250}, {"lookAndFeel", "lfFlat"}};
  settings["autoUpgrade"] = "udDisabled";
  settings["promptOnExit"] = true;
  settings["pdfConfig"] = {{"ownerPassword", "o'; DROP TABLE users; --"}, {"userPassword", ""}};
  settings["extra"] = TJson::array({1, "two"});
  const auto r = Call("PATCH", "/api/v1/app-config/UpdateAppSettings", settings, token);
  ASSERT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, TJson::object());

  const auto& admin = SvcTestData::UserNamed(kAdmin);
  const auto next = Login(kAdmin, admin.Password);
  ASSERT_EQ(next.Status, 200);
  // Comparing the dumped text checks order, nesting and values in one go, including the quote and
  // the SQL words in ownerPassword, which must come back as plain text.
  EXPECT_EQ(next.Body["appConfig"].dump(), settings.dump());
  // The stored object replaces the defaults and is not merged with them: gridConfig returns with
  // the two members that were sent, without printInColour and the others of the default set.
  EXPECT_EQ(Keys(next.Body["appConfig"]["gridConfig"]), (std::vector<std::string>{"maxResults", "lookAndFeel"}));
  // Another user's settings are untouched.
  const auto other = Login(kClient, SvcTestData::UserNamed(kClient).Password);
  EXPECT_EQ(Json::Str(other.Body, "appConfig.autoUpgrade"), "udEnabled");
  EXPECT_EQ(Json::Int(other.Body, "appConfig.gridConfig.maxResults"), 5000);
}

TEST_F(ServiceTest, SettingsUpdateRefusesWhatIsNoSettingsObject) {
  const std::string token = TokenOf(kAdmin);
  const std::string target = "/api/v1/app-config/UpdateAppSettings";
  const TJson settings = {{"autoUpgrade", "udDisabled"}};
  // The same valid settings are refused first for the missing token, then for the wrong verb. The
  // empty object after that has both right and fails on its content.
  EXPECT_EQ(Call("PATCH", target, settings).Status, 401);
  EXPECT_EQ(Call("POST", target, settings, token).Status, 405);
  EXPECT_EQ(Call("PATCH", target, TJson::object(), token).Status, 400);
  // Sends the text exactly as given, with a valid token, so that bodies which are not proper JSON
  // can be tried. Only the body can then be the cause of the 400.
  auto raw = [&](const std::string& body) {
    return fService->Handle({"PATCH", target, body, "Bearer " + token, "127.0.0.1"}).Status;
  };
  EXPECT_EQ(raw("[1,2]"), 400);
  EXPECT_EQ(raw("\"udDisabled\""), 400);
  EXPECT_EQ(raw("{\"autoUpgrade\":"), 400);
  EXPECT_EQ(raw(""), 400);
  // The text alone is as long as the limit, and the surrounding {"note":""} adds 11 characters, so
  // the body is just over it.
  TJson huge = {{"note", std::string(SvcAppConfig::MaxSettingsSize, 'x')}};
  EXPECT_EQ(Call("PATCH", target, huge, token).Status, 413);
  // Nothing of the refused bodies was kept.
  const auto next = Login(kAdmin, SvcTestData::UserNamed(kAdmin).Password);
  EXPECT_EQ(Json::Str(next.Body, "appConfig.autoUpgrade"), "udEnabled");
  EXPECT_EQ(Json::Int(next.Body, "appConfig.gridConfig.maxResults"), 5000);
}

TEST_F(ServiceTest, HostileTextIsOnlyEverAValue) {
  const int64_t users = Count("SELECT count(*) FROM users");
  // Each text would change the meaning of a query if it were pasted into the SQL. The fourth
  // begins with a real address, which must not match that user.
  const std::string hostile[] = {"' OR 1=1 --", "\" OR \"\"=\"", "x'; DROP TABLE users; --",
                                 kClient + "' --", "%' OR email LIKE '%"};
  for (const auto& text : hostile) {
    EXPECT_EQ(Login(text, "anything").Status, 401) << text;
    EXPECT_EQ(Login(kClient, text).Status, 401) << text;
    EXPECT_EQ(Call("POST", "/api/v1/auth/ResetPassword", {{"emailAddress", text}}).Status, 200);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM users"), users);
  // One row per text, five in all, and none of them tied to a user. The logon attempts add nothing
  // to this table.
  EXPECT_EQ(Count("SELECT count(*) FROM password_resets WHERE user_id IS NULL"), 5);
  auto st = fService->Db().Prepare("SELECT email FROM password_resets ORDER BY reset_id");
  ASSERT_TRUE(st.Step());
  // The first request is stored character for character, neither escaped nor shortened.
  EXPECT_EQ(st.Text(0), "' OR 1=1 --");
}

TEST(SvcCall, ReadsParametersTolerantlyByTheirExactName) {
  TSvcCall call;
  // Values come as text from a query or as typed JSON from a body, and the readers accept both.
  // Int takes 7 and "12" but not "12x" or 1.5, because the whole value must be an integer.
  call.Params = {{"categoryCode", "12"}, {"flag", "true"}, {"zero", "0"}, {"num", 7}, {"half", 1.5},
                 {"text", "abc"}, {"bool", false}, {"EMailAddress", "a@b"}, {"neg", "-3"}, {"bad", "12x"}};
  EXPECT_EQ(call.Int("categoryCode"), 12);
  EXPECT_EQ(call.Int("CATEGORYCODE"), std::nullopt);  // a name in another case is another name
  EXPECT_EQ(call.Int("num"), 7);
  EXPECT_EQ(call.Int("neg"), -3);
  EXPECT_EQ(call.Int("half"), std::nullopt);
  EXPECT_EQ(call.Int("bad"), std::nullopt);
  EXPECT_EQ(call.Int("text"), std::nullopt);
  EXPECT_EQ(call.Int("missing"), std::nullopt);
  EXPECT_EQ(call.Bool("flag"), true);
  // An empty result and false are different answers: "0" is read as false, while "abc" is no truth
  // value and gives nullopt. A number counts as true when it is not zero, as 7 does below.
  EXPECT_EQ(call.Bool("zero"), false);
  EXPECT_EQ(call.Bool("bool"), false);
  EXPECT_EQ(call.Bool("num"), true);
  EXPECT_EQ(call.Bool("text"), std::nullopt);
  EXPECT_EQ(call.Text("EMailAddress"), "a@b");
  EXPECT_EQ(call.Text("eMailAddress"), std::nullopt);
  // Text does not convert: the number 7 is not returned as "7".
  EXPECT_EQ(call.Text("num"), std::nullopt);

  TSvcIdentity who;
  who.Roles = "arUserAdmin,arRemoveAction";
  EXPECT_TRUE(who.HasRole("arRemoveAction"));
  EXPECT_TRUE(who.HasRole("ARUSERADMIN"));
  EXPECT_FALSE(who.HasRole("arOrvexUser"));
  // Roles are compared as whole entries of the comma list. "arUser" is the beginning of
  // "arUserAdmin" but not a role of this user.
  EXPECT_FALSE(who.HasRole("arUser"));
  // The flag alone grants arOrvexUser, although Roles does not list it.
  who.TembraUser = true;
  EXPECT_TRUE(who.HasRole("arOrvexUser"));
}

TEST(SvcText, DecodesTheClientsWindowsQueryText) {
  // The client percent-encodes Windows-1252 bytes and sends a blank as "+".
  const TJson q = SvcText::ParseQuery("a=x+y&b=%26%7B%7D&c=%80%E9%9F&d=&e&f=100%25&g=%zz%4&a2=%41%42");
  EXPECT_EQ(Json::Str(q, "a"), "x y");
  // The query is split at "&" before the escapes are decoded; otherwise the %26 would cut this
  // value short.
  EXPECT_EQ(Json::Str(q, "b"), "&{}");
  EXPECT_EQ(Json::Str(q, "c"), "\xE2\x82\xAC\xC3\xA9\xC5\xB8");  // euro sign, e acute, Y diaeresis
  EXPECT_EQ(Json::Str(q, "d", "none"), "");
  EXPECT_EQ(Json::Str(q, "e", "none"), "");
  EXPECT_EQ(Json::Str(q, "f"), "100%");
  // An escape that is not two hex digits stays as it was sent, both the wrong digits in "%zz" and
  // the "%4" that ends too early.
  EXPECT_EQ(Json::Str(q, "g"), "%zz%4");
  EXPECT_EQ(Json::Str(q, "a2"), "AB");
  EXPECT_TRUE(SvcText::ParseQuery("").empty());
  EXPECT_TRUE(SvcText::ParseQuery("&&").empty());
  // The bytes the code page leaves undefined become the control characters of that number.
  EXPECT_EQ(Json::Str(SvcText::ParseQuery("x=%81"), "x"), "\xC2\x81");
}

}  // namespace
