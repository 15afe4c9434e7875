#pragma once
// The stand-in's HTTP(S) transport: cpp-httplib on 127.0.0.1, TLS when given a certificate,
// every request handed to TSvcService.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class TSvcService;
namespace httplib {
class Server;
}

struct TSvcServerOptions {
  int Port = 0;           // 0: any free port
  std::string CertFile;   // both empty: plain HTTP
  std::string KeyFile;
  // An idle kept-alive connection, and a peer that sends nothing, are dropped after this.
  int KeepAliveSeconds = 5;
  int ReadTimeoutSeconds = 5;
  // Connections served at once; more wait unaccepted until one ends.
  size_t MaxConnections = 1024;
  // Request headers beyond this many are refused (431).
  size_t MaxHeaderCount = 100;
};

class TSvcServer {
 public:
  // Binds at once; throws std::runtime_error with a clear message when it cannot (bad
  // certificate or key, port taken).
  TSvcServer(TSvcService& service, const TSvcServerOptions& options);
  ~TSvcServer();

  int Port() const { return fPort; }
  bool Tls() const { return fTls; }
  std::string BaseUrl() const;  // "https://127.0.0.1:<port>"

  // Serves until Stop(); returns false when serving failed.
  bool Run();
  void Stop();  // from any thread
  // Requests being answered right now, for a shutdown that lets them finish.
  int ActiveRequests() const { return fActive.load(); }
  // Connections accepted so far (each may carry many requests).
  size_t AcceptedConnections() const { return fAccepted.load(); }

 private:
  TSvcService& fService;
  std::unique_ptr<httplib::Server> fServer;
  bool fTls = false;
  int fPort = 0;
  std::atomic<int> fActive{0};
  std::atomic<size_t> fAccepted{0};
};
