/*
 * Carries out one web request and delivers the outcome through callbacks. CallApi runs Send, which
 * turns the stored parameters into a query or a JSON body and waits for the client; AcceptReply
 * then checks the status and ProcessResponse picks the callback by the first character of the
 * text. Failures along the way are thrown and end in CallApi, which reports them or, after a 401,
 * may send again. The completion callback comes last, and then the callbacks are released, so an
 * object serves for one call.
 */
#include "cls_HttpDataRequest.h"

#include <atomic>
#include <cstdio>
#include <iostream>

#include "cls_HttpClient.h"
#include "cls_JsonHelpers.h"
#include "cls_RequestWaiter.h"
#include "cls_TextCodec.h"

namespace {

const char* const kAccept = "Accept: application/json,text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char* const kUserAgent = "User-Agent: Mozilla/3.0 (compatible; Tembra Kavlin)";
// Sent with each request, including a GET, which has no body.
const char* const kContentType = "Content-Type: application/json; charset=utf-8";

// A value outside the listed ones falls through to POST.
const char* VerbOf(THttpRequestType type) {
  switch (type) {
    case rtGet: return "GET";
    case rtPost: return "POST";
    case rtPut: return "PUT";
    case rtPatch: return "PATCH";
    case rtDelete: return "DELETE";
  }
  return "POST";
}

// Bytes that stand for themselves in a query value. The rest are escaped by EncodeQuery, "/" and
// "~" among them.
bool IsKeptInQuery(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '$': case '\'': case '(': case ')': case '*': case '-': case '.': case '@': case '_':
      return true;
    default:
      return false;
  }
}

// A parameter's text: JSON text values as they are, everything else in its JSON form.
std::string ValueText(const TJson& value) {
  // Text goes without quotes, so "abc" gives abc, while true gives true and a list gives [1,2].
  if (value.is_string()) return value.get<std::string>();
  return THttpDataRequest::EncodeBody(value);
}

// Writes a quoted JSON string in plain ASCII, so the body reads the same whatever character set
// the receiver assumes. The continue in each case skips the range tests below and moves to the
// next code point.
void AppendEscaped(std::string& out, const std::string& text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (char32_t cp : TextCodec::Utf8ToCodePoints(text)) {
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '/': out += "\\/"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (cp >= 32 && cp <= 127) {
      out += static_cast<char>(cp);
      continue;
    }
    auto unit = [&](unsigned u) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    };
    if (cp > 0xFFFF) {
      const char32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
  }
  out += '"';
}

// Walks the value recursively and writes no spaces. Strings and keys go through AppendEscaped
// instead of dump, which would leave "/" and non-ASCII characters unescaped.
void AppendCompact(std::string& out, const TJson& value) {
  switch (value.type()) {
    case TJson::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        AppendEscaped(out, it.key());
        out += ':';
        AppendCompact(out, it.value());
      }
      out += '}';
      break;
    }
    case TJson::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        AppendCompact(out, item);
      }
      out += ']';
      break;
    }
    case TJson::value_t::string:
      AppendEscaped(out, value.get_ref<const std::string&>());
      break;
    case TJson::value_t::discarded:
      // A discarded value is what a failed parse leaves; dump would not give valid JSON for it.
      out += "null";
      break;
    default:
      out += value.dump();  // numbers, true, false, null
      break;
  }
}

// The reply text in UTF-8, from the character set the reply names (UTF-8 when it names none).
std::string DecodeBody(const THttpResponse& reply) {
  std::string charset;
  const std::string& ct = reply.ContentType;
  const auto pos = TextCodec::FindNoCase(ct, "charset=");
  if (pos != std::string::npos) {
    // The 8 is the length of "charset=". The value ends at a semicolon or space and loses its
    // quotes, so charset="windows-1252"; gives windows-1252.
    charset = ct.substr(pos + 8);
    const auto end = charset.find_first_of("; ");
    if (end != std::string::npos) charset.resize(end);
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') charset = charset.substr(1, charset.size() - 2);
  }
  // The Latin-1 names are read as Windows-1252 too, which agrees with Latin-1 except at 0x80 to
  // 0x9F. A reply in another character set is passed on unchanged.
  if (TextCodec::EqualsNoCase(charset, "iso-8859-1") || TextCodec::EqualsNoCase(charset, "latin1") ||
      TextCodec::EqualsNoCase(charset, "windows-1252") || TextCodec::EqualsNoCase(charset, "cp1252"))
    return TextCodec::Cp1252ToUtf8(reply.Body);
  return reply.Body;
}

}  // namespace

// A null client is replaced by a new one, so fClient is never null and Send need not test it.
THttpDataRequest::THttpDataRequest(std::shared_ptr<THttpClient> client)
    : fClient(client ? std::move(client) : std::make_shared<THttpClient>()) {}

THttpDataRequest::~THttpDataRequest() = default;

