// Reply classification in-process, without a socket: the raw bytes of an HTTP reply are handed
// over the way libcurl hands them to the client (header lines one by one, then the decoded body
// in pieces, gunzipped when the reply says gzip), through the client's own reply reader with its
// caps, then to the request's classification (status, charset, JSON, HTML, token) and its
// callbacks. The loopback target (fuzz_reply) runs the same through libcurl, far slower.
//
// Checks: the caps hold (a reply past them is stopped, never kept); a reply within them is kept
// byte for byte; each reply has exactly one outcome: success (with an object or nothing), an
// HTML page, or an error (an HTTP error only for a status outside 2xx); a token handed on is
// always token text.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cls_HttpClient.h"
#include "cls_HttpDataRequest.h"
#include "cls_TextCodec.h"

namespace {

// Small caps, so the fuzzer's inputs reach them.
constexpr size_t kMaxBody = 2048;
constexpr size_t kMaxHeaders = 1024;

bool StartsNoCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && TextCodec::EqualsNoCase(std::string(line.substr(0, prefix.size())), std::string(prefix));
}

// The status code of a status line ("HTTP/1.1 404 Not Found"); 0 when it has none.
long StatusOf(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  long code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

enum class TFed { Kept, TooLarge, Broken };

// The body in pieces of Step bytes, as a transfer delivers it.
TFed FeedBody(THttpReplyReader& reader, std::string_view body, size_t step) {
  for (size_t at = 0; at < body.size(); at += step)
    if (!reader.BodyBytes(body.data() + at, std::min(step, body.size() - at))) return TFed::TooLarge;
  return TFed::Kept;
}

// A gzip body decoded piece by piece as libcurl does, every piece through the reader.
TFed FeedGzip(THttpReplyReader& reader, std::string_view body, std::string& decoded) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return TFed::Broken;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  TFed result = TFed::Broken;
  char out[512];
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t n = sizeof out - z.avail_out;
    if (n > 0) {
      if (!reader.BodyBytes(out, n)) {
        result = TFed::TooLarge;
        break;
      }
      decoded.append(out, n);
    }
    if (rc == Z_STREAM_END) {
      result = TFed::Kept;
      break;
    }
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && n > 0)) break;  // broken or truncated
  }
  inflateEnd(&z);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One client for every input: the request never sends anything here.
  static const auto client = std::make_shared<THttpClient>();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte sets the size of the body's pieces.
  if (input.empty()) return 0;
  const size_t step = 1 + static_cast<unsigned char>(input.front()) % 64;
  input.remove_prefix(1);

  THttpResponse response;
  THttpReplyReader reader(response, kMaxBody, kMaxHeaders);
  // Header lines up to the blank line; the rest is the body.
  size_t at = 0;
  bool gzip = false;
  long status = 0;
  bool headersFit = true;
  while (at < input.size()) {
    const auto end = input.find('\n', at);
    const size_t next = end == std::string_view::npos ? input.size() : end + 1;
    const std::string_view line = input.substr(at, next - at);
    at = next;
    if (line == "\r\n" || line == "\n") break;
    if (!reader.HeaderLine(line.data(), line.size())) {
      headersFit = false;
      break;
    }
    if (line.rfind("HTTP/", 0) == 0) {
      status = StatusOf(line);
      gzip = false;
    } else if (StartsNoCase(line, "content-encoding:") && line.find("gzip") != std::string_view::npos) {
      gzip = true;
    }
  }
  FUZZ_CHECK(reader.HeaderBytes() <= kMaxHeaders || !headersFit);
  if (!headersFit) return 0;  // the transfer stops with its message
  // Kept without the line break (a line of its own never holds one inside).
  for (const std::string* kept : {&response.StatusLine, &response.ContentType}) {
    FUZZ_CHECK(kept->find('\n') == std::string::npos);
    FUZZ_CHECK(kept->empty() || (kept->back() != '\r' && kept->back() != ' '));
  }

  const std::string_view body = input.substr(std::min(at, input.size()));
  std::string decoded;
  const TFed fed = gzip ? FeedGzip(reader, body, decoded) : FeedBody(reader, body, step);
  FUZZ_CHECK(response.Body.size() <= kMaxBody);
  if (fed != TFed::Kept) return 0;  // the transfer stops with its message
  FUZZ_CHECK(response.Body == (gzip ? std::string_view(decoded) : body));
  response.Status = status;

  THttpDataRequest request(client);
  int outcomes = 0;
  request.OnSuccess = [&](THttpDataRequest&, TJson* json) {
    ++outcomes;
    if (json) FUZZ_CHECK(json->is_object());
    FUZZ_CHECK(json != nullptr || response.Body.empty());
  };
  request.OnHtmlPage = [&](THttpDataRequest&, const std::string& html) {
    ++outcomes;
    FUZZ_CHECK(!html.empty() && html.front() == '<');
  };
  request.OnKeyUpdate = [&](THttpDataRequest&, const std::string& token) {
    FUZZ_CHECK(token.empty() || THttpDataRequest::IsTokenText(token));
  };
  try {
    request.AcceptReply(response);
    FUZZ_CHECK(status >= 200 && status <= 299);
  } catch (const EHttpProtocolError& e) {
    ++outcomes;
    FUZZ_CHECK(e.ErrorCode < 200 || e.ErrorCode > 299);
    FUZZ_CHECK(e.ErrorMessage == response.Body);
  } catch (const EApiError&) {
    ++outcomes;
    FUZZ_CHECK(status >= 200 && status <= 299);
  }
  FUZZ_CHECK(outcomes == 1);
  return 0;
}
