#pragma once
// The client's control socket: how the updater and a second start of the client reach the
// running client. One per user, in the client's private runtime folder, reachable by its
// owner only. It understands three commands, one line each, and ignores everything else:
//
//   "identify"      answers one line of JSON: {"id": <OrvexClientId>, "caption": <window
//                   caption>, "class": <main window's class name>, "pid": <process id>}
//   "restore"       brings the main window to the front (restores it when minimised);
//                   answers "ok"
//   "quit <code>"   answers "ok", then ends the client with exit code <code> (an integer)
//
// Lines end with "\n". A line longer than MaxCommandLength ends the connection.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

// What a running client answers to "identify"; the same in every build.
inline constexpr uint32_t OrvexClientId = 0x4F525652;
inline constexpr int MaxCommandLength = 256;
// The socket's file name in the private runtime folder.
inline constexpr const char* ControlSocketName = "OrvexReport.socket";

struct TClientIdentity {
  uint32_t Id = 0;
  std::string Caption;
  int64_t Pid = 0;
  std::string Class;  // the main window's class name, which the updater matches
};

class TLocalSocketServer : public QObject {
  Q_OBJECT
 public:
  struct THandlers {
    std::function<TClientIdentity()> Identify;
    std::function<void()> Restore;
    // Called after "ok" has been written; ends the program with the code.
    std::function<void(int Code)> Quit;
  };

  explicit TLocalSocketServer(THandlers Handlers, QObject* Parent = nullptr);
  ~TLocalSocketServer() override;

  // Listens at Path (owner-only). A stale socket file nobody answers on is replaced. Throws
  // std::runtime_error with a readable text when it cannot listen, or when another client
  // already does.
  void Listen(const std::string& Path);
  void Close();
  bool Listening() const;
  std::string Path() const { return fPath; }

 private:
  void NewConnection();
  void ReadCommands(QLocalSocket* Socket);
  void RunCommand(QLocalSocket* Socket, const std::string& Line);

  THandlers fHandlers;
  QLocalServer* fServer = nullptr;
  std::string fPath;
};

namespace LocalSocket {

// Folder (ending with "/") + ControlSocketName.
std::string SocketPathIn(const std::string& Folder);

// Whether the peer of a connected local socket runs as this user.
bool PeerIsSameUser(intptr_t SocketDescriptor);

// The client commands; each waits at most TimeoutMs for the answer. Empty / false when no
// client answers (no socket, nobody listening, a malformed answer).
std::optional<TClientIdentity> Identify(const std::string& Path, int TimeoutMs = 3000);
bool Restore(const std::string& Path, int TimeoutMs = 3000);
bool Quit(const std::string& Path, int Code, int TimeoutMs = 3000);
// Sends any line and returns the answer line (empty when none came); for tests and tools.
std::string Exchange(const std::string& Path, const std::string& Line, int TimeoutMs = 3000);

// Parses an "identify" answer; empty when it is not one.
std::optional<TClientIdentity> ParseIdentity(const std::string& AnswerLine);

}  // namespace LocalSocket