// Each overload stores the value in its own JSON type, so a number stays a number in the body.
// Setting a name again replaces its value.
void THttpDataRequest::SetRequestParam(const std::string& Name, bool Value) { fRequestParams[Name] = Value; }
void THttpDataRequest::SetRequestParam(const std::string& Name, int Value) { fRequestParams[Name] = Value; }
void THttpDataRequest::SetRequestParam(const std::string& Name, int64_t Value) { fRequestParams[Name] = Value; }
void THttpDataRequest::SetRequestParam(const std::string& Name, double Value) { fRequestParams[Name] = Value; }
void THttpDataRequest::SetRequestParam(const std::string& Name, const std::string& Value) { fRequestParams[Name] = Value; }
// Without this overload a string literal would pick the bool one, as pointer to bool is a built-in
// conversion and ranks above making a std::string. Null is stored as empty text.
void THttpDataRequest::SetRequestParam(const std::string& Name, const char* Value) {
  fRequestParams[Name] = std::string(Value ? Value : "");
}
void THttpDataRequest::SetRequestParam(const std::string& Name, const TJson& Value) { fRequestParams[Name] = Value; }

// Adds midnight when the formatted text has no time part, so the parameter carries both date and
// time.
void THttpDataRequest::SetRequestParamDateTime(const std::string& Name, double Value) {
  std::string text = DateTimeToStrISO(Value);
  if (text.find('T') == std::string::npos) text += "T00:00:00";
  fRequestParams[Name] = text;
}

// Replaces the parameters set so far. Anything but an object becomes an empty one, because the
// setters index fRequestParams by name and that needs an object.
void THttpDataRequest::OverrideRequestParam(const TJson& Value) {
  fRequestParams = Value.is_object() ? Value : TJson::object();
}

// Builds the part after the address, or nothing when there are no parameters. Names are written as
// they stand and values are escaped: q with the text "a b&é" gives ?q=a+b%26%E9, where é is the
// single byte 0xE9.
std::string THttpDataRequest::EncodeQuery(const TJson& params) {
  static const char* hex = "0123456789ABCDEF";
  std::string query;
  if (!params.is_object()) return query;
  for (auto it = params.begin(); it != params.end(); ++it) {
    query += query.empty() ? '?' : '&';
    query += it.key();
    query += '=';
    // The service reads the query in the ANSI code page; characters outside it arrive as "?".
    for (unsigned char c : TextCodec::Utf8ToCp1252(ValueText(it.value()))) {
      if (IsKeptInQuery(c)) {
        query += static_cast<char>(c);
      } else if (c == ' ') {
        query += '+';
      } else {
        query += '%';
        query += hex[c >> 4];
        query += hex[c & 0xF];
      }
    }
  }
  return query;
}

// Also used by ValueText for query values that are not text.
std::string THttpDataRequest::EncodeBody(const TJson& params) {
  std::string out;
  AppendCompact(out, params);
  return out;
}

