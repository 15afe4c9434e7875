/*
 * Shows one inspection report as a PDF with its overdue and actions flags, asset status and
 * comments, and sends changes to them back to the service. SetReportId fetches the lot in a single
 * request and fills PdfCache, the fStored values and the comments grid; showing, saving and
 * mailing then work from the cached bytes. A flag or status click goes through SendChange, whose
 * answer decides whether the fStored value follows the control or the control goes back to it.
 * Accepted changes are announced through WindowManager.FieldChanged. SendChange and the comment
 * command read a local flag set by their success handler, so that handler must have run before
 * CallApi returns.
 */
#include "fam_ReportDisplayPdf.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cls_BrindorConfiguration.h"
#include "cls_GridHelper.h"
#include "cls_JsonHelpers.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_OutlookMail.h"
#include "cls_PdfPageView.h"
#include "cls_PdfSilentPrint.h"
#include "cls_QtText.h"
#include "cls_ReportPrintJob.h"
#include "cls_Ribbon.h"
#include "cls_TembraAppInfo.h"
#include "dlg_CommentDialog.h"
#include "dlg_PageSetup.h"
#include "dm_WebApiModule.h"
#include "iface_BrindorMainFrame.h"
#include "iface_MessageService.h"

namespace {

// A null or empty name, or one without such a resource, gives a null icon, so an action can be
// made with its caption alone. The file is tested first because QIcon does not report a missing
// path when it is constructed.
QIcon DisplayIcon(const char* name) {
  if (!name || !*name) return {};
  const QString path = QStringLiteral(":/icons/%1.png").arg(QLatin1String(name));
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

// The flag and status changes the other screens listen for.
constexpr const char* kIgnoreOverdue = "IgnoreOverdue";
constexpr const char* kActionsComplete = "ActionsComplete";
constexpr const char* kUserComments = "UserComments";
constexpr const char* kAssetStatus = "AssetStatus";

}  // namespace

// The position in this list is both the combo's index and the value of fStoredStatus, while the
// text is what travels to and from the service. Rewording an item would stop statuses already held
// by the service from matching. Item 0, the empty text, is a real choice and is sent as an empty
// status.
const QStringList& TReportDisplayPdf::StatusItems() {
  static const QStringList items = {QString(),
                                    QStringLiteral("Under Repair"),
                                    QStringLiteral("Out of Service"),
                                    QStringLiteral("Inspection Requested"),
                                    QStringLiteral("Scrapped"),
                                    QStringLiteral("Low Priority"),
                                    QStringLiteral("High Priority"),
                                    QStringLiteral("Deferred")};
  return items;
}

// The match is exact, including case: "Scrapped" gives 4 and the empty text 0. Text that is not in
// the list gives -1, which leaves the combo without a selection.
int TReportDisplayPdf::StatusIndex(const std::string& Status) {
  return static_cast<int>(StatusItems().indexOf(ToQ(Status)));
}

// Centres the row of two boxes, label and combo in the panel; the 25 is the sum of the gaps of 10,
// 10 and 5 between them. With a panel of 800 and widths 170, 180, 40 and 160 the row takes 575, so
// it starts at 400 - 287.5 = 112.5, rounded to 112, and the others follow at 292, 482 and 527. A
// panel narrower than the row gives a negative start, which cuts it off at both ends.
TReportDisplayPdf::TChecksPlacement TReportDisplayPdf::PlaceChecks(int PanelWidth, int RemoveOverdueWidth,
                                                                   int ActionsReminderWidth, int StatusLabelWidth,
                                                                   int StatusComboWidth) {
  TChecksPlacement p{};
  // Halves go to the even neighbour.
  p.RemoveOverdue = static_cast<int>(std::nearbyint(
      PanelWidth / 2.0 - (RemoveOverdueWidth + ActionsReminderWidth + StatusLabelWidth + StatusComboWidth + 25) / 2.0));
  p.ActionsReminder = p.RemoveOverdue + RemoveOverdueWidth + 10;
  p.Status = p.ActionsReminder + ActionsReminderWidth + 10;
  p.StatusCombo = p.Status + StatusLabelWidth + 5;
  return p;
}

TReportDisplayPdf::TReportDisplayPdf(TSessionContext& ASession, QWidget* AOwner)
    : TBrindorScreenBase(ASession, AOwner), fPageLayout(TReportPrintJob::DefaultLayout()) {
  fCaption = "Insp. Report";
  setObjectName(QStringLiteral("ReportDisplayPdf"));

  cxPageControl1 = new QTabWidget(this);
  cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
  cxSheetReport = new QWidget;
  cxSheetReport->setObjectName(QStringLiteral("cxSheetReport"));
  cxSheetComments = new QWidget;
  cxSheetComments->setObjectName(QStringLiteral("cxSheetComments"));
  cxPageControl1->addTab(cxSheetReport, QStringLiteral("Report"));
  cxPageControl1->addTab(cxSheetComments, QStringLiteral("Comments"));
  cxPageControl1->setCurrentWidget(cxSheetReport);

  // "Report": the document over the row of flags and status.
  auto* reportLayout = new QVBoxLayout(cxSheetReport);
  reportLayout->setContentsMargins(0, 0, 0, 0);
  reportLayout->setSpacing(0);
  dxPDFViewer1 = new TPdfPageView(cxSheetReport);
  dxPDFViewer1->setAccessibleName(QStringLiteral("Report document"));
  // A report opens as wide as the sheet.
  dxPDFViewer1->FitWidth();
  dxPDFViewer1->setObjectName(QStringLiteral("dxPDFViewer1"));
  reportLayout->addWidget(dxPDFViewer1, 1);

  PanelChecks = new QWidget(cxSheetReport);
  PanelChecks->setObjectName(QStringLiteral("PanelChecks"));
  chkRemoveOverdue = new QCheckBox(QStringLiteral("Remove from Overdue List"), PanelChecks);
  chkRemoveOverdue->setObjectName(QStringLiteral("chkRemoveOverdue"));
  chkActionsReminder = new QCheckBox(QStringLiteral("Remove Actions Reminder"), PanelChecks);
  chkActionsReminder->setObjectName(QStringLiteral("chkActionsReminder"));
  lblStatus = new QLabel(QStringLiteral("&Status:"), PanelChecks);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  cmboStatus = new QComboBox(PanelChecks);
  cmboStatus->setObjectName(QStringLiteral("cmboStatus"));
  cmboStatus->addItems(StatusItems());
  // Adding items to an empty combo selects the first one, so the selection is taken back until a
  // report brings its status.
  cmboStatus->setCurrentIndex(-1);
  lblStatus->setBuddy(cmboStatus);
  // The panel has no layout, so its children are sized by hand. These widths are what PlaceChecks
  // later works with.
  chkRemoveOverdue->adjustSize();
  chkActionsReminder->adjustSize();
  lblStatus->adjustSize();
  cmboStatus->resize(std::max(cmboStatus->sizeHint().width(), 160), cmboStatus->sizeHint().height());
  const int rowHeight = std::max({chkRemoveOverdue->height(), cmboStatus->height(), lblStatus->height()});
  // Leaves 6 above and below the tallest control. With a tallest control of 24 the panel is 36
  // high, and a label of 16 goes to (36 - 16) / 2 = 10. The height is fixed, so the vertical
  // positions set here stay right; the horizontal ones come with the panel's resize events.
  PanelChecks->setFixedHeight(rowHeight + 12);
  for (QWidget* w : std::initializer_list<QWidget*>{chkRemoveOverdue, chkActionsReminder, lblStatus, cmboStatus})
    w->move(w->x(), (PanelChecks->height() - w->height()) / 2);
  PanelChecks->installEventFilter(this);
  reportLayout->addWidget(PanelChecks);

  // The clicked and activated signals come from the user's own action, not from setChecked or
  // setCurrentIndex. Loading a report or putting a refused value back therefore sends nothing to
  // the service; toggled or currentIndexChanged would.
  connect(chkRemoveOverdue, &QCheckBox::clicked, this, [this] { chkRemoveOverdueClick(); });
  connect(chkActionsReminder, &QCheckBox::clicked, this, [this] { chkActionsReminderClick(); });
  connect(cmboStatus, &QComboBox::activated, this, [this] { cmboStatusChange(); });

  // "Comments": the grid of the report's comments, its columns made here.
  auto* commentsLayout = new QVBoxLayout(cxSheetComments);
  commentsLayout->setContentsMargins(0, 0, 0, 0);
  cxGrid1 = new TcxKavlinGrid(cxSheetComments);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->SetLookAndFeel(Session.Configuration.GridConfig.LookAndFeel);
  TcxKavlinGridLevel* level = cxGrid1->AddLevel("cxGrid1Level1");
  TDesignedTableView design;
  design.Name = "cxGrid1TableView1";
  design.MultiSelect = false;
  design.Grouping = false;
  design.CellAutoHeight = true;
  design.ColumnAutoWidth = true;
  design.GridLines = TGridLines::glNone;
  // The view is handed back in GridComments, so this must come before the lines below that use it.
  ConvertToKavlinGridView(cxGrid1, level, design, GridComments, &Session.GridStyles.GroupNodeStyle);
  GridCommentsSource = new TKavlinJsonDataSource();
  GridCommentsSource->SetKeyPath("commentGuid");
  GridCommentsSource->SetDebugName("cxGrid1TableView1");
  GridComments->SetDataSource(GridCommentsSource);
  // The source is made with a plain new and the destructor of this class does not delete it, so
  // the view is told to free it.
  GridComments->SetFreeDataSourceOnDestroy(true);
  GridComments->SetKeyFields("commentGuid");
  Session.GridHelper.SetCommonEvents(*GridComments);
  GridComments->BeginUpdate();
  struct TCommentColumn {
    const char* Caption;
    const char* Binding;
    TFieldType Type;
    bool Visible;
    int Width;
  };
  // Each row's binding is the field name in the comment records and also the end of the column's
  // name, as in "col_commentDate". The id column is hidden and kept out of customization too; it
  // is bound to the view's key field.
  for (const TCommentColumn& def : {TCommentColumn{"Comment Date", "commentDate", TFieldType::ftDateTime, true, 45},
                                    TCommentColumn{"Comment By", "commentBy", TFieldType::ftString, true, 45},
                                    TCommentColumn{"Comment", "comment", TFieldType::ftString, true, 0},
                                    TCommentColumn{"Comment Id", "commentGuid", TFieldType::ftString, false, 0}}) {
    TcxKavlinGridColumn& c = GridComments->CreateColumn();
    c.Name = std::string("col_") + def.Binding;
    c.Caption = def.Caption;
    c.SetBinding(std::make_unique<TKavlinJsonBinding>(def.Binding, def.Type));
    c.ValueType = def.Type == TFieldType::ftDateTime ? TValueType::vtDateTime : TValueType::vtString;
    c.Visible = def.Visible;
    c.VisibleForCustomization = def.Visible;
    c.Width = def.Width;
    if (def.Type == TFieldType::ftDateTime) {
      c.Editor = TEditorKind::ekDate;
      c.ShowTime = true;
    } else {
      c.Editor = std::string(def.Binding) == "comment" ? TEditorKind::ekMemo : TEditorKind::ekText;
      // Only the date column keeps its sorting.
      c.Sorting = false;
    }
    c.Grouping = false;
  }
  // Newest comments come first. The column is dereferenced without a test, so the table above must
  // keep its "commentDate" row.
  GridComments->SetColumnSortOrder(*GridComments->GetColumnByBinding("commentDate"), TSortOrder::soDescending);
  GridComments->EndUpdate();
  commentsLayout->addWidget(cxGrid1, 1);
  FrameLayout()->addWidget(cxPageControl1, 1);

  // The bars.
  dxBarManager1 = new TBarManager(this);
  dxBarManager1->setObjectName(QStringLiteral("dxBarManager1"));
  BarPdfActions = dxBarManager1->AddToolbar(QStringLiteral("BarPdfActions"), QStringLiteral("PDF Actions"));
  BarReportActions = dxBarManager1->AddToolbar(QStringLiteral("BarReportActions"), QStringLiteral("Report Actions"));
  BuildPdfActions();
  mnu_SaveToFile = NewAction("mnu_SaveToFile", QStringLiteral("Save To File"), "");
  mnu_EMailTo = NewAction("mnu_EMailTo", QStringLiteral("E-Mail To"), "");
  mnu_AssetHistory = NewAction("mnu_AssetHistory", QStringLiteral("Asset History"), "dates");
  mnu_CommentAdd = NewAction("mnu_CommentAdd", QStringLiteral("Add Comment"), "");
  BarReportActions->AddItem(mnu_SaveToFile, true);
  BarReportActions->AddItem(mnu_EMailTo, true);
  BarReportActions->AddItem(mnu_AssetHistory, true, true);
  BarReportActions->AddItem(mnu_CommentAdd, true, true);
  connect(mnu_SaveToFile, &QAction::triggered, this, [this] { mnu_SaveToFileClick(); });
  connect(mnu_EMailTo, &QAction::triggered, this, [this] { mnu_EMailToClick(); });
  connect(mnu_AssetHistory, &QAction::triggered, this, [this] { mnu_AssetHistoryClick(); });
  connect(mnu_CommentAdd, &QAction::triggered, this, [this] { mnu_CommentAddClick(); });
  ShowDocument();
}

TReportDisplayPdf::~TReportDisplayPdf() = default;

// The action is a child of the screen and goes with it. The caption also serves as tooltip and
// status tip; an empty Icon gives an action without a picture.
QAction* TReportDisplayPdf::NewAction(const char* Name, const QString& Caption, const char* Icon) {
  auto* action = new QAction(DisplayIcon(Icon), Caption, this);
  action->setObjectName(QLatin1String(Name));
  action->setToolTip(Caption);
  action->setStatusTip(Caption);
  return action;
}

// Needs the viewer and BarPdfActions, so the constructor calls it after making both.
void TReportDisplayPdf::BuildPdfActions() {
  // The view's own actions: find; the tools; navigation and rotation; zoom.
  PdfActions = new TPdfViewActions(dxPDFViewer1, this);
  TPdfViewActions& a = *PdfActions;
  BarPdfActions->AddItem(a.actFind, true);
  BarPdfActions->AddItem(a.actSelectTool, false, true);
  BarPdfActions->AddItem(a.actHandTool);
  BarPdfActions->AddItem(a.actSelectAll);
  BarPdfActions->AddItem(a.mnuNavigation->menuAction(), false, true, a.mnuNavigation);
  BarPdfActions->AddItem(a.mnuRotateView->menuAction(), false, false, a.mnuRotateView);
  BarPdfActions->AddItem(a.actZoomOut, false, true);
  BarPdfActions->AddItem(a.actZoomIn);
  BarPdfActions->AddItem(a.mnuZoom->menuAction(), false, false, a.mnuZoom);
}

// ---- the navigation operations ----

void TReportDisplayPdf::Hide() {
  // The bytes stay: the viewer still shows them, and saving or mailing after Back and
  // Forward must give the same document.
  TBrindorScreenBase::Hide();
}

void TReportDisplayPdf::MergeToolbars() {
  MenuTracker->MergeBars(dxBarManager1, Session.MainFrame.MainBarManager(), Session.MainFrame.MainRibbon(),
                         QStringLiteral("Insp. Report"), QString());
}

// The filter only looks on: the event still goes to the base class, and the panel then handles its
// own resize as usual.
bool TReportDisplayPdf::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == PanelChecks && Event->type() == QEvent::Resize) PanelChecksResize();
  return TBrindorScreenBase::eventFilter(Watched, Event);
}

