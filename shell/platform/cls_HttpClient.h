#pragma once
// The HTTP client under every web-API request. Its connections to the API host, their TLS
// sessions and the host's address are kept between requests; each request still gets a
// libcurl handle of its own, so nothing of one reply (its headers, its pointers) is left for
// the next one to trip over.
//
// TLS peer and host verification are always on, with TLS 1.2 at least. HTTP/1.1 is used so the
// status line keeps its reason text, which the client shows in its error messages.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class THttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct THttpResponse {
  long Status = 0;
  std::string StatusLine;  // "HTTP/1.1 404 Not Found", without the line break
  std::string ContentType;
  std::string Body;        // decoded from gzip, raw bytes otherwise
};

// Builds a THttpResponse from a reply's header lines and decoded body bytes as they arrive,
// holding both to their caps. Plain code without the transfer, so it can be fed directly.
class THttpReplyReader {
 public:
  THttpReplyReader(THttpResponse& response, size_t maxBodyBytes, size_t maxHeaderBytes)
      : fResponse(response), fMaxBody(maxBodyBytes), fMaxHeaders(maxHeaderBytes) {}
  // One header line with its line break; false once the status line and headers together pass
  // the cap (the line is then not taken).
  bool HeaderLine(const char* data, size_t size);
  // Decoded body bytes; false when they would take the body past its cap (nothing is taken).
  bool BodyBytes(const char* data, size_t size);
  size_t HeaderBytes() const { return fHeaderBytes; }

 private:
  THttpResponse& fResponse;
  size_t fMaxBody;
  size_t fMaxHeaders;
  size_t fHeaderBytes = 0;
};

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // A PEM file of certificates to trust instead of the system's (the stand-in's certificate).
  std::string CaFile;
  // Empty host: a direct connection (proxy variables of the environment are not consulted here;
  // the web-API module decides the proxy).
  std::string ProxyServer;
  int ProxyPort = 0;
  long ConnectTimeoutSeconds = 30;
  // A transfer that receives (or sends) nothing for this long is abandoned.
  long StallTimeoutMs = 30000;
  // The most a reply may hold once decoded: a 100,000-row list is some 60 MB of JSON, so this
  // leaves room while a flood or a gzip bomb is stopped long before it takes the machine's memory.
  static constexpr size_t DefaultMaxBodyBytes = size_t{256} << 20;
  size_t MaxBodyBytes = DefaultMaxBodyBytes;
  // The status line and headers together; no real reply comes near it (and libcurl's own
  // limit, with a less clear message, lies just above).
  size_t MaxHeaderBytes = size_t{256} << 10;

  // Sends one request and returns the reply whatever its status; throws THttpTransportError
  // when no reply arrives (connection, TLS, time-out, a truncated or undecodable body, a reply
  // past the limits, a cancelled transfer). One transfer at a time: a second caller waits.
  // Setting *cancel (from any thread) stops the transfer within about a second.
  THttpResponse Perform(const std::string& method, const std::string& url,
                        const std::vector<std::string>& headers, const std::string* body,
                        const std::atomic<bool>* cancel = nullptr);

  // Connections this client has opened so far (a kept-alive connection is not counted again).
  long ConnectionsOpened() const { return fConnectionsOpened; }

 private:
  void* fShare = nullptr;  // the kept connections, TLS sessions and addresses
  long fConnectionsOpened = 0;
  std::mutex fBusy;
};
