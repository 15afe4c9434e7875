/*
 * Fetches an upgrade part by part into a staging file, accepts it only when its length and MD5
 * match, and writes the INI file and the program that carry out the upgrade. DownloadFile pulls
 * its bytes through a function the caller supplies, so neither network nor window is needed here.
 * Files are unlinked first and then created exclusively, so old content is not mixed with new.
 * Download failures come back as a TDownloadResult, while the two hand-off writers throw
 * std::runtime_error.
 */
#include "cls_UpgradeDownload.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "cls_UpgradeIni.h"

// The returned index is also the number that StagingName puts into the item's file name, so the
// order of adding matters.
int TUpgradeList::Add(std::unique_ptr<TUpgradeItem> AObject) {
  fItems.push_back(std::move(AObject));
  return Count() - 1;
}

int TUpgradeList::Add(int32_t DownloadId, const std::string& Title, int32_t FileSize, const std::string& MD5CheckSum,
                      const std::string& Vesion, const std::string& FileName) {
  auto item = std::make_unique<TUpgradeItem>();
  item->DownloadId = DownloadId;
  item->Title = Title;
  item->FileSize = FileSize;
  item->MD5CheckSum = MD5CheckSum;
  item->Version = Vesion;
  item->FileName = FileName;
  return Add(std::move(item));
}

TUpgradeItem* TUpgradeList::Items(int Index) const {
  return Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)].get() : nullptr;
}

// Item is taken by value, so an index outside the list destroys it instead of handing it back.
void TUpgradeList::SetItems(int Index, std::unique_ptr<TUpgradeItem> Item) {
  if (Index >= 0 && Index < Count()) fItems[static_cast<size_t>(Index)] = std::move(Item);
}

namespace UpgradeDownload {

namespace {

// snprintf follows the C locale: a '.' is swapped for DecimalSeparator, but if the locale already
// prints another sign the text stays as it is.
std::string Fixed2(double Value, char DecimalSeparator) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", Value);
  std::string text = buf;
  if (const size_t dot = text.find('.'); dot != std::string::npos) text[dot] = DecimalSeparator;
  return text;
}

std::string Folder(const std::string& F) { return !F.empty() && F.back() != '/' ? F + "/" : F; }

// write may accept only some of the bytes, so the view is shortened by what was taken and the loop
// goes on. An interrupted call is repeated; a result of zero counts as failure, because retrying
// it could loop without end.
void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("Cannot write " + path + ": " + std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Creates Path anew with Mode, writes Bytes and flushes them to the disk.
void WriteWhole(const std::string& path, std::string_view bytes, mode_t mode) {
  // A missing file is the normal case. Unlinking removes a symbolic link itself, not its target,
  // and O_EXCL below then fails if something new has appeared at the path.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error("Cannot replace " + path + ": " + std::strerror(errno));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw std::runtime_error("Cannot create " + path + ": " + std::strerror(errno));
  try {
    WriteAll(fd, bytes, path);
    // The umask can strip bits from the mode given to open, so fchmod sets it exactly; the
    // updater's 0700 depends on that.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
      throw std::runtime_error("Cannot write " + path + ": " + std::strerror(errno));
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    // The half-written file is already gone here, so a caller that sees the exception finds no
    // truncated INI file or program.
    throw;
  }
  ::close(fd);
}

}  // namespace

// The unit is chosen before rounding: 1536 gives "1.50 Kb", and 1048575 is still below the MB
// limit and gives "1024.00 Kb".
std::string SizeText(int64_t Bytes, bool Total, char DecimalSeparator) {
  std::string text;
  if (Bytes < 1024)
    text = std::to_string(Bytes) + " Bytes";
  else if (Bytes < 1048576)
    text = Fixed2(static_cast<double>(Bytes) / 1024, DecimalSeparator) + " Kb";
  else
    text = Fixed2(static_cast<double>(Bytes) / 1048576, DecimalSeparator) + " MB";
  return Total ? text + "." : text;
}

// Only the second half gets the closing point: 512 of 1536 reads "512 Bytes / 1.50 Kb.".
std::string BytesText(int64_t Position, int64_t Maximum, char DecimalSeparator) {
  return SizeText(Position, false, DecimalSeparator) + " / " + SizeText(Maximum, true, DecimalSeparator);
}

std::string SpeedText(int64_t Position, uint32_t ElapsedMs) {
  // Bits per millisecond equal kilobits per second, so no further factor is needed: 500000 bytes
  // in 2000 ms give 4000000 / 2000 = 2000. This early return also keeps a zero time away from the
  // division.
  if (ElapsedMs <= 1000) return "?? Kbit/s";
  return std::to_string(Position * 8 / static_cast<int64_t>(ElapsedMs)) + " Kbit/s";
}

std::string StagingName(int Index) { return "File" + std::to_string(Index) + ".uTMP"; }

bool DownloadAllowed(const std::string& ApiUrl) {
  const QUrl url(QString::fromStdString(ApiUrl));
  if (!url.isValid()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  if (url.scheme() != QLatin1String("http")) return false;
  // QUrl returns an IPv6 host without its brackets, hence the comparison with a bare "::1".
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
  // 127.0.0.0/8 as a dotted quad, not a name that merely starts with "127.".
  const QStringList parts = host.split(QLatin1Char('.'));
  if (parts.size() != 4 || parts[0] != QLatin1String("127")) return false;
  for (const QString& part : parts) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok || value < 0 || value > 255 || part.isEmpty()) return false;
  }
  return true;
}

