/*
 * Holds what the web-API calls share: host, proxy, token and one HTTP client. The constructor
 * checks the host and works out the proxy; CreateApiCall then hands out requests filled with these
 * values and with default handlers that lead back into the module. A new token passes through
 * ApiKeyUpdate into WebApiKey, where the next request picks it up. When a token has expired,
 * ApiTokenExpired has the user log on again through ReLogon and lets the waiting request be sent
 * once more. The handlers capture the module, so it must outlive its requests.
 */
#include "dm_WebApiModule.h"

#include <QSettings>
#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>

#include "cls_HttpClient.h"
#include "cls_JsonHelpers.h"
#include "cls_ProxySource.h"
#include "cls_TextCodec.h"
#include "iface_MessageService.h"

namespace {

// The environment comes first, then the stored setting, then def. An environment variable set to
// nothing counts as absent, but a stored empty value is valid and replaces the default.
std::string Setting(QSettings& settings, const char* name, const char* env, const std::string& def) {
  if (const char* v = std::getenv(env); v && *v) return v;
  const QVariant value = settings.value(QString::fromLatin1(name));
  return value.isValid() ? value.toString().toStdString() : def;
}

// Strips spaces and tabs only; a text of nothing else gives an empty string.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TWebApiSettings TWebApiSettings::Load() {
  TWebApiSettings s;
  QSettings settings(QStringLiteral("Tembra"), QStringLiteral("Orvex Report"));
  s.ApiHost = Setting(settings, "API Host", "ORVEX_API_HOST", s.ApiHost);
  s.DevelopmentHost = Setting(settings, "Development Host", "ORVEX_DEV_HOST", s.DevelopmentHost);
  s.ProxyProbeHost = Setting(settings, "Proxy Probe Host", "ORVEX_PROXY_PROBE_HOST", s.ProxyProbeHost);
  s.CaFile = Setting(settings, "CA File", "ORVEX_CA_FILE", s.CaFile);
  s.Proxy = Setting(settings, "Proxy", "ORVEX_PROXY", s.Proxy);
  return s;
}