// Moves the controls sideways only; their vertical positions were settled in the constructor.
void TReportDisplayPdf::PanelChecksResize() {
  const TChecksPlacement p = PlaceChecks(PanelChecks->width(), chkRemoveOverdue->width(), chkActionsReminder->width(),
                                         lblStatus->width(), cmboStatus->width());
  chkRemoveOverdue->move(p.RemoveOverdue, chkRemoveOverdue->y());
  chkActionsReminder->move(p.ActionsReminder, chkActionsReminder->y());
  lblStatus->move(p.Status, lblStatus->y());
  cmboStatus->move(p.StatusCombo, cmboStatus->y());
}

// ---- loading ----

void TReportDisplayPdf::SetReportId(const std::string& Value) {
  // The old document goes before the call. If the call brings no report, ShowDocument finds no
  // bytes and clears the viewer, and the previous report cannot be saved or mailed under the new
  // id.
  PdfCache.reset();
  ReportGuid = Value;
  // This update stays open across the request and is closed by EndCommentsUpdate in OnComplete, so
  // the emptying and refilling form one change to the grid.
  GridComments->BeginUpdate();
  GridComments->Empty();
  // While this is set, the flag and status handlers return at once, so a click during loading is
  // not sent as a change.
  DataLoading = true;
  Session.AppInfo.ShowQueryCursor();
  auto request = Session.WebApi.CreateApiCall(1, "display", "GetRenderedReport", rtGet);
  request->SetRequestParam("reportGuid", Value);
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) {
    if (!reply || !reply->is_object()) return;
    // The fStored values keep what the service holds, apart from what the controls show. They are
    // what a refused change is put back to.
    fStoredOverdue = Json::Bool(*reply, "ignoreOverdue");
    fStoredActions = Json::Bool(*reply, "actionsComplete");
    fStoredStatus = StatusIndex(Json::Str(*reply, "assetStatus"));
    chkRemoveOverdue->setChecked(fStoredOverdue);
    chkActionsReminder->setChecked(fStoredActions);
    cmboStatus->setCurrentIndex(fStoredStatus);
    // An empty or unreadable "pdfData" is no report to show, save or mail.
    std::optional<std::string> pdf = Base64ToStream(Json::Str(*reply, "pdfData"));
    if (pdf && !pdf->empty()) PdfCache = std::move(*pdf);
    GridCommentsSource->SetData(*reply, "commentsList");
  };
  // Closes what was opened before the call: the grid update, the cursor and DataLoading. It stands
  // apart from the success handler because that one returns early on a reply that is no object.
  // ShowDocument reads the cache the success handler fills, so it belongs here, after it.
  request->OnComplete = [this](THttpDataRequest&) {
    EndCommentsUpdate();
    ShowDocument();
    Session.AppInfo.ShowDefaultCursor();
    DataLoading = false;
  };
  request->CallApi();
}

