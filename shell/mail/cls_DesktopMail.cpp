#include "cls_DesktopMail.h"

#include <QProcess>

#include "cls_QtText.h"

TDesktopMail::TDesktopMail(const QString& Program, QObject* Parent) : QObject(Parent), fProgram(Program) {}

QStringList TDesktopMail::Arguments(const TMailMessage& Message) {
  QStringList args{QStringLiteral("--utf8")};
  // xdg-email refuses an empty subject; a new message has an empty one anyway.
  if (Message.Subject && !Message.Subject->empty()) args << QStringLiteral("--subject") << ToQ(*Message.Subject);
  for (const std::string& file : Message.Attachments) args << QStringLiteral("--attach") << ToQ(file);
  return args;
}

void TDesktopMail::ComposeMail(const TMailMessage& Message) {
  // No parent: the mail program may stay in the foreground and outlive this object, and a
  // QProcess that is freed kills its program. It frees itself once the program has ended.
  auto* process = new QProcess;
  process->setProgram(fProgram);
  process->setArguments(Arguments(Message));
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start();
  if (!process->waitForStarted()) {
    const std::string reason = FromQ(process->errorString());
    delete process;
    throw EMailError("The mail program \"" + FromQ(fProgram) + "\" cannot be started: " + reason, 0);
  }
  connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    const bool opened = status == QProcess::NormalExit && code == 0;
    if (!opened && Failed) Failed();
    emit Answered(opened);
  });
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
}
