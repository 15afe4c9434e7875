#include "cls_DesktopOpener.h"

#include <QProcess>
#include <memory>

#include "cls_QtText.h"

TDesktopOpener::TDesktopOpener(const QString& Program, QObject* Parent) : QObject(Parent), fProgram(Program) {}

void TDesktopOpener::OpenUrl(const std::string& Address, std::function<void()> Failed) {
  // No parent: xdg-open may run the browser in the foreground and outlive this object, and a
  // QProcess that is freed kills its program. It frees itself once the program has ended.
  auto* process = new QProcess;
  process->setProgram(fProgram);
  process->setArguments({ToQ(Address)});
  // Nothing is read from the program: its output is not kept piling up in memory.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto failed = std::make_shared<std::function<void()>>(std::move(Failed));
  auto answer = [this, failed](bool opened) {
    if (!opened && *failed) (*failed)();
    emit Answered(opened);
  };
  connect(process, &QProcess::finished, this, [answer](int code, QProcess::ExitStatus status) {
    answer(status == QProcess::NormalExit && code == 0);
  });
  connect(process, &QProcess::errorOccurred, this, [answer](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) answer(false);
  });
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) process->deleteLater();
  });
  process->start();
}