// O_EXCL makes an existing chk.tmp count as no access, so a file this function did not create is
// never removed.
bool CheckWriteAccess(const std::string& Folder_) {
  const std::string path = Folder(Folder_) + "chk.tmp";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

void DeleteTempFiles(const std::string& DataFolder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder, ec)) {
    const std::string name = entry.path().filename().string();
    // The suffix match is case-sensitive and needs at least one character before it. Errors go to
    // ec, so a file that cannot be removed does not stop the others.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".uTMP") == 0) std::filesystem::remove(entry.path(), ec);
  }
}

std::string FileMd5(const std::string& Path) {
  QFile file(QString::fromStdString(Path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  if (!hash.addData(&file)) return {};
  return hash.result().toHex().toUpper().toStdString();
}

// Leaves the partial or mismatching file at Path when a part or the checksum fails;
// ProcessDownloads clears such files with DeleteTempFiles.
TDownloadResult DownloadFile(const TUpgradeItem& Item, const std::string& Path, const TPartFetcher& Fetch,
                             const TProgress& Progress) {
  if (Item.FileSize <= 0) return {false, "The upgrade \"" + Item.Title + "\" is an empty file on the server. The upgrade has been aborted."};
  if (::unlink(Path.c_str()) != 0 && errno != ENOENT)
    return {false, "Cannot replace " + Path + ": " + std::strerror(errno)};
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {false, "Cannot create " + Path + ": " + std::strerror(errno)};
  TDownloadResult result;
  int64_t position = 0;
  try {
    while (position < Item.FileSize) {
      const auto part = Fetch(Item.DownloadId, position);
      // The empty message tells the caller that the user has already seen the reason. Throwing the
      // result leads every failure in the loop past the single close below.
      if (!part) throw TDownloadResult{false, {}};
      // An empty part would ask for the same offset for ever; a longer one is not this file.
      if (part->empty() || static_cast<int64_t>(part->size()) > Item.FileSize - position)
        throw TDownloadResult{false, "The server sent no usable data for \"" + Item.Title +
                                         "\". The upgrade has been aborted."};
      WriteAll(fd, *part, Path);
      // position is both the next offset to request and the loop's end test. With FileSize 10 and
      // position 8, a part of 3 bytes is refused above because only 2 are left.
      position += static_cast<int64_t>(part->size());
      if (Progress) Progress(position);
    }
    if (::fsync(fd) != 0) throw std::runtime_error("Cannot write " + Path + ": " + std::strerror(errno));
    result.Ok = true;
  } catch (const TDownloadResult& failed) {
    result = failed;
  } catch (const std::exception& e) {
    result = {false, e.what()};
  }
  ::close(fd);
  // The comparison is exact and FileMd5 yields upper-case digits, so the item's checksum must be
  // upper-case too.
  if (result.Ok && FileMd5(Path) != Item.MD5CheckSum)
    result = {false, "The security value for \"" + Item.Title +
                         "\" does not match the value on the server. The upgrade has been aborted"};
  return result;
}

void WriteUpgradeIni(const std::string& Path, const TUpgradeIniFile& Ini) {
  UpgradeIni::TUpgradeIni ini;
  ini.ApplicationName = Ini.ApplicationName;
  ini.MainFormClass = Ini.MainFormClass;
  ini.EXEFile = Ini.EXEFile;
  for (const auto& file : Ini.Files) {
    UpgradeIni::TUpgradeFile entry;
    entry.UpgradeFile = file.UpgradeFile;
    entry.TargetFile = file.TargetFile;
    ini.Files.push_back(std::move(entry));
  }
  std::string text;
  // The whole text is built before the path is touched, so an entry that cannot be expressed
  // leaves an older INI file in place.
  try {
    text = UpgradeIni::Write(ini);
  } catch (const EUpgradeIniError& e) {
    throw std::runtime_error(std::string("The upgrade file list cannot be written: ") + e.what());
  }
  WriteWhole(Path, text, 0600);
}

void WriteUpdaterProgram(const std::string& Path, std::string_view Program) { WriteWhole(Path, Program, 0700); }

}  // namespace UpgradeDownload
