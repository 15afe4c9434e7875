#include "cls_SvcServer.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <sys/socket.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cls_SvcService.h"

namespace {

// cpp-httplib's pool has a fixed number of threads, and a connection holds its thread for
// as long as it lasts, idle or not: a client with more open connections than threads would
// wait. This pool grows a thread whenever no idle one is there, up to the connection cap;
// at the cap the accepting thread waits here until a connection ends, so further peers wait
// in the kernel's queue instead of taking memory. The short time-outs bound the wait.
class TGrowingPool : public httplib::TaskQueue {
 public:
  TGrowingPool(size_t limit, std::atomic<size_t>& accepted) : fLimit(limit), fAccepted(accepted) {}

  void enqueue(std::function<void()> fn) override {
    ++fAccepted;
    std::unique_lock<std::mutex> lock(fMutex);
    fRoom.wait(lock, [this] { return fStop || fBusy + fJobs.size() < fLimit; });
    fJobs.push_back(std::move(fn));
    if (fJobs.size() > fIdle && fThreads.size() < fLimit) fThreads.emplace_back([this] { Work(); });
    fCond.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fStop = true;
    }
    fCond.notify_all();
    fRoom.notify_all();
    for (auto& t : fThreads) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(fMutex);
        ++fIdle;
        fCond.wait(lock, [this] { return fStop || !fJobs.empty(); });
        --fIdle;
        if (fJobs.empty()) return;
        job = std::move(fJobs.front());
        fJobs.pop_front();
        ++fBusy;
      }
      job();
      {
        std::lock_guard<std::mutex> lock(fMutex);
        --fBusy;
      }
      fRoom.notify_one();
    }
  }

  const size_t fLimit;
  std::atomic<size_t>& fAccepted;
  std::mutex fMutex;
  std::condition_variable fCond;
  std::condition_variable fRoom;
  size_t fBusy = 0;
  std::deque<std::function<void()>> fJobs;
  std::vector<std::thread> fThreads;
  size_t fIdle = 0;
  bool fStop = false;
};

// The library listens with a backlog of 5: a burst of peers overflows it, and a connection
// whose opening is dropped is retried by its sender only a second later. This reaches the
// listening socket to widen the backlog once it is bound.
template <class TBase>
class TListening : public TBase {
 public:
  using TBase::TBase;
  void WidenBacklog(int backlog) {
    const auto sock = this->svr_sock_.load();
    if (sock != INVALID_SOCKET) ::listen(sock, backlog);
  }
};

const char* const kJsonType = "application/json; charset=utf-8";

}  // namespace

