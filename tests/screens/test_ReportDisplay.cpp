// The report display screen in a small session built offscreen, its calls answered by a
// scripted loopback server: what a load sets and sends, the flags and status (sent only on the
// user's own change, put back when refused), comments, saving and mailing the kept bytes,
// and the printed composition read back from a PDF file.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <set>

#include "ModalTestSupport.h"
#include "ScriptedHttpServer.h"
#include "SessionTestSupport.h"
#include "cls_JsonHelpers.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridModel.h"
#include "cls_KavlinGridTableView.h"
#include "cls_Messages.h"
#include "cls_QtText.h"
#include "cls_ReportPrintJob.h"
#include "cls_Ribbon.h"
#include "dlg_CommentDialog.h"
#include "dlg_PageSetup.h"
#include "fam_ReportDisplayPdf.h"

using SessionTest::LoopbackSettings;
using SessionTest::TTestSession;

namespace {

// A PDF of the pages given, each "portrait" or "landscape", showing "Registration RX-7 page n".
std::string MakePdf(const std::vector<QPageLayout::Orientation>& pages) {
  // The list must hold at least one page, since at(0) throws on an empty one. At 72 dots per inch
  // one drawing unit is one point.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), pages.at(0), QMarginsF(10, 10, 10, 10)));
  QPainter painter(&writer);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      // A new orientation applies from the next page on, so it has to be set before newPage.
      writer.setPageOrientation(pages[i]);
      writer.newPage();
    }
    painter.drawText(QPointF(40, 60), QStringLiteral("Registration RX-7 page %1").arg(i + 1));
  }
  // Ending the painter completes the PDF in the buffer; bytes copied earlier would lack the end of
  // the file.
  painter.end();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

TJson Comment(const std::string& date, const std::string& by, const std::string& text, const std::string& guid) {
  return {{"commentDate", date}, {"commentBy", by}, {"comment", text}, {"commentGuid", guid}};
}

TJson Report(bool ignoreOverdue, bool actionsComplete, const std::string& status, const std::string& pdf,
             const TJson& comments = TJson::array()) {
  // The document travels inside the JSON as base64, so tests that compare bytes also cover the
  // decoding done by the screen.
  return {{"pdfData", StreamToBase64(pdf)},      {"orientation", "Portrait"}, {"reportId", 100123},
          {"ignoreOverdue", ignoreOverdue},      {"actionsComplete", actionsComplete},
          {"assetStatus", status},               {"commentsList", comments}};
}

// Listed oldest first, the reverse of the order the grid should show, so a test reading the rows
// can tell that they were sorted.
const TJson kTwoComments = TJson::array({Comment("2025-06-01T09:30:00", "Ann Baker", "Guard refitted.", "c1"),
                                         Comment("2025-06-03T14:05:00", "Carl Dunmore", "Chain replaced.", "c2")});

