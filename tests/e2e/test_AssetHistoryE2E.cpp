// The asset history screen against the stand-in service over TLS: opened from a report list
// with "Asset History", it shows the asset and its documents from the store; a stored document
// downloads and reaches the shell-open layer; a file dropped onto the screen is uploaded,
// listed and stored, and deleted again from the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sqlite3.h>
#include <sstream>

#include "ModalTestSupport.h"
#include "ServiceFixture.h"
#include "SessionTestSupport.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "dlg_DocLink.h"
#include "fam_AssetHistory.h"
#include "fam_TodayScreen.h"

using SessionTest::TTestSession;

namespace {

// The first column of the first row, as bytes; empty when there is none.
std::string Query(const std::string& dbPath, const std::string& sql, const std::string& arg) {
  // Any failure on the way (open, prepare, no row, a NULL column) leaves the result empty, so a
  // caller can't tell these cases apart. The database is opened read-only, so a check can't change
  // what the service stores.
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      // The text goes to ?1, so each statement passed in is written around that one parameter.
      sqlite3_bind_text(st, 1, arg.c_str(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
      // Length comes from the column, not from a terminator, so a document with zero bytes in it
      // is returned whole. An integer such as count(*) arrives as its decimal text, "0" for none.
      if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    }
    // The statement has to go before the connection, which would not close with one still open.
    // After a failed prepare st is null, and finalizing null does nothing.
    sqlite3_finalize(st);
  }
  // Runs after a failed open too, since SQLite may hand out a handle even then.
  sqlite3_close(db);
  return out;
}

// Binary mode keeps the bytes as they are on disk; a file that can't be opened reads as an empty
// string.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own service, session and logon. The tests act through the screens and then
// compare what is shown with what the service's database holds.
class AssetHistoryE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings below leave Proxy empty, which means the environment's proxy variables apply;
    // with one set, the requests to the local service could be sent elsewhere.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      unsetenv(name);
    RegisterScreen(Screen_Today, [](TSessionContext& session, QWidget* parent) { return new ::TTodayScreen(session, parent); });
    RegisterScreen(Screen_History,
                   [](TSessionContext& session, QWidget* parent) { return new ::TAssetHistory(session, parent); });
    // Filled in by hand rather than with Load, so neither the user's settings nor the ORVEX_
    // variables reach the test. The service's own CA file lets its certificate be verified.
    TWebApiSettings settings;
    settings.ApiHost = Svc.HostPort();
    settings.CaFile = Svc.CaFile();
    S = std::make_unique<TTestSession>(settings, false);
    S->Frame.show();
    const auto& user = Svc.PlainUser();
    // The logon goes through the module's own request, whose default handlers put the token into
    // WebApiKey. The key is checked right after CallApi, and a fatal failure here keeps the test
    // body from running.
    auto logon = S->WebApi.CreateApiCall(1, "auth", "UserLogin", rtPost);
    logon->SetRequestParam("appId", "e2e");
    logon->SetRequestParam("eMailAddress", user.EMail);
    logon->SetRequestParam("password", user.Password);
    logon->CallApi();
    ASSERT_FALSE(S->WebApi.WebApiKey.empty());
    Email = user.EMail;
  }
  void TearDown() override {
    // The session goes first, while the screens it may still show are registered.
    S.reset();
    UnregisterScreen(Screen_History);
    UnregisterScreen(Screen_Today);
  }

  // Null both when no screen is loaded and when the current one is another form, so callers assert
  // on it before use.
  TAssetHistory* Current() const {
    TBrindorScreen* screen = S->WindowManager->GetCurrentScreen();
    return screen ? dynamic_cast<TAssetHistory*>(screen->DisplayForm()) : nullptr;
  }
  // A report of the user's firm whose asset has the demo documents.
  std::string DemoReport() const {
    // The joins through user_policies keep to reports under a policy of the logged-on user.
    // Without an ORDER BY any matching report may come back; no match gives an empty string.
    return Query(Svc.DbPath(),
                 "SELECT r.report_guid FROM reports r JOIN asset_documents d ON d.asset_guid = r.asset_guid "
                 "JOIN user_policies up ON up.policy_no = r.policy_no JOIN users u ON u.user_id = up.user_id "
                 "WHERE u.email = ?1 AND d.description = 'Thorough Examination Procedure' LIMIT 1",
                 Email);
  }
  // The whole caption must match; the first match wins, and -1 means none.
  int Find(TAssetHistory* history, const std::string& caption) const {
    for (int i = 0; i < history->DocumentList->count(); ++i)
      if (FromQ(history->DocumentList->item(i)->text()) == caption) return i;
    return -1;
  }

  // Declared before the session, so it is destroyed after it.
  TServiceFixture Svc;
  std::unique_ptr<TTestSession> S;
  std::string Email;
};

