// The updater's window, offscreen: its rows and labels, and the steps' calls from their own
// thread reaching it while it keeps running its events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include "frm_Main.h"

// The window is checked in three stages: before any step has run, while the steps run and a timer
// answers their error box, and after it has closed. The form stays in scope throughout, so its
// labels and bar can still be read once it is hidden.
TEST(UpgradeWindow, ShowsTheRowsTheCountdownAndTheStepsErrors) {
  TMainForm form;
  form.SetApplicationName("Orvex Report");
  form.show();
  EXPECT_EQ(form.windowTitle(), "Tembra Program Updater (v2.3)");
  EXPECT_EQ(form.size(), QSize(371, 139));
  EXPECT_EQ(form.ClosingLabel->text(), "Closing Orvex Report");
  EXPECT_EQ(form.ApplyUpdateLabel->text(), "Applying program updates");
  EXPECT_EQ(form.RestartingLabel->text(), "Restarting Orvex Report");
  EXPECT_EQ(form.ProgressBar1->minimum(), 0);
  EXPECT_EQ(form.ProgressBar1->maximum(), 60);
  EXPECT_TRUE(form.ClosingImage->pixmap().isNull()) << "a row whose step has not run shows no icon";

  // An error box is answered by the user; the steps wait for that.
  QString shownText;
  QString shownCaption;
  // The box appears at a moment the test cannot know, so the timer keeps looking for a visible
  // one. The two strings are declared before it and so outlive the callback that writes to them.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
        shownText = box->text();
        shownCaption = box->windowTitle();
        box->accept();
      }
    }
  });
  answer.start(20);

  form.StartUpgrade([&] {
    // Each row gets a different state, so a mix-up of rows or of states shows in the checks below.
    form.SetStatus(TStatusRow::Closing, TStatusState::Done);
    form.SetStatus(TStatusRow::ApplyUpdates, TStatusState::Failed);
    form.SetStatus(TStatusRow::Restarting, TStatusState::Busy);
    form.StartCountdown();
    form.ShowError("Unable to move the file.\r\nErrror Code: 13 - Permission denied", "Upgrade Error");
  });
  QEventLoop loop;
  QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
  // If the window never finishes, the loop still ends after 10 seconds instead of running on.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  form.WaitForUpgrade();

  EXPECT_FALSE(form.isVisible()) << "the window closes when the steps have ended";
  EXPECT_EQ(shownCaption, "Upgrade Error");
  EXPECT_EQ(shownText, "Unable to move the file.\r\nErrror Code: 13 - Permission denied");
  EXPECT_EQ(form.ClosingImage->property("status").toString(), "done");
  EXPECT_EQ(form.ApplyUpdatesImage->property("status").toString(), "failed");
  EXPECT_EQ(form.RestartingImage->property("status").toString(), "busy");
  EXPECT_FALSE(form.RestartingImage->pixmap().isNull());
  EXPECT_EQ(form.ProgressBar1->value(), 60) << "the countdown starts full";
  form.StopCountdown();
  EXPECT_EQ(form.ProgressBar1->value(), 0) << "and is emptied when stopped";
}
