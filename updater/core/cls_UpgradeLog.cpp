/*
 * Writes the updater's step log to a file made anew by Open, which also stores the time separator
 * used by Write. Write formats a line through FormatLine and flushes it, and does nothing before
 * Open succeeds or after Close.
 */
#include "cls_UpgradeLog.h"

#include <fcntl.h>
#include <unistd.h>

TUpgradeLog::~TUpgradeLog() { Close(); }

bool TUpgradeLog::Open(const std::string& Path, const std::string& TimeSeparator) {
  Close();
  fSeparator = TimeSeparator;
  // Never through a link someone left at the log's name.
  ::unlink(Path.c_str());
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  fFile = ::fdopen(fd, "wb");
  if (!fFile) {
    ::close(fd);
    return false;
  }
  std::fputs("\xEF\xBB\xBF", fFile);
  std::fflush(fFile);
  return true;
}

void TUpgradeLog::Close() {
  if (!fFile) return;
  std::fclose(fFile);
  fFile = nullptr;
}

void TUpgradeLog::Write(const std::tm& At, const std::string& Text) {
  if (!fFile) return;
  const std::string line = FormatLine(At, fSeparator, Text) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), fFile);
  std::fflush(fFile);
}

std::string TUpgradeLog::FormatLine(const std::tm& At, const std::string& TimeSeparator, const std::string& Text) {
  char stamp[64];
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 100 print as 01 and 2000; the separator,
  // of any length, is added outside the fixed buffers.
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d", At.tm_mday, At.tm_mon + 1, At.tm_year + 1900, At.tm_hour);
  char minutes[8];
  std::snprintf(minutes, sizeof minutes, "%02d", At.tm_min);
  std::string text = Text;
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return std::string(stamp) + TimeSeparator + minutes + " - " + text;
}
