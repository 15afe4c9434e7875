/*
 * Checks how the web API module builds its URLs, picks a proxy, vets its host setting and turns
 * server replies into tokens, callbacks or message boxes. The table tests build a module for each
 * case, or call static functions, and send no requests. The fixture tests make real calls to a
 * scripted loopback server, which hands out its queued replies in order, so the replies must be
 * queued before the calls and in the order the calls use them up. What the user would have seen is
 * read back from a recording message service, and what was sent from the server's list of
 * requests.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RecordingMessageService.h"
#include "ScriptedHttpServer.h"
#include "cls_ProxySource.h"
#include "dm_WebApiModule.h"

namespace {

// Stands in for the re-logon dialog. Each queued password is one press of the logon button, and
// the recorded results let a test see how the module judged each try.
class TFakeUi : public IWebApiUserInterface {
 public:
  std::vector<TReLogonResult> ReLogons;
  std::vector<std::string> Passwords;  // typed into the dialog in turn; none left: Cancel
  bool AskReLogon(TWebApiDataModule& module) override {
    while (!Passwords.empty()) {
      // A copy, not a reference: the erase on the next line destroys the element this was read
      // from.
      const std::string password = Passwords.front();
      Passwords.erase(Passwords.begin());
      const TReLogonResult result = module.ReLogon("ann@example.com", password);
      ReLogons.push_back(result);
      // Rejected and Failed both keep the dialog open for the next password. Returning true tells
      // the module that it may repeat the refused call; running out of passwords returns false, as
      // Cancel would.
      if (result == TReLogonResult::Accepted) return true;
    }
    return false;
  }
};

// The two hosts differ on purpose, so a URL or an error shows which of the settings the module
// used.
TWebApiSettings SettingsFor(const std::string& host) {
  TWebApiSettings s;
  s.ApiHost = host;
  s.DevelopmentHost = "dev.local:45455";
  return s;
}

TEST(WebApiModule, UrlsFollowTheSwitches) {
  TWebApiSettings s = SettingsFor("api.example.com");
  struct TCase { bool NoSSL, Debug; const char* Url; };
  // The debug switch outranks the SSL switch: with Debug set, both NoSSL values give the same
  // plain http URL on the development host. Without it, NoSSL changes just the scheme and the host
  // stays the API host.
  for (const TCase& c : {TCase{false, false, "https://api.example.com/api/v1/today/TodayData"},
                         TCase{true, false, "http://api.example.com/api/v1/today/TodayData"},
                         TCase{false, true, "http://dev.local:45455/api/v1/today/TodayData"},
                         TCase{true, true, "http://dev.local:45455/api/v1/today/TodayData"}}) {
    // The switches are constructor arguments, so each case needs a module of its own.
    TRecordingMessageService messages;
    TWebApiDataModule module(s, c.NoSSL, c.Debug, messages);
    EXPECT_EQ(module.BuildApiUrl(1, "today", "TodayData"), c.Url);
  }
}

TEST(WebApiModule, ProxyTextTable) {
  struct TCase { const char* Text; bool NoSSL; const char* Host; int Port; };
  // Names match in either case, blanks around names and entries are dropped, and the order of
  // entries does not matter: " http = p1:8080 ; https=p2:8443 " under NoSSL gives p1 and 8080.
  // Among several unnamed entries the first one counts. An empty host with port 0 means a direct
  // connection.
  const std::vector<TCase> cases = {
      {"http=proxy1:8080;https=proxy2:8443", false, "proxy2", 8443},
      {"http=proxy1:8080;https=proxy2:8443", true, "proxy1", 8080},
      // Each scheme takes only its own entry; a scheme without one goes direct.
      {"https=proxy2:8443", true, "", 0},
      {"https=proxy2:8443", false, "proxy2", 8443},
      {"http=proxy1:8080", false, "", 0},
      {"http=proxy1:8080", true, "proxy1", 8080},
      {"ftp=f:21;socks=s:1080", true, "", 0},
      {" http = p1:8080 ; https=p2:8443 ", true, "p1", 8080},
      {"https=p2:8443; http=p1:8080", true, "p1", 8080},
      {"HTTP=p1:8080", true, "p1", 8080},
      {"http=;https=p2:8443", true, "", 0},                // an empty entry: direct
      {"proxy3:3128", false, "proxy3", 3128},
      {"proxy3:3128", true, "proxy3", 3128},               // no named entries: every scheme
      {"proxy4", false, "proxy4", 80},                     // no port: the standard one, not 0
      {"proxy5:abc", false, "proxy5", 80},
      {"proxy6:3128;proxy7:8080", false, "proxy6", 3128},
      {"", false, "", 0},
  };
  TWebApiSettings s = SettingsFor("api.example.com");
  for (const auto& c : cases) {
    TRecordingMessageService messages;
    TWebApiDataModule module(s, c.NoSSL, false, messages);
    module.ApplyProxyText(c.Text);
    EXPECT_EQ(module.ActiveProxyServer, c.Host) << c.Text << (c.NoSSL ? " noSSL" : "");
    EXPECT_EQ(module.ActiveProxyPort, c.Port) << c.Text << (c.NoSSL ? " noSSL" : "");
  }
  // debugGUI talks plain HTTP to the development endpoint, so it takes the http entry.
  TRecordingMessageService messages;
  // NoSSL is false here, so it is the debug switch alone that makes the module choose the http
  // entry.
  TWebApiDataModule debug(s, false, true, messages);
  debug.ApplyProxyText("http=proxy1:8080;https=proxy2:8443");
  EXPECT_EQ(debug.ActiveProxyServer, "proxy1");
  // Applying a text replaces the earlier choice: with no http entry this time, proxy1 must be
  // cleared and not left over from the call before.
  debug.ApplyProxyText("https=proxy2:8443");
  EXPECT_EQ(debug.ActiveProxyServer, "");
}

// From the proxy variables to the proxy each kind of request uses: each scheme only its own,
// with and without the plain-HTTP switch.
TEST(WebApiModule, ProxyVariablesThroughTheModuleTable) {
  struct TCase {
    const char* Name;
    std::map<std::string, std::string> Env;
    bool NoSSL;
    const char* Host;
    int Port;
  };
  // The values come with and without a scheme, and the names in lower and upper case, since the
  // module must end up with the same host and port either way.
  const std::vector<TCase> cases = {
      {"https only, https", {{"https_proxy", "http://p:3128"}}, false, "p", 3128},
      {"https only, plain", {{"https_proxy", "http://p:3128"}}, true, "", 0},
      {"http only, https", {{"http_proxy", "http://q:8080"}}, false, "", 0},
      {"http only, plain", {{"http_proxy", "http://q:8080"}}, true, "q", 8080},
      {"both, https", {{"http_proxy", "q:8080"}, {"HTTPS_PROXY", "p:3128"}}, false, "p", 3128},
      {"both, plain", {{"http_proxy", "q:8080"}, {"HTTPS_PROXY", "p:3128"}}, true, "q", 8080},
      {"exempt host, plain", {{"http_proxy", "q:8080"}, {"no_proxy", ".example.com"}}, true, "", 0},
      {"none, plain", {}, true, "", 0},
  };
  TWebApiSettings s = SettingsFor("api.example.com");
  for (const auto& c : cases) {
    // Takes the place of the process environment, so the machine's own proxy variables cannot
    // change the outcome. Null means that the variable is not set. The returned pointer stays
    // valid because c refers to an element of the table, not to a copy.
    auto env = [&](const char* name) -> const char* {
      auto it = c.Env.find(name);
      return it == c.Env.end() ? nullptr : it->second.c_str();
    };
    TRecordingMessageService messages;
    TWebApiDataModule module(s, c.NoSSL, false, messages);
    // The empty first argument is the proxy setting, which would otherwise win over the variables.
    // For "https only, plain" the variable becomes "https=p:3128", and a NoSSL module finds no
    // http entry in that, so it connects directly.
    module.ApplyProxyText(ProxySource::GetProxyInfo("", "api.example.com", env));
    EXPECT_EQ(module.ActiveProxyServer, c.Host) << c.Name;
    EXPECT_EQ(module.ActiveProxyPort, c.Port) << c.Name;
  }
}

TEST(ProxySource, EnvironmentAndSettingTable) {
  struct TCase {
    const char* Name;
    std::map<std::string, std::string> Env;
    const char* Setting;
    const char* Host;
    const char* Expected;
  };
  // The result is the same "scheme=host:port" text that ApplyProxyText reads, stripped of scheme,
  // credentials and trailing slash; a setting is passed on as it stands. An exemption ignores the
  // port of the host, and a domain has to match at a dot: "api.example.com" ends with the letters
  // "ample.com" but is not exempted by it.
  const std::vector<TCase> cases = {
      {"nothing", {}, "", "api.example.com", ""},
      {"both variables", {{"http_proxy", "http://p1:8080"}, {"https_proxy", "http://p2:8443/"}}, "", "api.example.com",
       "http=p1:8080;https=p2:8443"},
      {"upper-case names", {{"HTTPS_PROXY", "p2:8443"}}, "", "api.example.com", "https=p2:8443"},
      {"credentials dropped", {{"http_proxy", "http://user:secret@p1:3128"}}, "", "api.example.com", "http=p1:3128"},
      {"setting wins", {{"http_proxy", "http://p1:8080"}}, "corp:9000", "api.example.com", "corp:9000"},
      {"no_proxy by domain", {{"http_proxy", "p1:1"}, {"no_proxy", "localhost,.example.com"}}, "", "api.example.com", ""},
      {"no_proxy exact with port", {{"http_proxy", "p1:1"}, {"no_proxy", "127.0.0.1"}}, "", "127.0.0.1:4443", ""},
      {"no_proxy star", {{"http_proxy", "p1:1"}, {"NO_PROXY", "*"}}, "", "api.example.com", ""},
      {"no_proxy other domain", {{"http_proxy", "p1:1"}, {"no_proxy", "other.com,ample.com"}}, "", "api.example.com",
       "http=p1:1"},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* name) -> const char* {
      auto it = c.Env.find(name);
      return it == c.Env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(ProxySource::GetProxyInfo(c.Setting, c.Host, env), c.Expected) << c.Name;
  }
}

TEST(WebApiModule, DecodeStream) {
  // The line break inside the Base64 text is deliberate: decoding has to skip it and still give
  // "hello".
  const TJson reply = {{"data", {{"partData", "aGVs\r\nbG8="}}}};
  EXPECT_EQ(TWebApiDataModule::DecodeStream(reply, "data.partData"), std::optional<std::string>("hello"));
  // A path that leads nowhere gives no value at all, which a caller can tell apart from an empty
  // stream.
  EXPECT_EQ(TWebApiDataModule::DecodeStream(reply, "data.missing"), std::nullopt);
}

TEST(WebApiModule, DefaultErrorTexts) {
  // 500 and 404 have fixed texts, while another status such as 403 is quoted with its number and
  // status line. An error without an HTTP status gets the "Server Error: " prefix instead.
  EXPECT_EQ(TWebApiDataModule::DefaultErrorText(EHttpProtocolError(500, "HTTP/1.1 500 Internal Server Error")),
            "There was an error on the server while processing your request. An e-mail with the error details have been sent.");
  EXPECT_EQ(TWebApiDataModule::DefaultErrorText(EHttpProtocolError(404, "HTTP/1.1 404 Not Found")),
            "The requested item was not found on the server.");
  EXPECT_EQ(TWebApiDataModule::DefaultErrorText(EHttpProtocolError(403, "HTTP/1.1 403 Forbidden")),
            "The server responded 403, HTTP/1.1 403 Forbidden.");
  EXPECT_EQ(TWebApiDataModule::DefaultErrorText(EApiError("Could not connect")), "Server Error: Could not connect");
}

// Gives each test a fresh module, server, dialog and message recorder, so tokens, queued replies
// and boxes do not carry over between tests.
class WebApiModuleTest : public ::testing::Test {
 protected:
  // Must stay declared before Module, whose initializer reads the port. Ui and Messages come
  // before it too, because Module is given both; members are destroyed in reverse order, so they
  // outlive it.
  TScriptedHttpServer Server;
  TFakeUi Ui;
  TRecordingMessageService Messages;
  // NoSSL is true so that the URLs are plain http, and debug is false so that the API host, here
  // the loopback server, is used and not the development host.
  TWebApiDataModule Module{SettingsFor("127.0.0.1:" + std::to_string(Server.Port())), true, false, Messages, &Ui};
  // Whatever proxy the machine has, these talk to loopback directly.
  void SetUp() override {
    Module.ApplyProxyText("");
    // A fixed id, because the re-logon request carries it in its body and a test compares that
    // body.
    Module.ApplicationId = [] { return std::string("app.tembra.orvexreport-desktop"); };
  }
};

TEST_F(WebApiModuleTest, TokenFromAnyReplyServesLaterRequests) {
  // One reply with a token, one with an empty token and one without the field; just the first may
  // change the stored key.
  Server.Reply(200, "OK", R"({"apiToken":"T1"})");
  Server.Reply(200, "OK", R"({"apiToken":""})");
  Server.Reply(200, "OK", "{}");
  auto first = Module.CreateApiCall(1, "auth", "UserLogin", rtPost);
  auto early = Module.CreateApiCall(1, "x", "Early", rtGet);  // made before the token came
  first->CallApi();
  EXPECT_EQ(Module.WebApiKey, "T1");
  EXPECT_TRUE(Module.HasApiKey());
  Module.CreateApiCall(1, "x", "Y", rtGet)->CallApi();  // an empty token changes nothing
  EXPECT_EQ(Module.WebApiKey, "T1");
  // The stored key is T1 by now, yet this request goes out without it: the authorization header is
  // settled when the request is created, not when it is called.
  early->CallApi();
  const auto requests = Server.Requests();
  // An assertion that stops the test, since the lines below index into the list. Index 1 is the
  // call made after the token arrived, index 2 the early one.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Headers.at("authorization"), "Bearer T1");
  EXPECT_EQ(requests[2].Headers.count("authorization"), 0u);
  EXPECT_EQ(Server.ConnectionsAccepted(), 1);  // the module's requests share one connection
}

TEST_F(WebApiModuleTest, NotFoundGoesToTheCallersClosureInsteadOfAMessage) {
  Server.Reply(404, "Not Found", "");
  Server.Reply(404, "Not Found", "");
  bool notFound = false;
  auto r = Module.CreateApiCall(1, "x", "Y", rtGet);
  r->OnNotFoundInline = [&](THttpDataRequest&) { notFound = true; };
  r->CallApi();
  EXPECT_TRUE(notFound);
  EXPECT_TRUE(Messages.Empty());
  // The same reply without a closure falls back to the default text, which shows that it was the
  // closure that kept the box away above.
  Module.CreateApiCall(1, "x", "Y", rtGet)->CallApi();
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"The requested item was not found on the server."});
}

TEST_F(WebApiModuleTest, HtmlPageEndsTheCallSilently) {
  // The status is 200, so it is the HTML content that marks this as no API answer. Success must
  // not run, because there is no JSON to pass on, but completion still must, so that a caller can
  // tidy up.
  Server.Reply(200, "OK", "<html>maintenance</html>", "text/html");
  bool success = false, complete = false;
  auto r = Module.CreateApiCall(1, "x", "Y", rtGet);
  r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { success = true; };
  r->OnComplete = [&](THttpDataRequest&) { complete = true; };
  r->CallApi();
  EXPECT_FALSE(success);
  EXPECT_TRUE(complete);
  EXPECT_TRUE(Messages.Empty());
}

TEST_F(WebApiModuleTest, ReLogonMessagesAndTheRetry) {
  Module.WebApiKey = "expired";
  Server.Reply(401, "Unauthorized", "");                      // the call
  Server.Reply(401, "Unauthorized", "");                      // re-logon, wrong password
  Server.Reply(500, "Internal Server Error", "");             // re-logon, server failure: shown
  Server.Reply(200, "OK", R"({"apiToken":"fresh"})");         // re-logon accepted
  Server.Reply(200, "OK", R"({"rows":[]})");                  // the call again
  // Each password uses up one of the queued replies: 401 gives Rejected, 500 gives Failed although
  // the password is the same as the next one, and 200 gives Accepted.
  Ui.Passwords = {"wrong", "right", "right"};
  int successes = 0, completes = 0;
  auto r = Module.CreateApiCall(1, "today", "TodayData", rtGet);
  r->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { ++successes; };
  r->OnComplete = [&](THttpDataRequest&) { ++completes; };
  // This one call drives all five requests: the 401 makes the module ask the dialog, which calls
  // back into ReLogon three times, and then the call is sent again.
  r->CallApi();
  // The caller must not notice the detour: the refused first attempt reports neither success nor
  // completion, so each closure runs once.
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(Ui.ReLogons, (std::vector<TReLogonResult>{TReLogonResult::Rejected, TReLogonResult::Failed,
                                                      TReLogonResult::Accepted}));
  // Just the 500 is shown. The 401 of the call and that of the wrong password put up no box, as
  // the dialog deals with them.
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{
      "There was an error on the server while processing your request. An e-mail with the error details have been sent."});
  EXPECT_EQ(Module.WebApiKey, "fresh");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[1].Headers.count("authorization"), 0u);  // the re-logon sends no token
  // Compared as parsed JSON, so spacing in the body does not matter.
  EXPECT_EQ(TJson::parse(requests[1].Body),
            TJson({{"AppId", "app.tembra.orvexreport-desktop"}, {"EMailAddress", "ann@example.com"}, {"Password", "wrong"}}));
  // The request was created while "expired" was stored, so the retry has to replace its header
  // with the new token.
  EXPECT_EQ(requests[4].Headers.at("authorization"), "Bearer fresh");
}

TEST_F(WebApiModuleTest, ReLogonCancelledShowsTheStatusOnceThenTheCallersError) {
  // One reply is enough: with no passwords queued the dialog cancels at once, and no re-logon
  // request is sent.
  Server.Reply(401, "Unauthorized", "");
  std::vector<std::string> order;
  auto r = Module.CreateApiCall(1, "x", "Y", rtGet);
  r->OnErrorInline = [&](THttpDataRequest&, const EApiError&) { order.push_back("errorInline"); };
  r->OnComplete = [&](THttpDataRequest&) { order.push_back("complete"); };
  r->CallApi();
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{"The server responded 401, HTTP/1.1 401 Unauthorized."});
  // Completion comes last, after the error closure, so a caller may clean up there what its error
  // handling still needs.
  EXPECT_EQ(order, (std::vector<std::string>{"errorInline", "complete"}));
}

TEST_F(WebApiModuleTest, RefusedSizeOrRateShowsTheServicesMessageElseAClearText) {
  struct TCase { int Status; const char* Reason; const char* Body; const char* Text; };
  // For 413, 429 and 431 the service's own text is shown if the body is a JSON object whose
  // "message" is a string that is not blank. HTML, an array, a number or mere blanks lead to the
  // fixed text for that status.
  const std::vector<TCase> cases = {
      {413, "Payload Too Large", R"({"message":"The body is too large"})", "The body is too large"},
      {429, "Too Many Requests", R"({"message":"Too many password resets have been asked for; please try again later"})",
       "Too many password resets have been asked for; please try again later"},
      {431, "Request Header Fields Too Large", R"({"message":"Too many request headers"})", "Too many request headers"},
      {413, "Payload Too Large", "", "The request is too large for the server."},
      {429, "Too Many Requests", "<html>slow down</html>", "The server is busy; try again in a few minutes."},
      {431, "Request Header Fields Too Large", R"({"message":"  "})", "The request's headers are too large for the server."},
      {429, "Too Many Requests", R"({"message":42})", "The server is busy; try again in a few minutes."},
      {413, "Payload Too Large", R"(["message"])", "The request is too large for the server."},
      // Other statuses keep the status line, a message in the body or not.
      {403, "Forbidden", R"({"message":"No access"})", "The server responded 403, HTTP/1.1 403 Forbidden."},
      // A bad request keeps the status line and adds the service's reason when it gives one.
      {400, "Bad Request", R"({"message":"The field \"Report No\" needs a number, not \"abc\""})",
       "The server responded 400, HTTP/1.1 400 Bad Request.\n\nThe field \"Report No\" needs a number, not \"abc\""},
      {400, "Bad Request", "<html>bad</html>", "The server responded 400, HTTP/1.1 400 Bad Request."},
  };
  // Queued up front in table order; the loop below must make its calls in the same order to pair
  // each case with its reply.
  for (const TCase& c : cases) Server.Reply(c.Status, c.Reason, c.Body);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Status) + " " + c.Body);
    // The module and its recorder are shared by the cases, so without this the boxes of earlier
    // cases would be compared as well.
    Messages.Clear();
    Module.CreateApiCall(1, "x", "Y", rtPost)->CallApi();
    EXPECT_EQ(Messages.Texts(), std::vector<std::string>{c.Text});
  }
}

TEST(WebApiModule, HostFormsTable) {
  struct TCase { const char* Host; const char* Why; };  // Why: empty when accepted
  const std::vector<TCase> cases = {
      {"api.example.com", ""},
      {"api.example.com:8443", ""},
      {"10.0.0.5:443", ""},
      {"my_host-1", ""},
      {"[::1]", ""},
      {"[::1]:45455", ""},
      {"[fe80::1:2]:1", ""},
      {"", "it is empty"},
      {"https://api.example.com", "it holds a scheme (\"://\"); give the host alone"},
      {"user:pw@api.example.com", "it holds a user name (\"@\")"},
      {"evil.com@api.example.com", "it holds a user name (\"@\")"},
      {"api.example.com/other", "it holds a path"},
      {"api.example.com\\other", "it holds a path"},
      {"api.example.com?x=1", "it holds a query (\"?\")"},
      {"evil.com#api.example.com", "it holds a fragment (\"#\")"},
      {"api.example.com:", "its port is not a number from 1 to 65535"},
      {"api.example.com:0", "its port is not a number from 1 to 65535"},
      {"api.example.com:65536", "its port is not a number from 1 to 65535"},
      {"api.example.com:8o", "its port is not a number from 1 to 65535"},
      {"::1", "an IPv6 address must be written in brackets, such as [::1]:45455"},
      {"[::1", "its IPv6 address has no closing \"]\""},
      {"[::1]x", "only a port may follow the IPv6 address"},
      {"[example.com]", "\"example.com\" is not an IPv6 address"},
      {":443", "it has no host name"},
      {"api example.com", "it holds a blank or a character outside plain ASCII"},
      {"api.example.com\r\nX: 1", "it holds a blank or a character outside plain ASCII"},
      {"api%2eexample.com", "it holds the character \"%\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(TWebApiSettings::HostProblem(c.Host), c.Why) << c.Host;
}

TEST(WebApiModule, ABadHostSettingStopsTheModuleAndSaysWhy) {
  TRecordingMessageService messages;
  try {
    // The constructor itself must throw, so FAIL is reached just when the host was accepted. The
    // text has a path as well, but the user name is the fault reported.
    TWebApiDataModule module(SettingsFor("user@evil.example/api"), false, false, messages);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "The setting \"API Host\" (\"user@evil.example/api\") must be a host name or address with an optional "
                 "port, such as api.example.com or [::1]:45455, but it holds a user name (\"@\").");
  }
  // debugGUI builds on the development host only, so that is the one checked.
  TWebApiSettings s = SettingsFor("api.example.com");
  s.DevelopmentHost = "dev.local:45455/x";
  // The same settings pass without the debug switch and are refused with it, as the faulty
  // development host matters in the second case alone.
  EXPECT_NO_THROW(TWebApiDataModule(s, false, false, messages));
  EXPECT_THROW(TWebApiDataModule(s, false, true, messages), std::invalid_argument);
  // The refusal travels in the exception; the module shows no box of its own.
  EXPECT_TRUE(messages.Empty());
}

TEST_F(WebApiModuleTest, AReplyTokenWithALineBreakIsNotKeptAndSaysWhy) {
  Module.WebApiKey = "good";
  // In this raw string the \r\n are JSON escapes, so they become a real line break once the reply
  // is parsed. Sent on in a header, that would end the line and turn the rest into a header of its
  // own.
  Server.Reply(200, "OK", R"({"apiToken":"tok\r\nX-Injected: 1"})");
  Server.Reply(200, "OK", "{}");
  Module.CreateApiCall(1, "x", "Y", rtPost)->CallApi();
  EXPECT_EQ(Module.WebApiKey, "good");
  EXPECT_EQ(Messages.Texts(), std::vector<std::string>{
      "Server Error: The service sent an access token that holds characters a token may not have."});
  // A second call shows what is really sent afterwards: the earlier token, and no extra header.
  Module.CreateApiCall(1, "x", "Y", rtPost)->CallApi();
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Headers.at("authorization"), "Bearer good");
  EXPECT_EQ(requests[1].Headers.count("x-injected"), 0u);
}

}  // namespace
