// The orvex-service program under hostile peers on loopback: deep and huge bodies, crowds of
// idle and slow connections, floods of headers. Each test watches the service's own memory
// (its resident set from /proc) and checks that an ordinary client is still answered.

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ServiceFixture.h"
#include "cls_Json.h"

namespace {

using TClock = std::chrono::steady_clock;

TServiceOptions PlainHttp() {
  TServiceOptions options;
  options.Tls = false;
  return options;
}

// The service's resident memory in KiB.
long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The service's peak resident memory in KiB: what it held at its worst, even for a moment.
long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A raw loopback connection; closed with the object.
class TRawConnection {
 public:
  explicit TRawConnection(int port) {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fFd);
      fFd = -1;
    }
  }
  ~TRawConnection() {
    if (fFd >= 0) ::close(fFd);
  }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  bool Ok() const { return fFd >= 0; }
  bool Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fFd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  bool Readable(int timeoutMs) const {
    pollfd p{fFd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
  }
  // What arrives until the peer closes or nothing comes for the time given.
  std::string Receive(int timeoutMs) {
    std::string got;
    char buf[4096];
    while (Readable(timeoutMs)) {
      const ssize_t n = ::recv(fFd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // True when the peer closed the connection within the time given.
  bool ClosedByPeer(int timeoutMs) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (TClock::now() < deadline) {
      pollfd p{fFd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fFd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
    return false;
  }

 private:
  int fFd = -1;
};

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string Logon(httplib::Client& client, const TServiceFixture::TUser& user) {
  auto res = client.Post("/api/v1/auth/UserLogin",
                         TJson{{"appId", "a"}, {"eMailAddress", user.EMail}, {"password", user.Password}}.dump(),
                         "application/json");
  EXPECT_TRUE(res);
  if (!res) return {};
  EXPECT_EQ(res->status, 200);
  return Json::Str(Json::TryParse(res->body).value_or(TJson()), "apiToken");
}

// An ordinary client's ping; the time it took, or nullopt when it failed.
std::optional<std::chrono::milliseconds> TimedPing(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(3, 0);
  client.set_read_timeout(3, 0);
  const auto start = TClock::now();
  auto res = client.Get("/api/v1/auth/ping");
  if (!res || res->status != 200) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
}

TEST(ServiceHostile, RefusesAJsonBodyNestedTooDeeplyAndKeepsServing) {
  TServiceFixture svc(PlainHttp());
  httplib::Client client("127.0.0.1", svc.Port());
  const std::string token = Logon(client, svc.PlainUser());
  const httplib::Headers auth{{"Authorization", "Bearer " + token}};
  // Deep inside a member the settings call takes, and as the whole body.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const std::string& body : {"{\"pdfConfig\":{\"userPassword\":" + deep + "}}", deep}) {
    auto res = client.Patch("/api/v1/app-config/UpdateAppSettings", auth, body, "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 400);
  }
  // Just inside the cap is parsed (and then refused for what it is, not for its depth).
  const std::string fine = "{\"x\":" + std::string(255, '[') + std::string(255, ']') + "}";
  auto res = client.Patch("/api/v1/app-config/UpdateAppSettings", auth, fine, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_TRUE(TimedPing(svc.Port()));
}

TEST(ServiceHostile, RefusesAHugeBodyWithoutKeepingItsMemory) {
  TServiceFixture svc(PlainHttp());
  ASSERT_TRUE(TimedPing(svc.Port()));
  const long before = RssKiB(svc.Pid());
  ASSERT_GT(before, 0);
  {
    // 16 MB of "[" with its length declared, no logon.
    httplib::Client client("127.0.0.1", svc.Port());
    auto res = client.Post("/api/v1/auth/UserLogin", std::string(16u << 20, '['), "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 413);
  }
  {
    // One byte past the ordinary limit, by its declared length.
    httplib::Client client("127.0.0.1", svc.Port());
    auto res = client.Post("/api/v1/auth/UserLogin", std::string((1u << 20) + 1, ' '), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
  }
  {
    // A chunked body that would run to 160 MB: reading stops at the limit and the service
    // answers before the sender is done.
    TRawConnection raw(svc.Port());
    ASSERT_TRUE(raw.Ok());
    ASSERT_TRUE(raw.Send("POST /api/v1/auth/UserLogin HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(0x100000, '[') + "\r\n";
    std::string reply;
    for (int i = 0; i < 160 && reply.empty(); ++i) {
      if (!raw.Send(chunk)) break;
      if (raw.Readable(0)) reply = raw.Receive(2000);
    }
    if (reply.empty()) reply = raw.Receive(2000);
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 413 Payload Too Large");
  }
  ASSERT_TRUE(TimedPing(svc.Port()));
  // None of it stays: the bodies were 16 and 160 MB, each would have grown to gigabytes.
  EXPECT_LT(RssKiB(svc.Pid()) - before, 32 * 1024);
}

TEST(ServiceHostile, RefusesACompressedBodyThatExpandsPastTheLimit) {
  TServiceFixture svc(PlainHttp());
  // 64 MB of spaces, gzip-compressed to a few tens of kilobytes.
  std::string packed;
  httplib::detail::gzip_compressor gzip;
  const std::string plain(1u << 20, ' ');
  for (int i = 0; i < 64; ++i)
    ASSERT_TRUE(gzip.compress(plain.data(), plain.size(), i == 63, [&](const char* d, size_t n) {
      packed.append(d, n);
      return true;
    }));
  ASSERT_LT(packed.size(), 1u << 20);
  httplib::Client client("127.0.0.1", svc.Port());
  auto res = client.Post("/api/v1/auth/UserLogin", {{"Content-Encoding", "gzip"}}, packed, "application/json");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 413);
}

TEST(ServiceHostile, RefusesARequestWithTooManyHeaders) {
  TServiceFixture svc(PlainHttp());
  TRawConnection raw(svc.Port());
  ASSERT_TRUE(raw.Ok());
  std::string request = "GET /api/v1/auth/ping HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 1000; ++i) request += "X-H" + std::to_string(i) + ": v\r\n";
  ASSERT_TRUE(raw.Send(request + "\r\n"));
  EXPECT_EQ(StatusLine(raw.Receive(3000)), "HTTP/1.1 431 Request Header Fields Too Large");
}

TEST(ServiceHostile, AnswersAnOrdinaryClientWhile600IdleAndSlowPeersHoldConnections) {
  TServiceFixture svc(PlainHttp());
  std::vector<std::unique_ptr<TRawConnection>> idle, slow;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<TRawConnection>(svc.Port()));
    ASSERT_TRUE(idle.back()->Ok()) << i;
    slow.push_back(std::make_unique<TRawConnection>(svc.Port()));
    ASSERT_TRUE(slow.back()->Ok()) << i;
    ASSERT_TRUE(slow.back()->Send("GET /api/v1/auth/ping HTTP/1.1\r\nHost: x\r\n"));
  }
  // Over three seconds the slow ones send a byte of a header each second; meanwhile an
  // ordinary client asks again and again and is answered within a second each time.
  for (int second = 0; second < 3; ++second) {
    for (auto& s : slow) s->Send("X");
    const auto took = TimedPing(svc.Port());
    ASSERT_TRUE(took) << "second " << second;
    EXPECT_LT(took->count(), 1000) << "second " << second;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  // The idle ones are dropped after the short time-out, not kept for minutes.
  EXPECT_TRUE(idle.front()->ClosedByPeer(8000));
  EXPECT_TRUE(idle.back()->ClosedByPeer(2000));
}

// Request lines and headers are held in a small, fixed amount of memory while they arrive:
// a flood is refused long before it is whole, and the service never holds more of it.
TEST(ServiceHostile, RefusesAHeaderFloodWhileItArrivesWithoutHoldingIt) {
  TServiceFixture svc(PlainHttp());
  ASSERT_TRUE(TimedPing(svc.Port()));
  const long peakBefore = PeakKiB(svc.Pid());
  ASSERT_GT(peakBefore, 0);
  struct TCase {
    const char* Name;
    std::function<std::string(int)> Piece;  // the i-th piece of the flood
    int Pieces;
  };
  const TCase cases[] = {
      {"a million headers", [](int i) { return "X-H" + std::to_string(i) + ": v\r\n"; }, 1000000},
      {"one header line of 64 MB", [](int i) { return i == 0 ? std::string("X-Long: ") : std::string(65536, 'a'); },
       1024},
      {"a request line of 64 MB", [](int) { return std::string(65536, 'a'); }, 1024},
  };
  for (const auto& c : cases) {
    TRawConnection raw(svc.Port());
    ASSERT_TRUE(raw.Ok());
    const bool requestLine = std::string(c.Name).find("request line") != std::string::npos;
    ASSERT_TRUE(raw.Send(requestLine ? "GET /api/v1/auth/ping?x=" : "GET /api/v1/auth/ping HTTP/1.1\r\nHost: x\r\n"));
    int sent = 0;
    std::string batch;
    for (int i = 0; i < c.Pieces; ++i) {
      batch += c.Piece(i);
      if (batch.size() < 65536 && i + 1 < c.Pieces) continue;
      if (!raw.Send(batch) || raw.Readable(0)) break;
      sent = i + 1;
      batch.clear();
    }
    // Refused after a small part of it, with the fitting status, and the connection closed.
    EXPECT_LT(sent, c.Pieces) << c.Name;
    const std::string reply = raw.Receive(3000);
    EXPECT_EQ(StatusLine(reply).substr(0, 12), requestLine ? "HTTP/1.1 414" : "HTTP/1.1 431") << c.Name;
    EXPECT_TRUE(raw.ClosedByPeer(3000)) << c.Name;
  }
  ASSERT_TRUE(TimedPing(svc.Port()));
  EXPECT_LT(PeakKiB(svc.Pid()) - peakBefore, 8 * 1024);
}

// A body announced larger than the call takes is refused before a byte of it is read.
TEST(ServiceHostile, RefusesAnAnnouncedBodyTooLargeAtOnce) {
  TServiceFixture svc(PlainHttp());
  struct TCase {
    std::string Length, Extra;
    bool ByTheLibrary = false;  // refused by the HTTP library itself, with a body of its own
  };
  const TCase cases[] = {
      {"1048577", ""},                             // one byte past the ordinary limit
      {"1000000000000", ""},                       // a terabyte
      {"2000000", "Expect: 100-continue\r\n"},   // no "100 Continue" invites it
      {"99999999999999999999999999", "", true},    // past any number
  };
  for (const auto& c : cases) {
    TRawConnection raw(svc.Port());
    ASSERT_TRUE(raw.Ok());
    ASSERT_TRUE(raw.Send("POST /api/v1/auth/UserLogin HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         "Content-Length: " + c.Length + "\r\n" + c.Extra + "\r\n"));
    // Nothing of the body was sent: the answer comes at once all the same.
    ASSERT_TRUE(raw.Readable(1000)) << c.Length;
    const std::string reply = raw.Receive(500);
    EXPECT_NE(reply.find("Connection: close"), std::string::npos);
    if (c.ByTheLibrary) {
      EXPECT_EQ(StatusLine(reply).substr(0, 12), "HTTP/1.1 413");
      continue;
    }
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 413 Payload Too Large") << c.Length;
    const auto body = Json::TryParse(reply.substr(reply.find("\r\n\r\n") + 4));
    ASSERT_TRUE(body) << reply;
    EXPECT_EQ(Json::Str(*body, "message"), "The body is too large");
  }
  ASSERT_TRUE(TimedPing(svc.Port()));
}

TEST(ServiceHostile, KeepsItsPeakMemoryWhileRefusingA160MbChunkedBody) {
  TServiceFixture svc(PlainHttp());
  ASSERT_TRUE(TimedPing(svc.Port()));
  const long peakBefore = PeakKiB(svc.Pid());
  TRawConnection raw(svc.Port());
  ASSERT_TRUE(raw.Ok());
  ASSERT_TRUE(raw.Send("POST /api/v1/auth/UserLogin HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk = "100000\r\n" + std::string(0x100000, '[') + "\r\n";
  int sent = 0;
  for (; sent < 160 && !raw.Readable(0); ++sent)
    if (!raw.Send(chunk)) break;
  EXPECT_EQ(StatusLine(raw.Receive(1000)), "HTTP/1.1 413 Payload Too Large");
  // Refused soon after the limit of 1 MB, not at the end of the 160.
  EXPECT_LT(sent, 80);
  ASSERT_TRUE(TimedPing(svc.Port()));
  EXPECT_LT(PeakKiB(svc.Pid()) - peakBefore, 16 * 1024);
}

// More peers than the connection cap, half of them idle and half sending a byte a second:
// the ones that waited longest make room, and an ordinary client is answered at once.
TEST(ServiceHostile, Answers600IdleAnd600SlowPeersAndAnOrdinaryClient) {
  TServiceFixture svc(PlainHttp());
  std::vector<std::unique_ptr<TRawConnection>> idle, slow;
  for (int i = 0; i < 600; ++i) {
    idle.push_back(std::make_unique<TRawConnection>(svc.Port()));
    ASSERT_TRUE(idle.back()->Ok()) << i;
    slow.push_back(std::make_unique<TRawConnection>(svc.Port()));
    ASSERT_TRUE(slow.back()->Ok()) << i;
    slow.back()->Send("GET /api/v1/auth/ping HTTP/1.1\r\nHost: x\r\n");
  }
  for (int second = 0; second < 4; ++second) {
    for (auto& s : slow) s->Send("X");
    const auto took = TimedPing(svc.Port());
    ASSERT_TRUE(took) << "second " << second;
    EXPECT_LT(took->count(), 1000) << "second " << second;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  // The first peers were dropped to make room; and a slow one, however steadily it sends,
  // is dropped when its request has not arrived in time (ten seconds).
  EXPECT_TRUE(idle.front()->ClosedByPeer(100));
  const auto start = TClock::now();
  bool closed = false;
  while (!closed && TClock::now() - start < std::chrono::seconds(12)) {
    slow.back()->Send("X");
    closed = slow.back()->ClosedByPeer(500);
  }
  EXPECT_TRUE(closed);
}

}  // namespace
