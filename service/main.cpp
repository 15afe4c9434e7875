// orvex-service: the stand-in inspection-report web service.
//   orvex-service seed  --db FILE [--today yyyy-mm-dd] [--passwords-out FILE] [--force]
//                       [--kdf-iterations N]
//   orvex-service serve --db FILE [--port N] [--cert FILE --key FILE] [--token-lifetime S]
//                       [--upgrades DIR]
//                       (the mails it sends are written to "outbox" beside the database)
//   orvex-service cert  --host H --out DIR

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pthread.h>
#include <set>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "cls_SvcCert.h"
#include "cls_SvcDatabase.h"
#include "cls_SvcDates.h"
#include "cls_SvcSeed.h"
#include "cls_SvcServer.h"
#include "cls_SvcService.h"
#include "cls_SvcUpdates.h"
#include "cls_VersionBlock.h"

namespace {

const char* const kUsage =
    "usage:\n"
    "  orvex-service seed  --db FILE [--today yyyy-mm-dd] [--passwords-out FILE] [--force]\n"
    "                      [--kdf-iterations N]\n"
    "  orvex-service serve --db FILE [--port N] [--cert FILE --key FILE] [--token-lifetime SECONDS]\n"
    "                      [--upgrades DIR]   (offers the upgrade files of DIR, see cls_SvcUpdates.h)\n"
    "  orvex-service cert  --host HOST --out DIR\n"
    "  orvex-service upgrade-folder --client FILE --out DIR [--release-id N]\n"
    "                      (DIR offers a copy of the client with a higher release id, for --upgrades)\n"
    "serve writes the mails it sends (password resets) as .eml files to \"outbox\" beside the database.\n";

// Marks mistakes on the command line, which main answers with the usage text and exit code 2
// rather than the plain message and code 1 of other failures.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed options, keyed by name without the leading dashes: Values holds those that take a
// value, Flags those that merely appear.
struct TArgs {
  std::map<std::string, std::string> Values;
  std::set<std::string> Flags;

