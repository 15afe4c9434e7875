#pragma once
// Where the client learns its proxy: a setting, else the proxy variables of the environment,
// given in the proxy text the web-API module parses ("http=host:port;https=host:port", or
// "host:port" for every scheme). Each variable gives only its own scheme an entry; a scheme
// without an entry goes direct. No PAC or WPAD.

#include <functional>
#include <string>

namespace ProxySource {

using TGetEnv = std::function<const char*(const char*)>;

// Empty when there is no proxy, or when no_proxy names the target host.
std::string GetProxyInfo(const std::string& setting, const std::string& targetHost, const TGetEnv& getEnv);
std::string GetProxyInfo(const std::string& setting, const std::string& targetHost);

// "http://user:secret@proxy.example:3128/" -> "proxy.example:3128".
std::string HostPortOf(const std::string& proxyUrl);

// Whether a no_proxy list ("a.example,.b.example,*") exempts the host.
bool IsExempt(const std::string& noProxy, const std::string& host);

}  // namespace ProxySource
