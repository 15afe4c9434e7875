// The client: one main window; screens plug into the window manager's registration table.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>

#include "cls_WindowManager.h"
#include "dlg_DataFilter.h"
#include "fam_AlertScreen.h"
#include "fam_GraphScreen.h"
#include "fam_LocationScreen.h"
#include "fam_ReportsByDate.h"
#include "fam_SearchScreen.h"
#include "fam_ReportDisplayPdf.h"
#include "fam_AssetHistory.h"
#include "fam_TodayScreen.h"
#include "fam_UserLogon.h"
#include "frm_BrindorMain.h"

namespace {

// Every screen of the client, by its code.
void RegisterScreens() {
  // None of these lambdas captures anything. The session and the panel arrive as arguments with
  // each call, so a new screen needs only another code and another lambda here.
  RegisterScreen(Screen_Logon,
                 [](TSessionContext& session, QWidget* displayPanel) { return new TUserLogon(session, displayPanel); });
  // The report lists.
  RegisterScreen(Screen_Today,
                 [](TSessionContext& session, QWidget* displayPanel) { return new TTodayScreen(session, displayPanel); });
  RegisterScreen(Screen_Alerts,
                 [](TSessionContext& session, QWidget* displayPanel) { return new TAlertScreen(session, displayPanel); });
  RegisterScreen(Screen_ReportByDate,
                 [](TSessionContext& session, QWidget* displayPanel) { return new TReportByDate(session, displayPanel); });
  RegisterScreen(Screen_Graph,
                 [](TSessionContext& session, QWidget* displayPanel) { return new TGraphScreen(session, displayPanel); });
  // One report.
  RegisterScreen(Screen_ReportDisplay, [](TSessionContext& session, QWidget* displayPanel) {
    return new TReportDisplayPdf(session, displayPanel);
  });
  RegisterScreen(Screen_History,
                 [](TSessionContext& session, QWidget* displayPanel) { return new TAssetHistory(session, displayPanel); });
  RegisterScreen(Screen_Location, [](TSessionContext& session, QWidget* displayPanel) {
    return new TLocationScreen(session, displayPanel);
  });
  RegisterScreen(Screen_Search,
                 [](TSessionContext& session, QWidget* displayPanel) { return new TSearchScreen(session, displayPanel); });
}

// Writes the reason to stderr in every case, then shows it in a box unless the platform is
// offscreen or minimal. There the modal box would wait for a click that nobody can give, and the
// process would not end.
void ReportStartFailure(const std::string& reason) {
  const QString text = QStringLiteral("Orvex Report could not start.\n\n%1").arg(QString::fromStdString(reason));
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
    QMessageBox::critical(nullptr, QStringLiteral("Orvex Report"), text);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // QSettings and QStandardPaths build their default locations from these two names, so they are
  // set before the rest of the start-up.
  QApplication::setOrganizationName(QStringLiteral("Tembra"));
  QApplication::setApplicationName(QStringLiteral("Orvex Report"));
  RegisterScreens();
  // The dialog is handed out as an IDataFilter in a unique_ptr, so the caller owns it and needs no
  // knowledge of TDataFilter.
  RegisterDataFilter([](TSessionContext& session, QWidget* owner) -> std::unique_ptr<IDataFilter> {
    return std::make_unique<TDataFilter>(session, owner);
  });

  // A second start brings the running client to the front instead of opening a window.
  if (TBrindorMain::AskRunningClientToRestore()) {
    std::printf("Orvex Report is already running; it has been brought to the front.\n");
    return 0;
  }

  // Declared outside the try block so that the window outlives it. If the constructor throws, the
  // pointer stays null and main returns 1 without entering the event loop.
  std::unique_ptr<TBrindorMain> mainWindow;
  try {
    mainWindow = std::make_unique<TBrindorMain>();
  } catch (const std::exception& e) {
    ReportStartFailure(e.what());
    return 1;
  } catch (...) {
    ReportStartFailure("unknown error");
    return 1;
  }
  mainWindow->show();
  const int code = app.exec();
  // The window goes here, after the event loop has ended and while app still exists, because a
  // widget must not outlive the QApplication.
  mainWindow.reset();
  return code;
}
