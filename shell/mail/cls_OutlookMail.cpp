/*
 * Hands files to the mail layer as attachments and removes them when no message could be opened.
 * Bytes are first written to a file under the temporary path and then take the single-file route.
 * The two file functions clean up and rethrow, while the stream function ends the chain by showing
 * write and mail errors in a message box.
 */
#include "cls_OutlookMail.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "iface_MessageService.h"

namespace {

// Runs inside catch blocks, so a file that is missing or cannot be deleted must not raise an error
// that would replace the one being rethrown.
void DeleteQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// A file error with the system's error number and its text.
class EWriteError : public std::runtime_error {
 public:
  EWriteError(int errorCode, const std::string& path)
      : std::runtime_error(std::string(std::strerror(errorCode)) + ": " + path), Code(errorCode) {}
  int Code;
};

void WriteWhole(const std::string& path, std::string_view data) {
  // Owner-only like the folder; an existing file of that name is replaced, never followed when
  // it is a link.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EWriteError(errno, path);
  // A replaced file keeps its mode otherwise.
  if (::fchmod(fd, 0600) != 0) {
    // Saved first, because close may overwrite errno.
    int code = errno;
    ::close(fd);
    throw EWriteError(code, path);
  }
  const char* p = data.data();
  size_t left = data.size();
  // write may take fewer bytes than offered: if 4096 of 10000 are taken, the next round offers the
  // remaining 5904 from the advanced pointer.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A signal came before any byte was written, so the same range is offered again.
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      throw EWriteError(code, path);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so the data counts as written only
  // after this succeeds.
  if (::close(fd) != 0) throw EWriteError(errno, path);
}

}  // namespace

void EMailFileWithOutlook(IMailService& Mail, const std::string& FileName, const std::string& Subject) {
  TMailMessage message;
  if (!Subject.empty()) message.Subject = Subject;
  message.Attachments.push_back(FileName);
  try {
    Mail.ComposeMail(message);
  } catch (...) {
    // Nobody will read the attachment: it goes at once. A mail that opened reads it later, so
    // it then waits in the temporary folder until the client exits.
    DeleteQuietly(FileName);
    // Rethrows the original exception, so its type and Code reach the caller.
    throw;
  }
}

void EMailFilesWithOutlook(IMailService& Mail, const std::vector<std::string>& FileList, const std::string& Subject) {
  TMailMessage message;
  message.Subject = Subject;
  message.Attachments = FileList;
  try {
    Mail.ComposeMail(message);
  } catch (...) {
    for (const std::string& file : FileList) DeleteQuietly(file);
    throw;
  }
}

std::string MailTimeStampName() {
  using namespace std::chrono;
  // Seconds and milliseconds come from one clock reading, so they belong together. Zero padding
  // keeps the width fixed: tm_mon 2 is written as 03 and 42 ms as 042.
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[96];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

void EMailStreamAsFile(IMailService& Mail, IMessageService& Messages, const std::string& TempPath,
                       std::string_view Stream, const std::string& FileName, const std::string& Subject) {
  std::string path;
  if (!FileName.empty()) {
    path = TempPath + FileName;
  } else {
    path = TempPath + MailTimeStampName();
    std::error_code ec;
    // Looks at the name itself, not at a link's target, so a dangling link also counts as taken. A
    // status that cannot be read ends the loop, and WriteWhole then reports the problem. After 100
    // ms the stamp has moved on.
    while (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      path = TempPath + MailTimeStampName();
    }
  }
  // Only these two error types are shown; any other exception passes to the caller.
  try {
    WriteWhole(path, Stream);
    EMailFileWithOutlook(Mail, path, Subject);
  } catch (const EWriteError& e) {
    Messages.ShowFormattedMessage("Win32 Error: %d  Details: %s", {int64_t{e.Code}, std::string(e.what())},
                                  "File Error", MB_OK | MB_ICONINFORMATION);
  } catch (const EMailError& e) {
    Messages.ShowFormattedMessage("Win32 Error: %d  Details: %s", {int64_t{e.Code}, std::string(e.what())},
                                  "File Error", MB_OK | MB_ICONINFORMATION);
  }
}