TEST_F(AssetHistoryE2E, OpenedFromAListShowsTheAssetOfTheReport) {
  S->WindowManager->LoadScreen(Screen_Today, "");
  QCoreApplication::sendPostedEvents();
  TBrindorScreen* screen = S->WindowManager->GetCurrentScreen();
  auto* today = screen ? dynamic_cast<TTodayScreen*>(screen->DisplayForm()) : nullptr;
  ASSERT_TRUE(today) << S->Current();
  TcxKavlinGridTableView* v = today->DataView;
  v->FullExpand();
  // The first data row, under whatever groups the list has.
  std::function<QModelIndex(const QModelIndex&)> first = [&](const QModelIndex& parent) {
    // Depth first: a data row is returned at once, a group is searched below, and a group without
    // data rows yields an invalid index, so the loop moves on to the next sibling.
    for (int i = 0; i < v->GridModel()->rowCount(parent); ++i) {
      const QModelIndex r = v->GridModel()->index(i, 0, parent);
      if (v->IsDataRow(r)) return r;
      if (const QModelIndex below = first(r); below.isValid()) return below;
    }
    return QModelIndex();
  };
  const QModelIndex row = first(QModelIndex());
  ASSERT_TRUE(row.isValid()) << "Today lists no report";
  // Selection and focus are both put on the row before UpdateMenus, which sets the command's
  // state. The state is asserted because triggering a disabled action does nothing.
  v->ClearSelectedRows();
  v->SelectRow(row, true);
  v->SetFocusedRow(row);
  today->UpdateMenus();
  ASSERT_TRUE(today->mnu_AssetHistory->isEnabled());
  // Read before the trigger, which replaces Today as the current screen; the grid is not touched
  // afterwards.
  const std::string guid = v->RowDisplayText(row, *v->GetColumnByBinding("reportGuid"));
  today->mnu_AssetHistory->trigger();
  QCoreApplication::sendPostedEvents();

  TAssetHistory* history = Current();
  ASSERT_TRUE(history) << S->Current();
  // The streamed text is evaluated only when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(S->ModuleMessages.Empty()) << S->ModuleMessages.Texts().front();
  const std::string asset = Query(Svc.DbPath(), "SELECT asset_guid FROM reports WHERE report_guid = ?1", guid);
  EXPECT_EQ(history->KavlinGuid, asset);
  EXPECT_EQ(FromQ(history->RegNo->text()),
            Query(Svc.DbPath(), "SELECT registration_no FROM assets WHERE asset_guid = ?1", asset));
  // Counts are compared as text: three rows give "3" on both sides, while a failed query gives ""
  // and can't match.
  EXPECT_EQ(std::to_string(history->DataView->RecordCount()),
            Query(Svc.DbPath(), "SELECT count(*) FROM reports WHERE asset_guid = ?1", asset));
  EXPECT_EQ(std::to_string(history->DocumentList->count()),
            Query(Svc.DbPath(), "SELECT count(*) FROM asset_documents WHERE asset_guid = ?1", asset));
  EXPECT_TRUE(history->AcceptingDrops());
}

