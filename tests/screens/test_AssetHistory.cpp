// The asset history offscreen, its calls answered by a scripted loopback server: the header and
// the documents from the data reply, deleting a document, the details dialog, and files dropped
// onto the screen (as drop events) uploaded one by one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>

#include "ModalTestSupport.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_JsonHelpers.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "dlg_DocLink.h"
#include "fam_AssetHistory.h"
#include "iface_MessageService.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// The same ids go into the scripted replies and are expected back in the requests, which shows
// that the screen passes on what it was given.
const char* const kAsset = "6f1c2a3b-0d4e-4f50-8a61-7b8c9d0e1f20";
const char* const kDoc1 = "11111111-2222-3333-4444-555555555555";
const char* const kDoc2 = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

TJson Field(const char* title, const char* binding) {
  // A braced list whose entries are all pairs starting with a string becomes a JSON object; other
  // lists become arrays. The extra braces in the helpers below follow from this rule.
  return {{"fieldTitle", title}, {"sqlDataType", "Text"}, {"jsonBinding", binding}, {"searchType", "KavlinSearchText"},
          {"alignment", "taLeftJustify"}, {"editorType", "KavlinEditText"}};
}

TJson Config() {
  // availableFields describes the columns, and listFields refers to them by jsonBinding, so both
  // lists must use the same binding names.
  return {{"gridHistory",
           {{"availableFields", {Field("Report Guid", "reportGuid"), Field("Result", "result")}},
            {"listFields", {{{"jsonBinding", "reportGuid"}}, {{"jsonBinding", "result"}}}}}}};
}

// For a stored document fileUnc is a bare file name with the size in bytes; for a link the tests
// give the full path and size 0.
TJson Document(const char* description, const char* fileUnc, const char* guid, bool link, int64_t size) {
  return {{"description", description}, {"fileUnc", fileUnc}, {"docGuid", guid}, {"isLink", link}, {"fileSize", size}};
}

// The ampersand and the bold tags are there on purpose: the labels must show them as typed. One
// stored document and one link cover both kinds.
TJson HistoryReply(const std::string& description = "Overhead travelling crane") {
  return {{"assetInfo",
           {{"registrationNo", "CR-0042"},
            {"description", description},
            {"assetGuid", kAsset},
            {"company", "Harrow & Sons"},
            {"works", "North Works"},
            {"plantBlock", "Block <b>A</b>"},
            {"unitBlock", "Unit 3"},
            {"location", "Bay 7"}}},
          {"reportHistory",
           {{{"reportGuid", "r2"}, {"result", "Satisfactory"}}, {{"reportGuid", "r1"}, {"result", "Defects"}}}},
          {"attachedDocuments",
           {Document("Test certificate", "certificate.pdf", kDoc1, false, 2048),
            Document("Drawing", "/srv/drawings/crane.dwg", kDoc2, true, 0)}}};
}

class AssetHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    S->Frame.show();
  }
  void TearDown() override {
    // The screen goes first, since it was built on the session's context and inside a panel of its
    // frame.
    History.reset();
    S.reset();
  }

  // Queues a reply for a request still to come, so it must be called before the action that sends
  // the request, and in the order of the requests.
  void Ok(const TJson& body = TJson::object()) { Server.Reply(200, "OK", body.dump()); }
  // Loads the screen with two requests: the constructor fetches the configuration and OpenQueries
  // the data. Tests note the request count afterwards and look at what follows it.
  void Build(const TJson& reply = HistoryReply()) {
    Ok(Config());
    History = std::make_unique<TAssetHistory>(S->Context(), S->Frame.DisplayPanel);
    // Must precede OpenQueries, whose request carries this id as reportGuid.
    History->SetReportId("r2");
    Ok(reply);
    History->OpenQueries();
  }
  // Gives each request as method and short path, leaving out the first skip requests. For example,
  // a DELETE of "/api/v1/history/DocumentDelete" becomes "DELETE history/DocumentDelete".
  std::vector<std::string> Calls(size_t skip = 0) const {
    std::vector<std::string> out;
    const auto requests = Server.Requests();
    for (size_t i = skip; i < requests.size(); ++i) {
      const std::string& t = requests[i].Target;
      // Without a question mark find gives npos, and substr then keeps the whole target.
      std::string path = t.substr(0, t.find('?'));
      // The 8 is the length of "/api/v1/", so the path starts just behind it.
      path = path.substr(path.find("/api/v1/") + 8);
      out.push_back(requests[i].Method + " " + path);
    }
    return out;
  }
  // The index counts from the first request of the test, not from the end of loading, and at
  // throws when there is no such request.
  TJson Body(size_t index) const { return TJson::parse(Server.Requests().at(index).Body); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < History->DocumentList->count(); ++i) out.push_back(FromQ(History->DocumentList->item(i)->text()));
    return out;
  }
  // A row below zero just clears the selection, which is how the tests select nothing.
  void SelectDocument(int row) {
    History->DocumentList->clearSelection();
    if (row >= 0) History->DocumentList->item(row)->setSelected(true);
  }
  // Drops the files onto the screen and runs what the drop queued.
  void Drop(QWidget* target, const QStringList& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files) urls.push_back(QUrl::fromLocalFile(f));
    data->setUrls(urls);
    // As the desktop delivers it: the drag enters, then drops where it was taken.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Both events must have been accepted; taking the drag but refusing the drop counts as
    // refused.
    Accepted = enter.isAccepted() && drop.isAccepted();
    // The screen handles the files from a queued event, not inside the drop itself. Sending the
    // posted events here opens the dialogs and runs the uploads before Drop returns.
    QCoreApplication::sendPostedEvents();
    // The events do not own the MIME data, so it is released here, after the last event that could
    // read it.
    delete data;
  }
  // Each dialog the drop opens is answered by the next action, in order.
  void AnswerDialogs(std::deque<std::function<void(TTDocLinkDlg*)>> actions) {
    Pending = std::move(actions);
    Next();
  }
  // Arms a handler for one dialog. Each handler arms the next one, so the chain ends when Pending
  // is empty and a dialog beyond the script is left unanswered.
  void Next() {
    if (Pending.empty()) return;
    WhenModal<TTDocLinkDlg>([this](TTDocLinkDlg* dialog) {
      // Heading and path are noted before the action runs, because the action closes the dialog.
      Headings.push_back(FromQ(dialog->FileDetails->title()));
      Shown.push_back(FromQ(dialog->FileName->text()));
      auto action = std::move(Pending.front());
      Pending.pop_front();
      // Armed before the action closes this dialog, so that the following dialog already finds its
      // handler. The action was moved out and popped first, which leaves the next one at the
      // front.
      Next();
      action(dialog);
    });
  }
  static std::function<void(TTDocLinkDlg*)> Confirm(const char* description, bool stored) {
    // The description is captured as a pointer, not as a copy, so callers must pass text that
    // outlives the dialog, such as a literal.
    return [description, stored](TTDocLinkDlg* d) {
      d->Description->setText(QString::fromUtf8(description));
      (stored ? d->DocStored : d->DocLink)->setChecked(true);
      d->OKBtn->click();
    };
  }
  static std::function<void(TTDocLinkDlg*)> Cancel() {
    return [](TTDocLinkDlg* d) { d->CancelBtn->click(); };
  }
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = Dir.filePath(name);
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a path. The file is closed and flushed when f goes out of scope.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // Declared first so that the server outlives the session and the screen that call it.
  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> S;
  std::unique_ptr<TAssetHistory> History;
  QTemporaryDir Dir;
  bool Accepted = false;
  std::deque<std::function<void(TTDocLinkDlg*)>> Pending;
  std::vector<std::string> Headings, Shown;
};

TEST(AssetHistoryText, DescriptionIsCutAfterSeventyCharacters) {
  // Shows that characters are counted, not bytes: 70 of them take 140 bytes and stay whole, while
  // 71 are cut back to 70 plus three dots without splitting one.
  const std::string e = "\xC3\xA9";  // two bytes, one character
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct TCase {
    std::string In, Want;
  };
  for (const TCase& c : {TCase{"", ""}, TCase{times("a", 70), times("a", 70)},
                         TCase{times("a", 71), times("a", 70) + "..."}, TCase{times(e, 70), times(e, 70)},
                         TCase{times(e, 71), times(e, 70) + "..."}, TCase{times("b", 200), times("b", 70) + "..."}})
    EXPECT_EQ(TAssetHistory::ShortDescription(c.In), c.Want) << c.In;
}