// Expects a BeginUpdate still open on GridComments, as both SetReportId and mnu_CommentAddClick
// leave it. Moving to the first row puts the focus on the newest comment, given the descending
// date order; with no rows there is nothing to collapse or focus.
void TReportDisplayPdf::EndCommentsUpdate() {
  GridComments->EndUpdate();
  if (GridComments->RecordCount() > 0) {
    GridComments->FullCollapse();
    GridComments->GotoFirst();
  }
  GridComments->UpdateActiveBindings();
}

void TReportDisplayPdf::ShowDocument() {
  if (!PdfCache) {
    dxPDFViewer1->Clear();
    return;
  }
  // QByteArray copies the bytes, so the viewer's data does not depend on PdfCache staying in
  // place.
  dxPDFViewer1->LoadFromBytes(QByteArray(PdfCache->data(), static_cast<qsizetype>(PdfCache->size())));
}

// ---- flags and status ----

bool TReportDisplayPdf::SendChange(const char* Function, const TJson& Value) {
  // Becomes true when the success handler runs; what the reply contains is not looked at. The
  // handler holds this local by reference, so the call must be finished when CallApi returns.
  // Making it asynchronous would need another way to hand the result back.
  bool taken = false;
  Session.AppInfo.ShowQueryCursor();
  auto request = Session.WebApi.CreateApiCall(1, "display", Function, rtPatch);
  request->SetRequestParam("reportGuid", ReportGuid);
  request->SetRequestParam("value", Value);
  request->OnSuccessInline = [&taken](THttpDataRequest&, TJson*) { taken = true; };
  request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
  return taken;
}

