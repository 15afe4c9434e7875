// One report against the stand-in service, as a user who may add comments and take reports
// off the overdue list: Alerts, Display Report on an overdue row, the rendered PDF with the
// asset's registration number, a comment that comes back in the list, "Remove from Overdue
// List" ticked, and Back to Alerts, which has reloaded without that report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>

#include "LogonTestSupport.h"
#include "MainWindowE2ESupport.h"
#include "ModalTestSupport.h"
#include "RecordingMessageService.h"
#include "ServiceFixture.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "dlg_CommentDialog.h"
#include "fam_AlertScreen.h"
#include "fam_ReportDisplayPdf.h"
#include "fam_TodayScreen.h"
#include "fam_UserLogon.h"
#include "frm_BrindorMain.h"

namespace {

// Reads the store over its own read-only connection, so a check does not rest on what the client
// displays. Gives the first column of each row, with NULL as an empty string. A database that does
// not open or a statement that does not prepare gives an empty vector, which is why callers
// compare the size or the whole vector.
std::vector<std::string> QueryTexts(const std::string& dbPath, const std::string& sql, const std::string& arg) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      // Parameter indexes start at 1, and each statement passed in has a single "?".
      sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(st, 0);
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    // The statement must go before the connection, since sqlite3_close refuses while one is open.
    // After a failed prepare st is null, which sqlite3_finalize accepts.
    sqlite3_finalize(st);
  }
  // Stands outside the branch because sqlite3_open_v2 can hand out a handle even when it fails.
  sqlite3_close(db);
  return out;
}

class ReportDisplayE2E : public LogonTest::TMainWindowE2E {
 protected:
  void SetUp() override {
    LogonTest::TMainWindowE2E::SetUp();
    RegisterScreen(Screen_Alerts,
                   [](TSessionContext& session, QWidget* parent) { return new ::TAlertScreen(session, parent); });
    RegisterScreen(Screen_ReportDisplay,
                   [](TSessionContext& session, QWidget* parent) { return new ::TReportDisplayPdf(session, parent); });
  }
  void TearDown() override {
    // The main window goes first, while the registrations its screens came from still stand; the
    // rest undoes SetUp in reverse.
    Main.reset();
    UnregisterScreen(Screen_ReportDisplay);
    UnregisterScreen(Screen_Alerts);
    LogonTest::TMainWindowE2E::TearDown();
  }


};

TEST_F(ReportDisplayE2E, CommentAndRemoveFromOverdueThenAlertsReloadsWithoutTheReport) {
  TServiceFixture svc;
  const auto& user = svc.UserWithRole("arRemoveOverdue");
  // UserWithRole picks by one role only, so the second one the test needs is checked here.
  ASSERT_NE(user.Roles.find("arUserComments"), std::string::npos);
  LogOnAs(svc, user.EMail, user.Password);
  auto* today = CurrentAs<::TTodayScreen>();
  ASSERT_TRUE(today) << Current();
  today->OverdueCount->clicked();
  QCoreApplication::sendPostedEvents();
  auto* alerts = CurrentAs<::TAlertScreen>();
  ASSERT_TRUE(alerts) << Current();

  // Display Report on the first overdue row.
  TcxKavlinGridTableView* v = alerts->GridOverdue;
  alerts->cxGrid1->SetActiveLevel(alerts->levelOverdue);
  // Kept for the end, where the list must be exactly one shorter.
  const int overdue = v->RecordCount();
  ASSERT_GE(overdue, 1);
  v->FullExpand();
  QModelIndex row;
  // Model rows can be other than data rows, so the groups are expanded and the loop stops at the
  // first row that IsDataRow accepts.
  for (int i = 0; i < v->GridModel()->rowCount() && !row.isValid(); ++i)
    if (v->IsDataRow(v->GridModel()->index(i, 0))) row = v->GridModel()->index(i, 0);
  ASSERT_TRUE(row.isValid());
  v->ClearSelectedRows();
  v->SelectRow(row, true);
  v->SetFocusedRow(row);
  // Read while the row index is still valid; this guid keys the store queries and the final search
  // of the list.
  const std::string guid = v->RowDisplayText(row, *v->GetColumnByBinding("reportGuid"));
  alerts->UpdateMenus();
  ASSERT_TRUE(alerts->mnu_ReportShow->isEnabled());
  alerts->mnu_ReportShow->trigger();
  QCoreApplication::sendPostedEvents();
  auto* display = CurrentAs<::TReportDisplayPdf>();
  ASSERT_TRUE(display) << Current();
  // The streamed text is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  EXPECT_FALSE(display->chkRemoveOverdue->isChecked());

  // The rendered report is a PDF that shows the asset's registration number.
  ASSERT_TRUE(display->PdfCache.has_value());
  // bytes, buffer and pdf each read from the one before, so their declaration order keeps every
  // source alive until its reader is destroyed.
  QByteArray bytes(display->PdfCache->data(), static_cast<qsizetype>(display->PdfCache->size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument pdf;
  pdf.load(&buffer);
  ASSERT_EQ(pdf.status(), QPdfDocument::Status::Ready);
  const auto regNo = QueryTexts(svc.DbPath(),
                                "SELECT a.registration_no FROM assets a JOIN reports r ON r.asset_guid = a.asset_guid "
                                "WHERE r.report_guid = ?",
                                guid);
  ASSERT_EQ(regNo.size(), 1u);
  EXPECT_TRUE(pdf.getAllText(0).text().contains(ToQ(regNo[0]))) << regNo[0];

  // A comment comes back in the list and is in the store.
  const int before = display->GridComments->RecordCount();
  // Set up before the call that opens the dialog, because that call does not return until the
  // dialog has closed.
  WhenModal<TCommentDialog>([](TCommentDialog* d) {
    d->memoComments->setPlainText("Checked on site, guard in place.");
    d->btnOK->click();
  });
  display->mnu_CommentAddClick();
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
  EXPECT_EQ(display->GridComments->RecordCount(), before + 1);
  // Comparing the whole vector also fails if the comment was stored twice or under another name.
  EXPECT_EQ(QueryTexts(svc.DbPath(), "SELECT comment_by FROM report_comments WHERE report_guid = ? AND comment = "
                                     "'Checked on site, guard in place.'",
                       guid),
            std::vector<std::string>({user.FullName}));

  // Off the overdue list.
  display->chkRemoveOverdue->click();
  EXPECT_TRUE(display->chkRemoveOverdue->isChecked());
  // No events are pumped after the click, so the flag must be written by the time click() returns.
  EXPECT_EQ(QueryTexts(svc.DbPath(), "SELECT ignore_overdue FROM reports WHERE report_guid = ?", guid),
            std::vector<std::string>({"1"}));

  // Back: Alerts has reloaded without it.
  Manager().BackMenuClick();
  QCoreApplication::sendPostedEvents();
  alerts = CurrentAs<::TAlertScreen>();
  ASSERT_TRUE(alerts);
  EXPECT_EQ(alerts->GridOverdue->RecordCount(), overdue - 1);
  TcxKavlinGridTableView* after = alerts->GridOverdue;
  after->FullExpand();
  // The count alone would also fall if a different report had gone, so the guid itself is looked
  // for.
  for (int i = 0; i < after->GridModel()->rowCount(); ++i) {
    const QModelIndex r = after->GridModel()->index(i, 0);
    if (after->IsDataRow(r)) {
      EXPECT_NE(after->RowDisplayText(r, *after->GetColumnByBinding("reportGuid")), guid);
    }
  }
  EXPECT_TRUE(fMessages.Empty()) << fMessages.Texts().front();
}

}  // namespace
