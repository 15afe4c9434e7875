#pragma once
// One call of the service's web API: URL, verb, bearer token, parameters and callbacks.
//
// CallApi runs synchronously on the calling thread (the transfer itself on a thread of its own
// while the GUI keeps painting, cls_RequestWaiter.h), classifies the reply, runs the callbacks in
// a fixed order and ends with OnComplete, exactly once. No exception ever leaves CallApi: every
// failure, one raised inside a success callback included, goes to the error callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "cls_Json.h"

class IRequestProgress;
class THttpClient;
struct THttpResponse;

enum THttpRequestType { rtGet, rtPost, rtPut, rtPatch, rtDelete };

// The error object handed to the error callbacks.
class EApiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A reply with an HTTP error status: the status code and, as the message, the status line.
class EHttpProtocolError : public EApiError {
 public:
  EHttpProtocolError(int errorCode, const std::string& statusLine, std::string body = {})
      : EApiError(statusLine), ErrorCode(errorCode), ErrorMessage(std::move(body)) {}
  int ErrorCode;
  std::string ErrorMessage;  // the reply body
};

class THttpDataRequest {
 public:
  using THttpDataRequestOnLog = std::function<void(THttpDataRequest& Sender, const std::string& LogText, bool Append)>;
  using THttpDataRequestOnKeyUpdate = std::function<void(THttpDataRequest& Sender, const std::string& KeyData)>;
  // JsonData is nullptr for an empty reply. The reply is the callbacks' to use up: a screen may
  // move its rows out instead of copying them.
  using THttpDataRequestOnSuccess = std::function<void(THttpDataRequest& Sender, TJson* JsonData)>;
  using THttpDataRequestOnNotFoundInline = std::function<void(THttpDataRequest& Sender)>;
  using THttpDataRequestOnHtmlPage = std::function<void(THttpDataRequest& Sender, const std::string& HtmlData)>;
  using THttpDataRequestOnError = std::function<void(THttpDataRequest& Sender, const EApiError& E)>;
  using THttpDataComplete = std::function<void(THttpDataRequest& Sender)>;
  // Set Retry to send the request again (with the ApiKey the handler put in place).
  using THttpDataOnTokenExpired = std::function<void(THttpDataRequest& Sender, const EHttpProtocolError& E, bool& Retry)>;

  // Without a client the request makes its own (a new connection).
  explicit THttpDataRequest(std::shared_ptr<THttpClient> client = nullptr);
  ~THttpDataRequest();
  THttpDataRequest(const THttpDataRequest&) = delete;
  THttpDataRequest& operator=(const THttpDataRequest&) = delete;

  THttpDataRequestOnLog OnLog;
  THttpDataRequestOnKeyUpdate OnKeyUpdate;
  THttpDataRequestOnSuccess OnSuccess;
  THttpDataRequestOnSuccess OnSuccessInline;
  THttpDataRequestOnHtmlPage OnHtmlPage;
  THttpDataRequestOnError OnError;
  THttpDataRequestOnError OnErrorInline;
  THttpDataRequestOnNotFoundInline OnNotFoundInline;
  THttpDataComplete OnComplete;
  THttpDataOnTokenExpired OnTokenExpired;

  THttpRequestType RequestType = rtPost;
  std::string ApiUrl;  // without query
  std::string ApiKey;  // empty: no Authorization header

  std::string ProxyServer;  // empty: direct connection
  int ProxyPort = 0;
  // The transfer runs off the GUI thread while the GUI waits without taking input; after
  // SlowAfterMs the progress box (when there is one) offers Cancel.
  IRequestProgress* Progress = nullptr;
  int SlowAfterMs = 2000;
  THttpClient& HttpClient() { return *fClient; }

  void SetRequestParam(const std::string& Name, bool Value);
  void SetRequestParam(const std::string& Name, int Value);
  void SetRequestParam(const std::string& Name, int64_t Value);
  void SetRequestParam(const std::string& Name, double Value);
  void SetRequestParam(const std::string& Name, const std::string& Value);
  void SetRequestParam(const std::string& Name, const char* Value);
  void SetRequestParam(const std::string& Name, const TJson& Value);
  // Date-times are doubles as well, so they have a name of their own: "yyyy-mm-ddThh:nn:ss".
  void SetRequestParamDateTime(const std::string& Name, double Value);
  void OverrideRequestParam(const TJson& Value);
  const TJson& RequestParams() const { return fRequestParams; }

  // Runs the call once; a second call does nothing. The callbacks are released at the end.
  void CallApi();

  // Whether Text may be sent as a bearer token: one or more of [0-9A-Za-z._~+/=-], so a token
  // can never add a line or a parameter to the request it goes into.
  static bool IsTokenText(const std::string& Text);

  // CallApi's step once a reply has come: an error status throws EHttpProtocolError, a body
  // that cannot be read throws EApiError, anything else goes to the success or the HTML page
  // callbacks. Exposed so the classification can be driven without a transfer.
  void AcceptReply(const THttpResponse& Reply);

  // The parts of the wire format, exposed for their tests.
  static std::string EncodeQuery(const TJson& params);
  static std::string EncodeBody(const TJson& params);

 private:
  void Send();
  void ProcessResponse(const std::string& text);
  void ReportError(const EApiError& e);
  void ReleaseCallbacks();

  std::shared_ptr<THttpClient> fClient;
  TJson fRequestParams = TJson::object();
  bool fCalled = false;
};
