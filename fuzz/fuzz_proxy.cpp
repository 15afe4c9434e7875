// The proxy text: from the setting or the proxy variables (ProxySource) to the host and port
// the web-API module uses (ApplyProxyText). The input's lines are a proxy text, the setting,
// the target host, http_proxy, https_proxy and no_proxy. Credentials never reach the proxy
// text, and the module ends with a host and a usable port, or with none at all.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "cls_ProxySource.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

namespace {

class TNoMessages : public IMessageService {
 public:
  int ShowMessage(const std::string&, const std::string&, unsigned) override {
    FUZZ_CHECK(!"the proxy step shows no message");
    return 0;
  }
};

std::vector<std::string> Lines(std::string_view input, size_t count) {
  std::vector<std::string> lines;
  while (lines.size() + 1 < count) {
    const auto end = input.find('\n');
    if (end == std::string_view::npos) break;
    lines.emplace_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  lines.emplace_back(input);
  lines.resize(count);
  return lines;
}

void CheckModule(TWebApiDataModule& module, const std::string& text) {
  module.ApplyProxyText(text);
  const std::string& host = module.ActiveProxyServer;
  const int port = module.ActiveProxyPort;
  if (host.empty()) {
    FUZZ_CHECK(port == 0);
    return;
  }
  FUZZ_CHECK(port > 0 && port < 65536);
  FUZZ_CHECK(host.find(';') == std::string::npos);
}

// A plain host name or address, or an IPv6 address in brackets, with a port comes back as
// given from "host:port" and from "https=host:port".
void CheckHostPort(TWebApiDataModule& module, const std::string& host) {
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']' &&
                         host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  const bool plain = !host.empty() &&
                     host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
                         std::string::npos;
  if (!bracketed && !plain) return;
  for (const std::string& text : {host + ":3128", "https=" + host + ":3128"}) {
    module.ApplyProxyText(text);
    FUZZ_CHECK(module.ActiveProxyServer == host && module.ActiveProxyPort == 3128);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TNoMessages messages;
  static TWebApiSettings settings = [] {
    TWebApiSettings s;
    s.Proxy = "-";  // the environment of the fuzzing machine plays no part
    return s;
  }();
  static auto secure = std::make_unique<TWebApiDataModule>(settings, false, false, messages);
  static auto plain = std::make_unique<TWebApiDataModule>(settings, true, false, messages);

  const auto lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size), 6);
  const std::string& proxyText = lines[0];
  const std::string& setting = lines[1];
  const std::string& target = lines[2];
  auto env = [&](const char* name) -> const char* {
    const std::string_view n(name);
    if (n == "http_proxy") return lines[3].c_str();
    if (n == "https_proxy") return lines[4].c_str();
    if (n == "no_proxy") return lines[5].c_str();
    return nullptr;
  };

  for (const auto& variable : {lines[3], lines[4]}) {
    const std::string hostPort = ProxySource::HostPortOf(variable);
    FUZZ_CHECK(hostPort.find('@') == std::string::npos && hostPort.find('/') == std::string::npos);
  }
  // An entry "*" exempts every host.
  for (size_t start = 0; start <= lines[5].size();) {
    const auto end = std::min(lines[5].find_first_of(", ", start), lines[5].size());
    if (std::string_view(lines[5]).substr(start, end - start) == "*") FUZZ_CHECK(ProxySource::IsExempt(lines[5], target));
    start = end + 1;
  }

  const std::string info = ProxySource::GetProxyInfo(setting, target, env);
  if (setting.find_first_not_of(" \t") == std::string::npos)
    FUZZ_CHECK(info.find('@') == std::string::npos);  // from the variables: never credentials

  CheckModule(*secure, info);
  CheckModule(*plain, info);
  CheckModule(*secure, proxyText);
  CheckModule(*plain, proxyText);
  CheckHostPort(*secure, proxyText);
  return 0;
}
