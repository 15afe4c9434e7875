/*
 * Runs web-API requests against a scripted local HTTP server and checks both what goes out on the
 * wire and which callbacks run, in what order. The encoding and token-character tests call static
 * functions and need no server. Elsewhere a reply is queued before the call that consumes it, and
 * the checks then read the callback log and the requests the server kept. CallApi returns only
 * after the callbacks have run, so the checks can follow it directly. A request object serves one
 * CallApi, so further calls need new objects, and tests about connection reuse or limits hand them
 * a client of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ScriptedHttpServer.h"
#include "cls_HttpClient.h"
#include "cls_HttpDataRequest.h"

namespace {

// One row for either encoder. Params must keep insertion order: the tables expect b before a and z
// before a, so a JSON type that sorts its names would fail them.
struct TEncodeCase {
  const char* Name;
  TJson Params;
  const char* Expected;
};

// The query is form-encoded by code-page byte, not as UTF-8: a blank becomes +, and an escaped
// byte becomes % with two upper-case hex digits. For example é is the single byte E9 and gives
// %E9, where UTF-8 would give %C3%A9. Ł has no place in the code page, so it turns into a question
// mark, which is then escaped itself as %3F. An object without members yields no question mark at
// all.
TEST(HttpDataRequestWire, QueryEncoding) {
  // Values that are not text are first written as JSON and then escaped like text: the array of "a
  // b" and 2 becomes ["a b",2], whose brackets, quotes and comma are escaped and whose blank turns
  // into +.
  const std::vector<TEncodeCase> cases = {
      {"no parameters", TJson::object(), ""},
      {"two members in order", TJson{{"b", "x y"}, {"a", "&{}"}}, "?b=x+y&a=%26%7B%7D"},
      {"kept characters", TJson{{"k", "AZaz09!$'()*-.@_"}}, "?k=AZaz09!$'()*-.@_"},
      {"other ASCII is escaped", TJson{{"k", "/?#+=%~,\"\\:;"}}, "?k=%2F%3F%23%2B%3D%25%7E%2C%22%5C%3A%3B"},
      {"Latin-1 letters in the code page", TJson{{"k", "café"}}, "?k=caf%E9"},
      {"the code page's own high characters", TJson{{"k", "€‘’"}}, "?k=%80%91%92"},
      {"outside the code page: substitute", TJson{{"k", "Łódź"}}, "?k=%3F%F3d%3F"},
      {"non-text values in JSON form", TJson{{"i", 5}, {"b", true}, {"d", 1.5}}, "?i=5&b=true&d=1.5"},
      {"array values", TJson{{"l", TJson::array({"a b", 2})}}, "?l=%5B%22a+b%22%2C2%5D"},
  };
  for (const auto& c : cases) EXPECT_EQ(THttpDataRequest::EncodeQuery(c.Params), c.Expected) << c.Name;
}

TEST(HttpDataRequestWire, BodyEncoding) {
  // The surrogate pair worked out: 😀 is U+1F600, and less 0x10000 that leaves 0xF600. Its upper
  // ten bits are 0x3D, giving d83d, and its lower ten are 0x200, giving de00.
  const std::vector<TEncodeCase> cases = {
      {"empty object", TJson::object(), "{}"},
      {"slash and quotes", TJson{{"p", "a/b\"c\\d"}}, R"({"p":"a\/b\"c\\d"})"},
      {"two-character escapes", TJson{{"c", "\b\f\n\r\t"}}, R"({"c":"\b\f\n\r\t"})"},
      {"other controls", TJson{{"c", std::string("\x01\x1f")}}, R"({"c":"\u0001\u001f"})"},
      {"DEL kept", TJson{{"c", "\x7f"}}, "{\"c\":\"\x7f\"}"},
      {"non-ASCII in lower-case hex", TJson{{"c", "é€"}}, R"({"c":"\u00e9\u20ac"})"},
      {"astral plane as a surrogate pair", TJson{{"c", "😀"}}, R"({"c":"\ud83d\ude00"})"},
      {"member order and nesting", TJson{{"z", 1}, {"a", TJson::array({true, nullptr, 2.5})}, {"o", {{"k", "v"}}}},
       R"({"z":1,"a":[true,null,2.5],"o":{"k":"v"}})"},
      {"escaped names", TJson{{"a/b", 1}}, R"({"a\/b":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(THttpDataRequest::EncodeBody(c.Params), c.Expected) << c.Name;
}

// Records the order in which a request's callbacks run.
struct TCallLog {
  std::vector<std::string> Calls;
  // Holds the message of each error passed to OnError, so its size also tells how often that
  // callback ran.
  std::vector<std::string> Errors;
  // A copy, so it stays readable after the request is gone. A success without JSON leaves the
  // previous value in place, which is why SuccessHadJson is kept beside it.
  TJson LastJson;
  bool SuccessHadJson = false;

  // The closures capture this log by address, so it must outlive the request's call.
  // OnTokenExpired is left unset, and a test that wants its own handler must assign it after
  // Attach, or Attach overwrites it.
  void Attach(THttpDataRequest& r) {
    r.OnKeyUpdate = [this](THttpDataRequest&, const std::string& key) { Calls.push_back("key:" + key); };
    r.OnSuccess = [this](THttpDataRequest&, const TJson* j) {
      Calls.push_back("success");
      SuccessHadJson = j != nullptr;
      if (j) LastJson = *j;
    };
    r.OnSuccessInline = [this](THttpDataRequest&, const TJson*) { Calls.push_back("successInline"); };
    r.OnHtmlPage = [this](THttpDataRequest&, const std::string&) { Calls.push_back("html"); };
    r.OnError = [this](THttpDataRequest&, const EApiError& e) {
      Calls.push_back("error");
      Errors.push_back(e.what());
    };
    r.OnErrorInline = [this](THttpDataRequest&, const EApiError&) { Calls.push_back("errorInline"); };
    r.OnComplete = [this](THttpDataRequest&) { Calls.push_back("complete"); };
  }
};

using Calls = std::vector<std::string>;

class HttpDataRequestTest : public ::testing::Test {
 protected:
  TScriptedHttpServer Server;
  TCallLog Log;

  // Makes a new request for each call, since one object does its work only once. The log is not
  // cleared here: calls and errors pile up over several runs until the test resets it.
  void Run(THttpRequestType type = rtPost, const std::string& key = "") {
    THttpDataRequest request;
    request.ApiUrl = Server.Url("/api/v1/test/Call");
    request.RequestType = type;
    request.ApiKey = key;
    Log.Attach(request);
    request.CallApi();
  }
};

// Checks only which callbacks run. Success and error exclude each other here, an HTML page runs
// neither, and complete comes last in every row. A token is announced before success, so a handler
// can store the new key before the success code makes further calls.
TEST_F(HttpDataRequestTest, ReplyClassificationAndCallbackOrder) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::string ContentType;
    Calls Expected;
  };
  const std::vector<TCase> cases = {
      {"empty body", "", "application/json", {"success", "successInline", "complete"}},
      {"object", R"({"a":1})", "application/json", {"success", "successInline", "complete"}},
      {"object with token", R"({"apiToken":"T1","a":1})", "application/json",
       {"key:T1", "success", "successInline", "complete"}},
      {"array wrapped", "[1,2]", "application/json", {"success", "successInline", "complete"}},
      {"plain text wrapped", "hello", "text/plain", {"success", "successInline", "complete"}},
      {"leading blank wrapped", " {\"a\":1}", "application/json", {"success", "successInline", "complete"}},
      {"html page", "<html><body>Proxy error</body></html>", "text/html", {"html", "complete"}},
      {"broken object", "{\"a\":", "application/json", {"error", "errorInline", "complete"}},
      {"object then garbage", "{\"a\":1} x", "application/json", {"error", "errorInline", "complete"}},
  };
  for (const auto& c : cases) {
    // Without the reset, the calls of earlier rows would stand in front of this row's calls and
    // the comparison would fail.
    Log = {};
    Server.Reply(200, "OK", c.Body, c.ContentType);
    Run();
    EXPECT_EQ(Log.Calls, c.Expected) << c.Name;
  }
}

TEST_F(HttpDataRequestTest, WrappedAndTokenRepliesKeepTheirContent) {
  Server.Reply(200, "OK", R"({"apiToken":"T2","x":"y"})");
  Run();
  EXPECT_EQ(Log.LastJson.value("apiToken", ""), "T2");  // still there for the success callbacks

  Server.Reply(200, "OK", "[1,2]");
  Run();
  // The array arrives as the string "[1,2]" under "data", not as a parsed array, so a consumer has
  // to parse it again.
  EXPECT_EQ(Log.LastJson, TJson({{"data", "[1,2]"}}));

  Server.Reply(200, "OK", "");
  Run();
  // The run before this one set the flag to true, so false here proves that the success callback
  // ran again and was given a null pointer.
  EXPECT_FALSE(Log.SuccessHadJson);

  Server.Reply(200, "OK", "{\"a\":");
  Log = {};
  Run();
  EXPECT_EQ(Log.Errors, std::vector<std::string>{"Unable to decode JSON data."});
}

TEST_F(HttpDataRequestTest, SendsTheExactHeadersQueryAndBody) {
  Server.Reply(200, "OK", "{}");
  {
    THttpDataRequest get;
    get.ApiUrl = Server.Url("/api/v1/today/TodayData");
    get.RequestType = rtGet;
    get.ApiKey = "secret-token";
    get.SetRequestParam("days", 7);
    get.SetRequestParam("name", "a b&c");
    // The number counts days from 30 December 1899, with the time as a fraction: 45204 is 5
    // October 2023 and .5 is noon, hence 2023-10-05T12:00:00 in the target, its colons escaped as
    // %3A.
    get.SetRequestParamDateTime("at", 45204.5);
    get.CallApi();
  }
  Server.Reply(200, "OK", "{}");
  Server.Reply(200, "OK", "{}");
  Server.Reply(200, "OK", "{}");
  // The order of this list fixes what requests[1] to requests[3] are expected to be further down.
  for (auto type : {rtPatch, rtDelete, rtPut}) {
    THttpDataRequest r;
    r.ApiUrl = Server.Url("/api/v1/x/Y");
    r.RequestType = type;
    r.SetRequestParam("flag", false);
    r.CallApi();
  }
  Server.Reply(200, "OK", "{}");
  {
    // Sets neither a type nor parameters: the defaults are POST and an empty object, which is sent
    // as {} and not as an empty body.
    THttpDataRequest post;
    post.ApiUrl = Server.Url("/api/v1/x/Y");
    post.CallApi();
  }

  const auto requests = Server.Requests();
  // Asserts instead of expecting, because the indexing that follows would run past the end if a
  // request were absent.
  ASSERT_EQ(requests.size(), 5u);
  const auto& get = requests[0];
  EXPECT_EQ(get.Method, "GET");
  // A GET carries its parameters in the target, in the order they were set, while the other types
  // checked below carry theirs in the body.
  EXPECT_EQ(get.Target, "/api/v1/today/TodayData?days=7&name=a+b%26c&at=2023-10-05T12%3A00%3A00");
  EXPECT_EQ(get.Headers.at("accept"),
            "application/json,text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(get.Headers.at("user-agent"), "Mozilla/3.0 (compatible; Tembra Kavlin)");
  EXPECT_EQ(get.Headers.at("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(get.Headers.at("accept-encoding"), "gzip");
  EXPECT_EQ(get.Headers.at("authorization"), "Bearer secret-token");
  EXPECT_EQ(get.Headers.count("expect"), 0u);

  EXPECT_EQ(requests[1].Method, "PATCH");
  EXPECT_EQ(requests[2].Method, "DELETE");
  EXPECT_EQ(requests[3].Method, "PUT");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(requests[i].Body, R"({"flag":false})");
    EXPECT_EQ(requests[i].Headers.count("authorization"), 0u);  // no token, no header
  }
  EXPECT_EQ(requests[4].Method, "POST");
  EXPECT_EQ(requests[4].Body, "{}");
  // Each request here made its own client, so each opened a connection of its own.
  EXPECT_EQ(Server.ConnectionsAccepted(), 5);
}

// The connection belongs to the client and not to the request: six requests are made and destroyed
// in turn, and the shared client carries its one connection from each to the next. The count is
// taken on both ends.
TEST_F(HttpDataRequestTest, SharedClientKeepsTheConnection) {
  auto client = std::make_shared<THttpClient>();
  for (int i = 0; i < 6; ++i) {
    Server.Reply(200, "OK", "{}");
    THttpDataRequest r(client);
    r.ApiUrl = Server.Url("/api/v1/x/Y");
    r.CallApi();
  }
  EXPECT_EQ(Server.ConnectionsAccepted(), 1);
  EXPECT_EQ(client->ConnectionsOpened(), 1);
}

// A header line folded onto the one before it, as the first line after the status line: with
// nothing before it in this reply, the client must not reach back into the reply before (that
// reply's headers are gone; under the address sanitizer such a read fails the test).
TEST_F(HttpDataRequestTest, AFoldedFirstHeaderLineNeverReachesTheReplyBefore) {
  // One client serves all rounds, so each reply is read by an object that has already handled the
  // headers of another.
  auto client = std::make_shared<THttpClient>();
  for (int round = 0; round < 3; ++round) {
    Server.Reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Long-Header-Name: some value\r\n"
                 "Content-Length: 2\r\n\r\n{}");
    Server.Reply("HTTP/1.1 200 OK\r\n folded: onto nothing\r\nContent-Type: application/json\r\n"
                 "Content-Length: 11\r\n\r\n{\"a\":\"ok\"}");
    std::vector<std::string> values;
    for (int call = 0; call < 2; ++call) {
      THttpDataRequest r(client);
      r.ApiUrl = Server.Url("/api/v1/x/Y");
      r.RequestType = rtGet;
      // Stays at "(none)" only if neither callback ran, which keeps that apart from a success
      // without the member "a", where the value is an empty string.
      std::string value = "(none)";
      r.OnSuccess = [&](THttpDataRequest&, TJson* json) { value = json ? json->value("a", "") : "(null)"; };
      r.OnError = [&](THttpDataRequest&, const EApiError& e) { value = std::string("error: ") + e.what(); };
      r.CallApi();
      values.push_back(value);
    }
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "");
    // libcurl versions differ on such a line: refused as a broken reply, or taken as a header.
    EXPECT_TRUE(values[1] == "ok" || values[1].rfind("error: ", 0) == 0) << values[1];
  }
}

// Two separate steps come before the JSON is parsed: the gzip coding is undone, and the text is
// converted from the character set named in the content type. In ISO-8859-1 the lone byte E9 is é,
// but in this place it would not be valid UTF-8.
TEST_F(HttpDataRequestTest, DecodesGzipAndTheReplyCharacterSet) {
  Server.Reply(200, "OK", GzipText(R"({"text":"zipped"})"), "application/json", "Content-Encoding: gzip\r\n");
  Run();
  EXPECT_EQ(Log.LastJson.value("text", ""), "zipped");

  Server.Reply(200, "OK", "{\"text\":\"caf\xe9\"}", "application/json; charset=ISO-8859-1");
  Run();
  EXPECT_EQ(Log.LastJson.value("text", ""), "café");
}

TEST_F(HttpDataRequestTest, FailuresReachTheErrorCallbacksThenComplete) {
  struct TCase {
    const char* Name;
    std::string Raw;
    // When true, the server ends the connection after sending Raw, so the client meets an early
    // end instead of waiting for bytes that were announced.
    bool Close;
    // The exact message expected. A row that leaves it empty only requires that some message be
    // given, so its wording may change freely.
    std::string Error;
  };
  const std::vector<TCase> cases = {
      {"status with reason", "HTTP/1.1 418 I'm a teapot\r\nContent-Length: 0\r\n\r\n", false,
       "HTTP/1.1 418 I'm a teapot"},
      {"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":1", true, ""},
      {"no reply at all", "", true, ""},
      {"corrupt gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", false, ""},
  };
  for (const auto& c : cases) {
    Log = {};
    if (c.Close) Server.ReplyAndClose(c.Raw); else Server.Reply(c.Raw);
    Run();
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into several macro arguments.
    EXPECT_EQ(Log.Calls, (Calls{"error", "errorInline", "complete"})) << c.Name;
    ASSERT_EQ(Log.Errors.size(), 1u) << c.Name;
    if (!c.Error.empty()) EXPECT_EQ(Log.Errors[0], c.Error) << c.Name;
    else EXPECT_FALSE(Log.Errors[0].empty()) << c.Name;
  }
}

TEST(HttpDataRequest, DeadServerIsAnErrorNotACrash) {
  // The server in the inner block is destroyed at the closing brace and leaves only its port
  // number, so the request goes to a port that was just given up.
  int port;
  { TScriptedHttpServer gone; port = gone.Port(); }
  TCallLog log;
  THttpDataRequest r;
  r.ApiUrl = "http://127.0.0.1:" + std::to_string(port) + "/api/v1/x/Y";
  log.Attach(r);
  r.CallApi();
  EXPECT_EQ(log.Calls, (Calls{"error", "errorInline", "complete"}));
}

// An exception from a success callback turns into this request's own error: both error callbacks
// still run after the success ones, with the exception's text as the message, and completion still
// comes once, at the end.
TEST_F(HttpDataRequestTest, AnErrorInsideTheSuccessClosureIsReportedByTheSameRequest) {
  Server.Reply(200, "OK", R"({"a":1})");
  THttpDataRequest r;
  r.ApiUrl = Server.Url("/x");
  Log.Attach(r);
  // Replaces the recorder that Attach installed, so it has to log the call itself before throwing.
  r.OnSuccessInline = [this](THttpDataRequest&, const TJson*) {
    Log.Calls.push_back("successInline");
    throw std::runtime_error("report type 3 is listed twice");
  };
  r.CallApi();
  EXPECT_EQ(Log.Calls, (Calls{"success", "successInline", "error", "errorInline", "complete"}));
  EXPECT_EQ(Log.Errors, std::vector<std::string>{"report type 3 is listed twice"});
}

TEST_F(HttpDataRequestTest, TokenExpiredRetriesInALoopWithTheNewToken) {
  Server.Reply(401, "Unauthorized", "");
  Server.Reply(401, "Unauthorized", "");
  Server.Reply(200, "OK", R"({"ok":true})");
  THttpDataRequest r;
  r.ApiUrl = Server.Url("/x");
  r.ApiKey = "old";
  Log.Attach(r);
  int asked = 0;
  // The request is taken by reference so that a new key set here is used for the next attempt.
  // With two 401 replies the keys go old, new1, new2, and the third attempt succeeds; the refused
  // attempts never reach the error callbacks.
  r.OnTokenExpired = [&](THttpDataRequest& s, const EHttpProtocolError& e, bool& retry) {
    EXPECT_EQ(e.ErrorCode, 401);
    s.ApiKey = "new" + std::to_string(++asked);
    retry = true;
  };
  r.CallApi();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Log.Calls, (Calls{"success", "successInline", "complete"}));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Headers.at("authorization"), "Bearer old");
  EXPECT_EQ(requests[2].Headers.at("authorization"), "Bearer new2");

  // A second CallApi does nothing.
  r.CallApi();
  EXPECT_EQ(Server.Requests().size(), 3u);
}

TEST_F(HttpDataRequestTest, TokenExpiredDeclinedFailsOnce) {
  Server.Reply(401, "Unauthorized", "");
  THttpDataRequest r;
  r.ApiUrl = Server.Url("/x");
  Log.Attach(r);
  int asked = 0;
  // Leaves the retry flag as it was handed over, and no second attempt follows, so a handler has
  // to set it to true to ask for one.
  r.OnTokenExpired = [&](THttpDataRequest&, const EHttpProtocolError&, bool&) { ++asked; };
  r.CallApi();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Log.Calls, (Calls{"error", "errorInline", "complete"}));
  EXPECT_EQ(Log.Errors, std::vector<std::string>{"HTTP/1.1 401 Unauthorized"});
}

// Each callback is guarded by itself: a throw from OnError must not keep OnErrorInline from
// running, and a throw from OnComplete must not leave CallApi.
TEST_F(HttpDataRequestTest, ThrowingErrorAndCompletionHandlersStayInside) {
  Server.Reply(500, "Internal Server Error", "");
  THttpDataRequest r;
  r.ApiUrl = Server.Url("/x");
  bool inlineRan = false;
  r.OnError = [](THttpDataRequest&, const EApiError&) { throw std::runtime_error("boom"); };
  r.OnErrorInline = [&](THttpDataRequest&, const EApiError&) { inlineRan = true; };
  r.OnComplete = [](THttpDataRequest&) { throw std::runtime_error("boom"); };
  EXPECT_NO_THROW(r.CallApi());
  EXPECT_TRUE(inlineRan);
}

// Accepted are letters, digits and the marks . _ ~ + / = and -, the characters of a bearer token.
// A line break would end the header early and let the rest pass as another header.
TEST(HttpDataRequestWire, TokenCharacters) {
  for (const char* good : {"abcXYZ019", "a.b_c~d+e/f=g-h", "eyJhbGciOi.eyJzdWIi.c2ln=="})
    EXPECT_TRUE(THttpDataRequest::IsTokenText(good)) << good;
  for (const char* bad : {"", "tok\r\nX-Injected: 1", "tok en", "tok\n", "tok:1", "tok;1", "tok,1", "t\"k", "tok\x01",
                          "tök", "tok\t"})
    EXPECT_FALSE(THttpDataRequest::IsTokenText(bad)) << bad;
}

TEST_F(HttpDataRequestTest, AReplyTokenThatCouldBreakAHeaderFailsTheReply) {
  for (const char* token : {R"(tok\r\nX-Injected: 1)", R"(tok\u0000)", "tok en"}) {
    Log = {};
    Server.Reply(200, "OK", std::string(R"({"apiToken":")") + token + R"(","a":1})");
    Run();
    EXPECT_EQ(Log.Calls, (Calls{"error", "errorInline", "complete"})) << token;  // no key update, no success
    EXPECT_EQ(Log.Errors,
              std::vector<std::string>{"The service sent an access token that holds characters a token may not have."});
  }
}

TEST_F(HttpDataRequestTest, ATokenThatCouldBreakAHeaderIsNeverSent) {
  Run(rtGet, "tok\r\nX-Injected: 1");
  EXPECT_EQ(Log.Calls, (Calls{"error", "errorInline", "complete"}));
  // The key is checked before anything is transmitted, so the failure comes from the client alone
  // and no reply needs to be queued.
  EXPECT_TRUE(Server.Requests().empty());
}

// Hostile peers: each request ends, with a message, within its limit, and the memory a reply
// takes stays under the cap.
TEST(HttpDataRequestLimits, StallsFloodsAndBombsEndWithAMessage) {
  struct TCase {
    const char* Name;
    std::function<void(TScriptedHttpServer&)> Script;
    // Only the beginning of the message is compared, so a row may stop before a part that varies,
    // such as the length of the wait.
    const char* Error;
  };
  // Announces 100 bytes, of which its row sends just 5 before going quiet, so the stall limit must
  // also hold in the middle of a body.
  const std::string body = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n";
  const std::vector<TCase> cases = {
      {"no reply at all", [](TScriptedHttpServer& s) { s.ReplyAndStall(""); }, "The server sent nothing for"},
      {"headers, then nothing", [&](TScriptedHttpServer& s) { s.ReplyAndStall(body + "{\"a\":"); },
       "The server sent nothing for"},
      {"endless body", [](TScriptedHttpServer& s) { s.ReplyFlooding(); },
       "The server's reply is larger than 4 MB, the most the client accepts, so the request was stopped."},
      {"endless headers", [](TScriptedHttpServer& s) { s.ReplyFloodingHeaders(); },
       "The server's reply headers are larger than 256 KB, so the request was stopped."},
      {"announced too large",
       [](TScriptedHttpServer& s) { s.ReplyAndStall("HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n"); },
       "The server's reply is larger than 4 MB"},
      {"gzip bomb",
       [](TScriptedHttpServer& s) {
         // 64 MB of zeros shrink to a small fraction of the 4 MB cap when zipped, so this row ends
         // with the size message only if the cap counts decoded bytes and not those received.
         s.Reply(200, "OK", GzipText("{\"data\":\"" + std::string(64 << 20, '0') + "\"}"), "application/json",
                 "Content-Encoding: gzip\r\n");
       },
       "The server's reply is larger than 4 MB"},
  };
  for (const auto& c : cases) {
    // Each row gets its own server, as the one before may still be stalling or flooding.
    TScriptedHttpServer server;
    c.Script(server);
    auto client = std::make_shared<THttpClient>();
    // Shortened from the default of 30 seconds so the stalling rows finish quickly.
    client->StallTimeoutMs = 400;
    client->MaxBodyBytes = size_t{4} << 20;
    TCallLog log;
    THttpDataRequest r(client);
    r.ApiUrl = server.Url("/x");
    log.Attach(r);
    const auto start = std::chrono::steady_clock::now();
    r.CallApi();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(log.Calls, (Calls{"error", "errorInline", "complete"})) << c.Name;
    ASSERT_EQ(log.Errors.size(), 1u) << c.Name;
    EXPECT_EQ(log.Errors[0].rfind(c.Error, 0), 0u) << c.Name << ": " << log.Errors[0];
    // The stall limit plus libcurl's once-a-second progress check, with room for a slow machine.
    EXPECT_LT(seconds, 10.0) << c.Name;
  }
}

TEST(HttpDataRequestLimits, TheDefaultsAreThoseOfTheDesign) {
  THttpClient client;
  EXPECT_EQ(client.StallTimeoutMs, 30000);
  EXPECT_EQ(client.MaxBodyBytes, size_t{256} << 20);
  // A reply just under the cap is taken whole.
  TScriptedHttpServer server;
  client.MaxBodyBytes = 1 << 20;
  // The JSON around the filler takes 11 characters, 9 before it and 2 after, so the body is
  // exactly 1,048,576 bytes. That equals the cap set above, so a limit that refused a body of
  // equal size would fail here.
  server.Reply(200, "OK", "{\"data\":\"" + std::string((1 << 20) - 11, 'x') + "\"}");
  const auto reply = client.Perform("GET", server.Url("/x"), {}, nullptr);
  EXPECT_EQ(reply.Body.size(), size_t{1} << 20);
}

}  // namespace