TEST(AssetHistoryText, ExtensionOfTheLastPart) {
  // The extension starts at the last dot after the last separator, of either kind: "a.tar.gz"
  // gives ".gz", but the dot in "/srv/dir.d/file" belongs to a folder and gives nothing. Case is
  // kept, and a closing dot gives ".".
  const std::pair<const char*, const char*> cases[] = {
      {"report.pdf", ".pdf"}, {"pdf", ""},         {"", ""},
      {"a.tar.gz", ".gz"},    {"/srv/dir.d/file", ""}, {"C:\\docs.old\\plan", ""},
      {"/srv/x/plan.DWG", ".DWG"}, {"trailing.", "."}};
  for (const auto& [name, want] : cases) EXPECT_EQ(TAssetHistory::ExtractFileExt(name), want) << name;
}

TEST(AssetHistoryText, FileInfoAsJson) {
  TFileInfo info;
  EXPECT_EQ(info.ToJson().dump(),
            R"({"DocGuid":"00000000-0000-0000-0000-000000000000","IsLink":false,"FileUnc":"","FileSize":0})");
  info = {kDoc1, true, "/srv/a.pdf", 5000000000};
  // 5000000000 is above 4294967295, the largest 32-bit value, so the size must be carried in 64
  // bits all the way.
  EXPECT_EQ(info.ToJson()["FileSize"].get<int64_t>(), 5000000000);
}

// ---- the details dialog ----

TEST(DocLinkDialog, DescriptionRequiredOnOkNotOnCancel) {
  TRecordingMessageService messages;
  TTDocLinkDlg dialog(messages);
  struct TCase {
    const char* Text;
    bool Ok;
    bool Closes;
  };
  // Three spaces are accepted, so the check is for an empty text and does not trim. Cancel closes
  // the dialog even without a description.
  for (const TCase c : {TCase{"", true, false}, TCase{"", false, true}, TCase{"   ", true, true},
                        TCase{"Certificate", true, true}}) {
    messages.Clear();
    // The same dialog serves every case, so the text and the choice of the previous one are
    // cleared first.
    dialog.Reset();
    dialog.show();
    dialog.Description->setText(QLatin1String(c.Text));
    (c.Ok ? dialog.OKBtn : dialog.CancelBtn)->click();
    EXPECT_EQ(dialog.isVisible(), !c.Closes) << c.Text << c.Ok;
    if (c.Closes) {
      EXPECT_TRUE(messages.Empty());
      EXPECT_EQ(dialog.result(), c.Ok ? QDialog::Accepted : QDialog::Rejected);
      if (c.Ok) {
        EXPECT_EQ(dialog.DocDesc, QLatin1String(c.Text));
      }
    } else {
      ASSERT_EQ(messages.Count(), 1u);
      EXPECT_EQ(messages.Boxes[0].Text, "You must supply a description.");
      EXPECT_EQ(messages.Boxes[0].Caption, "No Description");
      // The mask picks the icon bits out of the message box flags, so the buttons do not affect
      // the comparison.
      EXPECT_EQ(messages.Boxes[0].Flags & 0xF0u, static_cast<unsigned>(MB_ICONWARNING));
    }
    // In the refused case the dialog is still open; it is hidden so that the next show starts
    // afresh.
    dialog.hide();
  }
}

TEST(DocLinkDialog, ShowsThePathAndItsPlaceAndResets) {
  TRecordingMessageService messages;
  TTDocLinkDlg dialog(messages);
  EXPECT_EQ(dialog.windowTitle(), "Document Details");
  EXPECT_TRUE(dialog.DocStored->isChecked());
  EXPECT_EQ(dialog.DocStored->text(), "Document stored in database.");
  EXPECT_EQ(dialog.DocLink->text(), "Document stored as link.");
  EXPECT_EQ(dialog.GroupBox2->title(), "Document Description");
  EXPECT_EQ(dialog.HelpBtn->text(), "&Help");
  EXPECT_EQ(dialog.Description->maxLength(), 255);
  // The ampersand and angle brackets would be changed by a label that reads markup, so the path
  // must come back exactly as set.
  dialog.DispName = QStringLiteral("/home/user/R&D <plans>/crane.pdf");
  // Position and count are set before show, because the heading checked below is read once the
  // dialog is up.
  dialog.CurrentFile = 2;
  dialog.MaxFiles = 3;
  dialog.DocLink->setChecked(true);
  // Choosing the radio button updates the field at once, without waiting for OK.
  EXPECT_TRUE(dialog.DocAsLink);
  dialog.Description->setText(QStringLiteral("old"));
  dialog.show();
  EXPECT_EQ(dialog.FileDetails->title(), "File Details [2 of 3]");
  EXPECT_EQ(dialog.FileName->text(), dialog.DispName);
  EXPECT_EQ(dialog.FileName->textFormat(), Qt::PlainText);
  dialog.hide();
  dialog.Reset();
  EXPECT_TRUE(dialog.DocStored->isChecked());
  EXPECT_FALSE(dialog.DocAsLink);
  EXPECT_TRUE(dialog.Description->text().isEmpty());
  EXPECT_TRUE(dialog.DispName.isEmpty());
  EXPECT_EQ(dialog.CurrentFile, 0);
  EXPECT_EQ(dialog.MaxFiles, 0);
  dialog.HelpBtn->click();
  EXPECT_EQ(messages.Count(), 1u);
}

