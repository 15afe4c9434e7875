#pragma once
// The client's single point of access to the web API: URLs, the bearer token, the proxy, the
// request factory, the default error messages and the re-logon after an expired session.
// Its messages go through the message service; the re-logon through its user interface.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cls_HttpDataRequest.h"

class IMessageService;
class IRequestProgress;
class THttpClient;
class TWebApiDataModule;

// What the module asks of the user beyond a message: the desktop implementation is the
// "Session Expired" dialog (cls_WebApiDesktopUi), tests answer it from a script.
class IWebApiUserInterface {
 public:
  virtual ~IWebApiUserInterface() = default;
  // Asks for the password again and logs on (TWebApiDataModule::ReLogon); true when the
  // session was renewed, false when the user cancelled.
  virtual bool AskReLogon(TWebApiDataModule& module) = 0;
};

struct TWebApiSettings {
  std::string ApiHost = "api.orvexreport.com";
  std::string DevelopmentHost = "127.0.0.1:45455";
  std::string ProxyProbeHost;  // empty: the API host
  std::string CaFile;          // empty: the system's certificates
  std::string Proxy;           // proxy text; empty: the environment's proxy variables

  // The values of the user's settings, with ORVEX_API_HOST, ORVEX_DEV_HOST,
  // ORVEX_PROXY_PROBE_HOST, ORVEX_CA_FILE and ORVEX_PROXY over them.
  static TWebApiSettings Load();
  // Empty when Host is a host name or address with an optional port ("api.example.com",
  // "10.0.0.5:8443", "[::1]:45455"); otherwise why it is not. Anything more (a scheme, a user,
  // a path, a query or a fragment) would send the requests, or a password, somewhere else.
  static std::string HostProblem(const std::string& Host);
};

enum class TReLogonResult { Accepted, Rejected, Failed };

class TWebApiDataModule {
 public:
  // noSSL and debugGUI are the command-line switches. Messages outlives the module; without a
  // user interface an expired session is not renewed. Throws std::invalid_argument, saying
  // which setting and why, when the host the URLs are built on is not a plain host[:port].
  TWebApiDataModule(const TWebApiSettings& settings, bool noSSL, bool debugGUI, IMessageService& messages,
                    IWebApiUserInterface* ui = nullptr);
  ~TWebApiDataModule();

  std::string WebApiKey;
  // The application identifier the re-logon sends: the application information's, read when
  // it is needed, so the module keeps no copy of its own.
  std::function<std::string()> ApplicationId;
  bool UseSSL = true;
  std::string ActiveProxyServer;
  int ActiveProxyPort = 0;

  void ConfigureProxy();
  // The module's proxy step on a given proxy text (what ConfigureProxy does with it).
  void ApplyProxyText(const std::string& proxyText);

  std::string BuildApiUrl(int ApiVersion, const std::string& Module, const std::string& RemoteFunc) const;
  // A request with the URL, token, proxy and the module's default handlers; the caller adds
  // parameters and callbacks and calls CallApi.
  std::unique_ptr<THttpDataRequest> CreateApiCall(int ApiVersion, const std::string& Module,
                                                  const std::string& RemoteFunc, THttpRequestType RequestType);
  bool HasApiKey() const { return !WebApiKey.empty(); }
  // The base64 text at a dotted path, decoded; nullopt when there is none.
  static std::optional<std::string> DecodeStream(const TJson& JsonData, const std::string& JsonPath);

  // Logs on again with the user's password; only the token changes. A rejected password gives
  // Rejected; any other failure has been shown with the default texts and gives Failed.
  TReLogonResult ReLogon(const std::string& EMailAddress, const std::string& Password);

  // The default handlers every request gets.
  void ApiKeyUpdate(THttpDataRequest& Sender, const std::string& KeyData);
  void ApiDefaultError(THttpDataRequest& Sender, const EApiError& E);
  void ApiTokenExpired(THttpDataRequest& Sender, const EHttpProtocolError& E, bool& Retry);
  void LogMessage(const std::string&, bool) {}

  const TWebApiSettings& Settings() const { return fSettings; }
  THttpClient& HttpClient() { return *fClient; }
  void SetUserInterface(IWebApiUserInterface* ui) { fUi = ui; }
  // The box that shows a request still running, with Cancel; requests created from now on use
  // it. Null: none (the GUI still waits without taking input).
  void SetRequestProgress(IRequestProgress* progress) { fProgress = progress; }
  IRequestProgress* RequestProgress() const { return fProgress; }
  // How long a request runs before the box shows; tests shorten it.
  int SlowAfterMs = 2000;

  // The texts of the default error handling.
  static std::string DefaultErrorText(const EApiError& E);

 private:
  TWebApiSettings fSettings;
  bool fDebugGUI = false;
  IMessageService& fMessages;
  IWebApiUserInterface* fUi = nullptr;
  IRequestProgress* fProgress = nullptr;
  std::shared_ptr<THttpClient> fClient;
};
