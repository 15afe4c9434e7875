#include "cls_SvcServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>
#include <zlib.h>

#include "cls_SvcService.h"

namespace {

using TClock = std::chrono::steady_clock;

const char* const kJsonType = "application/json; charset=utf-8";

// TLS 1.2 and 1.3 only; TLS 1.2 only with forward-secret AEAD suites. TLS 1.3's own suites
// all are, and stay.
const char* const kTlsPriorities =
    "NORMAL:%SERVER_PRECEDENCE:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:"
    "+AES-256-GCM:+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA";

std::string ErrorJson(const std::string& message) { return TJson{{"message", message}}.dump(); }

// A body as it arrives: decoded when it was sent compressed, and counted against the call's
// limit before anything is kept, so that no way of sending it gets more than the limit into
// memory.
class TBodyReader {
 public:
  enum class TResult { Ok, TooLarge, Corrupt };

  TBodyReader() = default;
  TBodyReader(const TBodyReader&) = delete;
  TBodyReader& operator=(const TBodyReader&) = delete;
  ~TBodyReader() {
    if (fInflating) inflateEnd(&fZ);
  }

  // False for an encoding that is not understood.
  bool Start(const char* encoding, size_t limit) {
    fLimit = limit;
    const std::string e = encoding ? encoding : "";
    if (e.empty() || strcasecmp(e.c_str(), "identity") == 0) return true;
    if (strcasecmp(e.c_str(), "gzip") != 0 && strcasecmp(e.c_str(), "x-gzip") != 0 &&
        strcasecmp(e.c_str(), "deflate") != 0)
      return false;
    // 15 + 32: a gzip or a zlib stream, told apart by its header.
    if (inflateInit2(&fZ, 15 + 32) != Z_OK) return false;
    fInflating = true;
    return true;
  }

  TResult Add(const char* data, size_t size) {
    if (size > fLimit - std::min(fRaw, fLimit)) return TResult::TooLarge;
    fRaw += size;
    if (!fInflating) {
      fBody.append(data, size);
      return TResult::Ok;
    }
    if (fEnded) return size == 0 ? TResult::Ok : TResult::Corrupt;
    fZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    fZ.avail_in = static_cast<uInt>(size);
    char out[16384];
    while (fZ.avail_in > 0) {
      fZ.next_out = reinterpret_cast<Bytef*>(out);
      fZ.avail_out = sizeof out;
      const int rc = inflate(&fZ, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return TResult::Corrupt;
      const size_t made = sizeof out - fZ.avail_out;
      if (made > fLimit - fBody.size()) return TResult::TooLarge;
      fBody.append(out, made);
      if (rc == Z_STREAM_END) {
        fEnded = true;
        return fZ.avail_in == 0 ? TResult::Ok : TResult::Corrupt;
      }
      if (rc == Z_BUF_ERROR && made == 0) break;
    }
    return TResult::Ok;
  }

  // Whether the body is whole: a compressed one must have reached its end.
  bool Complete() const { return !fInflating || fEnded || fRaw == 0; }
  std::string Take() { return std::move(fBody); }

 private:
  size_t fLimit = 0;
  size_t fRaw = 0;
  bool fInflating = false;
  bool fEnded = false;
  z_stream fZ{};
  std::string fBody;
};

// One connection as the watchdog sees it.
struct TConnection {
  int Fd = -1;
  TClock::time_point Since;  // opened, or its last reply given to the library
  // On the peer: for a request to arrive, or to take a reply. False while a worker answers.
  bool Waiting = true;
  bool Dropped = false;
};

// One request on its way through.
struct TExchange {
  std::string Target;  // path and query as sent
  bool Started = false;
  bool Handed = false;
  bool Refused = false;  // answered before the body was read; the rest is thrown away
  size_t DrainLeft = 0;
  TBodyReader Body;
  // What the worker made of it; queued once the connection is resumed.
  unsigned Status = 0;
  MHD_Response* Reply = nullptr;