// Returns an empty string for a usable host, otherwise a phrase that completes the constructor's
// message after "but". The checks for "://", "@" and the like come before the one on single
// characters, so that the user gets the specific reason.
std::string TWebApiSettings::HostProblem(const std::string& Host) {
  if (Host.empty()) return "it is empty";
  if (Host.find("://") != std::string::npos) return "it holds a scheme (\"://\"); give the host alone";
  if (Host.find('@') != std::string::npos) return "it holds a user name (\"@\")";
  if (Host.find('/') != std::string::npos || Host.find('\\') != std::string::npos) return "it holds a path";
  if (Host.find('?') != std::string::npos) return "it holds a query (\"?\")";
  if (Host.find('#') != std::string::npos) return "it holds a fragment (\"#\")";
  auto portProblem = [](const std::string& port) -> std::string {
    // At most five digits, so std::stol cannot overflow; "65536" passes this test and fails the
    // range check.
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stol(port) < 1 || std::stol(port) > 65535) return "its port is not a number from 1 to 65535";
    return {};
  };
  if (Host.front() == '[') {
    const auto close = Host.find(']');
    if (close == std::string::npos) return "its IPv6 address has no closing \"]\"";
    const std::string address = Host.substr(1, close - 1);
    const bool ok = address.find(':') != std::string::npos &&
                    std::all_of(address.begin(), address.end(),
                                [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
    if (!ok) return "\"" + address + "\" is not an IPv6 address";
    const std::string rest = Host.substr(close + 1);
    if (rest.empty()) return {};
    if (rest.front() != ':') return "only a port may follow the IPv6 address";
    return portProblem(rest.substr(1));
  }
  const auto colon = Host.find(':');
  if (colon != std::string::npos && Host.find(':', colon + 1) != std::string::npos)
    return "an IPv6 address must be written in brackets, such as [::1]:45455";
  const std::string name = Host.substr(0, colon);
  if (name.empty()) return "it has no host name";
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_')
      return c > 32 && c < 127 ? std::string("it holds the character \"") + static_cast<char>(c) + "\""
                               : "it holds a blank or a character outside plain ASCII";
  if (colon == std::string::npos) return {};
  return portProblem(Host.substr(colon + 1));
}

TWebApiDataModule::TWebApiDataModule(const TWebApiSettings& settings, bool noSSL, bool debugGUI,
                                     IMessageService& messages, IWebApiUserInterface* ui)
    : fSettings(settings), fDebugGUI(debugGUI), fMessages(messages), fUi(ui), fClient(std::make_shared<THttpClient>()) {
  // Must be set before ConfigureProxy, which picks the proxy entry by scheme.
  UseSSL = !noSSL;
  // Only the host the URLs are built on must be sound; the other one is never used this run.
  const std::string& host = fDebugGUI ? fSettings.DevelopmentHost : fSettings.ApiHost;
  if (const std::string why = TWebApiSettings::HostProblem(host); !why.empty())
    throw std::invalid_argument("The setting \"" + std::string(fDebugGUI ? "Development Host" : "API Host") +
                                "\" (\"" + TextCodec::ValidUtf8(host) +
                                "\") must be a host name or address with an optional port, such as "
                                "api.example.com or [::1]:45455, but " + why + ".");
  fClient->CaFile = fSettings.CaFile;
  ConfigureProxy();
}

TWebApiDataModule::~TWebApiDataModule() = default;

void TWebApiDataModule::ConfigureProxy() {
  const std::string probeHost = fSettings.ProxyProbeHost.empty() ? fSettings.ApiHost : fSettings.ProxyProbeHost;
  ApplyProxyText(ProxySource::GetProxyInfo(fSettings.Proxy, probeHost));
}

void TWebApiDataModule::ApplyProxyText(const std::string& proxyText) {
  // Cleared first, so each early return below means a direct connection.
  ActiveProxyServer.clear();
  ActiveProxyPort = 0;
  // The text is a list of entries separated by ";". Entries named for a scheme
  // ("http=host:port", "https=host:port") serve that scheme only: a scheme without an entry of
  // its own goes direct, never through another scheme's proxy. A text without named entries
  // serves every scheme with its first entry.
  std::vector<std::string> entries;
  // The <= yields at least one entry even for an empty text, which entries.front() below relies
  // on; a closing ";" adds an empty entry.
  for (size_t start = 0; start <= proxyText.size();) {
    const auto semi = proxyText.find(';', start);
    const auto end = semi == std::string::npos ? proxyText.size() : semi;
    entries.push_back(Trimmed(proxyText.substr(start, end - start)));
    start = end + 1;
  }
  const bool named = std::any_of(entries.begin(), entries.end(),
                                 [](const std::string& e) { return e.find('=') != std::string::npos; });
  std::string text;
  if (named) {
    // The scheme of the URLs this module builds (debugGUI talks plain HTTP).
    const std::string scheme = (!UseSSL || fDebugGUI) ? "http" : "https";
    // For https, "http=p1:3128;https=p2:8080" gives the second entry and so the text "p2:8080".
    // Once one entry is named, those without "=" are passed over.
    const auto own = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
      const auto equals = e.find('=');
      return equals != std::string::npos && TextCodec::EqualsNoCase(Trimmed(e.substr(0, equals)), scheme);
    });
    if (own == entries.end()) return;
    text = Trimmed(own->substr(own->find('=') + 1));
  } else {
    text = entries.front();
  }
  std::string host = text;
  int port = 0;
  // The port follows a bracketed IPv6 address ("[::1]:3128"), not its first colon.
  size_t from = 0;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    from = close == std::string::npos ? text.size() : close;
  }
  // "[::1]:3128" is searched from index 4 and split at 5 into the host "[::1]", brackets kept, and
  // port 3128.
  if (const auto colon = text.find(':', from); colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // The digits must be used up entirely: "3128x", "0" and "65536" all leave port at 0.
    if (!digits.empty() && end && *end == '\0' && value > 0 && value < 65536) port = static_cast<int>(value);
  }
  if (host.empty()) return;
  // A proxy given without a usable port is an HTTP proxy on its standard port.
  ActiveProxyServer = host;
  ActiveProxyPort = port > 0 ? port : 80;
}

// Version 1, "auth" and "UserLogin" give the path "/api/v1/auth/UserLogin". The debug GUI uses
// plain HTTP even with UseSSL set; ApplyProxyText repeats this condition to choose its entry, so
// the two must change together. Module and RemoteFunc go in unescaped.
std::string TWebApiDataModule::BuildApiUrl(int ApiVersion, const std::string& Module,
                                           const std::string& RemoteFunc) const {
  std::string url = (!UseSSL || fDebugGUI) ? "http://" : "https://";
  url += fDebugGUI ? fSettings.DevelopmentHost : fSettings.ApiHost;
  url += "/api/v" + std::to_string(ApiVersion) + "/" + Module + "/" + RemoteFunc;
  return url;
}

std::unique_ptr<THttpDataRequest> TWebApiDataModule::CreateApiCall(int ApiVersion, const std::string& Module,
                                                                   const std::string& RemoteFunc,
                                                                   THttpRequestType RequestType) {
  // The requests share one client, but token and proxy are copied: a later change of either does
  // not reach a request already made.
  auto request = std::make_unique<THttpDataRequest>(fClient);
  request->ApiUrl = BuildApiUrl(ApiVersion, Module, RemoteFunc);
  request->ApiKey = WebApiKey;
  request->ProxyServer = ActiveProxyServer;
  request->ProxyPort = ActiveProxyPort;
  request->RequestType = RequestType;
  request->Progress = fProgress;
  request->SlowAfterMs = SlowAfterMs;
  request->OnKeyUpdate = [this](THttpDataRequest& s, const std::string& key) { ApiKeyUpdate(s, key); };
  request->OnLog = [this](THttpDataRequest&, const std::string& text, bool append) { LogMessage(text, append); };
  // An HTML page (a proxy's or a server's error page) ends the call without a message.
  request->OnHtmlPage = [this](THttpDataRequest&, const std::string& html) { LogMessage(html, false); };
  request->OnError = [this](THttpDataRequest& s, const EApiError& e) { ApiDefaultError(s, e); };
  request->OnTokenExpired = [this](THttpDataRequest& s, const EHttpProtocolError& e, bool& retry) {
    ApiTokenExpired(s, e, retry);
  };
  return request;
}