void TReportDisplayPdf::chkRemoveOverdueClick() {
  if (DataLoading) return;
  // The box has already changed when clicked arrives, so this is the value the user wants, not the
  // one held so far.
  const bool value = chkRemoveOverdue->isChecked();
  if (SendChange("SetRemoveOverdueFlag", value)) {
    fStoredOverdue = value;
    // Announced after the service has accepted the value, so listening screens that load again
    // find it there.
    Session.WindowManager.FieldChanged({kIgnoreOverdue});
  } else {
    // Refused: the box shows what the service still holds.
    chkRemoveOverdue->setChecked(fStoredOverdue);
  }
}

// Works as chkRemoveOverdueClick does, with its own flag, stored value and field name.
void TReportDisplayPdf::chkActionsReminderClick() {
  if (DataLoading) return;
  const bool value = chkActionsReminder->isChecked();
  if (SendChange("SetActionsCompleteFlag", value)) {
    fStoredActions = value;
    Session.WindowManager.FieldChanged({kActionsComplete});
  } else {
    chkActionsReminder->setChecked(fStoredActions);
  }
}

void TReportDisplayPdf::cmboStatusChange() {
  if (DataLoading) return;
  const int index = cmboStatus->currentIndex();
  // Choosing the item already held is no change.
  if (index < 0 || index == fStoredStatus) return;
  // The text is sent, not the index. With "Scrapped" (4) held, choosing it again stops above,
  // while choosing the empty item 0 sends an empty text.
  if (SendChange("SetStatusValue", FromQ(cmboStatus->currentText()))) {
    fStoredStatus = index;
    Session.WindowManager.FieldChanged({kAssetStatus});
  } else {
    // The stored index may be -1 for a status not in the list; the combo then goes back to no
    // selection.
    cmboStatus->setCurrentIndex(fStoredStatus);
  }
}

