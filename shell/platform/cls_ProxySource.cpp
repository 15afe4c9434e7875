#include "cls_ProxySource.h"

#include <cstdlib>

#include "cls_TextCodec.h"

namespace ProxySource {
namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string Env(const TGetEnv& getEnv, const char* lower, const char* upper) {
  const char* v = getEnv(lower);
  if (!v || !*v) v = getEnv(upper);
  return v ? Trim(v) : std::string();
}

std::string HostOnly(std::string host) {
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    return close == std::string::npos ? host : host.substr(1, close - 1);
  }
  const auto colon = host.find(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

}  // namespace

std::string HostPortOf(const std::string& proxyUrl) {
  std::string text = Trim(proxyUrl);
  if (const auto scheme = text.find("://"); scheme != std::string::npos) text = text.substr(scheme + 3);
  if (const auto slash = text.find('/'); slash != std::string::npos) text.resize(slash);
  // Credentials have no place in the proxy text.
  if (const auto at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
  return text;
}

bool IsExempt(const std::string& noProxy, const std::string& host) {
  const std::string h = TextCodec::LowerAscii(HostOnly(host));
  size_t start = 0;
  while (start <= noProxy.size()) {
    const auto end = noProxy.find_first_of(", ", start);
    std::string entry = TextCodec::LowerAscii(Trim(noProxy.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    start = end == std::string::npos ? noProxy.size() + 1 : end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.front() == '.') entry.erase(0, 1);
    entry = HostOnly(entry);
    if (h == entry) return true;
    if (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
        h[h.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

std::string GetProxyInfo(const std::string& setting, const std::string& targetHost, const TGetEnv& getEnv) {
  const std::string noProxy = Env(getEnv, "no_proxy", "NO_PROXY");
  if (!noProxy.empty() && IsExempt(noProxy, targetHost)) return {};
  if (!Trim(setting).empty()) return Trim(setting);
  const std::string https = HostPortOf(Env(getEnv, "https_proxy", "HTTPS_PROXY"));
  const std::string http = HostPortOf(Env(getEnv, "http_proxy", "HTTP_PROXY"));
  std::string text;
  if (!http.empty()) text = "http=" + http;
  if (!https.empty()) text += (text.empty() ? "" : ";") + std::string("https=") + https;
  return text;
}

std::string GetProxyInfo(const std::string& setting, const std::string& targetHost) {
  return GetProxyInfo(setting, targetHost, [](const char* name) { return std::getenv(name); });
}

}  // namespace ProxySource
