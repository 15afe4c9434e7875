/*
 * Carries out the file steps of an upgrade directly on POSIX calls and checks the path text that
 * the runner takes from the INI file. The heart of it is replacing a file without a moment at
 * which its name holds half-written data: MoveFile tries a rename and falls back to CopyOver,
 * which builds a temporary file beside the target and renames it into place. Backup shares that
 * copy route. Failures come back as TOsError values, captured before cleanup calls can change
 * errno.
 */
#include "cls_UpgradeFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TOsError TOsError::FromErrno(int Code) { return TOsError{Code, Code == 0 ? std::string() : std::strerror(Code)}; }

namespace {

TOsError Ok() { return {}; }
TOsError LastError() { return TOsError::FromErrno(errno); }

// Flushes a folder's entries (a rename in it) to disk.
void SyncFolder(const std::string& Folder) {
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Flushing is best effort: by now the rename has taken effect, so a failure here is not
  // reported.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TUpgradeFiles::TKind TUpgradeFiles::KindOf(const std::string& Path) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0) return TKind::Missing;
  if (S_ISREG(st.st_mode)) return TKind::File;
  if (S_ISDIR(st.st_mode)) return TKind::Folder;
  return TKind::Other;
}

std::string TUpgradeFiles::Canonical(const std::string& Path) {
  char* resolved = ::realpath(Path.c_str(), nullptr);
  if (!resolved) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool TUpgradeFiles::IsReadOnly(const std::string& Path) {
  struct stat st {};
  // stat follows a link, and a path that cannot be examined counts as not read only; a real
  // attempt to open it is left to OpenForWrite.
  if (::stat(Path.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

TOsError TUpgradeFiles::OpenForWrite(const std::string& Path) {
  // Without O_CREAT and O_TRUNC the probe neither creates a file nor changes the contents of one.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastError();
  ::close(fd);
  return Ok();
}

TOsError TUpgradeFiles::Rename(const std::string& From, const std::string& To) {
  if (::rename(From.c_str(), To.c_str()) != 0) return LastError();
  return Ok();
}

TOsError TUpgradeFiles::MoveFile(const std::string& Source, const std::string& Target) {
  struct stat source {};
  if (::lstat(Source.c_str(), &source) != 0) return LastError();
  if (!S_ISREG(source.st_mode)) return TOsError::FromErrno(EINVAL);
  unsigned mode = source.st_mode & 07777;
  struct stat target {};
  // A download of mode 0600 that replaces a program of mode 0755 becomes 0755, so it can still be
  // executed; with no Target the mode of Source stands.
  if (::lstat(Target.c_str(), &target) == 0) mode = target.st_mode & 07777;
  else if (errno != ENOENT) return LastError();

  if (::chmod(Source.c_str(), mode) != 0) return LastError();
  TOsError renamed = Rename(Source, Target);
  if (!renamed.Failed()) {
    SyncFolder(UpgradePaths::FolderOf(Target));
    return Ok();
  }
  if (renamed.Code != EXDEV) return renamed;
  // Another file system: the new file is complete on disk before it takes the old one's name.
  TOsError copied = CopyOver(Source, Target, mode);
  if (copied.Failed()) return copied;
  ::unlink(Source.c_str());
  return Ok();
}

TOsError TUpgradeFiles::CopyOver(const std::string& Source, const std::string& Target, unsigned Mode) {
  const std::string temporary = Target + ".uNEW";
  ::unlink(temporary.c_str());
  const int in = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return LastError();
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    const TOsError error = LastError();
    ::close(in);
    return error;
  }
  TOsError error;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error = LastError();
      break;
    }
    if (got == 0) break;
    // write may take less than it was given: if 40000 of 65536 bytes go out, the next turn sends
    // the remaining 25536 from offset 40000.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        error = LastError();
        break;
      }
      done += put;
    }
    if (error.Failed()) break;
  }
  // The mode is set here because one given to open would be cut by the umask, and before fsync so
  // that it is flushed with the data.
  if (!error.Failed() && ::fchmod(out, Mode) != 0) error = LastError();
  if (!error.Failed() && ::fsync(out) != 0) error = LastError();
  // close comes first in the condition so that it runs even after an error; the first error is the
  // one kept.
  if (::close(out) != 0 && !error.Failed()) error = LastError();
  ::close(in);
  if (!error.Failed()) error = Rename(temporary, Target);
  if (error.Failed()) {
    ::unlink(temporary.c_str());
    return error;
  }
  SyncFolder(UpgradePaths::FolderOf(Target));
  return Ok();
}

TOsError TUpgradeFiles::Backup(const std::string& Target, const std::string& Backup) {
  if (::unlink(Backup.c_str()) != 0 && errno != ENOENT) return LastError();
  // The link shares the old file's data, which stays intact because MoveFile replaces the name
  // Target and does not write into the file behind it.
  if (::link(Target.c_str(), Backup.c_str()) == 0) return Ok();
  struct stat target {};
  if (::lstat(Target.c_str(), &target) != 0) return LastError();
  // No second links here: a copy, renamed into place only once complete.
  return CopyOver(Target, Backup, target.st_mode & 07777);
}

TOsError TUpgradeFiles::Remove(const std::string& Path) {
  if (::unlink(Path.c_str()) != 0) return LastError();
  return Ok();
}

namespace UpgradePaths {

std::string FolderOf(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

bool IsInside(const std::string& Path, const std::string& Folder) {
  if (Path.empty() || Folder.empty()) return false;
  if (Path == Folder) return true;
  // The added slash keeps "/opt/app2" from passing as a file inside "/opt/app".
  const std::string prefix = Folder.back() == '/' ? Folder : Folder + "/";
  return Path.compare(0, prefix.size(), prefix) == 0;
}

bool HasControl(const std::string& Text) {
  for (const char c : Text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool IsPlainRelativeName(const std::string& Name) {
  if (Name.empty() || Name.front() == '/' || Name.find('\\') != std::string::npos || HasControl(Name)) return false;
  size_t start = 0;
  // The bound includes the end so that a trailing slash is caught: in "a/" start reaches 2, the
  // size, and the empty last part is refused.
  while (start <= Name.size()) {
    size_t end = Name.find('/', start);
    if (end == std::string::npos) end = Name.size();
    const std::string part = Name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string Printable(const std::string& Text) {
  std::string text = Text;
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

}  // namespace UpgradePaths