// ---- report actions ----

const std::string* TReportDisplayPdf::ReportBytes(const char* What) {
  // Points into PdfCache, so it is good until the next SetReportId and must not be kept. Without a
  // report the user is told so, What ending the sentence ("save" gives "There is no report to
  // save."), and callers simply return on null.
  if (PdfCache) return &*PdfCache;
  Session.Messages.ShowMessage(std::string("There is no report to ") + What + ".", "Insp. Report",
                               MB_OK | MB_ICONINFORMATION);
  return nullptr;
}

void TReportDisplayPdf::mnu_SaveToFileClick() {
  // InClickEvent is shared by saving, mailing and adding a comment. Their dialogs run an event
  // loop of their own, in which a second click could otherwise start another of these commands.
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered()) return;
  const std::string* bytes = ReportBytes("save");
  if (!bytes) return;
  QFileDialog dialog(this, QStringLiteral("Save Report As...."));
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Added when the typed name has no suffix: "pump" becomes "pump.pdf".
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setNameFilters({QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("All Files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString name = dialog.selectedFiles().constFirst();
  QFile file(name);
  // A short write counts as a failure, and so does a failed flush: QFile buffers its writes, so a
  // full disk may show up only there.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes->data(), static_cast<qint64>(bytes->size())) != static_cast<qint64>(bytes->size()) ||
      !file.flush()) {
    Session.Messages.ShowMessage("The report could not be saved as \"" + FromQ(name) + "\": " +
                                     FromQ(file.errorString()),
                                 "File Error", MB_OK | MB_ICONERROR);
  }
}

void TReportDisplayPdf::mnu_EMailToClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered()) return;
  const std::string* bytes = ReportBytes("e-mail");
  if (!bytes) return;
  // Every mail system of the settings goes through the desktop's mail program. The mail
  // program reads the attachment later, so each mail gets a folder of its own and a second
  // mail never replaces the first one's file.
  std::string folder;
  try {
    // mkdtemp needs the six X at the very end. It replaces them in this same string, which must
    // therefore be writable and afterwards holds the name of the folder created.
    folder = Session.AppInfo.TempPath() + "mail-XXXXXX";
  } catch (const std::exception& e) {
    Session.Messages.ShowMessage(e.what(), "File Error", MB_OK | MB_ICONERROR);
    return;
  }
  if (!::mkdtemp(folder.data())) {
    // Read at once, because later calls may overwrite errno.
    const int code = errno;
    Session.Messages.ShowFormattedMessage("Win32 Error: %d  Details: %s",
                                          {int64_t{code}, std::string(std::strerror(code))}, "File Error",
                                          MB_OK | MB_ICONINFORMATION);
    return;
  }
  EMailStreamAsFile(Session.Mail, Session.Messages, folder + "/", *bytes, "Report.pdf", "");
}

