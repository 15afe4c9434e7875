#pragma once
// A tiny HTTP server on loopback that answers with scripted raw replies, one per request, in
// order, and records what it received. For replies the real service never sends (truncated
// bodies, HTML error pages, odd character sets) and for checking the exact request bytes.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TRecordedRequest {
  std::string Method;
  std::string Target;  // path and query
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
};

class TScriptedHttpServer {
 public:
  TScriptedHttpServer();
  ~TScriptedHttpServer();

  int Port() const { return fPort; }
  std::string Url(const std::string& path = "/") const;

  // A complete raw reply (status line, headers, body) for the next request.
  void Reply(const std::string& raw);
  // Convenience: a reply with this status line, content type and body.
  void Reply(int status, const std::string& reason, const std::string& body,
             const std::string& contentType = "application/json; charset=utf-8",
             const std::string& extraHeaders = "");
  // The reply is sent, then the connection is closed.
  void ReplyAndClose(const std::string& raw);

  // Hostile peers, each for the next request. Each gives up when the client hangs up or the
  // server is destroyed.
  // Sends Head (status line and headers, maybe some body) and then nothing more.
  void ReplyAndStall(const std::string& head);
  // Sends Head, then one byte of Filler every IntervalMs, for ever.
  void ReplyTrickling(const std::string& head, char filler, int intervalMs);
  // A 200 reply with a chunked body that never ends: "{"data":"" and then 'a's.
  void ReplyFlooding();
  // A 200 reply whose header lines never end.
  void ReplyFloodingHeaders();

  std::vector<TRecordedRequest> Requests() const;
  int ConnectionsAccepted() const;

 private:
  void Serve();
  void HandleConnection(int fd);

  // A writer returns false when the connection is done with.
  using TWriter = std::function<bool(int fd)>;
  struct TScripted { std::string Raw; bool Close; TWriter Writer = nullptr; };
  bool Stopping() const { return fStop.load(); }
  // Waits IntervalMs; false when the client hung up or the server is stopping.
  bool Pause(int fd, int intervalMs) const;
  std::atomic<bool> fStop{false};
  int fListen = -1;
  int fPort = 0;
  std::thread fThread;
  mutable std::mutex fMutex;
  std::deque<TScripted> fReplies;
  std::vector<TRecordedRequest> fRequests;
  int fConnections = 0;
  bool fStopping = false;
};

// gzip-compressed bytes of text, for compressed replies.
std::string GzipText(const std::string& text);