// ---- the screen ----

TEST_F(AssetHistoryTest, LoadsHeaderGridAndDocuments) {
  // One character over the limit, so the header must show 70 letters and three dots.
  Build(HistoryReply(std::string(71, 'd')));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GET history/Configuration", "GET history/HistoryData"}));
  EXPECT_NE(Server.Requests()[1].Target.find("reportGuid=r2"), std::string::npos);
  EXPECT_TRUE(S->ModuleMessages.Empty());
  EXPECT_EQ(History->Caption(), "Asset History");
  EXPECT_EQ(History->RegNo->text(), "CR-0042");
  EXPECT_EQ(History->Description->text(), QString(70, 'd') + "...");
  EXPECT_EQ(History->Company->text(), "Harrow & Sons");
  EXPECT_EQ(History->Company->textFormat(), Qt::PlainText);
  EXPECT_EQ(History->PlantBlock->text(), "Block <b>A</b>");
  EXPECT_EQ(History->Location->text(), "Bay 7");
  EXPECT_EQ(History->KavlinGuid, kAsset);
  EXPECT_EQ(History->DataView->RecordCount(), 2);
  // Row 0 holds r2, the report the screen was opened for.
  EXPECT_EQ(History->DataView->FocusedRecord(), 0);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Test certificate", "Drawing"}));
  auto* first = dynamic_cast<TDocumentItem*>(History->DocumentList->item(0));
  auto* second = dynamic_cast<TDocumentItem*>(History->DocumentList->item(1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Info.ToJson(), (TFileInfo{kDoc1, false, "certificate.pdf", 2048}.ToJson()));
  EXPECT_EQ(second->Info.ToJson(), (TFileInfo{kDoc2, true, "/srv/drawings/crane.dwg", 0}.ToJson()));
  EXPECT_FALSE(first->icon().isNull());
  // One icon per file type, found again for the same extension in any case.
  const int32_t pdf = History->GetFileIconIndex(".pdf");
  // The lookup ignores case, so ".PDF" reuses the icon of ".pdf" and adds none.
  EXPECT_EQ(History->GetFileIconIndex(".PDF"), pdf);
  EXPECT_NE(History->GetFileIconIndex(".dwg"), pdf);
  // A name without an extension also gets a valid index with a real icon; at would throw for an
  // index outside the list.
  EXPECT_FALSE(History->FileIcons().at(static_cast<size_t>(History->GetFileIconIndex(""))).isNull());

  // Each caption label names its value for assistive tools.
  for (QLabel* value : {History->RegNo, History->Description, History->Works, History->UnitBlock})
    EXPECT_FALSE(value->accessibleName().isEmpty()) << FromQ(value->objectName());
  EXPECT_FALSE(History->DocumentList->accessibleName().isEmpty());
}

TEST_F(AssetHistoryTest, ReplyWithoutAssetOrDocumentsEmptiesBoth) {
  Build();
  // assetInfo is left out and the documents are a string instead of a list. The screen must take
  // both as nothing there and clear what the first load had filled in.
  Ok({{"reportHistory", TJson::array()}, {"attachedDocuments", "not a list"}});
  History->OpenQueries();
  for (QLabel* value : {History->RegNo, History->Description, History->Company, History->Location})
    EXPECT_TRUE(value->text().isEmpty());
  EXPECT_TRUE(History->KavlinGuid.empty());
  EXPECT_EQ(History->DocumentList->count(), 0);
  // Without an asset there is nothing to attach to.
  History->Show();
  const size_t before = Server.Requests().size();
  // No dialog is scripted, because the drop must end with a message before any details are asked
  // for.
  Drop(History.get(), {WriteFile("a.txt", "abc")});
  EXPECT_EQ(Server.Requests().size(), before);
  ASSERT_EQ(S->Messages.Count(), 1u);
  EXPECT_NE(S->Messages.Boxes[0].Text.find("No asset is loaded"), std::string::npos);
}

TEST_F(AssetHistoryTest, MenusToolbarAndTitles) {
  Build();
  EXPECT_EQ(History->DataView->PopupMenu, nullptr);
  // The screen's own menu must not appear as an item on its report toolbar.
  for (const TBarItem& item : History->BarReportActions->Items()) EXPECT_NE(item.Action, History->mnu_AssetHistory);
  EXPECT_EQ(History->BarReportActions->Items().size(), 4u);
  History->MergeToolbars();
  History->Show();
  // The ribbon tab is called "History", while the list title and the screen's caption are "Asset
  // History".
  EXPECT_TRUE(S->Frame.Ribbon->FindTab(QStringLiteral("History")));
  EXPECT_FALSE(S->Frame.Ribbon->FindTab(QStringLiteral("Asset History")));
  EXPECT_EQ(History->GetListTitle(), "Asset History");
  // One data row selected: the report and batch items.
  History->UpdateMenus();
  EXPECT_TRUE(History->mnu_ReportShow->isEnabled());
  EXPECT_TRUE(History->mnu_BatchPrint->isEnabled());
  // Clear Sort keeps the focused row the selected one.
  TcxKavlinGridTableView* v = History->DataView;
  const QModelIndex second = v->GridModel()->index(1, 0);
  // Selects both rows and puts the focus on the second. Clear Sort must then reduce the selection
  // to that focused row instead of keeping two rows or falling back to the first.
  v->ClearSelectedRows();
  v->SelectRow(v->GridModel()->index(0, 0), true);
  v->SelectRow(second, true);
  v->SetFocusedRow(second);
  History->mnu_GridClearSort->trigger();
  EXPECT_EQ(v->SelectedRowCount(), 1);
  EXPECT_EQ(v->FocusedRow(), second);
  // The list's menu.
  EXPECT_EQ(History->DisplayStyle->actions().size(), 4);
  EXPECT_EQ(History->LargeIcons1->text(), "&Large Icons");
  EXPECT_TRUE(History->LargeIcons1->isChecked());
  // The styles exclude each other: choosing one unchecks the other and changes the icon size, 16
  // pixels for small and 32 for large.
  History->SmallIcons1->trigger();
  EXPECT_TRUE(History->SmallIcons1->isChecked());
  EXPECT_FALSE(History->LargeIcons1->isChecked());
  EXPECT_EQ(History->DocumentList->iconSize(), QSize(16, 16));
  History->LargeIcons1->trigger();
  EXPECT_EQ(History->DocumentList->iconSize(), QSize(32, 32));
  EXPECT_FALSE(History->SmallIcons1->isChecked());
}

TEST_F(AssetHistoryTest, PrintedUntitledExportedAsAssetHistory) {
  Build();
  bool previewed = false;
  // Arranged before the message is sent, since the preview is modal. Rejecting it lets
  // SendMessageTo return without printing.
  WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
    previewed = true;
    EXPECT_TRUE(d->printer()->docName().isEmpty());
    d->reject();
  });
  SendMessageTo(History.get(), UM_PRINTPREVIEW);
  EXPECT_TRUE(previewed);
  // The PDF of "E-Mail To" and "Save To File" carries the list title.
  const QString file = Dir.filePath("history.pdf");
  ASSERT_TRUE(History->SaveGridAsPDF(FromQ(file)));
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
  // Reads the text back from the first page, so the title is checked as printed content and not as
  // a property of the file.
  EXPECT_TRUE(pdf.getAllText(0).text().contains(QStringLiteral("Asset History")));
}

