/*
 * Writes and finds a small block of "Key=Value" lines between a marker and "\x03" inside arbitrary
 * bytes. Build and WriteFile produce it; Find searches a buffer and Read a file, window by window.
 * Both leave the verdict on each marker hit to ParseBody and search on from the next byte when it
 * says no. Build and ParseBody must agree on the format.
 */
#include "cls_VersionBlock.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace VersionBlock {
namespace {

// Longest block accepted after the marker; a real one is about a hundred bytes.
constexpr size_t kMaxBlock = 4096;
constexpr size_t kChunk = 1 << 20;
// The largest int64_t has 19 digits.
constexpr size_t kReleaseIdWidth = 19;

bool IsKeyChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The block whose first line starts at Bytes[0]: "Key=Value\n" lines up to "\x03". Anything
// else (a control character, a line without "=", no end within kMaxBlock) is no block.
std::optional<TVersionValues> ParseBody(std::string_view bytes) {
  TVersionValues values;
  bool known = false;
  size_t i = 0;
  // The limit is inclusive: "\x03" may stand at offset 4096, so the verdict rests on the first
  // kMaxBlock + 1 bytes alone, which Read relies on.
  while (i < bytes.size() && i <= kMaxBlock) {
    if (bytes[i] == '\x03') {
      // A block needs at least one known key; unknown keys are skipped, and a repeated one takes
      // the last value.
      if (!known) return std::nullopt;
      return values;
    }
    const size_t end = bytes.find('\n', i);
    if (end == std::string_view::npos || end - i > kMaxBlock) return std::nullopt;
    const std::string_view line = bytes.substr(i, end - i);
    const size_t eq = line.find('=');
    if (eq == 0 || eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    for (const char c : key)
      if (!IsKeyChar(c)) return std::nullopt;
    // The cast lets bytes from 0x80 up pass where char is signed. A "\x03" inside a value is
    // refused here, as it ends a block only at a line start.
    for (const char c : value)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return std::nullopt;
    if (key == "FileVersion") values.FileVersion = value, known = true;
    else if (key == "ProductName") values.ProductName = value, known = true;
    else if (key == "InternalName") values.InternalName = value, known = true;
    else if (key == "ReleaseId") {
      size_t b = 0, e = value.size();
      while (b < e && (value[b] == ' ' || value[b] == '\t')) ++b;
      while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t')) --e;
      values.ReleaseId = value.substr(b, e - b);
      known = true;
    }
    i = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string Marker() {
  std::string marker = "TEMBRA-VERSION-BLOCK";
  marker.insert(marker.begin(), '\x01');
  marker.push_back('\x02');
  return marker;
}

std::optional<TVersionValues> Find(std::string_view Bytes) {
  const std::string marker = Marker();
  for (size_t hit = Bytes.find(marker); hit != std::string_view::npos; hit = Bytes.find(marker, hit + 1))
    if (auto values = ParseBody(Bytes.substr(hit + marker.size()))) return values;
  return std::nullopt;
}

std::optional<TVersionValues> Read(const std::string& FileName) {
  std::ifstream file(FileName, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string marker = Marker();
  std::string buffer;
  bool atEnd = false;
  auto fill = [&] {
    const size_t old = buffer.size();
    buffer.resize(old + kChunk);
    file.read(buffer.data() + old, static_cast<std::streamsize>(kChunk));
    const auto got = static_cast<size_t>(file.gcount());
    buffer.resize(old + got);
    // A short read means the end of the file or an error; fill is not called again after it.
    if (got < kChunk) atEnd = true;
  };
  // The buffer holds a window of the file: what may still hold a marker, plus what follows it.
  size_t from = 0;
  while (true) {
    const size_t hit = buffer.find(marker, from);
    if (hit == std::string::npos) {
      if (atEnd) return std::nullopt;
      // The buffer may end in the first 21 of the marker's 22 bytes, with the rest in the next
      // chunk. A marker already rejected cannot return, since 21 bytes do not hold it.
      const size_t keep = marker.size() - 1;
      buffer.erase(0, buffer.size() > keep ? buffer.size() - keep : 0);
      from = 0;
      fill();
      continue;
    }
    const size_t body = hit + marker.size();
    // ParseBody needs kMaxBlock + 1 bytes after the marker unless the file ends sooner. Dropping
    // what precedes the hit keeps the buffer near one chunk in size.
    if (!atEnd && buffer.size() - body < kMaxBlock + 1) {
      buffer.erase(0, hit);
      from = 0;
      fill();
      continue;
    }
    if (auto values = ParseBody(std::string_view(buffer).substr(body))) return values;
    from = hit + 1;
  }
}

// Each getter opens and scans the file anew; for several values, one Read is enough.
std::string GetVersionString(const std::string& FileName) {
  const auto values = Read(FileName);
  return values ? values->FileVersion : std::string();
}

std::string GetProductName(const std::string& FileName) {
  const auto values = Read(FileName);
  return values ? values->ProductName : std::string();
}

std::string GetInternalName(const std::string& FileName) {
  const auto values = Read(FileName);
  return values ? values->InternalName : std::string();
}

int64_t GetReleaseId(const std::string& FileName) {
  const auto values = Read(FileName);
  return values ? ReleaseIdOf(values->ReleaseId) : 0;
}

int64_t ReleaseIdOf(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  // from_chars takes "-" but not "+", so a plus is removed first: " +42 " gives 42.
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  // "12a" leaves end short of the text's end, and a number too large for int64_t sets ec; both
  // give 0.
  if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size()) return 0;
  return value;
}

// The values must be free of line breaks and of control characters other than tab, or ParseBody
// refuses or misreads the block. A ReleaseId longer than 19 is written whole.
std::string Build(const TVersionValues& Values) {
  std::string releaseId = Values.ReleaseId;
  if (releaseId.size() < kReleaseIdWidth) releaseId.append(kReleaseIdWidth - releaseId.size(), ' ');
  return Marker() + "FileVersion=" + Values.FileVersion + "\nProductName=" + Values.ProductName +
         "\nInternalName=" + Values.InternalName + "\nReleaseId=" + releaseId + "\n\x03";
}

void WriteFile(const std::string& FileName, const TVersionValues& Values, std::string_view Before,
               std::string_view After) {
  std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
  const std::string block = Build(Values);
  file.write(Before.data(), static_cast<std::streamsize>(Before.size()));
  file.write(block.data(), static_cast<std::streamsize>(block.size()));
  file.write(After.data(), static_cast<std::streamsize>(After.size()));
  file.close();
  // close flushes, so testing afterwards catches a failed open, write or flush alike.
  if (!file) throw std::runtime_error("Cannot write the file " + FileName);
}

}  // namespace VersionBlock
