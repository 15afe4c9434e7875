// The request layer against the real stand-in service over verified TLS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "cls_HttpClient.h"
#include "dm_WebApiModule.h"

namespace {

constexpr const char* kAppId = "app.tembra.orvexreport-desktop";

// Plays the user at the session-expired dialog: tries the scripted passwords in turn through the
// module's own ReLogon until one is accepted. An empty list acts as Cancel straight away.
class TScriptedUi : public IWebApiUserInterface {
 public:
  std::vector<std::string> Passwords;  // typed into the session-expired dialog in turn
  std::vector<TReLogonResult> Results;
  std::string EMail;
  // Counts openings of the dialog, not passwords tried; Results holds one entry for each try.
  int Asked = 0;

  bool AskReLogon(TWebApiDataModule& module) override {
    ++Asked;
    while (!Passwords.empty()) {
      // Copied before the erase, which would leave a reference to the first element dangling.
      const std::string password = Passwords.front();
      Passwords.erase(Passwords.begin());
      Results.push_back(module.ReLogon(EMail, password));
      if (Results.back() == TReLogonResult::Accepted) return true;
    }
    return false;  // Cancel
  }
};

TWebApiSettings SettingsFor(const TServiceFixture& service) {
  TWebApiSettings s;
  s.ApiHost = service.HostPort();
  s.CaFile = service.CaFile();
  return s;
}

class WebApiE2E : public ::testing::Test {
 protected:
  // The order of the members matters: Module takes its settings from Service and keeps company
  // with Messages and Ui, so these are built before it and destroyed after it.
  TServiceFixture Service;
  TScriptedUi Ui;
  TRecordingMessageService Messages;
  TWebApiDataModule Module{SettingsFor(Service), false, false, Messages, &Ui};
  const TServiceFixture::TUser& User = Service.PlainUser();

  void SetUp() override {
    Module.ApplyProxyText("");
    Module.ApplicationId = [] { return std::string(kAppId); };
    Ui.EMail = User.EMail;
  }

  bool LogOn() {
    bool ok = false;
    auto r = Module.CreateApiCall(1, "auth", "UserLogin", rtPost);
    // A 401 at logon means wrong credentials, not an expired session, so the logon dialog must not
    // be opened for it.
    r->OnTokenExpired = nullptr;
    r->SetRequestParam("appId", std::string(kAppId));
    r->SetRequestParam("eMailAddress", User.EMail);
    r->SetRequestParam("password", User.Password);
    r->OnSuccessInline = [&](THttpDataRequest&, const TJson* reply) {
      // Success needs a reply that names the same user; a null reply leaves ok false.
      ok = reply && Json::Str(*reply, "userInfo.eMailAddress") == User.EMail;
    };
    r->CallApi();
    return ok;
  }

  // A call that needs a valid token: the password "changed" to itself.
  void CallNeedingToken(int& successes, int& completes, std::vector<std::string>* order = nullptr) {
    // The new password equals the old one, so the account stays usable and the call can be
    // repeated. The counters are added to, not reset, which lets a test follow them over several
    // calls.
    auto r = Module.CreateApiCall(1, "auth", "ChangePassword", rtPatch);
    r->SetRequestParam("eMailAddress", User.EMail);
    r->SetRequestParam("oldPassword", User.Password);
    r->SetRequestParam("newPassword", User.Password);
    r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { ++successes; };
    r->OnErrorInline = [&](THttpDataRequest&, const EApiError&) {
      if (order) order->push_back("errorInline");
    };
    r->OnComplete = [&](THttpDataRequest&) {
      ++completes;
      if (order) order->push_back("complete");
    };
    r->CallApi();
  }
};

TEST_F(WebApiE2E, LogonOverVerifiedTlsKeepsOneConnection) {
  ASSERT_TRUE(LogOn());
  EXPECT_TRUE(Module.HasApiKey());
  int pings = 0;
  for (int i = 0; i < 10; ++i) {
    auto r = Module.CreateApiCall(1, "auth", "ping", rtGet);
    r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { ++pings; };
    r->CallApi();
  }
  EXPECT_EQ(pings, 10);
  EXPECT_TRUE(Messages.Empty());
  // The logon and ten pings are eleven requests, and all of them must have shared the one
  // connection.
  EXPECT_EQ(Module.HttpClient().ConnectionsOpened(), 1);
}

TEST_F(WebApiE2E, ExpiredTokenReLogonAcceptedRetriesWithTheNewToken) {
  ASSERT_TRUE(LogOn());
  // Taken as a copy, because the logon again replaces the key in the module.
  const std::string oldToken = Module.WebApiKey;
  Service.ExpireAllTokens();
  // The first password is rejected and the second accepted within one opening of the dialog, hence
  // Asked 1 but two Results.
  Ui.Passwords = {"not-the-password", User.Password};
  int successes = 0, completes = 0;
  CallNeedingToken(successes, completes);
  EXPECT_EQ(Ui.Asked, 1);
  EXPECT_EQ(Ui.Results, (std::vector<TReLogonResult>{TReLogonResult::Rejected, TReLogonResult::Accepted}));
  EXPECT_EQ(successes, 1);
  // The refused first attempt must not count as a completion: the caller sees one success and one
  // complete for the call and its retry together.
  EXPECT_EQ(completes, 1);
  EXPECT_NE(Module.WebApiKey, oldToken);
  EXPECT_TRUE(Messages.Empty());

  // The renewed token serves later calls without asking again.
  CallNeedingToken(successes, completes);
  // The count goes from 1 to 2, while Asked stays at 1.
  EXPECT_EQ(successes, 2);
  EXPECT_EQ(Ui.Asked, 1);
}

TEST_F(WebApiE2E, ExpiredTokenReLogonCancelledReportsTheStatusOnce) {
  ASSERT_TRUE(LogOn());
  Service.ExpireAllTokens();
  int successes = 0, completes = 0;
  std::vector<std::string> order;
  // Ui.Passwords is empty here, so AskReLogon returns false at once, as if the user had cancelled.
  CallNeedingToken(successes, completes, &order);
  EXPECT_EQ(Ui.Asked, 1);
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"The server responded 401, HTTP/1.1 401 Unauthorized."});
  // The caller's own error handler runs before the completion handler, and each runs once.
  EXPECT_EQ(order, (std::vector<std::string>{"errorInline", "complete"}));
}

