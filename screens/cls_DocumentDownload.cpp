/*
 * Names, creates and fills the file of a fetched document, and words its progress labels.
 * FileNameFor builds a name from a checked id, PathInside ties it to a folder, and TDownloadFile
 * holds the one descriptor that Append writes to, once Create has succeeded. RunPartLoop knows
 * neither network nor file: it drives the callbacks of a TPartLoop and returns how it ended, which
 * EndText puts into words.
 */
#include "cls_DocumentDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace DocumentDownload {

namespace {

// Plain ASCII ranges instead of isalnum: the answer does not hang on the locale, and a char with a
// negative value is simply refused.
bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// to_chars writes '.' in any locale, so that one character is swapped: 1.5 with "," gives "1,50".
std::string Fixed2(double Value, const std::string& DecimalPoint) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, 2);
  if (error != std::errc()) return "0" + DecimalPoint + "00";
  std::string text(buffer, end);
  const auto point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, DecimalPoint);
  return text;
}

}  // namespace

bool IsPlainGuid(std::string_view Text) {
  if (Text.size() != 36) return false;
  for (size_t i = 0; i < Text.size(); ++i) {
    // Groups of 8, 4, 4 and 4 digits, each followed by a dash, put the dashes at 8, 13, 18 and 23;
    // the last 12 digits are 24 to 35.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? Text[i] != '-' : !IsHex(Text[i])) return false;
  }
  return true;
}

std::string SafeExtension(const std::string& FileExt) {
  // Only one leading dot is taken off: "..pdf" still holds a dot and gives no extension, as does
  // "tar.gz".
  const std::string bare = !FileExt.empty() && FileExt[0] == '.' ? FileExt.substr(1) : FileExt;
  if (bare.empty() || bare.size() > 10) return {};
  for (char c : bare)
    if (!IsAsciiAlnum(c)) return {};
  return "." + bare;
}

std::optional<std::string> FileNameFor(const std::string& FilePrefix, const std::string& DocGuid,
                                       const std::string& FileExt) {
  if (!IsPlainGuid(DocGuid)) return std::nullopt;
  return FilePrefix + "-" + DocGuid + SafeExtension(FileExt);
}

std::optional<std::string> PathInside(const std::string& Folder, const std::string& Name) {
  if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos ||
      Name.find('\0') != std::string::npos)
    return std::nullopt;
  std::error_code error;
  // canonical resolves links and needs the folder to exist; its result is what the parent of the
  // joined path is compared with.
  const std::filesystem::path folder = std::filesystem::canonical(Folder, error);
  if (error) return std::nullopt;
  const std::filesystem::path path = folder / Name;
  if (path.parent_path() != folder) return std::nullopt;
  return path.string();
}

std::string SizeText(int64_t Bytes, const std::string& DecimalPoint, bool Closing) {
  std::string text;
  // The limits apply before rounding: 1536 gives "1.50 Kb", and 1048575 still gives "1024.00 Kb".
  if (Bytes < 1024)
    text = std::to_string(Bytes) + " Bytes";
  else if (Bytes < 1048576)
    text = Fixed2(static_cast<double>(Bytes) / 1024.0, DecimalPoint) + " Kb";
  else
    text = Fixed2(static_cast<double>(Bytes) / 1048576.0, DecimalPoint) + " MB";
  return Closing ? text + "." : text;
}

std::string BytesText(int64_t Received, int64_t Total, const std::string& DecimalPoint) {
  return SizeText(Received, DecimalPoint, false) + " / " + SizeText(Total, DecimalPoint, true);
}

std::string SpeedText(int64_t Received, uint64_t ElapsedMs) {
  // 5120000 bytes in 20000 ms are 40960000 / 20000 = "2048 Kbit/s". This test also keeps a zero
  // ElapsedMs out of the division.
  if (ElapsedMs <= 1000 || Received < 0) return {};
  // Bits per millisecond are kilobits per second; in 64 bits, so large files do not wrap.
  return std::to_string(static_cast<uint64_t>(Received) * 8u / ElapsedMs) + " Kbit/s";
}

TDownloadFile::~TDownloadFile() { Close(); }

std::string TDownloadFile::Create(const std::string& Path) {
  // An object used again gives up its earlier descriptor first; a failure below leaves fFd
  // negative, so Append then refuses.
  Close();
  // Replaced by unlinking first, then created exclusively and without following a link, so
  // whatever stood there (a link planted to somewhere else included) is never written through.
  if (::unlink(Path.c_str()) != 0 && errno != ENOENT) return std::strerror(errno);
  fFd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fFd < 0) return std::strerror(errno);
  return {};
}

bool TDownloadFile::Append(std::string_view Bytes) {
  if (fFd < 0) return false;
  while (!Bytes.empty()) {
    // write may take fewer bytes than offered, so the rest is offered again; an interrupting
    // signal is no failure.
    const ssize_t written = ::write(fFd, Bytes.data(), Bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool TDownloadFile::Close() {
  if (fFd < 0) return true;
  const bool closed = ::close(fFd) == 0;
  // Forgotten even when close fails, so that the number is not closed a second time, when it might
  // belong to another file.
  fFd = -1;
  return closed;
}

TDownloadEnd RunPartLoop(int64_t FileSize, const TPartLoop& Loop, int64_t& Position) {
  if (FileSize < 0) return TDownloadEnd::deBadSize;
  while (Position < FileSize) {
    if (Loop.BeforePart) Loop.BeforePart();
    std::optional<std::string> part = Loop.FetchPart(Position);
    // deComplete here means no trouble with this part. Position moves only after Append succeeded,
    // and by no more than is left: at 90 of 100 a part of 25 is written whole and adds 10.
    // AfterPart runs for a failed part too, with the position unchanged.
    TDownloadEnd end = TDownloadEnd::deComplete;
    if (!part)
      end = TDownloadEnd::deRequestFailed;
    else if (part->empty())
      end = TDownloadEnd::deEmptyPart;
    else if (!Loop.Append(*part))
      end = TDownloadEnd::deWriteFailed;
    else
      Position += std::min<int64_t>(static_cast<int64_t>(part->size()), FileSize - Position);
    if (Loop.AfterPart) Loop.AfterPart(Position);
    if (end != TDownloadEnd::deComplete) return end;
  }
  return TDownloadEnd::deComplete;
}

std::string EndText(TDownloadEnd End, const std::string& DocTitle) {
  const std::string doc = "\"" + DocTitle + "\"";
  switch (End) {
    case TDownloadEnd::deEmptyPart:
      return "The download of " + doc + " stopped: the service sent no data for the next part.";
    case TDownloadEnd::deBadSize: return "The download of " + doc + " cannot start: its size is not valid.";
    case TDownloadEnd::deWriteFailed: return "The download of " + doc + " stopped: the file could not be written.";
    default: return {};
  }
}

}  // namespace DocumentDownload