// Holds one server, one session pointed at its port and one screen on that session. A test scripts
// a reply, acts on the screen, then inspects both the widgets and the recorded requests. The
// request log runs through the whole test, so counts include the first load.
class ReportDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S = std::make_unique<TTestSession>(LoopbackSettings(Server.Port()), true);
    // Three pages with the middle one turned, so that page counts and the orientation of single
    // pages can be told apart in printed output.
    Pdf = MakePdf({QPageLayout::Portrait, QPageLayout::Landscape, QPageLayout::Portrait});
  }
  void TearDown() override {
    // The screen was built on the session's context, so it has to go before the session does.
    Screen.reset();
    S.reset();
  }

  // Call this or Refuse before the action that sends the request, so that the answer is waiting
  // when the screen asks.
  void Ok(const TJson& body = TJson::object()) { Server.Reply(200, "OK", body.dump()); }
  void Refuse() { Server.Reply(403, "Forbidden", R"({"message":"This needs the role"})"); }

  // The screen, loaded from the reply given.
  void Open(const TJson& reply) {
    // The load is finished when SetReportId returns, so callers can check the widgets at once.
    // Calling Open again replaces the screen but keeps the request log.
    Ok(reply);
    Screen = std::make_unique<TReportDisplayPdf>(S->Context());
    Screen->resize(900, 600);
    Screen->SetReportId("G-1");
  }

  // Requests after the first Skip, as "VERB /function".
  std::vector<std::string> Calls(size_t skip = 0) const {
    std::vector<std::string> out;
    const auto requests = Server.Requests();
    for (size_t i = skip; i < requests.size(); ++i) {
      const std::string& t = requests[i].Target;
      // For "/api/v1/display/GetRenderedReport?reportGuid=G-1" the query is cut first, then the
      // text up to and including "/api/v1/", which is 8 characters long. That leaves
      // "display/GetRenderedReport". Without a '?' find gives npos and the whole target is kept.
      std::string path = t.substr(0, t.find('?'));
      path = path.substr(path.find("/api/v1/") + 8);
      out.push_back(requests[i].Method + " " + path);
    }
    return out;
  }
  // Needs at least one recorded request, and the last one must carry a JSON body, as parse throws
  // on anything else.
  TJson LastBody() const { return TJson::parse(Server.Requests().back().Body); }
  size_t RequestCount() const { return Server.Requests().size(); }
  // Walks the rows in the order of the grid's model, so the result shows the sorting as well as
  // the contents.
  std::vector<std::string> CommentTexts() const {
    std::vector<std::string> out;
    TcxKavlinGridTableView* v = Screen->GridComments;
    const TcxKavlinGridColumn* c = v->GetColumnByBinding("comment");
    for (int row = 0; row < v->GridModel()->rowCount(); ++row)
      out.push_back(v->RowDisplayText(v->GridModel()->index(row, 0), *c));
    return out;
  }
  // Changing the index from code does not raise activated, which Qt keeps for the user's own
  // choice, so it is emitted by hand. The index is set first so that a handler reading the combo
  // sees the new item.
  static void ChooseStatus(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  TScriptedHttpServer Server;
  std::unique_ptr<TTestSession> S;
  std::unique_ptr<TReportDisplayPdf> Screen;
  std::string Pdf;
};

TEST(ReportDisplayLayout, ChecksRowIsCentredWithHalvesToEven) {
  struct TCase {
    int Panel, A, B, Label, Combo;
    int Left;
  };
  // Sum of the widths plus 25 is 525 or 527: the half goes to the even neighbour.
  for (const TCase c : {TCase{800, 150, 150, 40, 160, 138}, TCase{800, 151, 151, 40, 160, 136},
                        TCase{801, 150, 150, 40, 160, 138}, TCase{200, 150, 150, 40, 160, -162}}) {
    // In the first case the widths sum to 500, plus gaps of 10, 10 and 5 makes 525, and (800 -
    // 525) / 2 = 137.5 becomes 138. The others follow at 298, 458 and 503. The second case gives
    // 136.5, which becomes 136. A panel of 200 gives -162.5, so -162: a row wider than its panel
    // starts left of it and is not clamped to 0.
    const auto p = TReportDisplayPdf::PlaceChecks(c.Panel, c.A, c.B, c.Label, c.Combo);
    EXPECT_EQ(p.RemoveOverdue, c.Left) << c.Panel << " " << c.A;
    EXPECT_EQ(p.ActionsReminder, p.RemoveOverdue + c.A + 10);
    EXPECT_EQ(p.Status, p.ActionsReminder + c.B + 10);
    EXPECT_EQ(p.StatusCombo, p.Status + c.Label + 5);
  }
}