TEST_F(WebApiE2E, WrongPasswordAtLogonIs401) {
  bool rejected = false;
  auto r = Module.CreateApiCall(1, "auth", "UserLogin", rtPost);
  r->OnTokenExpired = nullptr;
  // Removes the general error handler, leaving the inline one below to judge the failure.
  r->OnError = nullptr;
  r->SetRequestParam("eMailAddress", User.EMail);
  r->SetRequestParam("password", "wrong password");
  r->OnErrorInline = [&](THttpDataRequest&, const EApiError& e) {
    // The pointer form of dynamic_cast gives null for any other kind of error, so a connection
    // failure cannot pass as a 401.
    const auto* http = dynamic_cast<const EHttpProtocolError*>(&e);
    rejected = http && http->ErrorCode == 401;
  };
  r->CallApi();
  EXPECT_TRUE(rejected);
  EXPECT_FALSE(Module.HasApiKey());
  EXPECT_EQ(Ui.Asked, 0);
}

// A certificate the client cannot verify is refused, whatever else is right about it.
TEST(WebApiTls, UnverifiableCertificatesAreRefused) {
  struct TCase {
    const char* Name;
    std::string CertHost;
    bool TrustIt;
  };
  // Each case breaks one thing: the first certificate has a trusted issuer but the wrong host
  // name, the second has the right address but its issuer is not given to the client.
  for (const TCase& c : {TCase{"made for another host", "other.invalid", true},
                         TCase{"not trusted", "127.0.0.1", false}}) {
    TServiceFixture service(TServiceOptions{.Tls = true, .CertHost = c.CertHost});
    TScriptedUi ui;
    TRecordingMessageService messages;
    TWebApiSettings settings = SettingsFor(service);
    if (!c.TrustIt) settings.CaFile = "";
    TWebApiDataModule module(settings, false, false, messages, &ui);
    module.ApplyProxyText("");
    bool success = false, complete = false;
    auto r = module.CreateApiCall(1, "auth", "ping", rtGet);
    r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { success = true; };
    // Completion is expected even though the request fails, so callers can rely on it for their
    // tidying up.
    r->OnComplete = [&](THttpDataRequest&) { complete = true; };
    r->CallApi();
    EXPECT_FALSE(success) << c.Name;
    EXPECT_TRUE(complete) << c.Name;
    // ASSERT protects the access to the first box below and also requires that the failure is
    // reported once.
    ASSERT_EQ(messages.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(messages.Boxes[0].Text.rfind("Server Error: ", 0), 0u) << c.Name << ": " << messages.Boxes[0].Text;
  }
}

TEST(WebApiTls, PlainHttpWithTheNoSslSwitch) {
  TServiceFixture service(TServiceOptions{.Tls = false});
  TScriptedUi ui;
  TRecordingMessageService messages;
  // The first true is the switch that selects plain HTTP; it has to agree with the service, which
  // is started without TLS.
  TWebApiDataModule module(SettingsFor(service), true, false, messages, &ui);
  module.ApplyProxyText("");
  bool success = false;
  auto r = module.CreateApiCall(1, "auth", "ping", rtGet);
  r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { success = true; };
  r->CallApi();
  EXPECT_TRUE(success);
}

}  // namespace
