// TembraUpgrade: started by the client with the upgrade INI file's path as its one argument;
// closes the client, moves the downloaded files into place and starts the client again.

#include <QApplication>
#include <QTimer>

#include "cls_DesktopMessageService.h"
#include "cls_UpgradeSystem.h"
#include "frm_Main.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (QCoreApplication::arguments().size() != 2) {
    TDesktopMessageService(nullptr).ShowMessage(
        "The program must be started with one command line parameters. The parameter must contain the "
        "path and file name of the upgrade INI file.",
        "Paremeters Error", MB_OK | MB_ICONERROR);
    return 0;
  }

  TMainForm form;
  TSocketClientLocator locator;
  TLinuxProcessControl processes;
  TUpgradeFiles files;
  TSteadyClock clock;
  TUpgradeRunner runner(TUpgradeEnvironment{locator, processes, files, clock, form, TUpgradeTimes{},
                                            UpgradeSystem::TimeSeparator()},
                        QCoreApplication::arguments().at(1).toStdString());
  form.SetApplicationName(QString::fromStdString(runner.Prepare()));
  QObject::connect(&form, &QDialog::finished, &app, &QCoreApplication::quit);
  form.show();
  QTimer::singleShot(0, &form, [&] { form.StartUpgrade([&] { runner.Run(); }); });
  app.exec();
  form.WaitForUpgrade();
  return 0;
}
