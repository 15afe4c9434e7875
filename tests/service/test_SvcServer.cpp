// The HTTP(S) transport in-process: TLS with our certificate, kept-alive connections, and a
// pool that never leaves a connection waiting for a thread.

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <optional>
#include <poll.h>
#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "SvcTestData.h"
#include "cls_SvcCert.h"
#include "cls_SvcServer.h"

namespace {

// Runs a server on a thread of its own for the life of one test. The service is declared before
// the server that refers to it, so it is created first and destroyed last. The database is a fresh
// copy, which lets a test change users without affecting others.
class RunningServer {
 public:
  explicit RunningServer(bool tls, TSvcServerOptions options = {}) {
    fService = std::make_unique<TSvcService>(TSvcDatabase::OpenExisting(SvcTestData::FreshCopy()));
    if (tls) {
      fCert = SvcCert::MakeSelfSigned("127.0.0.1", TestSupport::NewTempDir("cert"));
      options.CertFile = fCert.CertFile;
      options.KeyFile = fCert.KeyFile;
    }
    // The server is complete before its thread starts. Tests read the port and connect straight
    // after construction, which works because the constructor already takes the port; a taken port
    // makes it throw.
    fServer = std::make_unique<TSvcServer>(*fService, options);
    fThread = std::thread([this] { fServer->Run(); });
  }
  // Stop makes Run return, and only then can the join finish; a thread destroyed without being
  // joined would end the process. One test stops the server itself beforehand, so a second Stop
  // must do no harm.
  ~RunningServer() {
    fServer->Stop();
    fThread.join();
  }
  TSvcServer& Server() { return *fServer; }
  TSvcService& Service() { return *fService; }
  // The certificate is self-signed, so a client that is to verify it takes the certificate itself
  // as its authority.
  std::string CaFile() const { return fCert.CertFile; }

 private:
  std::unique_ptr<TSvcService> fService;
  SvcCert::TCertFiles fCert;
  std::unique_ptr<TSvcServer> fServer;
  std::thread fThread;
};

TEST(SvcServer, KeepsOneTlsConnectionForManyRequests) {
  RunningServer running(true);
  EXPECT_TRUE(running.Server().Tls());
  EXPECT_EQ(running.Server().BaseUrl(), "https://127.0.0.1:" + std::to_string(running.Server().Port()));
  {
    httplib::SSLClient client("127.0.0.1", running.Server().Port());
    client.set_ca_cert_path(running.CaFile().c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const auto& user = SvcTestData::UserNamed("ann.baker@harrowfield.example");
    const std::string login =
        TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", user.Password}}.dump();
    // Every third request is a logon and the others are pings, 10 and 20 in all, so calls with and
    // without a body alternate on the one connection.
    for (int i = 0; i < 30; ++i) {
      auto res = (i % 3 == 0) ? client.Post("/api/v1/auth/UserLogin", login, "application/json")
                              : client.Get("/api/v1/auth/ping");
      ASSERT_TRUE(res) << httplib::to_string(res.error());
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    }
  }
  // A client that had been cut off would reconnect without a word, so the server's own count is
  // what proves that the connection was kept.
  EXPECT_EQ(running.Server().AcceptedConnections(), 1u);
}

TEST(SvcServer, ManyIdleKeptConnectionsDoNotStarveANewOne) {
  RunningServer running(false);
  const int port = running.Server().Port();
  std::vector<std::unique_ptr<httplib::Client>> idle;
  // Each client completes a ping first, so these are connections already served and kept open.
  // With one thread held per connection, a pool of fewer than 41 threads would have none left for
  // the late client.
  for (int i = 0; i < 40; ++i) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_read_timeout(30, 0);
    auto res = client->Get("/api/v1/auth/ping");
    ASSERT_TRUE(res) << i << ": " << httplib::to_string(res.error());
    idle.push_back(std::move(client));  // its connection stays open and idle
  }
  httplib::Client late("127.0.0.1", port);
  late.set_read_timeout(30, 0);
  auto res = late.Get("/api/v1/auth/ping");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // The 40 idle connections and the late one; a higher count would mean that some client had to
  // reconnect.
  EXPECT_EQ(running.Server().AcceptedConnections(), 41u);
  idle.clear();
}

// The sockets of this process that the server accepted on its port.
std::vector<int> AcceptedSockets(int port) {
  // Goes through the process's descriptors in /proc, so it is tied to Linux. The client's end
  // lives in the same process but has another local port, and SO_ACCEPTCONN sorts out the
  // listening socket, which shares the server's port. Descriptors that are not IPv4 sockets are
  // skipped.
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename());
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) continue;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) != 0) continue;
    if (ntohs(addr.sin_port) == port && !listening) fds.push_back(fd);
  }
  return fds;
}

