// The orvex-service program end to end, through the shared fixture: TLS, tokens, status
// lines, kept-alive connections, the command line, and the fixture itself.

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ServiceFixture.h"
#include "TestFolders.h"
#include "cls_Json.h"

// POSIX leaves the declaration of environ to the program; passing it to posix_spawn gives the
// child this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

// Accepts a server just when its certificate chains to the fixture's own CA file and names
// 127.0.0.1. The fixture must run with TLS, because without it CaFile is empty.
std::unique_ptr<httplib::SSLClient> VerifiedClient(const TServiceFixture& svc) {
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", svc.Port());
  client->set_ca_cert_path(svc.CaFile().c_str());
  client->enable_server_certificate_verification(true);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  return client;
}

std::string LogonBody(const TServiceFixture::TUser& user, bool relogon = false) {
  return (relogon ? TJson{{"AppId", "a"}, {"EMailAddress", user.EMail}, {"Password", user.Password}}
                  : TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", user.Password}})
      .dump();
}

// Waits for a child of this process to end, up to a deadline.
std::optional<int> WaitStatus(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = TClock::now() + limit;
  while (TClock::now() < deadline) {
    int status = 0;
    // WNOHANG gives 0 while the child runs and its pid once it has ended, which also reaps it: the
    // status can be had once, and a later waitpid for it fails with ECHILD.
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// One plain TCP connection speaking HTTP/1.1 by hand, to see the status lines and that the
// connection stays open.
class TRawConnection {
 public:
  explicit TRawConnection(int port) {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot connect");
  }
  ~TRawConnection() { ::close(fFd); }

  struct TReply {
    std::string StatusLine, Headers, Body;
  };

  // Sends one request and reads exactly its reply, so that the socket is ready for the next. No
  // Connection header is sent, as HTTP/1.1 keeps a connection open by default. Throws when sending
  // fails or the connection closes early, which also ends a test on a server that hangs up.
  TReply Send(const std::string& verb, const std::string& target, const std::string& body = {},
              const std::string& token = {}) {
    std::string req = verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) req += "Authorization: Bearer " + token + "\r\n";
    if (verb != "GET") req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // end the test program. A partial send counts as a failure too.
    if (::send(fFd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
      throw std::runtime_error("send failed");
    size_t headerEnd;
    while ((headerEnd = fBuffer.find("\r\n\r\n")) == std::string::npos) Fill();
    TReply reply;
    const size_t lineEnd = fBuffer.find("\r\n");
    reply.StatusLine = fBuffer.substr(0, lineEnd);
    // For "HTTP/1.1 200 OK" lineEnd is 15, so the headers begin at 17. They run up to headerEnd,
    // which leaves the last one without its line break.
    reply.Headers = fBuffer.substr(lineEnd + 2, headerEnd - lineEnd - 2);
    const size_t lenAt = reply.Headers.find("Content-Length: ");
    // The 16 is the length of "Content-Length: "; stoul stops at the line break after the digits.
    // Without that header the body is taken as empty.
    const size_t length = lenAt == std::string::npos ? 0 : std::stoul(reply.Headers.substr(lenAt + 16));
    while (fBuffer.size() < headerEnd + 4 + length) Fill();
    reply.Body = fBuffer.substr(headerEnd + 4, length);
    // Bytes already received beyond this reply stay in the buffer for the next Send.
    fBuffer.erase(0, headerEnd + 4 + length);
    return reply;
  }

 private:
  // Adds whatever has arrived to the buffer, at least one byte, after waiting up to 30 seconds. A
  // recv of 0 means that the peer closed, so both loops in Send end with an exception and cannot
  // spin.
  void Fill() {
    pollfd p{fFd, POLLIN, 0};
    if (::poll(&p, 1, 30000) != 1) throw std::runtime_error("no reply");
    char buf[4096];
    const ssize_t n = ::recv(fFd, buf, sizeof buf, 0);
    if (n <= 0) throw std::runtime_error("the connection was closed");
    fBuffer.append(buf, static_cast<size_t>(n));
  }
  int fFd = -1;
  std::string fBuffer;
};

std::string ServiceBin() { return TServiceFixture::ServiceBinary(); }

struct TRun {
  int Exit = -1;
  std::string Output;
};

// Runs orvex-service with the arguments to its end; stdout and stderr together.
TRun RunService(const std::vector<std::string>& args) {
  // Output goes to a file and not a pipe, so a talkative child cannot block on a full pipe while
  // this process just waits for it to end.
  const std::string log = TestSupport::NewTempDir("run") + "/out.txt";
  std::vector<std::string> all = {ServiceBin()};
  all.insert(all.end(), args.begin(), args.end());
  // posix_spawn takes an array of mutable pointers closed by a null one. They point into the
  // strings of all, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The order matters: descriptor 1 is opened on the file first and then copied to 2. The other
  // way round stderr would go to the test program's own output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the service program");
  const auto status = WaitStatus(pid, std::chrono::seconds(60));
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("the service program did not end");
  }
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  // A program ended by a signal has no exit code and is reported as -1, which no expected exit
  // code here matches.
  return {WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, ss.str()};
}

TEST(ServiceFixture, StartsATlsServiceWithDemoUsers) {
  TServiceFixture svc;
  EXPECT_EQ(svc.HostPort(), "127.0.0.1:" + std::to_string(svc.Port()));
  EXPECT_EQ(svc.BaseUrl(), "https://" + svc.HostPort());
  EXPECT_TRUE(fs::is_regular_file(svc.CaFile()));
  EXPECT_TRUE(fs::is_regular_file(svc.DbPath()));

  auto client = VerifiedClient(svc);
  auto res = client->Get("/api/v1/auth/ping");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{}");

  EXPECT_EQ(svc.Users().size(), 8u);
  EXPECT_EQ(svc.PlainUser().Roles, "");
  EXPECT_FALSE(svc.PlainUser().TembraUser);
  EXPECT_NE(svc.UserWithRole("arOrvexUser").Roles.find("arOrvexUser"), std::string::npos);
  EXPECT_NE(svc.UserWithRole("arRemoveAction").Roles.find("arRemoveAction"), std::string::npos);
  for (const auto& user : svc.Users()) {
    auto logon = client->Post("/api/v1/auth/UserLogin", LogonBody(user), "application/json");
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->status, 200) << user.EMail;
    const auto reply = Json::TryParse(logon->body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Json::Str(*reply, "userInfo.eMailAddress"), user.EMail);
    EXPECT_EQ(Json::Str(*reply, "userInfo.applicationRoles"), user.Roles);
    EXPECT_EQ(Json::Bool(*reply, "userInfo.tembraUser"), user.TembraUser);
  }

  TServiceFixture plain(TServiceOptions{false});
  EXPECT_EQ(plain.BaseUrl(), "http://" + plain.HostPort());
  EXPECT_EQ(plain.CaFile(), "");
  httplib::Client http("127.0.0.1", plain.Port());
  auto ping = http.Get("/api/v1/auth/ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
}

TEST(ServiceFixture, EachFixtureHasItsOwnDataAndLeavesNothingBehind) {
  auto a = std::make_unique<TServiceFixture>();
  TServiceFixture b;
  EXPECT_NE(a->Port(), b.Port());
  EXPECT_NE(a->DbPath(), b.DbPath());

  const auto user = a->PlainUser();
  auto clientA = VerifiedClient(*a);
  auto logon = clientA->Post("/api/v1/auth/UserLogin", LogonBody(user), "application/json");
  ASSERT_TRUE(logon);
  const std::string token = Json::Str(*Json::TryParse(logon->body), "apiToken");
  const TJson change = {{"eMailAddress", user.EMail}, {"oldPassword", user.Password}, {"newPassword", "changed in a"}};
  auto changed = clientA->Patch("/api/v1/auth/ChangePassword", {{"Authorization", "Bearer " + token}},
                                change.dump(), "application/json");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);

  auto clientB = VerifiedClient(b);
  // The same address and the seeded password: with a shared store the change made in a would turn
  // this into a 401.
  auto other = clientB->Post("/api/v1/auth/UserLogin", LogonBody(user), "application/json");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);  // b still has the seeded password

  const pid_t pid = a->Pid();
  const std::string dir = fs::path(a->DbPath()).parent_path();
  clientA.reset();
  a.reset();
  // -1 with ECHILD says that no such child is left to wait for. A stopped but unreaped one would
  // give its pid, a running one 0.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // stopped and already reaped
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(fs::exists(dir));
}

TEST(ServiceFixture, ServiceDiesWithTheThreadThatStartedIt) {
  pid_t pid = -1;
  // The kernel ties the parent-death signal to the thread that started the child, not to the
  // process, so the end of this thread is enough to set it off.
  std::thread starter([&] {
    // Left running on purpose: only the kernel's parent-death signal stops it.
    auto* svc = new TServiceFixture(TServiceOptions{false});
    pid = svc->Pid();
  });
  starter.join();
  ASSERT_GT(pid, 0);
  const auto status = WaitStatus(pid, std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGKILL);
}

TEST(ServiceE2E, LogonInBothSpellingsAndTokensThatStopWorking) {
  TServiceFixture svc(TServiceOptions{true, "127.0.0.1", 120});
  auto client = VerifiedClient(svc);
  const auto& user = svc.UserWithRole("arUserAdmin");
  std::string tokens[2];
  for (int relogon = 0; relogon < 2; ++relogon) {
    auto res = client->Post("/api/v1/auth/UserLogin", LogonBody(user, relogon), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    tokens[relogon] = Json::Str(*Json::TryParse(res->body), "apiToken");
    ASSERT_EQ(tokens[relogon].size(), 64u);
  }
  auto wrongLogon = client->Post("/api/v1/auth/UserLogin",
                                 TJson{{"eMailAddress", user.EMail}, {"password", "not it"}}.dump(), "application/json");
  ASSERT_TRUE(wrongLogon);
  EXPECT_EQ(wrongLogon->status, 401);

  // The token lifetime given to the fixture is the service's.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(svc.DbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT min(expires_at - issued_at), max(expires_at - issued_at) FROM api_tokens", -1, &st, nullptr);
    // Checking both the minimum and the maximum holds every stored token to 120, not just one of
    // them.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 120);
    EXPECT_EQ(sqlite3_column_int(st, 1), 120);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }

  // Probes a token without changing anything, by giving a wrong old password: 412 means that the
  // token was accepted and the password check refused, 401 that the token itself was refused. No
  // reply gives -1, which matches neither.
  const auto changeWith = [&](const std::string& token) {
    const TJson body = {{"eMailAddress", user.EMail}, {"oldPassword", "not it"}, {"newPassword", "whatever long"}};
    auto res = client->Patch("/api/v1/auth/ChangePassword", {{"Authorization", "Bearer " + token}}, body.dump(),
                             "application/json");
    return res ? res->status : -1;
  };
  EXPECT_EQ(changeWith(tokens[0]), 412);
  EXPECT_EQ(changeWith(tokens[1]), 412);
  svc.ExpireAllTokens();
  EXPECT_EQ(changeWith(tokens[0]), 401);
  EXPECT_EQ(changeWith(tokens[1]), 401);
  auto again = client->Post("/api/v1/auth/UserLogin", LogonBody(user, true), "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(changeWith(Json::Str(*Json::TryParse(again->body), "apiToken")), 412);
}

TEST(ServiceE2E, StatusLinesKeepTheirReasonAndTheConnectionStays) {
  // TLS is off because TRawConnection speaks plain HTTP.
  TServiceFixture svc(TServiceOptions{false});
  TRawConnection conn(svc.Port());
  const auto& user = svc.PlainUser();

  struct TCase {
    std::string Verb, Target, Body, StatusLine;
  };
  const TCase cases[] = {
      {"GET", "/api/v1/auth/ping", "", "HTTP/1.1 200 OK"},
      {"GET", "/api/v1/nothing/here", "", "HTTP/1.1 404 Not Found"},
      {"POST", "/api/v1/auth/ping", "{}", "HTTP/1.1 405 Method Not Allowed"},
      {"PATCH", "/api/v1/auth/ChangePassword", "{}", "HTTP/1.1 401 Unauthorized"},
      {"POST", "/api/v1/auth/UserLogin", "{\"eMailAddress\":\"' OR 1=1 --\",\"password\":\"' OR 1=1 --\"}",
       "HTTP/1.1 401 Unauthorized"},
      {"POST", "/api/v1/auth/UserLogin", "not json", "HTTP/1.1 400 Bad Request"},
  };
  // These go over one connection in turn, refused requests among them, so an error reply that
  // closed it or had a wrong length would break the case after it.
  for (const auto& c : cases) {
    const auto reply = conn.Send(c.Verb, c.Target, c.Body);
    EXPECT_EQ(reply.StatusLine, c.StatusLine) << c.Verb << " " << c.Target;
    EXPECT_NE(reply.Headers.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
    EXPECT_TRUE(Json::TryParse(reply.Body).has_value()) << reply.Body;
  }
  const auto logon = conn.Send("POST", "/api/v1/auth/UserLogin", LogonBody(user));
  ASSERT_EQ(logon.StatusLine, "HTTP/1.1 200 OK");
  const std::string token = Json::Str(*Json::TryParse(logon.Body), "apiToken");
  const TJson wrongOld = {{"eMailAddress", user.EMail}, {"oldPassword", "nope"}, {"newPassword", "long enough"}};
  EXPECT_EQ(conn.Send("PATCH", "/api/v1/auth/ChangePassword", wrongOld.dump(), token).StatusLine,
            "HTTP/1.1 412 Precondition Failed");
  // The old password is the caller's own and right, so what earns the 403 is the address of
  // another user.
  const TJson otherUser = {{"eMailAddress", svc.UserWithRole("arUserAdmin").EMail},
                           {"oldPassword", user.Password}, {"newPassword", "long enough"}};
  EXPECT_EQ(conn.Send("PATCH", "/api/v1/auth/ChangePassword", otherUser.dump(), token).StatusLine,
            "HTTP/1.1 403 Forbidden");
  // Far more requests than the library's default of five per connection.
  for (int i = 0; i < 50; ++i) {
    const auto reply = conn.Send("GET", "/api/v1/auth/ping?n=" + std::to_string(i));
    ASSERT_EQ(reply.StatusLine, "HTTP/1.1 200 OK") << i;
    ASSERT_EQ(reply.Headers.find("Connection: close"), std::string::npos) << i;
  }
}

TEST(ServiceE2E, ACertificateForAnotherHostIsRefused) {
  TServiceFixture svc(TServiceOptions{true, "other.invalid"});
  auto verified = VerifiedClient(svc);
  auto refused = verified->Get("/api/v1/auth/ping");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

  httplib::SSLClient unverified("127.0.0.1", svc.Port());
  unverified.enable_server_certificate_verification(false);
  auto res = unverified.Get("/api/v1/auth/ping");
  ASSERT_TRUE(res);  // the service itself is up
  EXPECT_EQ(res->status, 200);
}

TEST(ServiceProgram, ExplainsBadArgumentsAndAMissingDatabase) {
  const std::string dir = TestSupport::NewTempDir("args");
  struct TCase {
    std::vector<std::string> Args;
    int Exit;
    std::string Says;
  };
  // Exit code 2 stands for arguments that cannot be used and 1 for a well-formed command that then
  // fails. Port 70000 lies above 65535, and 2025-02-30 has the form of a date but no such day
  // exists.
  const TCase cases[] = {
      {{}, 2, "usage:"},
      {{"frobnicate"}, 2, "unknown command: frobnicate"},
      {{"serve"}, 2, "missing --db"},
      {{"serve", "--db"}, 2, "--db needs a value"},
      {{"serve", "--db", dir + "/x.db", "--port", "70000"}, 2, "--port must be"},
      {{"serve", "--db", dir + "/x.db", "--bogus", "1"}, 2, "unknown option: --bogus"},
      {{"serve", "--db", dir + "/none.db"}, 1, "does not exist"},
      {{"serve", "--db", dir}, 1, "does not exist"},
      {{"seed", "--db", dir + "/s.db", "--today", "2025-02-30"}, 2, "--today must be a date"},
      {{"cert", "--host", "a b", "--out", dir + "/c"}, 1, "not an IP address or host name"},
      {{"cert", "--out", dir + "/c"}, 2, "missing --host"},
  };
  for (const auto& c : cases) {
    const auto run = RunService(c.Args);
    EXPECT_EQ(run.Exit, c.Exit) << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << run.Output;
  }
  // A file that is no database of the service.
  std::ofstream(dir + "/junk.db") << "not a database";
  const auto junk = RunService({"serve", "--db", dir + "/junk.db"});
  EXPECT_EQ(junk.Exit, 1);
  // Seeding refuses to replace a database unless told to.
  TServiceFixture svc(TServiceOptions{false});
  const auto again = RunService({"seed", "--db", svc.DbPath(), "--kdf-iterations", "1000"});
  EXPECT_EQ(again.Exit, 1);
  EXPECT_NE(again.Output.find("already exists"), std::string::npos);
}

TEST(ServiceProgram, StopsCleanlyOnSigtermAndSigint) {
  TServiceFixture source(TServiceOptions{false});
  for (int sig : {SIGTERM, SIGINT}) {
    const std::string db = TestSupport::NewTempDir("stop") + "/copy.db";
    fs::copy_file(source.DbPath(), db);
    int fds[2];
    // O_CLOEXEC closes both ends in the child at exec; the copy that adddup2 makes on descriptor 1
    // does not carry the flag and stays open.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Port 0 lets the system choose a free port, so the real one has to be read from the line the
    // service prints.
    std::vector<std::string> all = {ServiceBin(), "serve", "--db", db, "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    // Reads byte by byte up to the first line break, so it takes nothing beyond that line and does
    // not wait for more. It ends early after 30 seconds of silence or when the service ends, since
    // the parent's write end is closed; the check below then fails.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1)
      line += c;
    ::close(fds[0]);
    // rfind with position 0 is a test for the prefix. The port is read after the last colon, so a
    // line ending in ":40123" gives 40123.
    ASSERT_EQ(line.rfind("listening on http://127.0.0.1:", 0), 0u) << line;

    // One kept-alive client stays connected while the service stops.
    httplib::Client client("127.0.0.1", std::atoi(line.c_str() + line.rfind(':') + 1));
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/api/v1/auth/ping"));
    ::kill(pid, sig);
    const auto status = WaitStatus(pid, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // SQLite removes the write-ahead log when the last connection to a database closes in order,
    // so a file left here would mean that the store was cut off.
    EXPECT_FALSE(fs::exists(db + "-wal"));  // the store was closed properly
  }
}

// The local time here, which is the service's: "yyyy-mm-ddThh:nn:ss".
std::string LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  // Fixed width with the largest unit first, so comparing two such strings as text compares the
  // times.
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// The mails in the service's outbox, oldest first.
std::vector<std::string> OutboxMails(const TServiceFixture& svc) {
  std::vector<std::string> paths;
  std::error_code ec;
  // The outbox lies beside the database file. Passing ec makes a missing folder yield an empty
  // list instead of an exception.
  for (const auto& e : fs::directory_iterator(fs::path(svc.DbPath()).parent_path() / "outbox", ec))
    if (e.path().extension() == ".eml") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> mails;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    mails.push_back(ss.str());
  }
  return mails;
}

TEST(ServiceE2E, AResetMailsATemporaryPasswordThatLogsOnOnceAndMustBeChanged) {
  TServiceFixture svc;
  auto client = VerifiedClient(svc);
  const auto& user = svc.PlainUser();
  // Throws without a reply, because an ASSERT cannot be used in a lambda that returns a value.
  const auto post = [&](const std::string& path, const TJson& body) {
    auto res = client->Post(path, body.dump(), "application/json");
    if (!res) throw std::runtime_error("no reply from " + path);
    return std::make_pair(res->status, res->body);
  };
  const auto logon = [&](const std::string& password) {
    return post("/api/v1/auth/UserLogin", {{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", password}});
  };

  EXPECT_EQ(post("/api/v1/auth/ResetPassword", {{"emailAddress", user.EMail}}), std::make_pair(200, std::string("{}")));
  // An address nobody has gets the same answer as a known one, so the reply does not tell which
  // addresses exist. The single mail counted below shows the difference behind it.
  EXPECT_EQ(post("/api/v1/auth/ResetPassword", {{"emailAddress", "nobody@example.com"}}),
            std::make_pair(200, std::string("{}")));
  const auto mails = OutboxMails(svc);
  ASSERT_EQ(mails.size(), 1u);
  const std::string& mail = mails[0];
  EXPECT_NE(mail.find("\r\nTo: " + user.FullName + " <" + user.EMail + ">\r\n"), std::string::npos) << mail;
  const size_t line = mail.find("\r\n    ");
  ASSERT_NE(line, std::string::npos) << mail;
  // The password stands alone on a line indented by four spaces; the 6 skips the line break and
  // the spaces. With line at 200 and the next break at 225 the length is 225 - 200 - 6 = 19.
  const std::string temp = mail.substr(line + 6, mail.find("\r\n", line + 6) - line - 6);
  ASSERT_EQ(temp.size(), 19u) << temp;

  const auto first = logon(temp);
  ASSERT_EQ(first.first, 200);
  const auto reply = Json::TryParse(first.second);
  ASSERT_TRUE(reply);
  const std::string due = Json::Str(*reply, "userInfo.nextChangeDate");
  ASSERT_EQ(due.size(), 19u) << first.second;
  // A date that is not in the future makes the change due at once. The clock is read after the
  // logon, so equal times pass.
  EXPECT_LE(due, LocalNow());
  EXPECT_EQ(logon(temp).first, 401);  // once only

  const TJson change = {{"eMailAddress", user.EMail}, {"oldPassword", temp}, {"newPassword", "chosen anew 1"}};
  // The temporary password no longer logs on, but the token from its one use still allows the
  // change, and it still serves as the old password.
  auto changed = client->Patch("/api/v1/auth/ChangePassword",
                               {{"Authorization", "Bearer " + Json::Str(*reply, "apiToken")}}, change.dump(),
                               "application/json");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200) << changed->body;

  const auto chosen = logon("chosen anew 1");
  ASSERT_EQ(chosen.first, 200);
  // With a password of the user's own choosing the member is absent altogether, not just empty.
  EXPECT_EQ(Json::Find(*Json::TryParse(chosen.second), "userInfo.nextChangeDate"), nullptr);
  EXPECT_EQ(logon(temp).first, 401);
  EXPECT_EQ(logon(user.Password).first, 401);
}

TEST(ServiceE2E, MisspeltMembersAreRefusedByNameAndOneDemoUsersPasswordIsDue) {
  TServiceFixture svc(TServiceOptions{false});
  httplib::Client http("127.0.0.1", svc.Port());
  const auto& user = svc.PlainUser();
  // Emailaddress differs from both accepted spellings in case alone; the service must refuse it
  // rather than match it loosely.
  auto misspelt = http.Post("/api/v1/auth/UserLogin",
                            TJson{{"appId", "a"}, {"Emailaddress", user.EMail}, {"password", user.Password}}.dump(),
                            "application/json");
  ASSERT_TRUE(misspelt);
  EXPECT_EQ(misspelt->status, 400);
  // The name stands in quotes inside a JSON string, so the raw body holds it with escaped quotes.
  EXPECT_NE(misspelt->body.find("\\\"Emailaddress\\\""), std::string::npos) << misspelt->body;

  std::vector<std::string> due;
  for (const auto& u : svc.Users()) {
    auto res = http.Post("/api/v1/auth/UserLogin", LogonBody(u), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << u.EMail;
    // Str gives an empty string when the member is absent, which is how the users with nothing due
    // are passed over.
    const std::string date = Json::Str(*Json::TryParse(res->body), "userInfo.nextChangeDate");
    if (!date.empty()) {
      EXPECT_LE(date, LocalNow()) << u.EMail;
      due.push_back(u.EMail);
    }
  }
  EXPECT_EQ(due, std::vector<std::string>{"site.office@northgate.example"});
}

}  // namespace