TEST_F(AssetHistoryE2E, DemoDocumentsDownloadAndADroppedFileComesAndGoes) {
  const std::string report = DemoReport();
  ASSERT_FALSE(report.empty());
  // The screen is opened with a report's guid and finds the asset itself; KavlinGuid then holds
  // the asset's.
  S->WindowManager->LoadScreen(Screen_History, report);
  QCoreApplication::sendPostedEvents();
  TAssetHistory* history = Current();
  ASSERT_TRUE(history) << S->Current();
  ASSERT_FALSE(history->KavlinGuid.empty());
  EXPECT_GE(history->DataView->RecordCount(), 1);

  // Both kinds of document are listed, each with an icon.
  const int procedure = Find(history, "Thorough Examination Procedure");
  ASSERT_GE(procedure, 0);
  const int folder = Find(history, "Equipment manuals (shared folder)");
  ASSERT_GE(folder, 0);
  for (int i = 0; i < history->DocumentList->count(); ++i)
    EXPECT_FALSE(history->DocumentList->item(i)->icon().isNull());
  auto* item = dynamic_cast<TDocumentItem*>(history->DocumentList->item(procedure));
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->Info.IsLink);
  EXPECT_TRUE(dynamic_cast<TDocumentItem*>(history->DocumentList->item(folder))->Info.IsLink);

  // The stored PDF downloads as stored and goes to the desktop.
  history->DocumentList->clearSelection();
  item->setSelected(true);
  history->DocumentListDblClick();
  EXPECT_TRUE(S->ModuleMessages.Empty());
  EXPECT_TRUE(S->Messages.Empty()) << S->Messages.Texts().front();
  // The path must match exactly, so symbolic links in the temporary folder are resolved. A guid of
  // "abc" would give a file named Doc-abc.pdf.
  const std::string path =
      std::filesystem::canonical(S->AppInfo.TempPath()).string() + "/Doc-" + item->Info.DocGuid + ".pdf";
  ASSERT_EQ(S->ShellOpen.Opened, std::vector<std::string>{path});
  const std::string stored =
      Query(Svc.DbPath(), "SELECT content FROM asset_documents WHERE doc_guid = ?1", item->Info.DocGuid);
  // Also proves the stored content isn't empty, so the comparison below can't pass on two empty
  // strings.
  EXPECT_EQ(stored.substr(0, 5), "%PDF-");
  EXPECT_EQ(ReadAll(path), stored);

  // A file dropped onto the screen, stored by the service.
  QTemporaryDir dir;
  // The space and the ampersand must survive the upload; FileUnc is checked against this name
  // below.
  const QString file = dir.filePath(QStringLiteral("Wiring & controls.pdf"));
  std::string bytes = "%PDF-1.4\n";
  // 9 header bytes plus 70000 make 70009, running through every byte value 273 times and then on
  // to 111, so zero bytes and line ends are covered.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i % 256);
  {
    // The block closes the file, which flushes it to disk before the drop reads it.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  // Set up before the drop, because the dialog opens while the drop event is being handled and
  // would otherwise wait for input.
  WhenModal<TTDocLinkDlg>([](TTDocLinkDlg* dialog) {
    dialog->Description->setText(QStringLiteral("Wiring diagram"));
    dialog->DocStored->setChecked(true);
    dialog->OKBtn->click();
  });
  // The events only point to the data, so the test owns it and deletes it after both have been
  // handled.
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(file)});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(history, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(history, &drop);
  QCoreApplication::sendPostedEvents();
  delete data;
  EXPECT_TRUE(S->ModuleMessages.Empty()) << S->ModuleMessages.Texts().front();
  const int added = Find(history, "Wiring diagram");
  ASSERT_GE(added, 0);
  auto* addedItem = dynamic_cast<TDocumentItem*>(history->DocumentList->item(added));
  ASSERT_TRUE(addedItem);
  // A copy, since the item leaves the list on deletion and the last query still needs the guid.
  const std::string guid = addedItem->Info.DocGuid;
  EXPECT_EQ(addedItem->Info.FileUnc, "Wiring & controls.pdf");
  EXPECT_EQ(Query(Svc.DbPath(), "SELECT content FROM asset_documents WHERE doc_guid = ?1", guid), bytes);
  EXPECT_EQ(Query(Svc.DbPath(), "SELECT asset_guid FROM asset_documents WHERE doc_guid = ?1", guid),
            history->KavlinGuid);

  // And deleted again from the list.
  history->DocumentList->clearSelection();
  addedItem->setSelected(true);
  history->DeleteDocument1->trigger();
  EXPECT_TRUE(S->ModuleMessages.Empty());
  EXPECT_EQ(Find(history, "Wiring diagram"), -1);
  // Gone from the store as well as from the list; "0" also shows that the query itself ran.
  EXPECT_EQ(Query(Svc.DbPath(), "SELECT count(*) FROM asset_documents WHERE doc_guid = ?1", guid), "0");
}

}  // namespace
