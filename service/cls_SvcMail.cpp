/*
 * Turns a message into mail text and puts such text into a folder as a file. Compose builds the
 * headers from cleaned values and appends the body with its line ends made uniform; WriteToOutbox
 * takes finished text and does not look inside it. The caller joins the two steps and passes the
 * time to each, so the Date header and the file name can show the same instant. No state is kept
 * between calls.
 */
#include "cls_SvcMail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "cls_JsonHelpers.h"
#include "cls_SvcCrypto.h"

namespace SvcMail {

namespace {

namespace fs = std::filesystem;

// Indexed by tm_wday, where 0 is Sunday, and by tm_mon below, where 0 is January. Fixed English
// names keep the header independent of the process locale.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Bytes from 0x80 up are kept, so UTF-8 letters survive. The cast matters because a plain char may
// be signed and such bytes would then compare as negative.
std::string WithoutControls(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Letters, digits, blanks and the characters an atom may hold: a phrase that needs no quotes.
bool IsPlainPhrase(std::string_view text) {
  // A full stop is not in the set, so "J. Smith" ends up quoted while "J Smith" does not.
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                    std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
    if (!ok) return false;
  }
  return true;
}

// RFC 2047 words of at most 45 bytes each (60 base64 characters, 72 with the frame), cut
// between characters, never inside one.
std::string EncodedWords(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(text.size(), pos + 45);
    while (end < text.size() && end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // Mail readers drop the blank between two neighbouring encoded words, so it does not show in
    // the text.
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + StreamToBase64(text.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

// Dropping every CR first means "a\r\nb" and "a\nb" give the same result, with no doubled breaks.
std::string Crlf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;  // a lone CR would make a line break of its own
    if (text[i] == '\n') out += "\r\n";
    else out += text[i];
  }
  // Text without a final line break gets one; an empty body becomes a single CRLF.
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

}  // namespace

std::string DateHeader(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  // Minutes east of UTC. The sign is printed apart from the digits: -12600 seconds give -210, then
  // 210 / 60 = 3 and 210 % 60 = 30, shown as "-0330".
  const long offset = local.tm_gmtoff / 60;
  const long absOffset = offset < 0 ? -offset : offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
  return buf;
}

std::string Mailbox(std::string_view name, std::string_view address) {
  std::string addr;
  // Blanks and angle brackets go too, so the address cannot close its own brackets early.
  for (char c : WithoutControls(address))
    if (c != ' ' && c != '<' && c != '>') addr += c;
  const std::string phrase = WithoutControls(name);
  if (phrase.empty()) return "<" + addr + ">";
  std::string shown;
  // Tested before the quoting, because an encoded word inside quotes would be shown literally.
  if (!IsAscii(phrase)) {
    shown = EncodedWords(phrase);
  } else if (IsPlainPhrase(phrase)) {
    shown = phrase;
  } else {
    shown = "\"";
    for (char c : phrase) {
      if (c == '"' || c == '\\') shown += '\\';
      shown += c;
    }
    shown += '"';
  }
  return shown + " <" + addr + ">";
}

std::string Compose(const TMessage& message, int64_t now) {
  const auto id = SvcCrypto::RandomBytes(16);
  const std::string subject = WithoutControls(message.Subject);
  std::string text;
  text += "Date: " + DateHeader(now) + "\r\n";
  text += "From: " + Mailbox(message.FromName, message.FromAddress) + "\r\n";
  text += "To: " + Mailbox(message.ToName, message.ToAddress) + "\r\n";
  // The subject was stripped of control characters above, so it cannot break out of its line.
  text += "Subject: " + (IsAscii(subject) ? subject : EncodedWords(subject)) + "\r\n";
  text += "Message-ID: <" + SvcCrypto::Hex(id.data(), id.size()) + "@orvex-service.invalid>\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "Content-Transfer-Encoding: 8bit\r\n";
  // The empty line ends the headers; whatever is added after it is body.
  text += "\r\n";
  text += Crlf(message.Body);
  return text;
}

std::string WriteToOutbox(const std::string& folder, const std::string& text, int64_t now) {
  if (folder.empty()) throw std::runtime_error("no outbox folder");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot make the outbox " + folder + ": " + ec.message());
    // The mails hold passwords.
    ::chmod(folder.c_str(), 0700);
  }
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  // For example "20250630T091500Z", so names sort by time to the second; the random part tells
  // apart mails of the same second.
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const auto random = SvcCrypto::RandomBytes(8);
  const std::string name = std::string(stamp) + "-" + SvcCrypto::Hex(random.data(), random.size());
  // Written under a hidden name with another ending, so a reader looking for .eml files does not
  // meet a half-written mail.
  const std::string part = (fs::path(folder) / ("." + name + ".part")).string();
  const std::string path = (fs::path(folder) / (name + ".eml")).string();

  // O_EXCL refuses a name that already exists, and 0600 keeps the file to its owner from the
  // moment it is made.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + part + ": " + std::strerror(errno));
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Closed whether or not the write succeeded, and checked because some file systems report a
  // write error only here.
  const bool closed = ::close(fd) == 0;
  // A link, not a rename: an earlier mail of the same name is never replaced.
  const bool placed = written && closed && ::link(part.c_str(), path.c_str()) == 0;
  ::unlink(part.c_str());
  // The temporary name is already removed at this point, on failure as on success.
  if (!placed) throw std::runtime_error("cannot write the mail " + path);
  return path;
}

}  // namespace SvcMail
