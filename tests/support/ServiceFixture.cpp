/*
 * Runs the service program as a child process for a test and gives the test its address, users and
 * database. The first fixture seeds a template database and reads the demo users from it; that
 * template and the certificates are shared in the program under one mutex. A constructor copies
 * the template into its own folder, spawns the service with its stdout on a pipe and takes scheme
 * and port from the line it prints. The destructor stops the child and then deletes the folder.
 * The database helpers open the same file the running service uses.
 */
#include "ServiceFixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestFolders.h"
#include "cls_Json.h"

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

std::string FindServiceBinary() {
  const char* env = std::getenv("ORVEX_SERVICE_BIN");
  // A variable that is set but empty counts as unset.
  std::string bin = env && *env ? env : ORVEX_SERVICE_DEFAULT_BIN;
  if (::access(bin.c_str(), X_OK) != 0)
    throw std::runtime_error("the service program " + bin + " is missing (build orvex-service)");
  return bin;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts the program with the arguments (no shell), its stdout on `outFd` (or /dev/null
// when -1) and its stderr appended to `errLog`. The child gets SIGKILL when the calling
// thread ends, so it never outlives its test.
pid_t Spawn(const std::vector<std::string>& args, int outFd, const std::string& errLog) {
  // Built before the fork, since allocating memory in the child is not async-signal-safe. The
  // pointers lead into args, which must stay unchanged until exec.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int errFd = ::open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (errFd < 0 || nullFd < 0) throw std::runtime_error("cannot open " + errLog);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took effect, no death signal would come; a changed parent
    // id reveals that.
    if (::getppid() != parent) ::_exit(127);
    // A signal mask survives exec, so one blocked in the calling thread would stay blocked in the
    // service, SIGTERM included.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(nullFd, 0);
    ::dup2(outFd >= 0 ? outFd : nullFd, 1);
    ::dup2(errFd, 2);
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(errFd);
  ::close(nullFd);
  if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

// Runs a command of the service to its end; throws with its error output on failure.
void RunToEnd(const std::vector<std::string>& args, const std::string& errLog) {
  const pid_t pid = Spawn(args, -1, errLog);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // args[1] is the subcommand, such as "seed". The log is opened for appending, so the text can
  // include output of earlier runs that used the same file.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("orvex-service " + args[1] + " failed: " + ReadFile(errLog));
}

// Waits for the child to end, up to the deadline; true when it has been reaped.
bool ReapBy(pid_t pid, TClock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as reaped.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (TClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Stop(pid_t pid) {
  // kill treats 0 and negative ids as process groups or, for -1, as every process it may signal,
  // so an unset fPid must not get through.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // SIGTERM gives the service up to ten seconds to end by itself before SIGKILL forces it.
  if (!ReapBy(pid, TClock::now() + std::chrono::seconds(10))) {
    ::kill(pid, SIGKILL);
    ReapBy(pid, TClock::now() + std::chrono::seconds(10));
  }
}

// What every fixture of this program shares: the seeded database, the demo users and the
// certificates made so far (one per host).
struct TTemplate {
  std::mutex Mutex;
  bool Ready = false;
  std::string Dir, Db;
  std::vector<TServiceFixture::TUser> Users;
  std::map<std::string, std::string> CertDirs;

  // The caller must hold Mutex. Ready is set last, so when seeding throws, the next fixture tries
  // again.
  void Prepare() {
    if (Ready) return;
    if (TestSupport::TestRoot().empty()) TestSupport::IsolateFolders();
    Dir = TestSupport::NewTempDir("service-template");
    Db = Dir + "/template.db";
    const std::string passwords = Dir + "/users.json";
    // A low key-derivation count keeps each logon of the tests quick; the service reads
    // the count stored with each user.
    RunToEnd({FindServiceBinary(), "seed", "--db", Db, "--passwords-out", passwords, "--kdf-iterations", "1000"},
             Dir + "/seed.log");
    const auto users = Json::TryParse(ReadFile(passwords));
    if (!users || !users->is_array()) throw std::runtime_error("unreadable demo users in " + passwords);
    for (const auto& u : *users)
      Users.push_back({Json::Str(u, "eMailAddress"), Json::Str(u, "password"), Json::Str(u, "roles"),
                       Json::Bool(u, "tembraUser"), Json::Str(u, "fullName"), Json::Bool(u, "passwordDue")});
    Ready = true;
  }

  // The caller must hold Mutex. Folders are numbered by the hosts known so far: cert-1 for the
  // first, cert-2 for the second. A host is entered in the map after its command succeeded, so a
  // failure is not remembered.
  std::string CertDir(const std::string& host) {
    auto it = CertDirs.find(host);
    if (it != CertDirs.end()) return it->second;
    const std::string dir = Dir + "/cert-" + std::to_string(CertDirs.size() + 1);
    RunToEnd({FindServiceBinary(), "cert", "--host", host, "--out", dir}, Dir + "/cert.log");
    return CertDirs[host] = dir;
  }
};

TTemplate& Template() {
  static TTemplate t;
  return t;
}

}  // namespace

// An empty folder name leaves out the --upgrades option.
TServiceFixture::TServiceFixture(const TServiceOptions& options) : TServiceFixture(options, std::string()) {}

TServiceFixture::TServiceFixture(const TServiceOptions& options, const std::string& upgradeDir) {
  std::string certDir;
  {
    auto& t = Template();
    std::lock_guard<std::mutex> lock(t.Mutex);
    t.Prepare();
    if (options.Tls) certDir = t.CertDir(options.CertHost);
    fDir = TestSupport::NewTempDir("service");
    fDbPath = fDir + "/service.db";
    fs::copy_file(t.Db, fDbPath);
  }
  std::vector<std::string> args = {FindServiceBinary(), "serve", "--db", fDbPath, "--port", "0"};
  if (options.Tls) {
    // The certificate the service presents is also the file a client is given to trust.
    fCaFile = certDir + "/cert.pem";
    args.insert(args.end(), {"--cert", fCaFile, "--key", certDir + "/key.pem"});
  }
  if (options.TokenLifetime > 0)
    args.insert(args.end(), {"--token-lifetime", std::to_string(options.TokenLifetime)});
  if (!upgradeDir.empty()) args.insert(args.end(), {"--upgrades", upgradeDir});

  int pipeFds[2];
  // Close-on-exec keeps both ends out of other children; dup2 in Spawn gives the service a stdout
  // without that flag. The parent closes its write end after the spawn, as otherwise the read
  // below would not see end of file when the service ends.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  const std::string errLog = fDir + "/service.log";
  try {
    fPid = Spawn(args, pipeFds[1], errLog);
  } catch (...) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    throw;
  }
  ::close(pipeFds[1]);

  // The first line says where it listens: "listening on https://127.0.0.1:<port>".
  std::string line;
  const auto deadline = TClock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (line.find('\n') == std::string::npos && !ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    if (left <= 0) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char buf[256];
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    // A read can return part of the line, so the pieces are joined until a newline shows up.
    if (n > 0) line.append(buf, static_cast<size_t>(n));
    if (n == 0) ended = true;
  }
  ::close(pipeFds[0]);

  const std::string prefix = "listening on ";
  const size_t colon = line.rfind(':');
  if (line.rfind(prefix, 0) == 0 && colon != std::string::npos) {
    fScheme = line.substr(prefix.size(), line.find(':') - prefix.size());
    fPort = std::atoi(line.c_str() + colon + 1);
  }
  if (fPort <= 0) {
    // A constructor that throws gets no destructor call, so the child and the folder are cleared
    // here. The log is read before the folder that holds it goes.
    Stop(fPid);
    fPid = -1;
    const std::string log = ReadFile(errLog);
    std::error_code ec;
    fs::remove_all(fDir, ec);
    throw std::runtime_error("orvex-service did not start: " + (log.empty() ? line : log));
  }
}

TServiceFixture::~TServiceFixture() {
  // The service is stopped first, so that it is not still writing to the folder being removed.
  Stop(fPid);
  std::error_code ec;
  fs::remove_all(fDir, ec);
}

std::string TServiceFixture::BaseUrl() const { return fScheme + "://" + HostPort(); }
std::string TServiceFixture::HostPort() const { return "127.0.0.1:" + std::to_string(fPort); }

// Read without the mutex: a constructed fixture means Prepare has finished, and the list does not
// change after that.
const std::vector<TServiceFixture::TUser>& TServiceFixture::Users() const { return Template().Users; }

// Roles is a comma-separated list compared name by name, so "read" does not match "reader". Spaces
// around a name are not trimmed.
const TServiceFixture::TUser& TServiceFixture::UserWithRole(std::string_view role) const {
  for (const auto& u : Users()) {
    if (u.PasswordDue) continue;
    std::stringstream roles(u.Roles);
    for (std::string r; std::getline(roles, r, ',');)
      if (r == role) return u;
  }
  for (const auto& u : Users())
    if (u.TembraUser && !u.PasswordDue) return u;
  throw std::runtime_error("no demo user has the role " + std::string(role));
}

const TServiceFixture::TUser& TServiceFixture::PlainUser() const {
  for (const auto& u : Users())
    if (u.Roles.empty() && !u.TembraUser && !u.PasswordDue) return u;
  throw std::runtime_error("no demo user without roles");
}

const TServiceFixture::TUser& TServiceFixture::DueUser() const {
  for (const auto& u : Users())
    if (u.PasswordDue) return u;
  throw std::runtime_error("no demo user's password is due (\"passwordDue\" in the seed's passwords file)");
}

std::string TServiceFixture::OutboxDir() const { return (fs::path(fDbPath).parent_path() / "outbox").string(); }

std::vector<std::string> TServiceFixture::OutboxMails() const {
  std::vector<std::string> paths;
  std::error_code ec;
  // A missing outbox sets ec instead of throwing, and the result is then empty.
  for (const auto& e : fs::directory_iterator(OutboxDir(), ec))
    if (e.path().extension() == ".eml") paths.push_back(e.path().string());
  // The names start with the time they were written.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> mails;
  for (const auto& p : paths) mails.push_back(ReadFile(p));
  return mails;
}

std::string TServiceFixture::ServiceBinary() { return FindServiceBinary(); }

void TServiceFixture::ExpireAllTokens() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(fDbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite can hand out a handle even when opening fails, and it must be closed too; closing
    // null does nothing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + fDbPath);
  }
  // The service has the same database open, so the update waits up to ten seconds for a lock
  // instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, "UPDATE api_tokens SET expires_at = 0", nullptr, nullptr, &err);
  // Copied before sqlite3_free releases the text.
  const std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot expire the tokens: " + message);
}

std::vector<std::string> TServiceFixture::QueryTexts(const std::string& Sql, const std::string& Arg) const {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(fDbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, Sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      // With an empty Arg nothing is bound, and SQLite treats an unbound ?1 as NULL.
      if (!Arg.empty()) sqlite3_bind_text(st, 1, Arg.c_str(), -1, SQLITE_TRANSIENT);
      // A NULL column becomes an empty string. Any result other than a row ends the loop, so an
      // error midway returns the rows read so far.
      while (sqlite3_step(st) == SQLITE_ROW)
        out.push_back(sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "");
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}