std::optional<std::string> TWebApiDataModule::DecodeStream(const TJson& JsonData, const std::string& JsonPath) {
  return Base64ToStream(Json::Str(JsonData, JsonPath));
}

void TWebApiDataModule::ApiKeyUpdate(THttpDataRequest&, const std::string& KeyData) {
  // An empty key would make later requests go out without an Authorization header, so the present
  // token stays.
  if (!KeyData.empty()) WebApiKey = KeyData;
}

std::string TWebApiDataModule::DefaultErrorText(const EApiError& E) {
  if (const auto* http = dynamic_cast<const EHttpProtocolError*>(&E)) {
    if (http->ErrorCode == 500)
      return "There was an error on the server while processing your request. An e-mail with the error details have been sent.";
    if (http->ErrorCode == 404) return "The requested item was not found on the server.";
    // The service says why in its JSON "message".
    const auto reply = Json::TryParse(http->ErrorMessage);
    // A body that is not a JSON object, such as an HTML page, gives no message, and the texts
    // below must do without it.
    const std::string message =
        reply && reply->is_object() ? TextCodec::ValidUtf8(Trimmed(Json::Str(*reply, "message"))) : std::string();
    // Refusals of a request's size or rate: without the service's reason the status line alone
    // would tell the user little.
    if (http->ErrorCode == 413 || http->ErrorCode == 429 || http->ErrorCode == 431) {
      if (!message.empty()) return message;
      if (http->ErrorCode == 413) return "The request is too large for the server.";
      if (http->ErrorCode == 429) return "The server is busy; try again in a few minutes.";
      return "The request's headers are too large for the server.";
    }
    // A 400 with the status line "Bad Request" and the message "Name is missing" gives "The server
    // responded 400, Bad Request.", a blank line and "Name is missing"; a 403 stops after the
    // first sentence.
    std::string text = "The server responded " + std::to_string(http->ErrorCode) + ", " + http->what() + ".";
    // A request the service found wrong (a value it cannot take): its reason tells the user
    // what to change.
    if (http->ErrorCode == 400 && !message.empty()) text += "\n\n" + message;
    return text;
  }
  return std::string("Server Error: ") + E.what();
}

// A request with OnNotFoundInline deals with its own 404, so no message box appears.
void TWebApiDataModule::ApiDefaultError(THttpDataRequest& Sender, const EApiError& E) {
  if (const auto* http = dynamic_cast<const EHttpProtocolError*>(&E); http && http->ErrorCode == 404 && Sender.OnNotFoundInline) {
    Sender.OnNotFoundInline(Sender);
    return;
  }
  fMessages.ShowMessage(DefaultErrorText(E), "", MB_OK);
}

// Without a user interface, or when the dialog is cancelled, Retry keeps the value it came with.
// Otherwise the key is copied only after AskReLogon returns, since Sender still holds the token it
// was created with.
void TWebApiDataModule::ApiTokenExpired(THttpDataRequest& Sender, const EHttpProtocolError&, bool& Retry) {
  if (!fUi || !fUi->AskReLogon(*this)) return;
  Sender.ApiKey = WebApiKey;
  Retry = true;
}

// CallApi is synchronous and releases the callbacks at its end, so the lambdas may capture result
// by reference.
TReLogonResult TWebApiDataModule::ReLogon(const std::string& EMailAddress, const std::string& Password) {
  TReLogonResult result = TReLogonResult::Failed;
  auto request = CreateApiCall(1, "auth", "UserLogin", rtPost);
  request->ApiKey.clear();
  // A refused logon must not open the session dialog again from within itself, and the default
  // error handler would show a message of its own beside the inline one.
  request->OnTokenExpired = nullptr;
  request->OnError = nullptr;
  request->OnErrorInline = [&](THttpDataRequest& s, const EApiError& e) {
    const auto* http = dynamic_cast<const EHttpProtocolError*>(&e);
    // Both statuses count as wrong credentials; nothing is shown here because the dialog words
    // that message itself.
    if (http && (http->ErrorCode == 401 || http->ErrorCode == 404)) {
      result = TReLogonResult::Rejected;
      return;
    }
    // Anything else is not a wrong password: say what happened.
    fMessages.ShowMessage(DefaultErrorText(e), "", MB_OK);
  };
  // The reply is not read here: a new token arrives through the OnKeyUpdate handler that
  // CreateApiCall has set.
  request->OnSuccessInline = [&](THttpDataRequest&, const TJson*) { result = TReLogonResult::Accepted; };
  request->SetRequestParam("AppId", ApplicationId ? ApplicationId() : std::string());
  request->SetRequestParam("EMailAddress", EMailAddress);
  request->SetRequestParam("Password", Password);
  request->CallApi();
  // Still Failed when neither inline callback has changed it, as after an HTML page.
  return result;
}
