#include "cls_HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using TClock = std::chrono::steady_clock;

enum class TStop { None, BodyTooLarge, HeadersTooLarge, Stalled, Cancelled };

struct TTransfer {
  THttpReplyReader Reader;
  const std::string* Upload;
  size_t UploadOffset = 0;
  long StallMs = 0;
  const std::atomic<bool>* Cancelled = nullptr;
  TClock::time_point LastMoved = TClock::now();
  curl_off_t LastCount = -1;
  TStop Stop = TStop::None;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  // libcurl hands over the decoded bytes, so a small compressed reply that unpacks to gigabytes
  // is counted as what it becomes.
  if (!t->Reader.BodyBytes(data, n)) {
    t->Stop = TStop::BodyTooLarge;
    return 0;
  }
  return n;
}

int Progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  (void)dltotal;
  (void)ultotal;
  auto* t = static_cast<TTransfer*>(user);
  if (t->Cancelled && t->Cancelled->load()) {
    t->Stop = TStop::Cancelled;
    return 1;
  }
  const auto now = TClock::now();
  const curl_off_t moved = dlnow + ulnow + static_cast<curl_off_t>(t->Reader.HeaderBytes());
  if (moved != t->LastCount) {
    t->LastCount = moved;
    t->LastMoved = now;
  } else if (std::chrono::duration_cast<std::chrono::milliseconds>(now - t->LastMoved).count() >= t->StallMs) {
    t->Stop = TStop::Stalled;
    return 1;
  }
  return 0;
}

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t left = t->Upload->size() - t->UploadOffset;
  const size_t n = std::min(left, size * count);
  t->Upload->copy(buffer, n, t->UploadOffset);
  t->UploadOffset += n;
  return n;
}

std::string TrimLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  if (!t->Reader.HeaderLine(data, size * count)) {
    t->Stop = TStop::HeadersTooLarge;
    return 0;
  }
  return size * count;
}

}  // namespace

bool THttpReplyReader::HeaderLine(const char* data, size_t size) {
  fHeaderBytes += size;
  if (fHeaderBytes > fMaxHeaders) return false;
  const std::string line(data, size);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after 100 Continue or a proxy's CONNECT reply) starts a new reply.
    fResponse.StatusLine = TrimLineEnd(line);
    fResponse.ContentType.clear();
  } else if (line.size() > 13 && curl_strnequal(line.c_str(), "content-type:", 13)) {
    std::string value = TrimLineEnd(line.substr(13));
    const auto start = value.find_first_not_of(' ');
    fResponse.ContentType = start == std::string::npos ? "" : value.substr(start);
  }
  return true;
}

bool THttpReplyReader::BodyBytes(const char* data, size_t size) {
  if (size > fMaxBody - fResponse.Body.size()) return false;
  fResponse.Body.append(data, size);
  return true;
}

THttpClient::THttpClient() {
  GlobalInitOnce();
  CURLSH* share = curl_share_init();
  if (!share) throw THttpTransportError("The HTTP client could not be created.");
  // No lock functions: one transfer at a time uses the share (fBusy).
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  fShare = share;
}

THttpClient::~THttpClient() { curl_share_cleanup(static_cast<CURLSH*>(fShare)); }

THttpResponse THttpClient::Perform(const std::string& method, const std::string& url,
                                   const std::vector<std::string>& headers, const std::string* body,
                                   const std::atomic<bool>* cancel) {
  std::lock_guard<std::mutex> busy(fBusy);

  // Everything libcurl is given a pointer to (the reply, the error text, the header list) is
  // declared before the handle, so the handle is gone before any of them.
  THttpResponse response;
  TTransfer transfer{THttpReplyReader(response, MaxBodyBytes, MaxHeaderBytes), body};
  transfer.StallMs = StallTimeoutMs;
  transfer.Cancelled = cancel;
  char errorText[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
  const auto append = [&list](const char* line) {
    curl_slist* longer = curl_slist_append(list.get(), line);
    if (!longer) throw THttpTransportError("The HTTP client ran out of memory.");
    list.release();
    list.reset(longer);
  };
  for (const auto& h : headers) append(h.c_str());
  // No "Expect: 100-continue" round trip before larger bodies.
  append("Expect:");

  // A handle of its own for each request: a reused one keeps parts of the previous reply (the
  // last header line, which a folded line in the next reply is joined to) after they are freed.
  // The connection, its TLS session and the address come from the share instead.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) throw THttpTransportError("The HTTP client could not be created.");
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(fShare));

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, CaFile.c_str());
  if (ProxyServer.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, ProxyServer.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(ProxyPort > 0 ? ProxyPort : 80));
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  // The progress callback runs at least once a second, and more often while bytes move: it
  // notices a stall and a cancel.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // A reply that announces its size past the limit is refused before its body comes.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

  if (method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    // Every other verb carries the body as it is, PATCH and DELETE included.
    static const std::string empty;
    transfer.Upload = body ? body : &empty;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.Upload->size()));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const CURLcode rc = curl_easy_perform(curl);

  long opened = 0;
  if (curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK) fConnectionsOpened += opened;

  const auto limitText = [](size_t bytes) {
    return bytes >= (size_t{1} << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes >> 10) + " KB";
  };
  if (rc == CURLE_FILESIZE_EXCEEDED) transfer.Stop = TStop::BodyTooLarge;
  switch (transfer.Stop) {
    case TStop::None: break;
    case TStop::BodyTooLarge:
      throw THttpTransportError("The server's reply is larger than " + limitText(MaxBodyBytes) +
                                ", the most the client accepts, so the request was stopped.");
    case TStop::HeadersTooLarge:
      throw THttpTransportError("The server's reply headers are larger than " + limitText(MaxHeaderBytes) +
                                ", so the request was stopped.");
    case TStop::Stalled:
      throw THttpTransportError("The server sent nothing for " + std::to_string(StallTimeoutMs / 1000) +
                                " seconds, so the request was stopped.");
    case TStop::Cancelled:
      throw THttpTransportError("The request was cancelled.");
  }
  if (rc != CURLE_OK) {
    std::string text = errorText[0] ? errorText : curl_easy_strerror(rc);
    throw THttpTransportError(TrimLineEnd(text));
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}
