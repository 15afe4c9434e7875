/*
 * Finds a running client by asking over a local socket, checks, kills and starts processes through
 * /proc and POSIX calls, and supplies clock values and the locale's time separator. The locator
 * keeps just a path and a timeout; Windows() and AskToQuit() both go through Exchange(), which
 * opens a fresh connection for each request. Failures come back as empty results, false or an
 * error value.
 */
#include "cls_UpgradeSystem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The kernel supplies the peer's user id, so the peer cannot choose it. A failed query counts as
// another user.
bool PeerIsSameUser(qintptr descriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::geteuid();
}

// Null, empty and relative paths are rejected before stat() is reached.
bool IsFolder(const char* path) {
  struct stat st {};
  return path && *path == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- TSocketClientLocator ----

TSocketClientLocator::TSocketClientLocator(std::string SocketPath, int TimeoutMs)
    : fPath(SocketPath.empty() ? ControlSocketPath() : std::move(SocketPath)), fTimeoutMs(TimeoutMs) {}

// With XDG_RUNTIME_DIR=/run/user/1000 an existing folder, the result is /run/user/1000/Orvex
// Report/OrvexReport.socket. Otherwise the cache folder is used, without checking that it exists.
std::string TSocketClientLocator::ControlSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (IsFolder(runtime)) {
    folder = std::string(runtime) + "/Orvex Report/";
  } else {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string cache = cacheHome && *cacheHome == '/' ? cacheHome : std::string(home ? home : "") + "/.cache";
    folder = cache + "/Orvex Report/tmp/";
  }
  return folder + "OrvexReport.socket";
}

// An empty result stands for every failure, so callers cannot tell a timeout from a refused peer.
// The timeout applies to each wait separately, not to the whole exchange.
std::string TSocketClientLocator::Exchange(const std::string& Line) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(fPath));
  if (!socket.waitForConnected(fTimeoutMs)) return {};
  // Only a client of this user is asked anything.
  if (!PeerIsSameUser(socket.socketDescriptor())) return {};
  const QByteArray data = QByteArray::fromStdString(Line + "\n");
  socket.write(data);
  if (!socket.waitForBytesWritten(fTimeoutMs)) return {};
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() <= 4096) {
    // Bytes already buffered are taken first, since waiting would look for new ones. A timeout or
    // a closed connection ends the loop.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(fTimeoutMs)) break;
    answer += socket.readAll();
  }
  socket.disconnectFromServer();
  const qsizetype end = answer.indexOf('\n');
  return end < 0 ? std::string() : answer.left(end).toStdString();
}

std::vector<TClientWindow> TSocketClientLocator::Windows() {
  const std::string answer = Exchange("identify");
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(answer));
  if (!document.isObject()) return {};
  const QJsonObject object = document.object();
  const QJsonValue caption = object.value("caption");
  const QJsonValue windowClass = object.value("class");
  const QJsonValue pid = object.value("pid");
  if (!caption.isString() || !windowClass.isString() || !pid.isDouble()) return {};
  const double value = pid.toDouble();
  // The range is tested before the last cast because converting a double that does not fit int64_t
  // is undefined. A fraction such as 12.5 becomes 12, differs and is rejected.
  if (value < 1 || value > 4194304 || value != static_cast<double>(static_cast<int64_t>(value))) return {};
  return {TClientWindow{caption.toString().toStdString(), windowClass.toString().toStdString(), static_cast<int64_t>(value)}};
}

bool TSocketClientLocator::AskToQuit(const TClientWindow& Window, int Code) {
  return Exchange("quit " + std::to_string(Code)) == "ok";
}

// ---- TLinuxProcessControl ----

int64_t TLinuxProcessControl::OwnPid() { return static_cast<int64_t>(::getpid()); }

bool TLinuxProcessControl::IsRunning(int64_t Pid) {
  if (Pid <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return false;
  // The state follows the command name in parentheses; a zombie has ended.
  const size_t close = stat.rfind(')');
  // The command name may itself contain parentheses, hence the search from the end: in "812 (a) b)
  // S 1" the last one is followed by a space and then the state S.
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

// Device and inode are compared instead of paths, so a link to the same file matches, while a new
// file put in its place does not.
bool TLinuxProcessControl::RunsExecutable(int64_t Pid, const std::string& ExeFile) {
  if (Pid <= 0) return false;
  struct stat running {};
  struct stat file {};
  if (::stat(("/proc/" + std::to_string(Pid) + "/exe").c_str(), &running) != 0) return false;
  if (::stat(ExeFile.c_str(), &file) != 0) return false;
  return running.st_dev == file.st_dev && running.st_ino == file.st_ino;
}

bool TLinuxProcessControl::Kill(int64_t Pid) {
  // kill() takes zero and negative values as process groups, so they must not get through.
  if (Pid <= 0 || Pid == OwnPid()) return false;
  if (::kill(static_cast<pid_t>(Pid), SIGKILL) != 0 && errno != ESRCH) return false;
  // The signal takes effect asynchronously; this waits up to 50 times 100 ms, about 5 seconds. A
  // process already gone (ESRCH) passes at once.
  for (int i = 0; i < 50 && IsRunning(Pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return !IsRunning(Pid);
}

TOsError TLinuxProcessControl::Start(const std::string& ExeFile, const std::string& Folder) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The folder changes in the child alone; the updater keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, Folder.c_str());
  // Its own session, default signals and no blocked ones: the client outlives the updater.
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Ignored signals stay ignored across exec, so these two are reset explicitly.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = ExeFile;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int error = ::posix_spawn(&pid, ExeFile.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return TOsError::FromErrno(error);
}

// ---- TSteadyClock ----

int64_t TSteadyClock::NowMs() {
  // The steady clock has an arbitrary starting point: only differences between two values mean
  // anything, and changes to the system time do not affect them.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TSteadyClock::SleepMs(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

std::tm TSteadyClock::LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm at{};
  ::localtime_r(&now, &at);
  return at;
}

namespace UpgradeSystem {

// Takes the character after the hour letters: "HH:mm" gives ":" and "H.mm" gives ".". A format
// without an hour, or with nothing usable after it, gives ":".
std::string TimeSeparator() {
  const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
  const qsizetype hour = format.indexOf(QRegularExpression("[hH]"));
  if (hour < 0) return ":";
  qsizetype at = hour;
  while (at < format.size() && (format[at] == 'h' || format[at] == 'H')) ++at;
  if (at >= format.size() || format[at] == 'm') return ":";
  const QString separator = format.mid(at, 1);
  return separator.trimmed().isEmpty() || separator[0].isLetterOrNumber() ? ":" : separator.toStdString();
}

}  // namespace UpgradeSystem