TEST(SvcServer, AnswersWithoutNagleDelay) {
  RunningServer running(false);
  httplib::Client client("127.0.0.1", running.Server().Port());
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/api/v1/auth/ping"));
  const auto accepted = AcceptedSockets(running.Server().Port());
  // The kept-alive client is still connected, so there is exactly one socket whose option can be
  // read.
  ASSERT_EQ(accepted.size(), 1u);
  int noDelay = 0;
  socklen_t len = sizeof noDelay;
  ASSERT_EQ(::getsockopt(accepted[0], IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_EQ(noDelay, 1);
}

// The constructor itself must throw in all these cases, so that no server starts that could not
// serve.
TEST(SvcServer, RefusesAnUnusableCertificateOrTakenPort) {
  auto service = std::make_unique<TSvcService>(TSvcDatabase::OpenExisting(SvcTestData::FreshCopy()));
  const std::string dir = TestSupport::NewTempDir("badcert");
  TSvcServerOptions options;
  options.CertFile = dir + "/missing.pem";
  options.KeyFile = dir + "/missing.key";
  EXPECT_THROW(TSvcServer(*service, options), std::runtime_error);
  // Now a certificate without a key: half a TLS setting is an error and must not fall back to
  // plain HTTP.
  options.KeyFile.clear();
  EXPECT_THROW(TSvcServer(*service, options), std::runtime_error);
  // A key that does not belong to the certificate.
  const auto a = SvcCert::MakeSelfSigned("127.0.0.1", dir + "/a");
  const auto b = SvcCert::MakeSelfSigned("127.0.0.1", dir + "/b");
  // Both files are valid by themselves; only the pairing is wrong.
  options.CertFile = a.CertFile;
  options.KeyFile = b.KeyFile;
  EXPECT_THROW(TSvcServer(*service, options), std::runtime_error);

  // This server holds its port without Run having been called, so the clash shows up when the
  // second one is constructed.
  TSvcServer first(*service, {});
  TSvcServerOptions same;
  same.Port = first.Port();
  EXPECT_THROW(TSvcServer(*service, same), std::runtime_error);
}

TEST(SvcCert, MakesAKeyOnlyItsOwnerReadsAndRefusesOddHosts) {
  const std::string dir = TestSupport::NewTempDir("cert");
  // The subdirectory is not made by the test, so the call has to create it.
  const auto files = SvcCert::MakeSelfSigned("other.invalid", dir + "/sub");
  struct stat st{};
  ASSERT_EQ(::stat(files.KeyFile.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(files.CertFile.c_str(), &st), 0);
  EXPECT_THROW(SvcCert::MakeSelfSigned("bad host/../x", dir), std::runtime_error);
  EXPECT_THROW(SvcCert::MakeSelfSigned("", dir), std::runtime_error);
}

}  // namespace

namespace {

// Whether a TLS handshake with the given protocol and TLS 1.2 suites succeeds; the suite agreed.
std::optional<std::string> Handshake(int port, int version, const char* ciphers) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // The same minimum and maximum pin the handshake to one protocol version, so success cannot come
  // from another. Level 0 lets the client offer old protocols and suites that OpenSSL would
  // otherwise hold back, so a refusal comes from the server. Without a list of suites the
  // library's default applies.
  SSL_CTX_set_min_proto_version(ctx, version);
  SSL_CTX_set_max_proto_version(ctx, version);
  SSL_CTX_set_security_level(ctx, 0);
  if (ciphers) SSL_CTX_set_cipher_list(ctx, ciphers);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::optional<std::string> agreed;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // The name is copied into a string before the SSL object is freed. No certificate check is set
    // up, as only the agreed protocol and suite matter here.
    if (SSL_connect(ssl) == 1) agreed = SSL_get_cipher_name(ssl);
    SSL_free(ssl);
  }
  ::close(fd);
  SSL_CTX_free(ctx);
  return agreed;
}

// A TLS 1.3 handshake offering one suite; the suite agreed.
std::optional<std::string> Handshake13(int port, const char* suite) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  // TLS 1.3 suites have a setting of their own, which the cipher list used in Handshake does not
  // touch. With 1.3 as the minimum there is no older protocol to fall back on.
  SSL_CTX_set_ciphersuites(ctx, suite);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::optional<std::string> agreed;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) agreed = SSL_get_cipher_name(ssl);
    SSL_free(ssl);
  }
  ::close(fd);
  SSL_CTX_free(ctx);
  return agreed;
}

