/*
 * Plays back queued replies over a loopback socket, so that a test decides the bytes its client
 * receives. The constructor listens and starts one thread, which accepts a connection, reads
 * requests from it and answers them from the front of a queue that the test fills from its own
 * thread. An entry is either raw text or a writer function that drives the socket itself, as the
 * stalling and endless replies do. One mutex guards the queue, the recorded requests and the
 * connection count. Queue a reply before its request arrives, because an empty queue yields a 500.
 */
#include "ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// send may take just part of the data, so the loop resumes at the first unsent byte.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // Without MSG_NOSIGNAL, writing to a client that hung up would raise SIGPIPE, which by default
    // ends the whole test program.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TScriptedHttpServer::TScriptedHttpServer() {
  fListen = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(fListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname reads the choice back for Url.
  addr.sin_port = 0;
  if (::bind(fListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fListen, 16) != 0)
    throw std::runtime_error("scripted server: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(fListen, reinterpret_cast<sockaddr*>(&addr), &len);
  fPort = ntohs(addr.sin_port);
  // Started last, because the thread uses fListen at once.
  fThread = std::thread([this] { Serve(); });
}

TScriptedHttpServer::~TScriptedHttpServer() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    // Serve checks this flag under the mutex to drop a connection accepted during shutdown; the
    // writers check the atomic fStop, which needs no lock.
    fStopping = true;
  }
  fStop = true;
  ::shutdown(fListen, SHUT_RDWR);
  ::close(fListen);
  // Shutting down the listening socket makes a blocked accept fail, which ends Serve. The join
  // must finish before the members the thread uses are destroyed.
  fThread.join();
}

std::string TScriptedHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(fPort) + path;
}

void TScriptedHttpServer::Reply(const std::string& raw) {
  std::lock_guard<std::mutex> lock(fMutex);
  fReplies.push_back({raw, false});
}

void TScriptedHttpServer::ReplyAndClose(const std::string& raw) {
  std::lock_guard<std::mutex> lock(fMutex);
  fReplies.push_back({raw, true});
}

void TScriptedHttpServer::Reply(int status, const std::string& reason, const std::string& body,
                                const std::string& contentType, const std::string& extraHeaders) {
  std::string raw = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (!contentType.empty()) raw += "Content-Type: " + contentType + "\r\n";
  // Pasted in as it stands, so each header in extraHeaders must end with its own CRLF.
  raw += extraHeaders;
  raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  Reply(raw);
}

// Waits in slices of 20 ms so that a stop or hang-up is noticed early: 50 gives three slices, 0
// gives one. A byte the client sends meanwhile is read and dropped, and cuts its slice short.
bool TScriptedHttpServer::Pause(int fd, int intervalMs) const {
  for (int waited = 0; waited < intervalMs || intervalMs == 0; waited += 20) {
    if (Stopping()) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char c;
      if (::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) return false;  // hung up
    }
    if (intervalMs == 0) break;
  }
  return !Stopping();
}

void TScriptedHttpServer::ReplyAndStall(const std::string& head) {
  std::lock_guard<std::mutex> lock(fMutex);
  // The writer runs later on the server thread, so it holds its own copy of head.
  fReplies.push_back({"", true, [this, head](int fd) {
                        if (!SendAll(fd, head)) return false;
                        while (Pause(fd, 100)) {
                        }
                        return false;
                      }});
}

void TScriptedHttpServer::ReplyTrickling(const std::string& head, char filler, int intervalMs) {
  std::lock_guard<std::mutex> lock(fMutex);
  fReplies.push_back({"", true, [this, head, filler, intervalMs](int fd) {
                        if (!SendAll(fd, head)) return false;
                        while (Pause(fd, intervalMs))
                          if (!SendAll(fd, std::string(1, filler))) return false;
                        return false;
                      }});
}

void TScriptedHttpServer::ReplyFlooding() {
  std::lock_guard<std::mutex> lock(fMutex);
  fReplies.push_back({"", true, [this](int fd) {
                        const std::string start = "{\"data\":\"";
                        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
                        char size[32];
                        std::snprintf(size, sizeof size, "%zx\r\n", start.size());
                        if (!SendAll(fd, head + size + start + "\r\n")) return false;
                        // Chunk sizes are hexadecimal: 10000 means 65536 bytes, matching the
                        // 0x10000 fillers. The zero-size chunk that would end the body is not
                        // sent.
                        const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
                        while (!Stopping())
                          if (!SendAll(fd, chunk)) return false;
                        return false;
                      }});
}

void TScriptedHttpServer::ReplyFloodingHeaders() {
  std::lock_guard<std::mutex> lock(fMutex);
  fReplies.push_back({"", true, [this](int fd) {
                        if (!SendAll(fd, "HTTP/1.1 200 OK\r\n")) return false;
                        std::string lines;
                        for (int i = 0; i < 1000; ++i) lines += "X-Flood-" + std::to_string(i) + ": 0123456789\r\n";
                        while (!Stopping())
                          if (!SendAll(fd, lines)) return false;
                        return false;
                      }});
}

std::vector<TRecordedRequest> TScriptedHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fRequests;
}

int TScriptedHttpServer::ConnectionsAccepted() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fConnections;
}

void TScriptedHttpServer::Serve() {
  while (true) {
    const int fd = ::accept(fListen, nullptr, nullptr);
    if (fd < 0) return;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (fStopping) { ::close(fd); return; }
      ++fConnections;
    }
    // One connection at a time: the client under test is synchronous.
    HandleConnection(fd);
    ::close(fd);
  }
}

void TScriptedHttpServer::HandleConnection(int fd) {
  std::string buffer;
  char chunk[4096];
  while (true) {
    // Read one request: headers, then the body by Content-Length.
    size_t headerEnd;
    // The buffer outlives one request, so bytes of the next one that arrived early are parsed on
    // the next round.
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    TRecordedRequest request;
    const std::string head = buffer.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = requestLine.rfind(' ');
    request.Method = requestLine.substr(0, sp1);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so this takes 6 characters from 4:
    // "/a?b=1".
    request.Target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      // head stops before the blank line, so its last header has no CRLF to find.
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(pos, end - pos);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A repeated header overwrites the earlier value.
        request.Headers[Lower(line.substr(0, colon))] = value;
      }
      pos = end + 2;
    }
    size_t length = 0;
    if (auto it = request.Headers.find("content-length"); it != request.Headers.end()) length = std::stoul(it->second);
    buffer.erase(0, headerEnd + 4);
    while (buffer.size() < length) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    request.Body = buffer.substr(0, length);
    buffer.erase(0, length);

    TScripted reply{"HTTP/1.1 500 No Scripted Reply\r\nContent-Length: 0\r\n\r\n", true};
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fRequests.push_back(request);
      if (!fReplies.empty()) {
        // Copied out so that the reply is sent without the lock; a long-running writer would
        // otherwise block the test's calls to Reply and Requests.
        reply = fReplies.front();
        fReplies.pop_front();
      }
    }
    if (reply.Writer) {
      if (!reply.Writer(fd)) return;
      continue;
    }
    if (!SendAll(fd, reply.Raw) || reply.Close) return;
  }
}

std::string GzipText(const std::string& text) {
  z_stream zs{};
  // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Sized for the worst case, so that the single deflate call with Z_FINISH can complete; the
  // string is cut to the real length afterwards.
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
