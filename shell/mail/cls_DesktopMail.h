#pragma once
// The mail layer of the running client: xdg-email opens a new message in the user's mail
// program, the subject and the attachments given as separate arguments (no shell). That the
// program cannot be started is known at once and thrown; that it could not open a message is
// known only when it ends, and then Failed runs on the GUI thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "iface_MailService.h"

class TDesktopMail : public QObject, public IMailService {
  Q_OBJECT
 public:
  // Program takes xdg-email's arguments.
  explicit TDesktopMail(const QString& Program = QStringLiteral("xdg-email"), QObject* Parent = nullptr);

  void ComposeMail(const TMailMessage& Message) override;

  // The arguments that open Message.
  static QStringList Arguments(const TMailMessage& Message);

  // Runs, while this object exists, when the program ended without opening the message.
  std::function<void()> Failed;

 signals:
  // The program's answer for one message.
  void Answered(bool Opened);

 private:
  QString fProgram;
};