// Each suite is offered alone, so success or failure tells about that suite. The refused ones use
// CBC, lack an ephemeral key exchange, or both; AES128-GCM-SHA256, for example, has a modern
// cipher but no forward secrecy.
TEST(SvcServer, OffersOnlyForwardSecretAeadSuitesForTls12AndKeepsTls13) {
  RunningServer running(true);
  const int port = running.Server().Port();
  // The certificate's key is an EC key: the ECDSA suites are the ones it could agree.
  for (const char* refused : {"ECDHE-ECDSA-AES128-SHA", "ECDHE-ECDSA-AES256-SHA", "ECDHE-ECDSA-AES128-SHA256",
                              "ECDHE-ECDSA-AES256-SHA384", "AES128-GCM-SHA256", "AES128-SHA"})
    EXPECT_FALSE(Handshake(port, TLS1_2_VERSION, refused)) << refused;
  for (const char* taken : {"ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES256-GCM-SHA384",
                            "ECDHE-ECDSA-CHACHA20-POLY1305"})
    EXPECT_EQ(Handshake(port, TLS1_2_VERSION, taken).value_or("none"), taken);
  const auto any12 = Handshake(port, TLS1_2_VERSION, nullptr);
  ASSERT_TRUE(any12);
  // With the client's default list the server may choose, and its choice must still have an
  // ephemeral key exchange.
  EXPECT_EQ(any12->rfind("ECDHE-", 0), 0u) << *any12;
  EXPECT_TRUE(Handshake(port, TLS1_3_VERSION, nullptr));
  EXPECT_FALSE(Handshake(port, TLS1_1_VERSION, nullptr));
}

}  // namespace

namespace {

using TClock = std::chrono::steady_clock;

// A plain loopback connection that sends what it is given, for peers that misbehave.
class TPeer {
 public:
  explicit TPeer(int port) {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  }
  ~TPeer() { ::close(fFd); }
  // Each object closes its descriptor, so a copy would close the same one a second time.
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;
  // The server may have hung up already. MSG_NOSIGNAL keeps that from ending the process with
  // SIGPIPE, and the failed send is ignored because Closed reports the state.
  void Send(const std::string& data) { (void)::send(fFd, data.data(), data.size(), MSG_NOSIGNAL); }
  // True when the server has closed the connection (reading whatever it sent before).
  bool Closed(int waitMs) {
    // The loop body runs at least once, so even a wait of 0 polls for up to 20 ms. A result of 0
    // from recv is an orderly close and a negative one a reset; both count as closed. Data that
    // arrives is thrown away.
    const auto deadline = TClock::now() + std::chrono::milliseconds(waitMs);
    do {
      pollfd p{fFd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buf[4096];
        if (::recv(fFd, buf, sizeof buf, 0) <= 0) return true;
      }
    } while (TClock::now() < deadline);
    return false;
  }

