// The client's first screens against the stand-in service: logging on opens Today with the
// store's counts and rows, a count label opens Alerts, and a user who may clear overdue items
// clears two of them from the list and the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

#include "LogonTestSupport.h"
#include "MainWindowE2ESupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "fam_AlertScreen.h"
#include "fam_TodayScreen.h"
#include "fam_UserLogon.h"
#include "frm_BrindorMain.h"

namespace {

int64_t QueryInt(const std::string& dbPath, const std::string& sql, int64_t arg) {
  sqlite3* db = nullptr;
  int64_t out = -1;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(st, 1, arg);
      if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// The number a count label starts with.
int Leading(const QString& text) { return text.section(' ', 0, 0).toInt(); }

class ReportListsE2E : public LogonTest::TMainWindowE2E {
 protected:
  void SetUp() override {
    LogonTest::TMainWindowE2E::SetUp();
    RegisterScreen(Screen_Alerts,
                   [](TSessionContext& session, QWidget* parent) { return new ::TAlertScreen(session, parent); });
  }
  void TearDown() override {
    Main.reset();
    UnregisterScreen(Screen_Alerts);
    LogonTest::TMainWindowE2E::TearDown();
  }


};

TEST_F(ReportListsE2E, TodayThenAlertsThenClearTwoOverdueReports) {
  TServiceFixture svc;
  const auto& user = svc.UserWithRole("arRemoveOverdue");
  LogOnAs(svc, user.EMail, user.Password);

  auto* today = CurrentAs<::TTodayScreen>();
  ASSERT_TRUE(today) << Current();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  const int overdue = Leading(today->OverdueCount->text());
  EXPECT_GE(overdue, 2);
  EXPECT_GE(Leading(today->RepairsCount->text()), 2);
  EXPECT_GE(Leading(today->NACount->text()), 2);
  EXPECT_EQ(today->RecentCount->text().section('=', 1).trimmed().toInt(), today->DataView->RecordCount());

  // A count label opens Alerts, whose lists hold what Today counted.
  today->OverdueCount->clicked();
  QCoreApplication::sendPostedEvents();
  auto* alerts = CurrentAs<::TAlertScreen>();
  ASSERT_TRUE(alerts) << Current();
  EXPECT_EQ(alerts->GridOverdue->RecordCount(), overdue);
  EXPECT_EQ(alerts->GridNotAvailable->RecordCount(), Leading(today->NACount->text()));

  // Two overdue rows selected and cleared: gone from the list and flagged in the store.
  TcxKavlinGridTableView* v = alerts->GridOverdue;
  alerts->cxGrid1->SetActiveLevel(alerts->levelOverdue);
  v->FullExpand();
  std::vector<QModelIndex> rows;
  for (int i = 0; i < v->GridModel()->rowCount() && rows.size() < 2; ++i)
    if (v->IsDataRow(v->GridModel()->index(i, 0))) rows.push_back(v->GridModel()->index(i, 0));
  ASSERT_EQ(rows.size(), 2u);
  v->ClearSelectedRows();
  for (const QModelIndex& r : rows) v->SelectRow(r, true);
  v->SetFocusedRow(rows.back());
  const auto ids = ::TAlertScreen::SelectedReportIds(*v);
  ASSERT_EQ(ids.size(), 2u);
  alerts->UpdateMenus();
  ASSERT_TRUE(alerts->mnu_OverdueClearSelected->isEnabled());
  alerts->mnu_OverdueClearSelected->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  EXPECT_EQ(v->RecordCount(), overdue - 2);
  for (int64_t id : ids)
    EXPECT_EQ(QueryInt(svc.DbPath(), "SELECT ignore_overdue FROM reports WHERE report_id = ?", id), 1) << id;

  // Today's count drops on its refresh.
  Manager().BackMenuClick();
  QCoreApplication::sendPostedEvents();
  today = CurrentAs<::TTodayScreen>();
  ASSERT_TRUE(today);
  SendMessageTo(today, UM_REFRESHDATA);
  EXPECT_EQ(Leading(today->OverdueCount->text()), overdue - 2);
}

}  // namespace