TEST_F(AssetHistoryTest, DeleteAsksAndRemovesOnlyOnSuccess) {
  Build();
  // The number of requests used by loading; later calls are found at this index and after it.
  const size_t loaded = Server.Requests().size();
  // Nothing selected: nothing.
  SelectDocument(-1);
  History->DeleteDocument1->trigger();
  EXPECT_TRUE(S->Messages.Empty());
  // No: nothing sent.
  SelectDocument(0);
  S->Messages.Answers.push_back(IDNO);
  History->DeleteDocument1->trigger();
  ASSERT_EQ(S->Messages.Count(), 1u);
  EXPECT_EQ(S->Messages.Boxes[0].Text, "Delete the selected document ?");
  EXPECT_EQ(S->Messages.Boxes[0].Caption, "Are you sure ?");
  // The low four bits of the flags select the buttons, so this checks for Yes and No whatever the
  // icon is.
  EXPECT_EQ(S->Messages.Boxes[0].Flags & 0xFu, static_cast<unsigned>(MB_YESNO));
  EXPECT_EQ(Server.Requests().size(), loaded);
  // Yes, and the service refuses: the item stays.
  Server.Reply(404, "Not Found", R"({"message":"No such document"})");
  History->DeleteDocument1->trigger();
  EXPECT_EQ(Calls(loaded), std::vector<std::string>{"DELETE history/DocumentDelete"});
  // The request names both the asset and the document, and the comparison of the whole body allows
  // no further fields.
  EXPECT_EQ(Body(loaded), (TJson{{"assetGuid", kAsset}, {"docGuid", kDoc1}}));
  // Errors of the request layer are recorded in ModuleMessages, while the screen's own questions
  // and notices go to Messages.
  EXPECT_FALSE(S->ModuleMessages.Empty());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Test certificate", "Drawing"}));
  // Yes, and it is deleted: the item and its data go.
  SelectDocument(1);
  Ok();
  History->DeleteDocument1->trigger();
  // This is the second delete request, so its body follows the refused one.
  EXPECT_EQ(Body(loaded + 1)["docGuid"], kDoc2);
  EXPECT_EQ(Captions(), std::vector<std::string>{"Test certificate"});
  // A null override cursor shows that any wait cursor set during the calls was taken back, after
  // the failure as well as the success.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AssetHistoryTest, DroppedFilesSecondCancelledUploadsFirstAndThird) {
  Build();
  History->Show();
  static const char raw[] = "%PDF-1.4\n\x00\x01\x02 binary \xff\xfe";
  // The length is given because the data holds a zero byte after the first nine; a plain C string
  // would stop there. The 1 taken off is the literal's closing zero.
  const QByteArray bytes(raw, sizeof raw - 1);
  const QString stored = WriteFile("Test report.pdf", bytes);
  const QString skipped = WriteFile("skipped.txt", "x");
  const QString linked = WriteFile("R&D plan.dwg", "drawing");
  const size_t loaded = Server.Requests().size();
  // Two replies for three files: the cancelled one sends no request, so a reply for it would shift
  // the later answers.
  Ok(Document("Stored one", "Test report.pdf", "99999999-8888-7777-6666-555555555555", false, bytes.size()));
  Ok(Document("Linked one", FromQ(linked).c_str(), "12121212-3434-5656-7878-909090909090", true, 0));
  AnswerDialogs({Confirm("Stored one", true), Cancel(), Confirm("Linked one", false)});
  Drop(History.get(), {stored, skipped, linked});
  EXPECT_TRUE(Accepted);
  // An empty script proves that the cancelled dialog did not end the run and that the third one
  // was opened.
  EXPECT_TRUE(Pending.empty());
  EXPECT_EQ(Headings, (std::vector<std::string>{"File Details [1 of 3]", "File Details [2 of 3]", "File Details [3 of 3]"}));
  EXPECT_EQ(Shown, (std::vector<std::string>{FromQ(stored), FromQ(skipped), FromQ(linked)}));
  ASSERT_EQ(Calls(loaded), (std::vector<std::string>{"PUT history/DocumentUpload", "PUT history/DocumentUpload"}));
  const TJson first = Body(loaded);
  EXPECT_EQ(first["assetGuid"], kAsset);
  EXPECT_EQ(first["description"], "Stored one");
  EXPECT_EQ(first["isLink"], false);
  // A stored document sends the bare file name, without the local folder; the link further down
  // sends its full path.
  EXPECT_EQ(first["fileUnc"], "Test report.pdf");
  const auto decoded = Base64DecodeStrict(first["docData"].get<std::string>());
  ASSERT_TRUE(decoded);
  // Compares the decoded bytes with the file, zero byte and high bytes included, so the content
  // went through unchanged.
  EXPECT_EQ(*decoded, bytes.toStdString());
  const TJson third = Body(loaded + 1);
  // Comparing the whole body also shows that a link carries no docData field.
  EXPECT_EQ(third, (TJson{{"assetGuid", kAsset}, {"description", "Linked one"}, {"isLink", true},
                          {"fileUnc", FromQ(linked)}}));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Test certificate", "Drawing", "Stored one", "Linked one"}));
  auto* added = dynamic_cast<TDocumentItem*>(History->DocumentList->item(3));
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->Info.IsLink);
  EXPECT_EQ(added->Info.FileUnc, FromQ(linked));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(S->Messages.Empty());
}