// Accepts only characters that cannot end a header line, so spaces and line breaks fail. Empty
// text fails too; callers for whom no token is fine test for that first.
bool THttpDataRequest::IsTokenText(const std::string& Text) {
  if (Text.empty()) return false;
  for (unsigned char c : Text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                    c == '_' || c == '~' || c == '+' || c == '/' || c == '=' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A second call returns at once without running a callback. Exceptions from the reply callbacks
// also land in these handlers, so a failing OnSuccess is reported as an error.
void THttpDataRequest::CallApi() {
  if (fCalled) return;
  fCalled = true;
  bool retry;
  do {
    retry = false;
    try {
      Send();
    } catch (const EHttpProtocolError& e) {
      if (e.ErrorCode == 401 && OnTokenExpired) {
        // Needs its own try, since the catch clauses below do not cover an exception thrown inside
        // a catch block. Such a failure is reported in place of the 401.
        try {
          OnTokenExpired(*this, e, retry);
        } catch (const std::exception& inner) {
          retry = false;
          ReportError(EApiError(inner.what()));
          break;
        } catch (...) {
          retry = false;
          ReportError(EApiError("Unknown error."));
          break;
        }
        // In a do-while loop, continue goes to the condition, so Send runs again and reads ApiKey
        // afresh. The loop sets no limit; it repeats while the handler asks for it. If the handler
        // declines, the 401 is reported.
        if (retry) continue;
      }
      ReportError(e);
    } catch (const EApiError& e) {
      ReportError(e);
    } catch (const std::exception& e) {
      ReportError(EApiError(e.what()));
    } catch (...) {
      ReportError(EApiError("Unknown error."));
    }
  } while (retry);

  // Runs after success and failure alike, once the error callbacks are done.
  if (OnComplete) {
    try {
      OnComplete(*this);
    } catch (const std::exception& e) {
      // Nothing is left to report it to; the caller must never see it.
      std::cerr << "OrvexReport: a request's completion handler failed: " << e.what() << '\n';
    } catch (...) {
    }
  }
  ReleaseCallbacks();
}

void THttpDataRequest::Send() {
  std::vector<std::string> headers{kAccept, kUserAgent, kContentType};
  if (!ApiKey.empty() && !IsTokenText(ApiKey))
    throw EApiError("The access token holds characters a token may not have, so the request was not sent.");
  if (!ApiKey.empty()) headers.push_back("Authorization: Bearer " + ApiKey);

  // Set before each send, because the client may be shared and hold another request's proxy.
  fClient->ProxyServer = ProxyServer;
  fClient->ProxyPort = ProxyPort;

  THttpResponse reply;
  const bool get = RequestType == rtGet;
  const std::string url = get ? ApiUrl + EncodeQuery(fRequestParams) : ApiUrl;
  const std::string body = get ? std::string() : EncodeBody(fRequestParams);
  THttpClient& client = *fClient;
  std::atomic<bool> cancelled{false};
  try {
    // Both functions use local variables by reference, so Run must not return while Perform is
    // still working. Cancelling only sets the flag, which Perform is given to watch.
    RequestWaiter::Run(
        [&] { reply = client.Perform(VerbOf(RequestType), url, headers, get ? nullptr : &body, &cancelled); },
        [&cancelled] { cancelled = true; }, Progress, SlowAfterMs);
  } catch (const THttpTransportError& e) {
    throw EApiError(e.what());
  }
  AcceptReply(reply);
}

// Every status outside 200 to 299 is an error here, redirects included. Without a status line one
// is made up, such as "HTTP/1.1 404"; the body is passed undecoded.
void THttpDataRequest::AcceptReply(const THttpResponse& Reply) {
  if (Reply.Status < 200 || Reply.Status > 299) {
    std::string statusLine = Reply.StatusLine;
    if (statusLine.empty()) statusLine = "HTTP/1.1 " + std::to_string(Reply.Status);
    throw EHttpProtocolError(static_cast<int>(Reply.Status), statusLine, Reply.Body);
  }
  ProcessResponse(DecodeBody(Reply));
}

void THttpDataRequest::ProcessResponse(const std::string& text) {
  // An empty reply counts as success, and the handlers get a null pointer, which they must expect.
  if (text.empty()) {
    if (OnSuccess) OnSuccess(*this, nullptr);
    if (OnSuccessInline) OnSuccessInline(*this, nullptr);
    return;
  }
  // Leading spaces are not skipped, so the very first character decides.
  switch (text.front()) {
    case '{': {
      auto parsed = Json::TryParse(text);
      if (!parsed || !parsed->is_object()) throw EApiError("Unable to decode JSON data.");
      if (const auto it = parsed->find("apiToken"); it != parsed->end()) {
        // A token that is not text is passed on as an empty one.
        const std::string token = it->is_string() ? it->get<std::string>() : std::string();
        // A token goes into every later request's headers: one that could break a header line
        // fails this reply rather than being kept.
        if (!token.empty() && !IsTokenText(token))
          throw EApiError("The service sent an access token that holds characters a token may not have.");
        // Comes before the success handlers, so that a request they start can already use the new
        // token.
        if (OnKeyUpdate) OnKeyUpdate(*this, token);
      }
      // The handlers get a pointer to a local value, valid only during the call.
      if (OnSuccess) OnSuccess(*this, &*parsed);
      if (OnSuccessInline) OnSuccessInline(*this, &*parsed);
      return;
    }
    case '<':
      // A page goes to OnHtmlPage alone; the success handlers are not told.
      if (OnHtmlPage) OnHtmlPage(*this, text);
      return;
    default: {
      // Other text is wrapped so that handlers still get an object. The reply [1,2] arrives as the
      // string "[1,2]" under "data", not as a list.
      TJson wrapped{{"data", TextCodec::ValidUtf8(text)}};
      if (OnSuccess) OnSuccess(*this, &wrapped);
      if (OnSuccessInline) OnSuccessInline(*this, &wrapped);
      return;
    }
  }
}

// Lets no exception out, so CallApi still reaches OnComplete and the release of the callbacks.
void THttpDataRequest::ReportError(const EApiError& e) {
  // An error callback that fails has nowhere further to go; the next one still runs.
  auto run = [&](const THttpDataRequestOnError& handler) {
    if (!handler) return;
    try {
      handler(*this, e);
    } catch (const std::exception& inner) {
      std::cerr << "OrvexReport: a request's error handler failed: " << inner.what() << '\n';
    } catch (...) {
    }
  };
  run(OnError);
  run(OnErrorInline);
}

// Frees whatever the callbacks captured. One that holds a shared pointer to this request would
// otherwise keep it alive for good.
void THttpDataRequest::ReleaseCallbacks() {
  OnLog = nullptr;
  OnKeyUpdate = nullptr;
  OnSuccess = nullptr;
  OnSuccessInline = nullptr;
  OnHtmlPage = nullptr;
  OnError = nullptr;
  OnErrorInline = nullptr;
  OnNotFoundInline = nullptr;
  OnComplete = nullptr;
  OnTokenExpired = nullptr;
}