void TReportDisplayPdf::mnu_AssetHistoryClick() { Session.WindowManager.LoadScreen(Screen_History, ReportGuid); }

void TReportDisplayPdf::mnu_CommentAddClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered()) return;
  TCommentDialog dialog(Session.Messages);
  Session.AppInfo.CenterToMainForm(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  // Set by reference from the success handler, on the same terms as in SendChange.
  bool taken = false;
  Session.AppInfo.ShowQueryCursor();
  auto request = Session.WebApi.CreateApiCall(1, "display", "CommentAppend", rtPut);
  request->SetRequestParam("reportGuid", ReportGuid);
  request->SetRequestParam("commentText", FromQ(dialog.memoComments->toPlainText()));
  request->OnSuccessInline = [this, &taken](THttpDataRequest&, TJson* reply) {
    taken = true;
    // The list arrives as the text of "data"; text that is no list gives no rows.
    TJson list = TJson::array();
    // The reply is decoded twice: "data" is a string whose content is itself JSON, such as
    // "[{...}]", and not an array inside the reply.
    if (reply && reply->is_object())
      if (auto parsed = Json::TryParse(Json::Str(*reply, "data")); parsed && parsed->is_array()) list = std::move(*parsed);
    // SetData looks a list up by name inside an object, so the bare array is wrapped. The name
    // "commentList" matters only between these lines; the list in a loaded report comes under
    // "commentsList".
    TJson holder = TJson::object();
    holder["commentList"] = std::move(list);
    // Opens the update that EndCommentsUpdate closes, so the new rows replace the old ones in one
    // step.
    GridComments->BeginUpdate();
    GridCommentsSource->SetData(holder, "commentList");
    EndCommentsUpdate();
  };
  request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
  // A failed call leaves the comments shown as they were.
  if (taken) Session.WindowManager.FieldChanged({kUserComments});
}

