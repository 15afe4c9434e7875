#pragma once
// The stand-in's HTTP(S) transport: libmicrohttpd on 127.0.0.1, TLS when given a certificate,
// every request handed to TSvcService.
//
// Threads that only move bytes (MHD's own, in epoll) hold the connections; a request is handed
// to a worker only once it has arrived completely, and the connection waits suspended while
// the worker answers. A slow or idle peer therefore costs a connection slot and a small, fixed
// amount of memory, never a worker; a slow call (a password hash) never holds up the I/O.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class TSvcService;

struct TSvcServerOptions {
  int Port = 0;           // 0: any free port
  std::string CertFile;   // both empty: plain HTTP
  std::string KeyFile;
  // A connection on which no byte moves either way for this long is dropped (the shorter of
  // the two counts: the library has one idle time-out).
  int KeepAliveSeconds = 5;
  int ReadTimeoutSeconds = 5;
  // A request must have arrived completely (line, headers and body) within this long from the
  // connection's opening or the previous reply on it; a peer that trickles is dropped then.
  int RequestSeconds = 10;
  // Connections held at once. Past it the oldest connections still waiting for their request
  // are dropped to make room, so a crowd of idle or slow peers never locks out a new one.
  size_t MaxConnections = 1024;
  // Request headers beyond this many are refused (431).
  size_t MaxHeaderCount = 100;
  // Memory per connection for the request line and headers (and the read buffer): a request
  // whose line and headers do not fit is refused (431) while they arrive.
  size_t ConnectionMemory = 32 * 1024;
  // Threads doing the I/O, and at most this many workers answering calls at once.
  unsigned IoThreads = 2;
  unsigned MaxWorkers = 32;
};

class TSvcServer {
 public:
  // Binds and starts at once; throws std::runtime_error with a clear message when it cannot
  // (bad certificate or key, port taken).
  TSvcServer(TSvcService& service, const TSvcServerOptions& options);
  ~TSvcServer();
  TSvcServer(const TSvcServer&) = delete;
  TSvcServer& operator=(const TSvcServer&) = delete;

  int Port() const { return fPort; }
  bool Tls() const { return fTls; }
  std::string BaseUrl() const;  // "https://127.0.0.1:<port>"

  // Serves until Stop(); returns false when serving failed.
  bool Run();
  // From any thread but the server's own: lets the calls under way finish, then closes
  // every connection.
  void Stop();
  // Requests being answered right now, for a shutdown that lets them finish.
  int ActiveRequests() const { return fActive.load(); }
  // Connections accepted so far (each may carry many requests).
  size_t AcceptedConnections() const { return fAccepted.load(); }

  class TImpl;

 private:
  bool fTls = false;
  int fPort = 0;
  std::atomic<int> fActive{0};
  std::atomic<size_t> fAccepted{0};
  std::unique_ptr<TImpl> fImpl;
};
