/*
 * Finds a per-user temporary folder and creates the part below its base one component at a time,
 * each relative to the open descriptor of its parent. Path picks the base from the environment and
 * hands it to EnsureUnder, which splits the rest with Components and checks each level before
 * going down. Refusals leave as EFolderError, and TFd closes the descriptors on the way out.
 */
#include "cls_PrivateTempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <vector>

namespace PrivateTempFolder {
namespace {

class TFd {
 public:
  explicit TFd(int fd) : fFd(fd) {}
  ~TFd() {
    if (fFd >= 0) ::close(fFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  // Swaps instead of closing: the old descriptor moves into the source object and is closed by
  // that object's destructor.
  TFd& operator=(TFd&& other) noexcept {
    std::swap(fFd, other.fFd);
    return *this;
  }
  int get() const { return fFd; }

 private:
  int fFd;
};

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw EFolderError("The temporary folder " + path + " cannot be used: " + why);
}

// Empty parts and "." are dropped, so "a//./b/" gives "a" and "b", and an empty text gives no
// parts.
std::vector<std::string> Components(const std::string& relative) {
  if (!relative.empty() && relative.front() == '/') throw EFolderError("Not a relative folder: " + relative);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part == "..") throw EFolderError("Not a folder below its base: " + relative);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  throw EFolderError("The home folder is not known");
}

}  // namespace

std::string EnsureUnder(const std::string& Base, const std::string& Relative, uid_t Owner) {
  const std::vector<std::string> parts = Components(Relative);
  std::string path = Base;
  if (path.empty() || path.back() != '/') path += '/';
  TFd dir(::open(Base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) Refuse(path, std::strerror(errno));
  // Each step is opened relative to the one before and without following links, so no link
  // swapped in between the check and the use can redirect us.
  for (const std::string& part : parts) {
    path += part + '/';
    if (::mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST) Refuse(path, std::strerror(errno));
    TFd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      // Kept before fstatat, which may overwrite errno.
      const int err = errno;
      struct stat st {};
      if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        Refuse(path, "it is a symbolic link");
      if (err == ENOTDIR) Refuse(path, "it is not a folder");
      Refuse(path, std::strerror(err));
    }
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) Refuse(path, std::strerror(errno));
    if (st.st_uid != Owner) Refuse(path, "it belongs to another user");
    // mkdirat's mode is cut by the umask and an existing folder keeps its own, so both cases are
    // corrected here; 0755 or 02700 becomes 0700.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(next.get(), 0700) != 0) Refuse(path, std::strerror(errno));
    // From here next holds the parent's descriptor and closes it as this turn of the loop ends.
    dir = std::move(next);
  }
  return path;
}

std::string Path(const std::string& Suffix) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // A refusal by EnsureUnder goes to the caller; it does not lead on to the cache folder.
  if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, ec)) return EnsureUnder(runtime, Suffix);
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  const std::string cache = cacheHome && *cacheHome == '/' ? std::string(cacheHome) : HomeFolder() + "/.cache";
  std::filesystem::create_directories(cache, ec);
  if (ec) throw EFolderError("The folder " + cache + " cannot be created: " + ec.message());
  std::string relative = Suffix;
  // An empty Suffix stays empty: a lone "/" would make the path absolute and Components would
  // refuse it.
  if (!relative.empty() && relative.back() != '/') relative += '/';
  return EnsureUnder(cache, relative + "tmp/");
}

}  // namespace PrivateTempFolder