 private:
  int fFd = -1;
};

// The directory iterator's own descriptor is counted too. It is there at each call, so only the
// difference between two counts has a meaning.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// However steadily a peer sends, its request must have arrived within the time given; the
// idle time-out alone would keep it for ever.
TEST(SvcServer, DropsAPeerWhoseRequestTricklesPastItsTime) {
  TSvcServerOptions options;
  options.RequestSeconds = 1;
  RunningServer running(false, options);
  TPeer trickler(running.Server().Port());
  const auto start = TClock::now();
  // The blank line that ends the headers is missing, so the request stays incomplete.
  trickler.Send("GET /api/v1/auth/ping HTTP/1.1\r\nHost: x\r\n");
  bool closed = false;
  while (!closed && TClock::now() - start < std::chrono::seconds(5)) {
    trickler.Send("X");  // well inside the idle time-out each time
    closed = trickler.Closed(300);
  }
  EXPECT_TRUE(closed);
  // The limit is 1 second; the rest allows for the server's timing and for the 300 ms between two
  // bytes.
  EXPECT_LT(TClock::now() - start, std::chrono::milliseconds(2500));
}

// Past the cap the connections that waited longest for a request make room for new ones.
TEST(SvcServer, MakesRoomPastTheCapByDroppingTheLongestWaiting) {
  TSvcServerOptions options;
  options.MaxConnections = 20;
  RunningServer running(false, options);
  const int port = running.Server().Port();
  std::vector<std::unique_ptr<TPeer>> peers;
  for (int i = 0; i < 30; ++i) {
    peers.push_back(std::make_unique<TPeer>(port));
    // Odd peers have begun a request and even ones have sent nothing; both count as waiting, so
    // half a request does not protect a connection.
    if (i % 2) peers.back()->Send("GET /api/v1/auth/ping HTTP/1.1\r\n");  // half-sent
    // Taken in one after the other, so that the order of arrival is known.
    const auto deadline = TClock::now() + std::chrono::seconds(5);
    while (running.Server().AcceptedConnections() < size_t(i + 1) && TClock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(running.Server().AcceptedConnections(), size_t(i + 1));
  }
  httplib::Client late("127.0.0.1", port);
  late.set_read_timeout(2, 0);
  auto res = late.Get("/api/v1/auth/ping");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // 30 peers and the late client make 31 connections, 11 more than the cap of 20. So the first
  // eleven, 0 to 10, must be gone and the other nineteen still open.
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(peers[i]->Closed(1000)) << i;
  for (int i = 11; i < 30; ++i) EXPECT_FALSE(peers[i]->Closed(0)) << i;
}

// The password hash of a logon runs on a worker: eight clients failing to log on hold up
// neither the connections nor another client's calls.
TEST(SvcServer, SlowLogonsFromEightClientsDoNotDelayOtherCalls) {
  RunningServer running(false);
  const auto& user = SvcTestData::UserNamed("ann.baker@harrowfield.example");
  // Raises the cost of this user's hash in the test's own copy of the database, before any client
  // connects, so that one logon takes a measurable time.
  running.Service().Db().Prepare("UPDATE users SET pw_iterations = 400000 WHERE email = ?").BindAll(user.EMail).Run();
  const int port = running.Server().Port();
  const std::string wrong = TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", "wrong"}}.dump();
  httplib::Client probe("127.0.0.1", port);
  probe.set_read_timeout(60, 0);  // a dear hash is slow in a sanitizer build
  auto start = TClock::now();
  auto first = probe.Post("/api/v1/auth/UserLogin", wrong, "application/json");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 401);
  const auto oneHash = TClock::now() - start;
  // If a hash were quicker than this, normal scheduling delays could blur the comparison with half
  // a hash at the end.
  ASSERT_GT(oneHash, std::chrono::milliseconds(40));

  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(30, 0);
      while (!stop) {
        auto res = client.Post("/api/v1/auth/UserLogin", wrong, "application/json");
        if (res && res->status == 401) ++refused;
      }
    });
  TClock::duration slowest{};
  for (int i = 0; i < 20; ++i) {
    start = TClock::now();
    auto res = probe.Get("/api/v1/auth/ping");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    slowest = std::max(slowest, TClock::now() - start);
    // Twenty pauses of an eighth spread the pings over at least two and a half hash times, so they
    // fall at different moments of the logons.
    std::this_thread::sleep_for(oneHash / 8);
  }
  stop = true;
  for (auto& t : clients) t.join();
  // Shows that the logons really were being worked on while the pings were timed.
  EXPECT_GE(refused.load(), 8);
  // A ping queued behind a hash could wait for nearly the whole of it, so staying under half shows
  // that the hashing does not block other calls.
  EXPECT_LT(slowest, oneHash / 2);
}

