// A stand-in for the running client: answers the control socket as the client does, notes
// each start ("<pid> <working folder>") in starts.log beside itself, and quits with the code it
// is asked for unless a file "refuse-quit" lies beside it.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cls_UpgradeSystem.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
  QFile starts(folder + "/starts.log");
  if (starts.open(QIODevice::Append)) starts.write(QByteArray::number(::getpid()) + " " + QDir::currentPath().toUtf8() + "\n");
  starts.close();

  const QString path = QString::fromStdString(TSocketClientLocator::ControlSocketPath());
  QDir().mkpath(QFileInfo(path).absolutePath());
  ::chmod(QFileInfo(path).absolutePath().toLocal8Bit().constData(), 0700);
  QLocalServer::removeServer(path);
  QLocalServer server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server.listen(path)) return 2;
  QObject::connect(&server, &QLocalServer::newConnection, [&] {
    QLocalSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, folder] {
      while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line == "identify") {
          socket->write("{\"id\":1330795090,\"caption\":\"Orvex Report (Fake)\",\"class\":\"TBrindorMain\",\"pid\":" +
                        QByteArray::number(::getpid()) + "}\n");
        } else if (line.startsWith("quit ")) {
          if (QFile::exists(folder + "/refuse-quit")) continue;
          socket->write("ok\n");
          socket->waitForBytesWritten(1000);
          QCoreApplication::exit(line.mid(5).toInt());
        }
      }
    });
  });
  return app.exec();
}
