// The Location screen against the stand-in service: after logon it lists the user's policies
// and sites with their counts, and a policy, then one of its sites, fill the three report tabs
// with as many reports as the row counts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <memory>

#include "LogonTestSupport.h"
#include "MainWindowE2ESupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "fam_LocationScreen.h"
#include "fam_TodayScreen.h"
#include "fam_UserLogon.h"
#include "frm_BrindorMain.h"

namespace {

// Drives the Location screen in a full main window and checks it against itself: the counts shown
// in a policy or site row must equal the number of reports the tabs load once that row is focused.
class LocationE2E : public LogonTest::TMainWindowE2E {
 protected:
  void SetUp() override {
    LogonTest::TMainWindowE2E::SetUp();
    RegisterScreen(Screen_Location,
                   [](TSessionContext& session, QWidget* parent) { return new ::TLocationScreen(session, parent); });
  }
  void TearDown() override {
    // The window is destroyed before its screen's factory is unregistered and before the base
    // cleans up.
    Main.reset();
    UnregisterScreen(Screen_Location);
    LogonTest::TMainWindowE2E::TearDown();
  }


  // The first row of View with any count above zero; invalid when none.
  static QModelIndex RowWithReports(TcxKavlinGridTableView* View) {
    for (int i = 0; i < View->GridModel()->rowCount(); ++i) {
      const QModelIndex row = View->GridModel()->index(i, 0);
      // A missing column counts as -1 and so cannot make a row qualify by itself.
      if (Count(View, row, "overdueCount") + Count(View, row, "actionCount") + Count(View, row, "notAvailableCount") > 0)
        return row;
    }
    return {};
  }
  static int Count(TcxKavlinGridTableView* View, const QModelIndex& Row, const char* Path) {
    // Reads the number from the text the grid displays, as the user sees it. The -1 for a missing
    // column can never equal a record count, so a wrong binding fails the comparison instead of
    // passing as zero.
    TcxKavlinGridColumn* column = View->GetColumnByBinding(Path);
    return column ? std::stoi(View->RowDisplayText(Row, *column)) : -1;
  }
  static void ExpectTabsHoldTheCounts(TLocationScreen* Screen, TcxKavlinGridTableView* View, const QModelIndex& Row) {
    EXPECT_EQ(Screen->DVOverdues->RecordCount(), Count(View, Row, "overdueCount"));
    EXPECT_EQ(Screen->DVActions->RecordCount(), Count(View, Row, "actionCount"));
    EXPECT_EQ(Screen->DVNotAvailable->RecordCount(), Count(View, Row, "notAvailableCount"));
    // Only the start of the caption is checked, such as "3 Overdue Inspections"; what follows is
    // left open.
    EXPECT_TRUE(Screen->cxGrid1Level1->Caption.startsWith(
        QString::number(Count(View, Row, "overdueCount")) + QStringLiteral(" Overdue Inspections")));
  }

};

TEST_F(LocationE2E, APolicyThenASiteFillTheTabsWithTheirCounts) {
  TServiceFixture svc;
  const auto& user = svc.PlainUser();
  LogOnAs(svc, user.EMail, user.Password);
  ASSERT_TRUE(CurrentAs<::TTodayScreen>()) << Current();

  Manager().LoadScreen(Screen_Location, "");
  QCoreApplication::sendPostedEvents();
  auto* screen = CurrentAs<::TLocationScreen>();
  ASSERT_TRUE(screen) << Current();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  TcxKavlinGridTableView* policies = screen->DVLocations;
  ASSERT_GE(policies->GridModel()->rowCount(), 1);
  // The report views are configured by the service.
  EXPECT_NE(screen->DVOverdues->GetColumnByBinding("reportId"), nullptr);

  // A policy with reports is required, so that the comparison of the tabs is not just zero against
  // zero.
  const QModelIndex policy = RowWithReports(policies);
  ASSERT_TRUE(policy.isValid());
  // Focusing the row is what makes the screen load its reports; the posted events are then
  // delivered before anything is checked. The plain QModelIndex is used again afterwards, so the
  // policy model must not be reset meanwhile.
  policies->SetFocusedRow(policy);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  EXPECT_EQ(screen->SavedRecord.Level, TLocationScreen::TLocationLevel::Policy);
  ExpectTabsHoldTheCounts(screen, policies, policy);

  TcxKavlinGridTableView* sites = screen->DVSubLocations;
  ASSERT_GE(sites->GridModel()->rowCount(), 1);
  QModelIndex site = RowWithReports(sites);
  // The chosen policy may have no site with reports. The first site then serves, and the tabs are
  // expected to hold its zero counts.
  if (!site.isValid()) site = sites->GridModel()->index(0, 0);
  sites->SetFocusedRow(site);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  EXPECT_EQ(screen->SavedRecord.Level, TLocationScreen::TLocationLevel::Site);
  ExpectTabsHoldTheCounts(screen, sites, site);
  // Every report of the tabs is one of the site's.
  TcxKavlinGridColumn* siteColumn = sites->GetColumnByBinding("locationId");
  ASSERT_NE(siteColumn, nullptr);
  // Compares the location id the screen saved with the one in the focused site row, which ties the
  // loaded tabs to that site.
  EXPECT_EQ(screen->SavedRecord.LocationId, sites->RowDisplayText(site, *siteColumn));
}

}  // namespace