// A body may come compressed; it is decoded, and the limit holds for what it decodes to.
TEST(SvcServer, DecodesACompressedBody) {
  RunningServer running(false);
  const auto& user = SvcTestData::UserNamed("ann.baker@harrowfield.example");
  const std::string plain = TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", user.Password}}.dump();
  std::string packed;
  httplib::detail::gzip_compressor gzip;
  // The body is packed by hand so that the test sets the Content-Encoding header itself. The
  // argument true marks the last piece and completes the gzip stream.
  ASSERT_TRUE(gzip.compress(plain.data(), plain.size(), true, [&](const char* d, size_t n) {
    packed.append(d, n);
    return true;
  }));
  httplib::Client client("127.0.0.1", running.Server().Port());
  auto res = client.Post("/api/v1/auth/UserLogin", {{"Content-Encoding", "gzip"}}, packed, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Half the stream is damaged input and gets 400; the encoding "br" is one the server does not
  // take and gets 415.
  res = client.Post("/api/v1/auth/UserLogin", {{"Content-Encoding", "gzip"}}, packed.substr(0, packed.size() / 2),
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  res = client.Post("/api/v1/auth/UserLogin", {{"Content-Encoding", "br"}}, plain, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 415);
}

// Stopping lets a call under way finish, answers it, and leaves no descriptor open.
TEST(SvcServer, StopsAfterTheCallsUnderWayAndClosesEverything) {
  // Counted before the server, its database copy and the client exist, so the count after the
  // block must come back to this number.
  const size_t before = OpenDescriptors();
  {
    RunningServer running(false);
    const auto& user = SvcTestData::UserNamed("ann.baker@harrowfield.example");
    // The expensive hash keeps the logon running long enough for Stop to arrive in the middle of
    // it.
    running.Service().Db().Prepare("UPDATE users SET pw_iterations = 400000 WHERE email = ?").BindAll(user.EMail).Run();
    const int port = running.Server().Port();
    std::optional<int> status;
    std::thread caller([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60, 0);
      auto res = client.Post("/api/v1/auth/UserLogin",
                             TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", "wrong"}}.dump(),
                             "application/json");
      if (res) status = res->status;
    });
    while (running.Server().ActiveRequests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Called only once a request is under way. Stop must not return before that request is
    // finished, which is why the next line can expect 0 without waiting.
    running.Server().Stop();
    EXPECT_EQ(running.Server().ActiveRequests(), 0);
    // The caller's thread writes status, so it must have ended before status is read. The expected
    // 401 is the ordinary answer, which shows that the call was completed and not cut off.
    caller.join();
    EXPECT_EQ(status, 401);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Over TLS too a body too large is refused, whether announced or found as it arrives, and the
// client that sent it whole reads the refusal.
TEST(SvcServer, RefusesABodyTooLargeOverTls) {
  RunningServer running(true);
  httplib::SSLClient client("127.0.0.1", running.Server().Port());
  client.set_ca_cert_path(running.CaFile().c_str());
  client.enable_server_certificate_verification(true);
  // 2u << 20 is 2097152 bytes, 2 MiB, sent with its length announced.
  auto res = client.Post("/api/v1/auth/UserLogin", std::string(2u << 20, ' '), "application/json");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->get_header_value("Connection"), "close");
  EXPECT_EQ(Json::Str(Json::TryParse(res->body).value_or(TJson()), "message"), "The body is too large");
  // Sent in chunks, with no length announced.
  size_t left = 2u << 20;
  res = client.Post(
      "/api/v1/auth/UserLogin",
      [&](size_t, httplib::DataSink& sink) {
        const std::string piece(std::min<size_t>(left, 65536), ' ');
        left -= piece.size();
        if (!piece.empty()) sink.write(piece.data(), piece.size());
        if (left == 0) sink.done();
        return true;
      },
      "application/json");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 413);
  // The service goes on.
  res = client.Get("/api/v1/auth/ping");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST(SvcServer, RefusesTls10AndTls11AndTakesEveryTls13Suite) {
  RunningServer running(true);
  const int port = running.Server().Port();
  EXPECT_FALSE(Handshake(port, TLS1_VERSION, nullptr));
  EXPECT_FALSE(Handshake(port, TLS1_1_VERSION, nullptr));
  EXPECT_FALSE(Handshake(port, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA"));
  // Each suite is offered alone, so the agreed name can only be that suite, or "none" if the
  // handshake fails.
  for (const char* suite : {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"})
    EXPECT_EQ(Handshake13(port, suite).value_or("none"), suite);
}

}  // namespace