// ---- printing ----

bool TReportDisplayPdf::PrintReport(QPagedPaintDevice& Device, QString* Error) {
  TReportPrintJob job(Session.GridHelper);
  // The document is passed only when there are bytes and the viewer holds a document from them;
  // otherwise the job gets null and has the comments alone. It is the viewer's own document, so it
  // must stay loaded until Print returns.
  job.Document = PdfCache && dxPDFViewer1->HasDocument() ? dxPDFViewer1->Document() : nullptr;
  job.Comments = GridComments;
  job.PageLayout = fPageLayout;
  return job.Print(Device, Error);
}

// The printer is made afresh for each command; what carries over from one to the next is
// fPageLayout.
void TReportDisplayPdf::PrintComposition(TPrintKind Kind) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(fPageLayout);
  printer.setDocName(QStringLiteral("PDF Display"));
  QString error;
  switch (Kind) {
    case TPrintKind::Print: {
      QPrintDialog dialog(&printer, this);
      // PrintReport hands no page range to the job, so the dialog does not offer one.
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
      if (dialog.exec() != QDialog::Accepted) return;
      if (!PrintReport(printer, &error))
        Session.Messages.ShowMessage(FromQ(error), "Print Error", MB_OK | MB_ICONERROR);
      break;
    }
    case TPrintKind::Preview: {
      QPrintPreviewDialog dialog(&printer, this);
      // The preview asks for painting again whenever its settings change, so PrintReport must be
      // repeatable and leave the screen's state alone. It paints on the printer handed in.
      connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintReport(*p); });
      dialog.exec();
      break;
    }
    case TPrintKind::PageSetup: {
      TPageSetupDialog dialog(fPageLayout, this);
      // Cancelling keeps the former layout. An accepted one applies to the prints and previews
      // that follow.
      if (dialog.exec() == QDialog::Accepted) fPageLayout = dialog.PageLayout();
      break;
    }
  }
}

