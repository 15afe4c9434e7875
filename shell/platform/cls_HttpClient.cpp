#include "cls_HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using TClock = std::chrono::steady_clock;

enum class TStop { None, BodyTooLarge, HeadersTooLarge, Stalled, Cancelled };

struct TTransfer {
  THttpResponse* Response;
  const std::string* Upload;
  size_t UploadOffset = 0;
  size_t MaxBody = 0;
  size_t MaxHeaders = 0;
  size_t HeaderBytes = 0;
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
  if (t->Response->Body.size() + n > t->MaxBody) {
    t->Stop = TStop::BodyTooLarge;
    return 0;
  }
  t->Response->Body.append(data, n);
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
  const curl_off_t moved = dlnow + ulnow + static_cast<curl_off_t>(t->HeaderBytes);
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
  t->HeaderBytes += size * count;
  if (t->HeaderBytes > t->MaxHeaders) {
    t->Stop = TStop::HeadersTooLarge;
    return 0;
  }
  const std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after 100 Continue or a proxy's CONNECT reply) starts a new reply.
    t->Response->StatusLine = TrimLineEnd(line);
    t->Response->ContentType.clear();
  } else if (line.size() > 13 && curl_strnequal(line.c_str(), "content-type:", 13)) {
    std::string value = TrimLineEnd(line.substr(13));
    const auto start = value.find_first_not_of(' ');
    t->Response->ContentType = start == std::string::npos ? "" : value.substr(start);
  }
  return size * count;
}

}  // namespace

THttpClient::THttpClient() {
  GlobalInitOnce();
  fCurl = curl_easy_init();
  if (!fCurl) throw THttpTransportError("The HTTP client could not be created.");
}

THttpClient::~THttpClient() { curl_easy_cleanup(static_cast<CURL*>(fCurl)); }

THttpResponse THttpClient::Perform(const std::string& method, const std::string& url,
                                   const std::vector<std::string>& headers, const std::string* body,
                                   const std::atomic<bool>* cancel) {
  std::lock_guard<std::mutex> busy(fBusy);
  CURL* curl = static_cast<CURL*>(fCurl);
  // Reset keeps the connection cache and TLS sessions; only the options start afresh.
  curl_easy_reset(curl);

  THttpResponse response;
  TTransfer transfer{&response, body};
  transfer.MaxBody = MaxBodyBytes;
  transfer.MaxHeaders = MaxHeaderBytes;
  transfer.StallMs = StallTimeoutMs;
  transfer.Cancelled = cancel;
  char errorText[CURL_ERROR_SIZE] = {0};

  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  // No "Expect: 100-continue" round trip before larger bodies.
  list = curl_slist_append(list, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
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
  curl_slist_free_all(list);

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
