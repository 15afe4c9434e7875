// Reply classification: the raw bytes of an HTTP reply (status line, headers, a gzip or plain
// body in any character set) served on loopback to a web-API request, so the client's own
// path runs whole: curl reads it, the request classifies it and runs its callbacks. However
// broken the reply, CallApi returns, ends with OnComplete exactly once, and a reply goes to
// exactly one of success, HTML page or error.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzCheck.h"
#include "cls_HttpClient.h"
#include "cls_HttpDataRequest.h"

namespace {

// Answers each connection with the current reply, then closes it.
class TReplyServer {
 public:
  TReplyServer() {
    fListen = socket(AF_INET, SOCK_STREAM, 0);
    FUZZ_CHECK(fListen >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(bind(fListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    FUZZ_CHECK(listen(fListen, 16) == 0);
    socklen_t len = sizeof addr;
    getsockname(fListen, reinterpret_cast<sockaddr*>(&addr), &len);
    Port = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }
  void SetReply(std::string reply) {
    std::lock_guard lock(fMutex);
    fReply = std::move(reply);
  }
  int Port = 0;

 private:
  void Serve() {
    while (true) {
      const int fd = accept(fListen, nullptr, nullptr);
      if (fd < 0) continue;
      timeval tv{2, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string reply;
      {
        std::lock_guard lock(fMutex);
        reply = fReply;
      }
      for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      while (recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      close(fd);
    }
  }
  int fListen = -1;
  std::mutex fMutex;
  std::string fReply;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TReplyServer server;
  static auto client = [] {
    auto c = std::make_shared<THttpClient>();
    c->ConnectTimeoutSeconds = 5;
    c->StallTimeoutMs = 5000;
    return c;
  }();
  server.SetReply(std::string(reinterpret_cast<const char*>(data), size));

  THttpDataRequest request(client);
  request.RequestType = rtGet;
  request.ApiUrl = "http://127.0.0.1:" + std::to_string(server.Port) + "/api/v1/fuzz/Reply";
  int outcomes = 0, completions = 0;
  request.OnSuccess = [&](THttpDataRequest&, TJson* json) {
    ++outcomes;
    if (json) FUZZ_CHECK(json->is_object());
  };
  request.OnHtmlPage = [&](THttpDataRequest&, const std::string& html) {
    ++outcomes;
    FUZZ_CHECK(!html.empty() && html.front() == '<');
  };
  request.OnError = [&](THttpDataRequest&, const EApiError& e) {
    ++outcomes;
    if (const auto* http = dynamic_cast<const EHttpProtocolError*>(&e))
      FUZZ_CHECK(http->ErrorCode < 200 || http->ErrorCode > 299);
  };
  request.OnKeyUpdate = [&](THttpDataRequest&, const std::string&) {};
  request.OnComplete = [&](THttpDataRequest&) { ++completions; };
  request.CallApi();
  FUZZ_CHECK(outcomes == 1);
  FUZZ_CHECK(completions == 1);
  return 0;
}
