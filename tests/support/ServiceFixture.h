#pragma once
// One running orvex-service for one test: its own copy of the demo data, a free port on
// 127.0.0.1 and, unless switched off, TLS with a certificate made for the test.
//
// The demo data are seeded once per test program (on first use) and copied for each
// fixture, so a fixture starts in a few milliseconds and no test sees another's changes.
// The service binary is $ORVEX_SERVICE_BIN, else the one this build made.
//
// The service dies with the thread that started it (the kernel's parent-death signal), so a
// crashed or killed test program leaves no service behind. Create fixtures on the thread
// that runs the test, not on a short-lived worker thread.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct TServiceOptions {
  bool Tls = true;
  std::string CertHost = "127.0.0.1";  // the host the certificate is made for
  int TokenLifetime = 0;               // seconds; 0: the service's default
};

class TServiceFixture {
 public:
  // Starts the service and waits until it listens; throws std::runtime_error with the
  // service's own error output when it does not start.
  explicit TServiceFixture(const TServiceOptions& options = {});
  // The same, offering the upgrade files of UpgradeDir (serve --upgrades).
  TServiceFixture(const TServiceOptions& options, const std::string& UpgradeDir);
  ~TServiceFixture();  // stops it and removes its files
  TServiceFixture(const TServiceFixture&) = delete;
  TServiceFixture& operator=(const TServiceFixture&) = delete;

  std::string BaseUrl() const;   // "https://127.0.0.1:<port>" (http without TLS)
  std::string HostPort() const;  // "127.0.0.1:<port>"
  int Port() const { return fPort; }
  std::string CaFile() const { return fCaFile; }  // the certificate to trust; empty without TLS
  std::string DbPath() const { return fDbPath; }
  // The first column of every row of a query on the store, read-only, with Arg bound as ?1
  // when given; nothing when the store or the query cannot be read.
  std::vector<std::string> QueryTexts(const std::string& Sql, const std::string& Arg = {}) const;
  // Where the service writes the mails it sends: "outbox" beside its database.
  std::string OutboxDir() const;
  // The texts of the mails (.eml files) in the outbox so far, oldest first (to the second).
  std::vector<std::string> OutboxMails() const;
  pid_t Pid() const { return fPid; }

  struct TUser {
    std::string EMail, Password, Roles;
    bool TembraUser = false;
    std::string FullName;
    bool PasswordDue = false;  // the seed made the password due: it must be changed at logon
  };
  // The demo users with their passwords (the same for every fixture of a test program).
  const std::vector<TUser>& Users() const;
  // The first user given the role by name; else an operator user, who holds every role. Never
  // one whose password is due, so a logon completes without a change.
  const TUser& UserWithRole(std::string_view role) const;
  // A client user with no roles whose password is not due.
  const TUser& PlainUser() const;
  // The first user whose password is due; throws std::runtime_error when the seed has none.
  const TUser& DueUser() const;

  // Every token issued so far stops being accepted, at once.
  void ExpireAllTokens();

  // The orvex-service program the fixtures run.
  static std::string ServiceBinary();

 private:
  std::string fDir;
  std::string fDbPath;
  std::string fCaFile;
  std::string fScheme;
  int fPort = 0;
  pid_t fPid = -1;
};