TEST_F(ReportDisplayTest, CreationMakesTheTabsColumnsAndBarsAndSendsNothing) {
  // Built without SetReportId, so the checks below see the screen as it is before a report is
  // asked for.
  Screen = std::make_unique<TReportDisplayPdf>(S->Context());
  EXPECT_EQ(RequestCount(), 0u);
  EXPECT_EQ(Screen->Caption(), "Insp. Report");
  ASSERT_EQ(Screen->cxPageControl1->count(), 2);
  EXPECT_EQ(Screen->cxPageControl1->tabText(0), "Report");
  EXPECT_EQ(Screen->cxPageControl1->tabText(1), "Comments");
  EXPECT_EQ(Screen->cxPageControl1->currentIndex(), 0);
  EXPECT_EQ(Screen->chkRemoveOverdue->text(), "Remove from Overdue List");
  EXPECT_EQ(Screen->chkActionsReminder->text(), "Remove Actions Reminder");
  EXPECT_EQ(Screen->lblStatus->buddy(), Screen->cmboStatus);
  QStringList items;
  for (int i = 0; i < Screen->cmboStatus->count(); ++i) items << Screen->cmboStatus->itemText(i);
  EXPECT_EQ(items, QStringList({"", "Under Repair", "Out of Service", "Inspection Requested", "Scrapped",
                                "Low Priority", "High Priority", "Deferred"}));
  // -1 means that no item is chosen, which differs from item 0, the empty text that a report can
  // really have as its status.
  EXPECT_EQ(Screen->cmboStatus->currentIndex(), -1);

  TcxKavlinGridTableView* v = Screen->GridComments;
  // The guid identifies a row, although its column is hidden from the user.
  EXPECT_EQ(v->KeyFields(), "commentGuid");
  struct TCol {
    const char* Binding;
    const char* Caption;
    bool Visible;
    TSortOrder Sort;
  };
  for (const TCol c : {TCol{"commentDate", "Comment Date", true, TSortOrder::soDescending},
                       TCol{"commentBy", "Comment By", true, TSortOrder::soNone},
                       TCol{"comment", "Comment", true, TSortOrder::soNone},
                       TCol{"commentGuid", "Comment Id", false, TSortOrder::soNone}}) {
    const TcxKavlinGridColumn* col = v->GetColumnByBinding(c.Binding);
    ASSERT_NE(col, nullptr) << c.Binding;
    EXPECT_EQ(col->Caption, c.Caption);
    EXPECT_EQ(col->Visible, c.Visible) << c.Binding;
    // A hidden column must also be missing from the customization list, or the user could bring
    // the guid into view.
    EXPECT_EQ(col->VisibleForCustomization, c.Visible) << c.Binding;
    EXPECT_EQ(col->SortOrder(), c.Sort) << c.Binding;
  }
  EXPECT_TRUE(v->GetColumnByBinding("commentDate")->ShowTime);

  std::vector<QString> report;
  for (const TBarItem& item : Screen->BarReportActions->Items()) {
    report.push_back(item.Action->text());
    EXPECT_EQ(item.Action->toolTip(), item.Action->text());
    EXPECT_TRUE(item.Action->isEnabled());
  }
  EXPECT_EQ(report, std::vector<QString>({"Save To File", "E-Mail To", "Asset History", "Add Comment"}));
  EXPECT_EQ(Screen->BarPdfActions->Caption(), "PDF Actions");
}

TEST_F(ReportDisplayTest, LoadSetsFlagsStatusDocumentAndCommentsAndSendsNothingMore) {
  Open(Report(true, true, "Scrapped", Pdf, kTwoComments));
  EXPECT_EQ(Calls(), std::vector<std::string>({"GET display/GetRenderedReport"}));
  // The query part is checked here because Calls cuts it off.
  EXPECT_NE(Server.Requests()[0].Target.find("reportGuid=G-1"), std::string::npos);
  EXPECT_FALSE(Screen->DataLoading);
  EXPECT_TRUE(Screen->chkRemoveOverdue->isChecked());
  EXPECT_TRUE(Screen->chkActionsReminder->isChecked());
  // Scrapped is item 4 when counting from the empty item at 0.
  EXPECT_EQ(Screen->cmboStatus->currentIndex(), 4);
  ASSERT_TRUE(Screen->PdfCache.has_value());
  // The cache holds the decoded bytes, the same ones that saving and mailing use later.
  EXPECT_EQ(*Screen->PdfCache, Pdf);
  // Newest first.
  EXPECT_EQ(CommentTexts(), std::vector<std::string>({"Chain replaced.", "Guard refitted."}));
  EXPECT_EQ(Screen->GridComments->GetColumnByBinding("commentDate")->SortOrder(), TSortOrder::soDescending);
}

TEST_F(ReportDisplayTest, StatusIsTheItemOfItsTextOrNone) {
  struct TCase {
    const char* Status;
    int Index;
  };
  // The match is exact and takes case into account: "scrapped" finds nothing though "Scrapped" is
  // item 4. An empty status is item 0, while an unknown text such as "Broken" selects no item.
  for (const TCase c : {TCase{"Scrapped", 4}, TCase{"", 0}, TCase{"Deferred", 7}, TCase{"Broken", -1},
                        TCase{"scrapped", -1}}) {
    Open(Report(false, false, c.Status, Pdf));
    EXPECT_EQ(Screen->cmboStatus->currentIndex(), c.Index) << c.Status;
    EXPECT_EQ(TReportDisplayPdf::StatusIndex(c.Status), c.Index) << c.Status;
  }
  // Five loads, nothing else.
  EXPECT_EQ(Calls(), std::vector<std::string>(5, "GET display/GetRenderedReport"));
}