void TReportDisplayPdf::ScreenMessage(TMessageEvent& Message) {
  switch (Message.Message) {
    case UM_PRINT: PrintComposition(TPrintKind::Print); break;
    case UM_PRINTPREVIEW: PrintComposition(TPrintKind::Preview); break;
    case UM_PAGESETUP: PrintComposition(TPrintKind::PageSetup); break;
    default: TBrindorScreenBase::ScreenMessage(Message); break;
  }
}

// ---- silent print ----

bool TReportDisplayPdf::SilentPrint(const std::string& PDFStream, QPrinter& Printer, QString* Error) {
  // Margins the printer cannot print on move inside what it can.
  const QPageLayout layout = Printer.pageLayout();
  // Each side takes the larger of the wanted and the smallest possible margin. With minimums of 4
  // all round, margins of 0, 10, 0 and 10 become 4, 10, 4 and 10. Both sets are in the layout's
  // own units, which is why those units go along to setPageMargins.
  const QMarginsF minimum = layout.minimumMargins();
  const QMarginsF margins = layout.margins();
  const QMarginsF inside(std::max(margins.left(), minimum.left()), std::max(margins.top(), minimum.top()),
                         std::max(margins.right(), minimum.right()), std::max(margins.bottom(), minimum.bottom()));
  if (inside != margins) Printer.setPageMargins(inside, layout.units());
  return PrintPdfSilently(PDFStream, Printer, Error);
}

// PrinterIndex counts from 0 in the list of printers as it stands at the time of the call, so the
// same number may mean another printer once one is added or removed. With two printers, 0 and 1
// are valid and 2 is refused.
bool TReportDisplayPdf::SilentPrint(const std::string& PDFStream, int PrinterIndex) {
  const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
  QString error;
  if (PrinterIndex < 0 || PrinterIndex >= printers.size()) {
    error = QStringLiteral("There is no printer number %1: %2 printer(s) are installed.")
                .arg(PrinterIndex)
                .arg(printers.size());
  } else {
    QPrinter printer(printers.at(PrinterIndex), QPrinter::HighResolution);
    // Success leaves here. A failed print and a bad index both fall through to the one message
    // below, each having put its text into error.
    if (SilentPrint(PDFStream, printer, &error)) return true;
  }
  Session.Messages.ShowMessage(FromQ(error), "Print Error", MB_OK | MB_ICONERROR);
  return false;
}