  std::string Get(const std::string& name, const std::string& def = {}) const {
    auto it = Values.find(name);
    return it == Values.end() ? def : it->second;
  }
  // An option given with an empty value counts as missing here, whereas Get returns the empty
  // text.
  std::string Need(const std::string& name) const {
    auto it = Values.find(name);
    if (it == Values.end() || it->second.empty()) throw TUsageError("missing --" + name);
    return it->second;
  }
  // The range applies only to a value that was given; the default is returned unchecked, which
  // lets a caller use one outside the range to mean "not given".
  long long Number(const std::string& name, long long def, long long lo, long long hi) const {
    auto it = Values.find(name);
    if (it == Values.end()) return def;
    char* end = nullptr;
    const long long v = std::strtoll(it->second.c_str(), &end, 10);
    // A text such as "12x" leaves end at the x and is refused. A number too large for long long
    // comes back from strtoll as the nearest limit, which the ranges used in this program exclude.
    if (it->second.empty() || *end || v < lo || v > hi)
      throw TUsageError("--" + name + " must be a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi));
    return v;
  }
};

TArgs ParseArgs(int argc, char** argv, const std::set<std::string>& valueOptions,
                const std::set<std::string>& flagOptions) {
  TArgs args;
  // Starts at 2 because argv[0] is the program and argv[1] the command.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) throw TUsageError("unexpected argument: " + a);
    const std::string name = a.substr(2);
    if (flagOptions.count(name)) {
      args.Flags.insert(name);
    } else if (valueOptions.count(name)) {
      if (i + 1 >= argc) throw TUsageError(a + " needs a value");
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // dashes. When an option is repeated, the last value stands.
      args.Values[name] = argv[++i];
    } else {
      throw TUsageError("unknown option: " + a);
    }
  }
  return args;
}

void WritePrivateFile(const std::string& path, const std::string& text) {
  ::unlink(path.c_str());
  // With the old file unlinked, O_EXCL insists on creating a new one, so mode 0600 really applies;
  // opening an existing file would keep its old permissions. It also refuses a file or symbolic
  // link that turns up in between.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  // A short write counts as a failure too. The result is kept until the descriptor is closed, so
  // the throw below does not leak it.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

// Takes SQLite's side files along with the database, since a log left behind could be paired with
// a new database of the same name. A file that does not exist is no error for remove.
void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

int Seed(const TArgs& args) {
  const std::string path = args.Need("db");
  SvcSeed::TSeedOptions options;
  options.Today = SvcDates::LocalToday();
  if (args.Values.count("today")) {
    auto today = SvcDates::Parse(args.Get("today"));
    if (!today) throw TUsageError("--today must be a date yyyy-mm-dd");
    options.Today = *today;
  }
  // 0 lies outside the accepted range and so can only mean that the option was not given.
  options.KdfIterations = static_cast<int>(args.Number("kdf-iterations", 0, 1000, 10000000));
  if (std::filesystem::exists(path)) {
    if (!args.Flags.count("force"))
      throw std::runtime_error(path + " already exists (remove it, or pass --force to replace it)");
  }
  // Built under another name and moved into place, so a failed seeding leaves nothing half-made.
  const std::string temp = path + ".seeding-" + std::to_string(::getpid());
  // Clears what an interrupted run with the same process id may have left.
  RemoveDatabaseFiles(temp);
  std::vector<SvcSeed::TSeedUser> users;
  // db lives only inside this block, so it is gone before the files are deleted in the handler or
  // moved into place below.
  try {
    auto db = TSvcDatabase::CreateNew(temp);
    users = SvcSeed::Seed(*db, options);
  } catch (...) {
    RemoveDatabaseFiles(temp);
    throw;
  }
  // The old database goes only now that the new one is complete.
  RemoveDatabaseFiles(path);
  std::filesystem::rename(temp, path);

  if (args.Values.count("passwords-out"))
    WritePrivateFile(args.Get("passwords-out"), SvcSeed::UsersJson(users).dump(2) + "\n");
  std::printf("Seeded %s for %s.\nDemo users (the passwords are shown this once):\n", path.c_str(),
              SvcDates::Format(options.Today).c_str());
  for (const auto& u : users)
    std::printf("  %-36s %-22s %s%s\n", u.EMail.c_str(), u.Password.c_str(),
                u.TembraUser ? "(operator: every role)" : u.Roles.empty() ? "(no roles)" : u.Roles.c_str(),
                u.PasswordDue ? " (password due: to be changed at logon)" : "");
  // Made absolute first, because a bare file name has an empty parent path.
  std::printf("Password-reset mails are written to %s\n",
              (std::filesystem::absolute(path).parent_path() / "outbox").string().c_str());
  return 0;
}

// Runs the server on a thread of its own while the main thread waits for a signal, then shuts down
// in a fixed order: stop the server, let active requests finish, lock and close the database, end
// the process. It does not return to main once the server has been started.
int Serve(const TArgs& args) {
  const std::string path = args.Need("db");
  TSvcOptions options;
  // The upper limit is 366 days, or 31622400 seconds.
  options.TokenLifetime = args.Number("token-lifetime", options.TokenLifetime, 1, 366LL * 24 * 3600);
  TSvcServerOptions serverOptions;
  serverOptions.Port = static_cast<int>(args.Number("port", 0, 0, 65535));
  serverOptions.CertFile = args.Get("cert");
  serverOptions.KeyFile = args.Get("key");

  // Each connection is a descriptor: room for the connection cap and the store.
  rlimit files{};
  // Raises the soft limit to the hard one, which needs no privilege. A failure is ignored and the
  // server runs with the lower limit.
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  // Signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Has to precede the first thread, as threads inherit the mask. Unblocked, either signal would
  // by default end the process at once, and sigwait would never see it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto db = TSvcDatabase::OpenExisting(path);
  if (args.Values.count("upgrades")) {
    // Needs db, so it must run before the pointer is moved into the service.
    const size_t offered = SvcUpdates::ImportFolder(*db, args.Get("upgrades"));
    // The first line of the output stays the listening address.
    std::fprintf(stderr, "offering %zu upgrade file(s) from %s\n", offered, args.Get("upgrades").c_str());
  }
  TSvcService service(std::move(db), options);
  TSvcServer server(service, serverOptions);
  std::printf("listening on %s\n", server.BaseUrl().c_str());
  // Output to a pipe or file is buffered, so without this a program waiting for the address might
  // not see it.
  std::fflush(stdout);

  std::atomic<bool> stopping{false}, failed{false};
  std::thread listener([&] {
    // An end of Run that nobody asked for must also wake sigwait, or the process would stay up
    // without a server. failed is set before the signal is sent, so the main thread sees it when
    // choosing the exit code.
    if (!server.Run() && !stopping) failed = true;
    if (!stopping) ::kill(::getpid(), SIGTERM);  // wakes the main thread
  });
  int sig = 0;
  sigwait(&signals, &sig);
  // Set before Stop, so that the listener does not take the end of Run for a failure or send
  // another signal.
  stopping = true;
  server.Stop();
  // Requests under way may finish; idle kept-alive connections are not waited for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.ActiveRequests() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto lock = service.Db().Lock();  // held until the end: no request touches the store again
  service.Db().Close();
  std::fflush(stdout);
  std::fflush(stderr);
  // Ends the process without running destructors: the listener is never joined, and destroying a
  // joinable std::thread would call terminate. _Exit need not flush the streams either, hence the
  // two calls above.
  std::_Exit(failed ? 1 : 0);
}

int Cert(const TArgs& args) {
  const auto files = SvcCert::MakeSelfSigned(args.Need("host"), args.Need("out"));
  std::printf("certificate %s\nkey %s\n", files.CertFile.c_str(), files.KeyFile.c_str());
  return 0;
}

int UpgradeFolder(const TArgs& args) {
  int64_t release = 0;
  // release stays 0 when no id is given, or an empty one. The value printed is the one
  // MakeUpgradeFolder returns, not the one passed in.
  if (const std::string given = args.Get("release-id"); !given.empty()) {
    release = VersionBlock::ReleaseIdOf(given);
    if (release <= 0) throw TUsageError("--release-id must be a positive number");
  }
  release = SvcUpdates::MakeUpgradeFolder(args.Need("client"), args.Need("out"), release);
  std::printf("upgrade folder %s offers release %lld\n", args.Need("out").c_str(), static_cast<long long>(release));
  return 0;
}

}  // namespace

// Exit codes are 0 for success, 1 for a failure while running and 2 for a wrong command line. Each
// command passes ParseArgs its own option names, so an option of another command is refused as
// unknown.
int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  try {
    if (command == "seed")
      return Seed(ParseArgs(argc, argv, {"db", "today", "passwords-out", "kdf-iterations"}, {"force"}));
    if (command == "serve")
      return Serve(ParseArgs(argc, argv, {"db", "port", "cert", "key", "token-lifetime", "upgrades"}, {}));
    if (command == "cert") return Cert(ParseArgs(argc, argv, {"host", "out"}, {}));
    if (command == "upgrade-folder") return UpgradeFolder(ParseArgs(argc, argv, {"client", "out", "release-id"}, {}));
    throw TUsageError("unknown command: " + command);
  } catch (const TUsageError& e) {
    // This handler must stay ahead of the one for std::exception, a base class of TUsageError,
    // which would otherwise catch it first.
    std::fprintf(stderr, "orvex-service: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvex-service: %s\n", e.what());
    return 1;
  }
}
