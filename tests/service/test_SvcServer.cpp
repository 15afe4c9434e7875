// The HTTP(S) transport in-process: TLS with our certificate, kept-alive connections, and a
// pool that never leaves a connection waiting for a thread.

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

#include "SvcTestData.h"
#include "cls_SvcCert.h"
#include "cls_SvcServer.h"

namespace {

class RunningServer {
 public:
  explicit RunningServer(bool tls) {
    fService = std::make_unique<TSvcService>(TSvcDatabase::OpenExisting(SvcTestData::FreshCopy()));
    TSvcServerOptions options;
    if (tls) {
      fCert = SvcCert::MakeSelfSigned("127.0.0.1", TestSupport::NewTempDir("cert"));
      options.CertFile = fCert.CertFile;
      options.KeyFile = fCert.KeyFile;
    }
    fServer = std::make_unique<TSvcServer>(*fService, options);
    fThread = std::thread([this] { fServer->Run(); });
  }
  ~RunningServer() {
    fServer->Stop();
    fThread.join();
  }
  TSvcServer& Server() { return *fServer; }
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
    for (int i = 0; i < 30; ++i) {
      auto res = (i % 3 == 0) ? client.Post("/api/v1/auth/UserLogin", login, "application/json")
                              : client.Get("/api/v1/auth/ping");
      ASSERT_TRUE(res) << httplib::to_string(res.error());
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    }
  }
  EXPECT_EQ(running.Server().AcceptedConnections(), 1u);
}

TEST(SvcServer, ManyIdleKeptConnectionsDoNotStarveANewOne) {
  RunningServer running(false);
  const int port = running.Server().Port();
  std::vector<std::unique_ptr<httplib::Client>> idle;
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
  EXPECT_EQ(running.Server().AcceptedConnections(), 41u);
  idle.clear();
}

// The sockets of this process that the server accepted on its port.
std::vector<int> AcceptedSockets(int port) {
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
  ASSERT_EQ(accepted.size(), 1u);
  int noDelay = 0;
  socklen_t len = sizeof noDelay;
  ASSERT_EQ(::getsockopt(accepted[0], IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_EQ(noDelay, 1);
}

TEST(SvcServer, RefusesAnUnusableCertificateOrTakenPort) {
  auto service = std::make_unique<TSvcService>(TSvcDatabase::OpenExisting(SvcTestData::FreshCopy()));
  const std::string dir = TestSupport::NewTempDir("badcert");
  TSvcServerOptions options;
  options.CertFile = dir + "/missing.pem";
  options.KeyFile = dir + "/missing.key";
  EXPECT_THROW(TSvcServer(*service, options), std::runtime_error);
  options.KeyFile.clear();
  EXPECT_THROW(TSvcServer(*service, options), std::runtime_error);
  // A key that does not belong to the certificate.
  const auto a = SvcCert::MakeSelfSigned("127.0.0.1", dir + "/a");
  const auto b = SvcCert::MakeSelfSigned("127.0.0.1", dir + "/b");
  options.CertFile = a.CertFile;
  options.KeyFile = b.KeyFile;
  EXPECT_THROW(TSvcServer(*service, options), std::runtime_error);

  TSvcServer first(*service, {});
  TSvcServerOptions same;
  same.Port = first.Port();
  EXPECT_THROW(TSvcServer(*service, same), std::runtime_error);
}

TEST(SvcCert, MakesAKeyOnlyItsOwnerReadsAndRefusesOddHosts) {
  const std::string dir = TestSupport::NewTempDir("cert");
  const auto files = SvcCert::MakeSelfSigned("other.invalid", dir + "/sub");
  struct stat st{};
  ASSERT_EQ(::stat(files.KeyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(files.CertFile.c_str(), &st), 0);
  EXPECT_THROW(SvcCert::MakeSelfSigned("bad host/../x", dir), std::runtime_error);
  EXPECT_THROW(SvcCert::MakeSelfSigned("", dir), std::runtime_error);
}

}  // namespace