TEST_F(ReportDisplayTest, AnEmptyDocumentStillShowsFlagsStatusAndCommentsButIsNoReportToSaveOrMail) {
  Open(Report(true, false, "Under Repair", "", kTwoComments));
  // The cache is left without a value rather than holding an empty string, so having a value means
  // there is a report.
  EXPECT_FALSE(Screen->PdfCache.has_value());
  EXPECT_TRUE(Screen->chkRemoveOverdue->isChecked());
  EXPECT_EQ(Screen->cmboStatus->currentIndex(), 1);
  EXPECT_EQ(CommentTexts().size(), 2u);
  // With no cached document both commands end in a message; no file dialog callback is registered
  // here because none should open.
  Screen->mnu_SaveToFileClick();
  Screen->mnu_EMailToClick();
  EXPECT_EQ(S->Messages.Texts(), std::vector<std::string>({"There is no report to save.", "There is no report to e-mail."}));
  EXPECT_TRUE(S->Mail.Sent.empty());
  EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(ReportDisplayTest, AFailedLoadLeavesAnEmptyScreenThatStillWorks) {
  Server.Reply(500, "Internal Server Error", R"({"message":"broken"})");
  Screen = std::make_unique<TReportDisplayPdf>(S->Context());
  Screen->SetReportId("G-1");
  // The flag has to be cleared after a failed load too, since flag and status changes are not sent
  // while it is set.
  EXPECT_FALSE(Screen->DataLoading);
  EXPECT_FALSE(Screen->PdfCache.has_value());
  EXPECT_FALSE(Screen->chkRemoveOverdue->isChecked());
  EXPECT_EQ(Screen->cmboStatus->currentIndex(), -1);
  EXPECT_EQ(Screen->GridComments->RecordCount(), 0);
  // The failed request is reported among the module messages, while the refusal to save goes to
  // the session's message boxes.
  EXPECT_FALSE(S->ModuleMessages.Empty());
  Screen->mnu_SaveToFileClick();
  EXPECT_EQ(S->Messages.Texts(), std::vector<std::string>({"There is no report to save."}));
}

TEST_F(ReportDisplayTest, FlagsSendOnlyTheUsersOwnChangeAndARefusalPutsTheBoxBack) {
  // One box starts checked and the other unchecked, so both directions of change are covered.
  Open(Report(true, false, "", Pdf));
  struct TCase {
    QCheckBox* Box;
    const char* Function;
  };
  for (const TCase c : {TCase{Screen->chkRemoveOverdue, "SetRemoveOverdueFlag"},
                        TCase{Screen->chkActionsReminder, "SetActionsCompleteFlag"}}) {
    // For the first box before is true: the first click sends false and is accepted, the second
    // sends true and is refused, so the box ends at false, the value the server holds.
    const bool before = c.Box->isChecked();
    // Taken: the box keeps the new value.
    Ok();
    const size_t start = RequestCount();
    c.Box->click();
    ASSERT_EQ(Calls(start), std::vector<std::string>({std::string("PATCH display/") + c.Function}));
    EXPECT_EQ(LastBody(), TJson({{"reportGuid", "G-1"}, {"value", !before}}));
    EXPECT_EQ(c.Box->isChecked(), !before);
    // Refused: the box shows the stored value again, and nothing more is sent.
    Refuse();
    c.Box->click();
    EXPECT_EQ(LastBody(), TJson({{"reportGuid", "G-1"}, {"value", before}}));
    EXPECT_EQ(c.Box->isChecked(), !before) << c.Function;
    // Two clicks make two requests; putting the box back after the refusal must not count as a
    // third.
    EXPECT_EQ(RequestCount(), start + 2);
  }
  // Setting a box from code is no change of the user's.
  const size_t count = RequestCount();
  // setChecked raises toggled but not clicked, so a handler that sent on toggled would fail here.
  Screen->chkRemoveOverdue->setChecked(!Screen->chkRemoveOverdue->isChecked());
  EXPECT_EQ(RequestCount(), count);
}

TEST_F(ReportDisplayTest, StatusSendsTheChosenTextTheEmptyItemAnEmptyText) {
  Open(Report(false, false, "Scrapped", Pdf));
  Ok();
  ChooseStatus(Screen->cmboStatus, 0);
  EXPECT_EQ(Calls(1), std::vector<std::string>({"PATCH display/SetStatusValue"}));
  // The empty item is sent as an empty text, so a status can be cleared; it is not treated as
  // nothing chosen.
  EXPECT_EQ(LastBody(), TJson({{"reportGuid", "G-1"}, {"value", ""}}));
  Ok();
  ChooseStatus(Screen->cmboStatus, 6);
  EXPECT_EQ(LastBody(), TJson({{"reportGuid", "G-1"}, {"value", "High Priority"}}));
  // The item already held is no change.
  ChooseStatus(Screen->cmboStatus, 6);
  // The load and two changes make three. No reply was scripted for the repeated choice, because it
  // should not reach the server.
  EXPECT_EQ(RequestCount(), 3u);
  // Refused: back to the stored item without sending again.
  Server.Reply(400, "Bad Request", R"({"message":"not a status"})");
  ChooseStatus(Screen->cmboStatus, 2);
  // Item 6 is the last one the server accepted, not the Scrapped status that came with the load,
  // so the stored value must move along with each accepted change.
  EXPECT_EQ(Screen->cmboStatus->currentIndex(), 6);
  EXPECT_EQ(RequestCount(), 4u);
}

TEST_F(ReportDisplayTest, WhileLoadingNeitherFlagsNorStatusSend) {
  Open(Report(false, false, "", Pdf));
  // Set by hand to hold the screen in its loading state. The clicks below are real ones that would
  // otherwise send, so the flag alone must stop them.
  Screen->DataLoading = true;
  Screen->chkRemoveOverdue->click();
  Screen->chkActionsReminder->click();
  ChooseStatus(Screen->cmboStatus, 3);
  EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(ReportDisplayTest, CommentDialogRefusesABlankCommentOnlyWhenOneIsRequired) {
  for (const bool required : {false, true}) {
    TCommentDialog dialog(S->Messages);
    EXPECT_EQ(dialog.windowTitle(), "New Comment");
    EXPECT_FALSE(dialog.CommentRequired);
    dialog.CommentRequired = required;
    // Spaces, a tab and a line break together still count as blank.
    dialog.memoComments->setPlainText(QStringLiteral("  \t\n "));
    dialog.show();
    dialog.btnOK->click();
    // In the first pass blank text is accepted and the dialog closes. In the second it stays open
    // with its result unchanged, so the user can go on typing.
    EXPECT_EQ(dialog.result() == QDialog::Accepted, !required) << required;
    EXPECT_EQ(dialog.isVisible(), required) << required;
  }
  // The loop runs twice but leaves one box, from the pass in which a comment was required.
  ASSERT_EQ(S->Messages.Boxes.size(), 1u);
  EXPECT_EQ(S->Messages.Boxes[0].Text, "A comment is required.");
  EXPECT_EQ(S->Messages.Boxes[0].Caption, "No Data");
  EXPECT_EQ(S->Messages.Boxes[0].Flags, unsigned(MB_OK | MB_ICONINFORMATION));
}

TEST_F(ReportDisplayTest, AddCommentSendsTheTextAsTypedAndShowsTheListThatComesBack) {
  Open(Report(false, false, "", Pdf, kTwoComments));
  // Cancel sends nothing and leaves the comments.
  WhenModal<TCommentDialog>([](TCommentDialog* d) {
    d->memoComments->setPlainText("Not sent");
    d->btnCancel->click();
  });
  Screen->mnu_CommentAddClick();
  EXPECT_EQ(RequestCount(), 1u);
  EXPECT_EQ(CommentTexts().size(), 2u);

  // Blanks are sent as typed; the whole list comes back as a top-level array.
  TJson list = kTwoComments;
  // Its date is the latest of the three, so although it is last in the list it has to appear first
  // in the grid.
  list.push_back(Comment("2025-06-04T10:00:00", "Priya Shah", "   ", "c3"));
  Server.Reply(200, "OK", list.dump());
  WhenModal<TCommentDialog>([](TCommentDialog* d) {
    d->memoComments->setPlainText("   ");
    d->btnOK->click();
  });
  Screen->mnu_CommentAddClick();
  EXPECT_EQ(Calls(1), std::vector<std::string>({"PUT display/CommentAppend"}));
  // The three blanks arrive untrimmed: the dialog's own check for blank text is off by default,
  // and the screen passes on what was typed.
  EXPECT_EQ(LastBody(), TJson({{"reportGuid", "G-1"}, {"commentText", "   "}}));
  EXPECT_EQ(CommentTexts(), std::vector<std::string>({"   ", "Chain replaced.", "Guard refitted."}));
  // The flag must be down again once the click has been handled.
  EXPECT_FALSE(Screen->InClickEvent);
}

TEST_F(ReportDisplayTest, AFailedCommentKeepsTheRowsAndAnUnparsableListGivesNone) {
  Open(Report(false, false, "", Pdf, kTwoComments));
  // Registers a fresh callback before each click, because the dialog blocks until something closes
  // it.
  auto add = [this](const char* text) {
    WhenModal<TCommentDialog>([text](TCommentDialog* d) {
      d->memoComments->setPlainText(text);
      d->btnOK->click();
    });
    Screen->mnu_CommentAddClick();
  };
  Refuse();
  add("refused");
  EXPECT_EQ(CommentTexts().size(), 2u);
  EXPECT_FALSE(S->ModuleMessages.Empty());
  // A success status with a body that is not JSON. Unlike the refusal, which keeps the old rows,
  // this empties the grid.
  Server.Reply(200, "OK", "this is [not json", "text/plain; charset=utf-8");
  add("garbled");
  EXPECT_TRUE(CommentTexts().empty());
  // The load and two attempts; neither failure leads to a retry or a reload.
  EXPECT_EQ(RequestCount(), 3u);
}

TEST_F(ReportDisplayTest, SaveToFileWritesTheSameBytesAfterBackAndForward) {
  Open(Report(false, false, "", Pdf));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The second name has no extension, so it must come out as second.pdf through the default
  // suffix.
  for (const char* name : {"first.pdf", "second"}) {
    // Leaving and coming back.
    Screen->Hide();
    Screen->Show();
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Save Report As....");
      EXPECT_EQ(d->defaultSuffix(), "pdf");
      EXPECT_EQ(d->nameFilters(), QStringList({"PDF Files (*.pdf)", "All Files (*)"}));
      d->selectFile(dir.filePath(name));
      // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
      // dialog's own version still runs.
      static_cast<QDialog*>(d)->accept();
    });
    Screen->mnu_SaveToFileClick();
  }
  for (const char* name : {"first.pdf", "second.pdf"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(file.readAll().toStdString(), Pdf) << name;
  }
  // Cancelled: nothing written.
  WhenModal<QFileDialog>([](QFileDialog* d) { static_cast<QDialog*>(d)->reject(); });
  Screen->mnu_SaveToFileClick();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  // Hiding, showing and saving all work from the kept bytes, so the load stays the one request.
  EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(ReportDisplayTest, EachMailAttachesReportPdfFromAFolderOfItsOwn) {
  Open(Report(false, false, "", Pdf));
  // Both mail systems have to take the same path: one attachment and no subject.
  for (const TEMailSystem system : {emailMAPI, emailAsta}) {
    S->Configuration.EMailSystem = system;
    Screen->mnu_EMailToClick();
  }
  ASSERT_EQ(S->Mail.Sent.size(), 2u);
  std::set<std::string> folders;
  for (const auto& sent : S->Mail.Sent) {
    EXPECT_FALSE(sent.Message.Subject.has_value());
    ASSERT_EQ(sent.Message.Attachments.size(), 1u);
    const std::filesystem::path path(sent.Message.Attachments[0]);
    EXPECT_EQ(path.filename(), "Report.pdf");
    // The path is the temp folder, then a folder for this mail, then Report.pdf, so two steps up
    // gives the temp folder. TempPath ends in a slash and parent_path does not, hence the one
    // added.
    EXPECT_EQ(path.parent_path().parent_path().string() + "/", S->AppInfo.TempPath());
    folders.insert(path.parent_path().string());
    // Contents are compared as well as the path, to show that the file was complete when the mail
    // was handed over.
    EXPECT_EQ(sent.Contents.at(0), Pdf);
  }
  // The attachments share one file name, so separate folders are what keeps the second mail from
  // overwriting the first one's file.
  EXPECT_EQ(folders.size(), 2u);
  // The first mail's file is still there for its mail program.
  for (const auto& sent : S->Mail.Sent) EXPECT_TRUE(std::filesystem::exists(sent.Message.Attachments[0]));
  // A mail program that cannot be asked: the file error box, and the file goes.
  S->Mail.Fails = true;
  Screen->mnu_EMailToClick();
  EXPECT_EQ(S->Mail.Sent.size(), 2u);
  ASSERT_EQ(S->Messages.Boxes.size(), 1u);
  EXPECT_EQ(S->Messages.Boxes[0].Caption, "File Error");
  // Files of sent mails are left in place for the mail program, so the test has to clear their
  // folders itself.
  for (const auto& f : S->Mail.Sent) std::filesystem::remove_all(std::filesystem::path(f.Message.Attachments[0]).parent_path());
}

TEST_F(ReportDisplayTest, AssetHistoryOpensTheHistoryOfTheReport) {
  Open(Report(false, false, "", Pdf));
  int opened = 0;
  // Puts a plain base screen in place of the real history screen and counts how often it is asked
  // for.
  RegisterScreen(Screen_History, [&opened](TSessionContext& session, QWidget* panel) {
    ++opened;
    return new TBrindorScreenBase(session, panel);
  });
  Screen->mnu_AssetHistoryClick();
  // The registered function refers to the local counter, so it must be removed before this test
  // ends.
  UnregisterScreen(Screen_History);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(RequestCount(), 1u);
}

// ---- printing ----

namespace {

struct TPrinted {
  int Pages = 0;
  std::vector<QString> Texts;
  std::vector<QSizeF> Sizes;
};

// Sizes come back in points, which makes an upright A4 page about 595 by 842. A file that does not
// load is recorded as a failure, but the function still returns.
TPrinted ReadBack(const QString& file) {
  TPrinted out;
  QPdfDocument pdf;
  EXPECT_EQ(pdf.load(file), QPdfDocument::Error::None);
  out.Pages = pdf.pageCount();
  for (int i = 0; i < out.Pages; ++i) {
    out.Texts.push_back(pdf.getAllText(i).text());
    out.Sizes.push_back(pdf.pagePointSize(i));
  }
  return out;
}

}  // namespace

TEST_F(ReportDisplayTest, PrintedJobIsTheDocumentsPagesThenTheCommentsNumberedOverTheWholeJob) {
  TJson many = TJson::array();
  // Ninety comments are more than one page takes, so the numbering and the comment pages can be
  // checked across a page break.
  for (int i = 0; i < 90; ++i)
    many.push_back(Comment("2025-05-01T10:00:00", "Ann Baker", "Comment number " + std::to_string(i), "k" + std::to_string(i)));
  Open(Report(false, false, "", Pdf, many));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("job.pdf");
  {
    // The inner block destroys the writer, and so closes the file, before it is read back.
    QPdfWriter writer(file);
    ASSERT_TRUE(Screen->PrintReport(writer));
  }
  const TPrinted printed = ReadBack(file);
  ASSERT_GE(printed.Pages, 5);  // three document pages, then two or more of comments
  for (int i = 0; i < printed.Pages; ++i) {
    // The total in "of n" covers both parts, so it has to be known before the first page is
    // printed. The comments begin at index 3, right after the three document pages.
    EXPECT_TRUE(printed.Texts[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(printed.Pages))) << i;
    EXPECT_EQ(printed.Texts[i].contains("Comment number"), i >= 3) << i;
  }
  // A4, each document page turned as it is; the comments upright.
  EXPECT_NEAR(printed.Sizes[0].width(), 595, 1);
  EXPECT_NEAR(printed.Sizes[1].width(), 842, 1);
  EXPECT_NEAR(printed.Sizes[2].width(), 595, 1);
  EXPECT_NEAR(printed.Sizes[3].width(), 595, 1);
  EXPECT_TRUE(printed.Texts[3].contains("Comment Date"));
  EXPECT_TRUE(printed.Texts.back().contains("Comment number"));
}

TEST_F(ReportDisplayTest, PrintAfterPageSetupStillHoldsBothParts) {
  Open(Report(false, false, "", Pdf, kTwoComments));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto printToFile = [&](const QString& file) {
    WhenModal<QPrintDialog>([file](QPrintDialog* d) {
      // These are the object names inside Qt's own Unix print dialog, where the last printer entry
      // is printing to a file. If they are not found the dialog is rejected, so the test fails on
      // reading the file instead of hanging.
      auto* printers = d->findChild<QComboBox*>("printers");
      auto* name = d->findChild<QLineEdit*>("filename");
      if (!printers || !name) return d->reject();
      printers->setCurrentIndex(printers->count() - 1);
      name->setText(file);
      d->accept();
    });
    // The callback must be registered first, because the message opens the dialog and returns once
    // it is closed.
    SendMessageTo(Screen.get(), UM_PRINT);
  };
  printToFile(dir.filePath("before.pdf"));
  WhenModal<TPageSetupDialog>([](TPageSetupDialog* d) {
    d->edtLeft->setValue(20);
    d->accept();
  });
  SendMessageTo(Screen.get(), UM_PAGESETUP);
  // The margin entered in the dialog, in millimetres, must end up in the layout kept by the
  // screen, which the second print then uses.
  EXPECT_DOUBLE_EQ(Screen->PageLayout().margins(QPageLayout::Millimeter).left(), 20);
  printToFile(dir.filePath("after.pdf"));
  for (const char* name : {"before.pdf", "after.pdf"}) {
    const TPrinted printed = ReadBack(dir.filePath(name));
    // Three document pages and one page for the two comments. Printing before and after the setup
    // shows that the changed margin loses neither part.
    ASSERT_EQ(printed.Pages, 4) << name;
    EXPECT_TRUE(printed.Texts[0].contains("Page 1 of 4")) << name;
    EXPECT_TRUE(printed.Texts[3].contains("Page 4 of 4")) << name;
    EXPECT_TRUE(printed.Texts[3].contains("Chain replaced.")) << name;
  }
  EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(ReportDisplayTest, PreviewShowsTheWholeJobAndTheBarsMergeUnderTheScreensTab) {
  Open(Report(false, false, "", Pdf, kTwoComments));
  // Stays 0 if the dialog has no preview widget, so the comparison with 4 below also catches that.
  int pages = 0;
  WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* d) {
    EXPECT_TRUE(d->isModal());
    if (auto* preview = d->findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    // Closing the dialog lets the blocked UM_PRINTPREVIEW message return.
    d->reject();
  });
  SendMessageTo(Screen.get(), UM_PRINTPREVIEW);
  EXPECT_EQ(pages, 4);
  // Refresh and the other list messages do nothing here.
  for (const int message : {UM_REFRESHDATA, UM_UPDATEMENUS, UM_SAVECONFIGURATION}) SendMessageTo(Screen.get(), message);
  EXPECT_EQ(RequestCount(), 1u);
  Screen->MergeToolbars();
  // The ribbon tab is found by the caption the screen was created with.
  EXPECT_NE(S->Frame.Ribbon->FindTab("Insp. Report"), nullptr);
}

TEST_F(ReportDisplayTest, SilentPrintPrintsTheDocumentAloneOrSaysWhyNot) {
  // No report is loaded into the screen; silent printing takes its bytes from the argument and
  // needs no request.
  Screen = std::make_unique<TReportDisplayPdf>(S->Context());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("silent.pdf"));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  const std::string bytes = Pdf;
  ASSERT_TRUE(Screen->SilentPrint(bytes, printer));
  EXPECT_EQ(bytes, Pdf);
  // Three pages, where a normal print adds the comments after the document.
  EXPECT_EQ(ReadBack(dir.filePath("silent.pdf")).Pages, 3);
  EXPECT_TRUE(S->Messages.Empty());
  // No printer of that number.
  for (const int index : {-1, 100000}) EXPECT_FALSE(Screen->SilentPrint(Pdf, index)) << index;
  // An index below the printer list and one far beyond it each give false and a box of their own,
  // so a caller learns of the failure both ways.
  ASSERT_EQ(S->Messages.Boxes.size(), 2u);
  EXPECT_EQ(S->Messages.Boxes[0].Caption, "Print Error");
  EXPECT_EQ(RequestCount(), 0u);
}

}  // namespace