TSvcServer::TSvcServer(TSvcService& service, const TSvcServerOptions& options) : fService(service) {
  // A peer that closes early must not end the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  fTls = !options.CertFile.empty() || !options.KeyFile.empty();
  if (fTls) {
    if (options.CertFile.empty() || options.KeyFile.empty())
      throw std::runtime_error("TLS needs both a certificate (--cert) and a key (--key)");
    auto server = std::make_unique<TListening<httplib::SSLServer>>(options.CertFile.c_str(), options.KeyFile.c_str());
    if (!server->is_valid())
      throw std::runtime_error("cannot use the certificate " + options.CertFile + " with the key " +
                               options.KeyFile);
    SSL_CTX_set_min_proto_version(server->ssl_context(), TLS1_2_VERSION);
    // TLS 1.2 offers only forward-secret AEAD suites; TLS 1.3's own suites all are, and stay.
    if (SSL_CTX_set_cipher_list(server->ssl_context(),
                                "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1)
      throw std::runtime_error("cannot set the TLS 1.2 cipher suites");
    SSL_CTX_set_options(server->ssl_context(), SSL_OP_CIPHER_SERVER_PREFERENCE);
    fServer = std::move(server);
  } else {
    fServer = std::make_unique<TListening<httplib::Server>>();
  }

  auto& svr = *fServer;
  const size_t maxConnections = std::max<size_t>(options.MaxConnections, 1);
  svr.new_task_queue = [this, maxConnections] { return new TGrowingPool(maxConnections, fAccepted); };
  svr.set_keep_alive_max_count(1000);
  svr.set_keep_alive_timeout(options.KeepAliveSeconds);
  svr.set_tcp_nodelay(true);  // on the listening socket; accepted sockets inherit it
  // The library's default also sets SO_REUSEPORT, which would let a second process bind the
  // same port and take a share of the connections.
  svr.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  svr.set_read_timeout(options.ReadTimeoutSeconds, 0);
  svr.set_write_timeout(options.ReadTimeoutSeconds, 0);
  // The library checks a declared length against this before reading; bodies sent in chunks
  // or compressed are counted as they arrive (below).
  svr.set_payload_max_length(service.LargestBodyLimit());

  const auto answer = [this](const httplib::Request& req, std::string body, httplib::Response& res) {
    ++fActive;
    struct TDone {
      std::atomic<int>& Count;
      ~TDone() { --Count; }
    } done{fActive};
    const TSvcReply reply = fService.Handle(
        {req.method, req.target, std::move(body), req.get_header_value("Authorization"), req.remote_addr});
    res.status = reply.Status;
    for (const auto& [name, value] : reply.Headers) res.set_header(name.c_str(), value);
    res.set_content(reply.Body.dump(-1, ' ', false, TJson::error_handler_t::replace), kJsonType);
  };
  const auto refuse = [](httplib::Response& res, int status, const char* message) {
    res.status = status;
    // What is left of the body is never read: the connection cannot carry another request.
    res.set_header("Connection", "close");
    res.set_content(TJson{{"message", message}}.dump(), kJsonType);
  };
  // Bodies are read here, not by the library, so that the limit holds for every way a body
  // can be sent: the decoded bytes are counted as they arrive and reading stops past the
  // call's limit, before anything is parsed.
  const auto withBody = [this, answer, refuse](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) return refuse(res, 415, "The body must be a JSON object");
    const size_t limit = fService.BodyLimit(req.target);
    std::string body;
    bool tooLarge = false;
    const bool read = reader([&](const char* data, size_t size) {
      if (size > limit - body.size()) {
        tooLarge = true;
        return false;
      }
      body.append(data, size);
      return true;
    });
    if (tooLarge || (!read && res.status == 413)) return refuse(res, 413, "The body is too large");
    if (!read) return refuse(res, 400, "The body could not be read");
    answer(req, std::move(body), res);
  };
  // The library has no cap of its own on the number of headers; at least such a request is
  // not served.
  const size_t maxHeaders = options.MaxHeaderCount;
  svr.set_pre_routing_handler([maxHeaders, refuse](const httplib::Request& req, httplib::Response& res) {
    if (req.headers.size() <= maxHeaders) return httplib::Server::HandlerResponse::Unhandled;
    refuse(res, 431, "Too many request headers");
    return httplib::Server::HandlerResponse::Handled;
  });
  svr.Get(".*", [answer](const httplib::Request& req, httplib::Response& res) { answer(req, {}, res); });
  svr.Post(".*", withBody);
  svr.Put(".*", withBody);
  svr.Patch(".*", withBody);
  svr.Delete(".*", withBody);
  // Errors the library answers itself (a malformed request, a body too large) also get a
  // JSON body; replies that have one keep it.
  svr.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(TJson{{"message", "HTTP status " + std::to_string(res.status)}}.dump(), kJsonType);
        return httplib::Server::HandlerResponse::Handled;
      }));
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(R"({"message":"Internal Server Error"})", kJsonType);
  });

  if (options.Port == 0) {
    fPort = svr.bind_to_any_port("127.0.0.1");
  } else {
    fPort = svr.bind_to_port("127.0.0.1", options.Port) ? options.Port : -1;
  }
  if (fPort <= 0)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.Port));
  const int backlog = static_cast<int>(std::min<size_t>(maxConnections, 4096));
  if (fTls)
    static_cast<TListening<httplib::SSLServer>&>(svr).WidenBacklog(backlog);
  else
    static_cast<TListening<httplib::Server>&>(svr).WidenBacklog(backlog);
}

TSvcServer::~TSvcServer() = default;

std::string TSvcServer::BaseUrl() const {
  return std::string(fTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(fPort);
}

bool TSvcServer::Run() { return fServer->listen_after_bind(); }

void TSvcServer::Stop() { fServer->stop(); }