  explicit TExchange(std::string target) : Target(std::move(target)) {}
  ~TExchange() {
    if (Reply) MHD_destroy_response(Reply);
  }
};

MHD_Response* JsonResponse(const std::string& body) {
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (r) MHD_add_response_header(r, "Content-Type", kJsonType);
  return r;
}

std::string ReadWhole(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (!in || text.str().empty()) throw std::runtime_error("cannot read the " + std::string(what) + " " + path);
  return text.str();
}

}  // namespace

class TSvcServer::TImpl {
 public:
  TImpl(TSvcServer& owner, TSvcService& service, const TSvcServerOptions& options)
      : fOwner(owner), fService(service), fOptions(options) {}

  ~TImpl() { Stop(); }

  void Start() {
    fListen = Listen();
    std::string cert, key;
    if (fOwner.fTls) {
      cert = ReadWhole(fOptions.CertFile, "certificate");
      key = ReadWhole(fOptions.KeyFile, "key");
    }
    const unsigned timeout =
        static_cast<unsigned>(std::max(1, std::min(fOptions.KeepAliveSeconds, fOptions.ReadTimeoutSeconds)));
    const unsigned ioThreads = std::max(1u, fOptions.IoThreads);
    // Beyond the cap the watchdog makes room; the library's own limit is set above it so
    // that a new peer is taken in (and an old waiting one dropped) instead of turned away.
    const unsigned hardLimit = static_cast<unsigned>(fOptions.MaxConnections + fOptions.MaxConnections / 4 + 16);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (fOwner.fTls) flags |= MHD_USE_TLS;

    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_LISTEN_SOCKET, fListen, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, hardLimit, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, timeout, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(fOptions.ConnectionMemory), nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&TImpl::OnUri), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&TImpl::OnCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&TImpl::OnConnection), this},
    };
    if (ioThreads > 1) items.push_back({MHD_OPTION_THREAD_POOL_SIZE, ioThreads, nullptr});
    if (fOwner.fTls) {
      items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, cert.data()});
      items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, key.data()});
      items.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});

    fDaemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &TImpl::OnRequest, this, MHD_OPTION_ARRAY,
                               items.data(), MHD_OPTION_END);
    // The key is not kept in memory longer than it takes to load it.
    std::fill(key.begin(), key.end(), '\0');
    if (!fDaemon) {
      fListen = -1;  // the library has closed it
      if (fOwner.fTls)
        throw std::runtime_error("cannot use the certificate " + fOptions.CertFile + " with the key " +
                                 fOptions.KeyFile);
      throw std::runtime_error("cannot serve on 127.0.0.1:" + std::to_string(fOwner.fPort));
    }
    fWatchdog = std::thread([this] { Watch(); });
  }

  bool Run() {
    std::unique_lock<std::mutex> lock(fStopMutex);
    fStopped.wait(lock, [this] { return fStopDone; });
    return true;
  }

  void Stop() {
    {
      std::unique_lock<std::mutex> lock(fStopMutex);
      if (fStopping) {  // another thread is stopping it: done when that one is
        fStopped.wait(lock, [this] { return fStopDone; });
        return;
      }
      fStopping = true;
    }
    // No new peer is taken in; the calls under way finish and their replies go out (for a
    // few seconds at most); no new call is handed out. Only then are the connections closed.
    if (fDaemon) {
      const MHD_socket listening = MHD_quiesce_daemon(fDaemon);
      if (listening != MHD_INVALID_SOCKET) ::close(listening);
    }
    std::vector<std::thread> workers;
    {
      std::unique_lock<std::mutex> lock(fPoolMutex);
      fPoolClosed = true;
      fWork.notify_all();
      workers.swap(fWorkers);
    }
    for (auto& t : workers) t.join();
    {
      std::unique_lock<std::mutex> lock(fPoolMutex);
      fReplied.wait_for(lock, std::chrono::seconds(5), [this] { return fInFlight == 0; });
    }
    if (fDaemon) MHD_stop_daemon(fDaemon);
    fDaemon = nullptr;
    {
      std::lock_guard<std::mutex> lock(fWatchMutex);
      fWatchStop = true;
    }
    fWatch.notify_all();
    if (fWatchdog.joinable()) fWatchdog.join();
    {
      std::lock_guard<std::mutex> lock(fStopMutex);
      fStopDone = true;
    }
    fStopped.notify_all();
  }

 private:
  // The listening socket, made here so that it is on 127.0.0.1 alone, without SO_REUSEPORT
  // (which would let a second process take a share of the connections), and with a backlog
  // that a burst of peers does not overflow.
  int Listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("cannot make a socket: " + std::string(std::strerror(errno)));
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // accepted sockets inherit it
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(fOptions.Port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int backlog = static_cast<int>(std::min<size_t>(std::max<size_t>(fOptions.MaxConnections, 16), 4096));
    socklen_t len = sizeof addr;
    if (fOptions.Port < 0 || fOptions.Port > 65535 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(fOptions.Port) + ": " + why);
    }
    fOwner.fPort = ntohs(addr.sin_port);
    return fd;
  }

  // --- the library's callbacks, on its I/O threads ---

  static void* OnUri(void*, const char* uri, MHD_Connection*) {
    // The target as sent: the library hands the handler a decoded path without the query.
    return new TExchange(uri ? uri : "");
  }

  static void OnCompleted(void* cls, MHD_Connection* c, void** context, MHD_RequestTerminationCode) {
    auto* self = static_cast<TImpl*>(cls);
    auto* ex = static_cast<TExchange*>(*context);
    if (ex && ex->Handed) {
      std::lock_guard<std::mutex> lock(self->fPoolMutex);
      if (--self->fInFlight == 0) self->fReplied.notify_all();
    }
    delete ex;
    *context = nullptr;
    self->SetWaiting(c, true);
  }

  // The watchdog's time for the connection starts again (waiting) or stops (answering).
  void SetWaiting(MHD_Connection* c, bool waiting) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context) return;
    std::lock_guard<std::mutex> lock(fWatchMutex);
    auto* conn = static_cast<TConnection*>(info->socket_context);
    conn->Waiting = waiting;
    conn->Since = TClock::now();
  }

  static void OnConnection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<TImpl*>(cls);
    std::lock_guard<std::mutex> lock(self->fWatchMutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      auto* conn = new TConnection{info ? info->connect_fd : -1, TClock::now()};
      if (conn->Fd >= 0) {
        int yes = 1;
        ::setsockopt(conn->Fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      }
      *context = conn;
      self->fConnections.insert(conn);
      ++self->fOwner.fAccepted;
      self->MakeRoom(conn);
    } else if (*context) {
      auto* conn = static_cast<TConnection*>(*context);
      // Removed before the library closes the socket: the watchdog never touches a number
      // that may already belong to another connection.
      self->fConnections.erase(conn);
      delete conn;
      *context = nullptr;
    }
  }

  // Past the cap the connections that have waited longest for their request are dropped.
  // Called with fWatchMutex held.
  void MakeRoom(const TConnection* newcomer) {
    size_t live = 0;
    for (const auto* conn : fConnections) live += conn->Dropped ? 0 : 1;
    while (live > fOptions.MaxConnections) {
      TConnection* oldest = nullptr;
      for (auto* conn : fConnections)
        if (conn != newcomer && conn->Waiting && !conn->Dropped && (!oldest || conn->Since < oldest->Since))
          oldest = conn;
      if (!oldest) return;  // every other one is being answered
      Drop(*oldest);
      --live;
    }
  }

  static void Drop(TConnection& conn) {
    conn.Dropped = true;
    // The library sees the end of the stream and closes the connection itself.
    if (conn.Fd >= 0) ::shutdown(conn.Fd, SHUT_RDWR);
  }

  // Drops the peers whose request has not arrived in time, however slowly they keep sending.
  void Watch() {
    const auto limit = std::chrono::seconds(std::max(1, fOptions.RequestSeconds));
    std::unique_lock<std::mutex> lock(fWatchMutex);
    while (!fWatchStop) {
      fWatch.wait_for(lock, std::chrono::milliseconds(200));
      const auto now = TClock::now();
      for (auto* conn : fConnections)
        if (conn->Waiting && !conn->Dropped && now - conn->Since > limit) Drop(*conn);
    }
  }

  static MHD_Result Queue(MHD_Connection* c, unsigned status, const std::string& message, bool close) {
    MHD_Response* r = JsonResponse(ErrorJson(message));
    if (!r) return MHD_NO;
    // What is left of the body is never read: the connection cannot carry another request.
    if (close) MHD_add_response_header(r, "Connection", "close");
    const MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
  }

  // Refusals of a body are written to the peer here, at once: the library takes a reply only
  // once a request is whole, and a refusal that waited for a body the peer may go on sending
  // for ever would come too late.
  static void WriteRefusal(MHD_Connection* c, bool tls, const char* statusLine, const std::string& message) {
    const std::string body = ErrorJson(message);
    const std::string reply = std::string(statusLine) + "\r\nConnection: close\r\nContent-Type: " + kJsonType +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (tls) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_GNUTLS_SESSION);
      if (info && info->tls_session)
        (void)gnutls_record_send(static_cast<gnutls_session_t>(info->tls_session), reply.data(), reply.size());
    } else {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info) (void)::send(info->connect_fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  // After a refusal the rest of a body is read and thrown away, up to kDrain bytes, so that a
  // peer that sends it in one go before it reads gets to read the refusal; then the
  // connection is closed. A peer waiting for "100 Continue", or announcing more than that,
  // is closed at once.
  static constexpr size_t kDrain = size_t(32) << 20;

  MHD_Result Refuse(MHD_Connection* c, TExchange& ex, const char* statusLine, const std::string& message,
                    unsigned long long announced) {
    WriteRefusal(c, fOwner.fTls, statusLine, message);
    ex.Refused = true;
    ex.DrainLeft = kDrain;
    if (announced > kDrain || MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_EXPECT))
      return MHD_NO;
    return MHD_YES;
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                              const char* data, size_t* size, void** context) {
    auto* self = static_cast<TImpl*>(cls);
    if (!*context) *context = new TExchange(url ? url : "");
    auto& ex = *static_cast<TExchange*>(*context);

    if (ex.Reply) {  // resumed: the worker has answered
      // The peer has its time again, to take the reply and to send its next request.
      self->SetWaiting(c, true);
      const MHD_Result ok = MHD_queue_response(c, ex.Status, ex.Reply);
      MHD_destroy_response(ex.Reply);
      ex.Reply = nullptr;
      return ok;
    }
    if (!ex.Started) {
      ex.Started = true;
      return self->Begin(c, ex);
    }
    if (ex.Refused) {  // thrown away; the refusal has been sent, and at the body's end the
                       // connection ends
      const size_t n = std::exchange(*size, 0);
      if (n > ex.DrainLeft || n == 0) return MHD_NO;
      ex.DrainLeft -= n;
      return MHD_YES;
    }
    if (*size > 0) {
      const auto result = ex.Body.Add(data, *size);
      *size = 0;
      if (result == TBodyReader::TResult::TooLarge)
        return self->Refuse(c, ex, "HTTP/1.1 413 Payload Too Large", "The body is too large", 0);
      if (result == TBodyReader::TResult::Corrupt)
        return self->Refuse(c, ex, "HTTP/1.1 400 Bad Request", "The body could not be read", 0);
      return MHD_YES;
    }
    if (ex.Handed) return MHD_NO;  // resumed without a reply: nothing can be sent
    if (!ex.Body.Complete()) return Queue(c, 400, "The body could not be read", true);
    return self->Hand(c, method, ex);
  }

  // The headers have arrived: refuse at once what cannot be served, before any body is read.
  MHD_Result Begin(MHD_Connection* c, TExchange& ex) {
    const int headers = MHD_get_connection_values(c, MHD_HEADER_KIND, nullptr, nullptr);
    if (headers < 0 || static_cast<size_t>(headers) > fOptions.MaxHeaderCount)
      return Queue(c, 431, "Too many request headers", true);
    const size_t limit = fService.BodyLimit(ex.Target);
    unsigned long long announced = 0;
    if (const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      errno = 0;
      char* end = nullptr;
      const unsigned long long declared = std::strtoull(length, &end, 10);
      if (errno == ERANGE || declared > limit)
        return Refuse(c, ex, "HTTP/1.1 413 Payload Too Large", "The body is too large", declared);
      announced = declared;
    }
    const char* type = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    if (type && strncasecmp(type, "multipart/form-data", 19) == 0)
      return Refuse(c, ex, "HTTP/1.1 415 Unsupported Media Type", "The body must be a JSON object", announced);
    if (!ex.Body.Start(MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_ENCODING), limit))
      return Refuse(c, ex, "HTTP/1.1 415 Unsupported Media Type", "The body's encoding is not supported",
                    announced);
    return MHD_YES;
  }

  // The request is whole: a worker answers it while the connection waits, suspended.
  MHD_Result Hand(MHD_Connection* c, const char* method, TExchange& ex) {
    TSvcRequest request;
    request.Verb = method ? method : "";
    if (request.Verb == "HEAD") request.Verb = "GET";  // the library leaves the body out
    request.Target = ex.Target;
    if (request.Verb != "GET") request.Body = ex.Body.Take();
    if (const char* auth = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION))
      request.Authorization = auth;
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
      char text[INET6_ADDRSTRLEN] = {};
      const sockaddr* sa = info->client_addr;
      if (sa && sa->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
      request.RemoteAddr = text;
    }
    SetWaiting(c, false);
    std::unique_lock<std::mutex> lock(fPoolMutex);
    if (fPoolClosed) {
      lock.unlock();
      return Queue(c, 503, "The service is stopping", true);
    }
    ex.Handed = true;
    ++fInFlight;
    MHD_suspend_connection(c);
    fJobs.push_back([this, c, &ex, request = std::move(request)] { Answer(c, ex, request); });
    if (fIdleWorkers < fJobs.size() && fWorkers.size() < std::max(1u, fOptions.MaxWorkers))
      fWorkers.emplace_back([this] { Work(); });
    fWork.notify_one();
    return MHD_YES;
  }

  // --- the workers ---

  void Work() {
    std::unique_lock<std::mutex> lock(fPoolMutex);
    for (;;) {
      ++fIdleWorkers;
      fWork.wait(lock, [this] { return fPoolClosed || !fJobs.empty(); });
      --fIdleWorkers;
      if (fJobs.empty()) return;  // closed, and nothing left to answer
      auto job = std::move(fJobs.front());
      fJobs.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  void Answer(MHD_Connection* c, TExchange& ex, const TSvcRequest& request) {
    ++fOwner.fActive;
    unsigned status = 500;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    try {
      const TSvcReply reply = fService.Handle(request);
      status = static_cast<unsigned>(reply.Status);
      body = reply.Body.dump(-1, ' ', false, TJson::error_handler_t::replace);
      headers = reply.Headers;
    } catch (const std::exception&) {
      status = 500;
      body = ErrorJson("Internal Server Error");
      headers.clear();
    }
    MHD_Response* r = JsonResponse(body);
    if (r)
      for (const auto& [name, value] : headers) MHD_add_response_header(r, name.c_str(), value.c_str());
    ex.Status = status;
    ex.Reply = r;
    --fOwner.fActive;
    // Without a reply the library ends the connection when it calls back.
    MHD_resume_connection(c);
  }

  TSvcServer& fOwner;
  TSvcService& fService;
  const TSvcServerOptions fOptions;
  MHD_Daemon* fDaemon = nullptr;
  int fListen = -1;

  std::mutex fPoolMutex;
  std::condition_variable fWork;
  std::deque<std::function<void()>> fJobs;
  std::vector<std::thread> fWorkers;
  size_t fIdleWorkers = 0;
  bool fPoolClosed = false;
  size_t fInFlight = 0;  // handed to a worker, reply not yet given
  std::condition_variable fReplied;

  std::mutex fWatchMutex;
  std::condition_variable fWatch;
  std::unordered_set<TConnection*> fConnections;
  std::thread fWatchdog;
  bool fWatchStop = false;

  std::mutex fStopMutex;
  std::condition_variable fStopped;
  bool fStopping = false;
  bool fStopDone = false;
};

TSvcServer::TSvcServer(TSvcService& service, const TSvcServerOptions& options) {
  // A peer that closes early must not end the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  fTls = !options.CertFile.empty() || !options.KeyFile.empty();
  if (fTls && (options.CertFile.empty() || options.KeyFile.empty()))
    throw std::runtime_error("TLS needs both a certificate (--cert) and a key (--key)");
  TSvcServerOptions checked = options;
  checked.MaxConnections = std::max<size_t>(options.MaxConnections, 1);
  fImpl = std::make_unique<TImpl>(*this, service, checked);
  fImpl->Start();
}

TSvcServer::~TSvcServer() = default;

std::string TSvcServer::BaseUrl() const {
  return std::string(fTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(fPort);
}

bool TSvcServer::Run() { return fImpl->Run(); }

void TSvcServer::Stop() { fImpl->Stop(); }