TEST_F(AssetHistoryTest, HiddenScreenTakesNoDrop) {
  Build();
  History->Show();
  History->Hide();
  EXPECT_FALSE(History->AcceptingDrops());
  const size_t loaded = Server.Requests().size();
  // The events are sent straight to the widget, so the refusal has to come from the hidden screen
  // and not from a desktop that cannot find it.
  Drop(History.get(), {WriteFile("a.txt", "abc")});
  EXPECT_FALSE(Accepted);
  EXPECT_EQ(Server.Requests().size(), loaded);
  EXPECT_TRUE(Headings.empty());
  EXPECT_TRUE(S->Messages.Empty());
  // Shown again, it takes files again.
  History->Show();
  EXPECT_TRUE(History->AcceptingDrops());
  AnswerDialogs({Cancel()});
  Drop(History.get(), {WriteFile("b.txt", "abc")});
  EXPECT_TRUE(Accepted);
  EXPECT_EQ(Headings.size(), 1u);
}

TEST_F(AssetHistoryTest, UnreadableOrOversizeFileIsReportedAndTheRestGoesOn) {
  Build();
  History->Show();
  // The file is not created, so reading it fails after its dialog has been confirmed.
  const QString missing = Dir.filePath("gone.pdf");
  const QString huge = Dir.filePath("huge.bin");
  {
    QFile f(huge);  // sparse: no disk space taken
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte above the limit, the smallest size that must be refused.
    ASSERT_TRUE(f.resize(TAssetHistory::kMaxStoredDocumentBytes + 1));
  }
  const QString fine = WriteFile("fine.txt", "fine");
  const size_t loaded = Server.Requests().size();
  // A single reply is queued, since the missing and the oversize file must fail before any request
  // is sent.
  Ok(Document("Fine", "fine.txt", "abababab-abab-abab-abab-abababababab", false, 4));
  AnswerDialogs({Confirm("Gone", true), Confirm("Huge", true), Confirm("Fine", true)});
  Drop(History.get(), {missing, huge, fine});
  // All three dialogs were shown, so a file that fails does not stop the ones behind it.
  EXPECT_EQ(Headings.size(), 3u);
  ASSERT_EQ(S->Messages.Count(), 2u);
  EXPECT_NE(S->Messages.Boxes[0].Text.find("gone.pdf"), std::string::npos);
  EXPECT_NE(S->Messages.Boxes[1].Text.find("at most 64.0 MB"), std::string::npos) << S->Messages.Boxes[1].Text;
  ASSERT_EQ(Calls(loaded), std::vector<std::string>{"PUT history/DocumentUpload"});
  EXPECT_EQ(Body(loaded)["fileUnc"], "fine.txt");
  EXPECT_EQ(Captions().back(), "Fine");
  // A huge file may still go as a link: only its path is sent.
  Ok(Document("Huge link", FromQ(huge).c_str(), "cdcdcdcd-cdcd-cdcd-cdcd-cdcdcdcdcdcd", true, 0));
  Headings.clear();
  AnswerDialogs({Confirm("Huge link", false)});
  Drop(History.get(), {huge});
  // The same file that was too large to store is accepted here, so the size limit applies to
  // stored documents alone.
  EXPECT_EQ(Body(loaded + 1)["fileUnc"], FromQ(huge));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AssetHistoryTest, FailedUploadAddsNothing) {
  Build();
  History->Show();
  Server.Reply(413, "Payload Too Large", R"({"message":"Document too large"})");
  AnswerDialogs({Confirm("Refused", true)});
  Drop(History.get(), {WriteFile("r.txt", "r")});
  EXPECT_FALSE(S->ModuleMessages.Empty());
  // The two documents from loading remain: an item is added after the service has accepted the
  // file, not before.
  EXPECT_EQ(History->DocumentList->count(), 2);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AssetHistoryTest, StoredDocumentIsDownloadedThenOpened) {
  // The text is exactly 12 bytes long. The reply below announces this size, so one part completes
  // the download and a single request is expected.
  const std::string bytes("%PDF-1.4 ten", 12);
  TJson reply = HistoryReply();
  reply["attachedDocuments"] = {Document("Certificate", "cert.pdf", kDoc1, false, static_cast<int64_t>(bytes.size()))};
  Build(reply);
  const size_t loaded = Server.Requests().size();
  Ok({{"partData", StreamToBase64(bytes)}});
  SelectDocument(0);
  History->DocumentListDblClick();
  ASSERT_EQ(Calls(loaded), std::vector<std::string>{"GET history/GetAttachDocPart"});
  const std::string target = Server.Requests()[loaded].Target;
  EXPECT_NE(target.find(std::string("docGuid=") + kDoc1), std::string::npos) << target;
  EXPECT_NE(target.find("fileOffset=0"), std::string::npos) << target;
  ASSERT_EQ(S->ShellOpen.Opened.size(), 1u);
  const std::string& path = S->ShellOpen.Opened[0];
  // The local file is named after the document's id and keeps the extension of the original, so
  // "cert.pdf" becomes "Doc-" plus the id plus ".pdf".
  EXPECT_TRUE(path.ends_with(std::string("/Doc-") + kDoc1 + ".pdf")) << path;
  QFile file(ToQ(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), bytes);
  EXPECT_TRUE(S->Messages.Empty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(AssetHistoryTest, LinkIsOpenedOnlyWhenSafeAndAgreed) {
  const QString plain = WriteFile("plan.dwg", "drawing");
  const QString script = WriteFile("run.sh", "#!/bin/sh\necho hi\n");
  // The owner's execute bit makes this a file that opening could run, which the screen must
  // refuse.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  struct TCase {
    std::string Target;
    int Answer;         // to the question, when one is asked
    bool Asked, Opened, Error;
  };
  // An existing file with a full path is opened after a yes and left alone after a no. The
  // executable script, the relative name and the network path give an error without a question,
  // even though a yes is waiting.
  const std::vector<TCase> cases = {{FromQ(plain), IDYES, true, true, false},
                                    {FromQ(plain), IDNO, true, false, false},
                                    {FromQ(script), IDYES, false, false, true},
                                    {"plan.dwg", IDYES, false, false, true},
                                    {"\\\\server\\share\\plan.dwg", IDYES, false, false, true}};
  TJson reply = HistoryReply();
  reply["attachedDocuments"] = TJson::array();
  // Every link has the same document id, so the cases are told apart by their row, which matches
  // their index in the list.
  for (const TCase& c : cases) reply["attachedDocuments"].push_back(Document("Link", c.Target.c_str(), kDoc2, true, 0));
  Build(reply);
  const size_t loaded = Server.Requests().size();
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    S->Messages.Clear();
    S->ShellOpen.Opened.clear();
    // Assigning replaces the whole queue, so an answer left over from a case that asked nothing
    // cannot serve the next one.
    S->Messages.Answers = {c.Answer};
    SelectDocument(static_cast<int>(i));
    History->DocumentListDblClick();
    EXPECT_EQ(S->ShellOpen.Opened, c.Opened ? std::vector<std::string>{c.Target} : std::vector<std::string>{})
        << c.Target;
    // The question is looked for in the first box and the error in the last, so a question
    // followed by an error would show up as both.
    const bool asked = !S->Messages.Empty() && S->Messages.Boxes[0].Caption == "Open Link";
    EXPECT_EQ(asked, c.Asked) << c.Target;
    if (asked) {
      EXPECT_NE(S->Messages.Boxes[0].Text.find(c.Target), std::string::npos);
    }
    const bool error = !S->Messages.Empty() && S->Messages.Boxes.back().Caption == "ERROR";
    EXPECT_EQ(error, c.Error) << c.Target;
  }
  // A link never downloads anything.
  EXPECT_EQ(Server.Requests().size(), loaded);
}

}  // namespace
