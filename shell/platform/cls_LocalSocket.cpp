#include "cls_LocalSocket.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "cls_Json.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  return text.substr(start);
}

std::optional<int> ParseCode(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || text.empty()) return std::nullopt;
  return value;
}

void WriteLine(QLocalSocket* socket, const std::string& line) {
  const std::string data = line + "\n";
  socket->write(data.data(), static_cast<qint64>(data.size()));
  socket->flush();
}

}  // namespace

// ---- TLocalSocketServer ----

TLocalSocketServer::TLocalSocketServer(THandlers Handlers, QObject* Parent)
    : QObject(Parent), fHandlers(std::move(Handlers)) {}

TLocalSocketServer::~TLocalSocketServer() { Close(); }

void TLocalSocketServer::Listen(const std::string& Path) {
  Close();
  const QString name = QString::fromStdString(Path);
  // Listening replaces whatever is at the path, so a client that answers there is asked
  // first; a file nobody answers on is left over from a client that did not end cleanly.
  std::error_code ec;
  if (std::filesystem::symlink_status(Path, ec).type() != std::filesystem::file_type::not_found) {
    if (LocalSocket::Identify(Path, 1000))
      throw std::runtime_error("Another Orvex Report is already running for this user.");
    QLocalServer::removeServer(name);
  }
  fServer = new QLocalServer(this);
  fServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!fServer->listen(name)) {
    const std::string reason = fServer->errorString().toStdString();
    delete fServer;
    fServer = nullptr;
    throw std::runtime_error("Orvex Report cannot open its control socket " + Path + ": " + reason);
  }
  fPath = Path;
  connect(fServer, &QLocalServer::newConnection, this, &TLocalSocketServer::NewConnection);
}

void TLocalSocketServer::Close() {
  if (!fServer) return;
  fServer->close();
  delete fServer;
  fServer = nullptr;
}

bool TLocalSocketServer::Listening() const { return fServer && fServer->isListening(); }

void TLocalSocketServer::NewConnection() {
  while (QLocalSocket* socket = fServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The folder and the file are the owner's alone; the peer is checked all the same.
    if (!LocalSocket::PeerIsSameUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadCommands(socket); });
    if (socket->bytesAvailable() > 0) ReadCommands(socket);
  }
}

void TLocalSocketServer::ReadCommands(QLocalSocket* Socket) {
  QPointer<QLocalSocket> guard(Socket);
  while (guard && guard->state() == QLocalSocket::ConnectedState) {
    if (!guard->canReadLine()) {
      if (guard->bytesAvailable() > MaxCommandLength) guard->abort();
      return;
    }
    const QByteArray raw = guard->readLine(MaxCommandLength + 2);
    if (!raw.endsWith('\n')) {
      guard->abort();
      return;
    }
    RunCommand(guard, Trimmed(raw.chopped(1).toStdString()));
  }
}

void TLocalSocketServer::RunCommand(QLocalSocket* Socket, const std::string& Line) {
  if (Line == "identify") {
    TClientIdentity identity = fHandlers.Identify ? fHandlers.Identify() : TClientIdentity{};
    TJson answer = {{"id", identity.Id}, {"caption", identity.Caption}, {"class", identity.Class}, {"pid", identity.Pid}};
    WriteLine(Socket, answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else if (Line == "restore") {
    WriteLine(Socket, "ok");
    if (fHandlers.Restore) fHandlers.Restore();
  } else if (Line.rfind("quit ", 0) == 0) {
    const std::optional<int> code = ParseCode(Trimmed(Line.substr(5)));
    if (!code) return;
    WriteLine(Socket, "ok");
    Socket->waitForBytesWritten(1000);
    if (fHandlers.Quit) fHandlers.Quit(*code);
  }
  // Anything else is ignored.
}

// ---- client side ----

namespace LocalSocket {

std::string SocketPathIn(const std::string& Folder) {
  std::string path = Folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + ControlSocketName;
}

bool PeerIsSameUser(intptr_t SocketDescriptor) {
#ifdef SO_PEERCRED
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (getsockopt(static_cast<int>(SocketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == geteuid();
#else
  (void)SocketDescriptor;
  return true;
#endif
}

std::string Exchange(const std::string& Path, const std::string& Line, int TimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(Path));
  if (!socket.waitForConnected(TimeoutMs)) return {};
  if (!PeerIsSameUser(socket.socketDescriptor())) return {};
  const std::string data = Line + "\n";
  socket.write(data.data(), static_cast<qint64>(data.size()));
  if (!socket.waitForBytesWritten(TimeoutMs)) return {};
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() <= 4096) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(TimeoutMs)) break;
    answer += socket.readAll();
  }
  socket.disconnectFromServer();
  const qsizetype end = answer.indexOf('\n');
  return end < 0 ? std::string() : answer.left(end).toStdString();
}

std::optional<TClientIdentity> ParseIdentity(const std::string& AnswerLine) {
  const std::optional<TJson> json = Json::TryParse(AnswerLine);
  if (!json || !json->is_object()) return std::nullopt;
  const auto* id = Json::Find(*json, "id");
  const auto* pid = Json::Find(*json, "pid");
  const auto* caption = Json::Find(*json, "caption");
  if (!id || !id->is_number_unsigned() || !pid || !pid->is_number_integer() || !caption || !caption->is_string())
    return std::nullopt;
  TClientIdentity identity;
  identity.Id = id->get<uint32_t>();
  identity.Pid = pid->get<int64_t>();
  identity.Caption = caption->get<std::string>();
  if (const auto* windowClass = Json::Find(*json, "class"); windowClass && windowClass->is_string())
    identity.Class = windowClass->get<std::string>();
  return identity;
}

std::optional<TClientIdentity> Identify(const std::string& Path, int TimeoutMs) {
  return ParseIdentity(Exchange(Path, "identify", TimeoutMs));
}

bool Restore(const std::string& Path, int TimeoutMs) { return Exchange(Path, "restore", TimeoutMs) == "ok"; }

bool Quit(const std::string& Path, int Code, int TimeoutMs) {
  return Exchange(Path, "quit " + std::to_string(Code), TimeoutMs) == "ok";
}

}  // namespace LocalSocket
