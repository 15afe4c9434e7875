/*
 * Shows the history of an asset in a grid, with the asset's details above it and its attached
 * documents below. SetReportId stores the key, OpenQueries starts the load, DataParams puts the
 * key on the request, and DataRead spreads the reply over the labels and the document list. The
 * reply also supplies KavlinGuid, which deleting and uploading send to name the asset, so both
 * refuse to start while it is empty. Documents are opened from the list as links or through a
 * download. Dropped files pass from the drop event to a queued call, then through a dialog for
 * each file to the upload.
 */
#include "fam_AssetHistory.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "cls_JsonHelpers.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "cls_ShellOpen.h"
#include "cls_TembraAppInfo.h"
#include "dlg_DocLink.h"
#include "dlg_DownloadDocument.h"
#include "dm_WebApiModule.h"
#include "iface_BrindorMainFrame.h"
#include "iface_MessageService.h"

namespace {

// The single entry in Lists is what index 0 means in the constructor's ListView, ListSource and
// ListPopup calls.
TReportListScreenDescriptor HistoryDescriptor() {
  TReportListScreenDescriptor d;
  d.ClearSortReselectsFocusedRow = true;
  d.Caption = "Asset History";
  d.Module = "history";
  d.DataFunction = "HistoryData";
  d.EmptyViews = true;
  d.Lists = {{"cxGrid1Level1", QString(), "cxGrid1TableView1", "gridHistory", "reportHistory", "reportGuid",
              "GridPopupMenu"}};
  return d;
}

// The limit applies to the text before the dots, so a shortened description is 73 characters long.
constexpr size_t kDescriptionChars = 70;
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;

// Restores the default cursor when it goes, whichever way the handler is left.
class TDefaultCursorOnExit {
 public:
  // Keeps a reference, so the application info object must outlive the guard. Guards may nest:
  // UploadDocument has its own inside the one in WMDropFiles, and the default cursor is then
  // simply set twice.
  explicit TDefaultCursorOnExit(TTembraAppInfo& AppInfo) : fAppInfo(AppInfo) {}
  ~TDefaultCursorOnExit() { fAppInfo.ShowDefaultCursor(); }
  TDefaultCursorOnExit(const TDefaultCursorOnExit&) = delete;
  TDefaultCursorOnExit& operator=(const TDefaultCursorOnExit&) = delete;

 private:
  TTembraAppInfo& fAppInfo;
};

// Switches units at exactly 1 MB: 1048575 gives "1048575 bytes", 1048576 gives "1.0 MB" and
// 1572864 gives "1.5 MB". Dividing by floating-point values keeps the decimal that integer
// division would drop.
std::string SizeText(int64_t Bytes) {
  if (Bytes >= 1024 * 1024) return QString::number(Bytes / (1024.0 * 1024.0), 'f', 1).toStdString() + " MB";
  return std::to_string(Bytes) + " bytes";
}

}  // namespace

// ---- TFileInfo, TDocumentItem ----

TJson TFileInfo::ToJson() const {
  return {{"DocGuid", DocGuid}, {"IsLink", IsLink}, {"FileUnc", FileUnc}, {"FileSize", FileSize}};
}

// The item is built without a parent list, so it belongs to its creator until addItem hands it to
// the list widget. UserType is the first type value Qt leaves to applications.
TDocumentItem::TDocumentItem(const QIcon& Icon, const QString& Caption, TFileInfo AInfo)
    : QListWidgetItem(Icon, Caption, nullptr, QListWidgetItem::UserType), Info(std::move(AInfo)) {}

// ---- TAssetHistory ----

std::string TAssetHistory::ShortDescription(const std::string& Text) {
  // Counted in characters: a cut inside a character would leave broken UTF-8.
  const std::u32string chars = ToQ(Text).toStdU32String();
  // A text of exactly 70 characters is returned untouched; one of 71 loses its last character and
  // gains the dots.
  if (chars.size() <= kDescriptionChars) return Text;
  return FromQ(QString::fromStdU32String(chars.substr(0, kDescriptionChars))) + "...";
}

// Searches for the last dot or path separator together, so that a dot in a folder name does not
// count. "/plans.v2/readme" stops at the slash and gives an empty result, while
// "/plans/site.tar.gz" gives ".gz". The dot is part of the result, which GetFileIconIndex relies
// on when it builds a file name.
std::string TAssetHistory::ExtractFileExt(const std::string& FileName) {
  const size_t cut = FileName.find_last_of(".\\/:");
  if (cut == std::string::npos || FileName[cut] != '.') return {};
  return FileName.substr(cut);
}

TAssetHistory::TAssetHistory(TSessionContext& ASession, QWidget* AOwner)
    : TReportListScreen(ASession, HistoryDescriptor(), AOwner) {
  setObjectName(QStringLiteral("TAssetHistory"));
  BMScreen->setObjectName(QStringLiteral("BMHistory"));
  DataView = ListView(0);
  GridDataSource = ListSource(0);
  // The grid offers its commands on the ribbon only.
  DataView->PopupMenu = nullptr;
  ListPopup(0)->setObjectName(QStringLiteral("GridPopupMenu"));
  // No "Asset History" on the history itself.
  std::vector<TBarItem> items;
  // The bar's items are copied without the unwanted one and set back as a whole. Hiding the action
  // further down covers other places that may show it.
  for (const TBarItem& item : BarReportActions->Items())
    if (item.Action != mnu_AssetHistory) items.push_back(item);
  BarReportActions->SetItems(std::move(items));
  mnu_AssetHistory->setVisible(false);

  // The header.
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(137);
  Bevel1 = new QFrame(Panel1);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::StyledPanel);
  auto* fields = new QGridLayout(Bevel1);
  // Each caption is paired with the address of the member that receives its value label, so the
  // loop can fill the members in.
  const std::pair<const char*, QLabel**> pairs[] = {
      {"Registration No.", &RegNo}, {"Description", &Description},   {"Company", &Company},
      {"Works", &Works},            {"Plant / Block", &PlantBlock}, {"Unit / Block", &UnitBlock},
      {"Location", &Location}};
  // Runs parallel to the pairs above and is indexed by the same row counter. A field added,
  // removed or moved in one array needs the same change in the other, or labels get the wrong
  // object names and the index can run past the end.
  const char* const names[] = {"RegNo", "Description", "Company", "Works", "PlantBlock", "UnitBlock", "Location"};
  int row = 0;
  for (const auto& [caption, value] : pairs) {
    auto* label = new QLabel(QLatin1String(caption), Bevel1);
    label->setObjectName(QStringLiteral("lbl%1").arg(QLatin1String(names[row])));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    *value = new QLabel(Bevel1);
    (*value)->setObjectName(QLatin1String(names[row]));
    // Service text shown as it is: "&" stays "&", markup stays text.
    (*value)->setTextFormat(Qt::PlainText);
    (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (*value)->setAccessibleName(QLatin1String(caption));
    label->setBuddy(*value);
    fields->addWidget(label, row, 0);
    fields->addWidget(*value, row, 1);
    ++row;
  }
  fields->setColumnStretch(1, 1);
  fields->setVerticalSpacing(1);
  // The frame is in no layout, so this is only a starting position. The event filter installed
  // next resizes it with the panel.
  Bevel1->move(10, 4);
  Panel1->installEventFilter(this);

  // The documents.
  DocumentList = new QListWidget(this);
  DocumentList->setObjectName(QStringLiteral("DocumentList"));
  DocumentList->setAccessibleName(QStringLiteral("Documents"));
  DocumentList->setMinimumHeight(50);
  DocumentList->setSelectionMode(QAbstractItemView::SingleSelection);
  DocumentList->setContextMenuPolicy(Qt::CustomContextMenu);
  DisplayStyle = new QMenu(this);
  DisplayStyle->setObjectName(QStringLiteral("DisplayStyle"));
  LargeIcons1 = DisplayStyle->addAction(QStringLiteral("&Large Icons"));
  LargeIcons1->setObjectName(QStringLiteral("LargeIcons1"));
  LargeIcons1->setCheckable(true);
  SmallIcons1 = DisplayStyle->addAction(QStringLiteral("&Small Icons"));
  SmallIcons1->setObjectName(QStringLiteral("SmallIcons1"));
  SmallIcons1->setCheckable(true);
  DisplayStyle->addSeparator();
  DeleteDocument1 = DisplayStyle->addAction(QStringLiteral("&Delete Document"));
  DeleteDocument1->setObjectName(QStringLiteral("DeleteDocument1"));
  connect(LargeIcons1, &QAction::triggered, this, [this] { LargeIcons1Click(); });
  connect(SmallIcons1, &QAction::triggered, this, [this] { SmallIcons1Click(); });
  connect(DeleteDocument1, &QAction::triggered, this, [this] { DeleteDocument1Click(); });
  connect(DocumentList, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { DisplayStyle->popup(DocumentList->viewport()->mapToGlobal(at)); });
  connect(DocumentList, &QListWidget::itemActivated, this, [this] { DocumentListDblClick(); });
  // Sets the starting view through the same code as the menu command. It has to follow the
  // creation of both actions, because it also sets their check marks.
  LargeIcons1Click();

  // Header, then below a splitter the grid, and below a second splitter the documents.
  FrameLayout()->removeWidget(cxGrid1);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  Panel2 = new QSplitter(Qt::Vertical, Splitter1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setChildrenCollapsible(false);
  // Panel2 already has Splitter1 as its parent. Adding the header first and Panel2 after it fixes
  // the order, which the stretch factors below depend on: index 0 is the header and index 1 the
  // rest.
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(Panel2);
  Panel2->addWidget(cxGrid1);
  Panel2->addWidget(DocumentList);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // Extra height goes to the grid, while the documents keep theirs until the user drags the
  // splitter.
  Panel2->setStretchFactor(0, 1);
  Panel2->setStretchFactor(1, 0);
  Panel2->setSizes({400, 116});
  FrameLayout()->addWidget(Splitter1, 1);

  // Comes last, when the widgets, splitters and connections that a reply could touch are in place.
  ConfigGetFromServer();
}

// Empties the list while its widget still exists; the widget itself is a child of the screen and
// goes later, with the base class.
TAssetHistory::~TAssetHistory() { ClearDocumentList(); }

// ---- the screen's operations ----

void TAssetHistory::Show() {
  // The flag repeats what setAcceptDrops says because the drag handlers test it themselves. Show
  // and Hide must change the two together.
  fAcceptingDrops = true;
  setAcceptDrops(true);
  TReportListScreen::Show();
}

void TAssetHistory::Hide() {
  fAcceptingDrops = false;
  setAcceptDrops(false);
  TReportListScreen::Hide();
}

void TAssetHistory::MergeToolbars() {
  MenuTracker->MergeBars(BMScreen, Session.MainFrame.MainBarManager(), Session.MainFrame.MainRibbon(),
                         QStringLiteral("History"), QString());
}

// Only stores the key. Nothing is fetched until OpenQueries, so the key has to be set before that
// call.
void TAssetHistory::SetReportId(const std::string& Value) { ReportGuid = Value; }

void TAssetHistory::OpenQueries() { LoadData(); }

void TAssetHistory::FieldChanged(const std::vector<std::string>& Names) { TBrindorScreenBase::FieldChanged(Names); }

void TAssetHistory::DataParams(THttpDataRequest& Request) { Request.SetRequestParam("reportGuid", ReportGuid); }

void TAssetHistory::DataRead(const TJson& Reply) {
  // Stands in when the reply has no asset object. The labels and KavlinGuid are then still
  // overwritten, so details of a previously loaded asset do not stay on screen beside another
  // report's data.
  const TJson empty = TJson::object();
  const TJson* info = Json::Obj(Reply, "assetInfo");
  const TJson& asset = info ? *info : empty;
  RegNo->setText(ToQ(Json::Str(asset, "registrationNo")));
  Description->setText(ToQ(ShortDescription(Json::Str(asset, "description"))));
  Company->setText(ToQ(Json::Str(asset, "company")));
  Works->setText(ToQ(Json::Str(asset, "works")));
  PlantBlock->setText(ToQ(Json::Str(asset, "plantBlock")));
  UnitBlock->setText(ToQ(Json::Str(asset, "unitBlock")));
  Location->setText(ToQ(Json::Str(asset, "location")));
  // The asset's own key, distinct from the ReportGuid that was asked for. Deleting and uploading
  // use this one.
  KavlinGuid = Json::Str(asset, "assetGuid");
  FillDocumentList(Json::Arr(Reply, "attachedDocuments"));
}

void TAssetHistory::Panel1Resize() {
  // Leaves 10 pixels at each side and 4 above and below: a panel 600 wide and 137 high gives a
  // frame of 580 by 129. The lower bound of 0 covers a panel narrower than 20 pixels, as can
  // happen before the first layout.
  Bevel1->setGeometry(10, 4, std::max(0, Panel1->contentsRect().width() - 20), Panel1->height() - 8);
}

bool TAssetHistory::eventFilter(QObject* Watched, QEvent* Event) {
  // The resize is only observed. The event still goes on to the base class, whose answer decides
  // whether it is consumed.
  if (Watched == Panel1 && Event->type() == QEvent::Resize) Panel1Resize();
  return TReportListScreen::eventFilter(Watched, Event);
}

// ---- the document list ----

int32_t TAssetHistory::GetFileIconIndex(const std::string& Extension) {
  // Lower case makes ".PDF" and ".pdf" share one cache entry. An empty extension is a valid key
  // too and is cached like the others.
  const std::string key = FromQ(ToQ(Extension).toLower());
  const auto found = fIconIndex.find(key);
  if (found != fIconIndex.end()) return found->second;
  // The icon of the file type the extension names; the file need not exist.
  static const QMimeDatabase mimes;
  // For ".pdf" the name looked up is "file.pdf". Matching by extension alone keeps the lookup from
  // opening a file of that name.
  const QMimeType type = key.empty() ? QMimeType() : mimes.mimeTypeForFile(ToQ("file" + key), QMimeDatabase::MatchExtension);
  QIcon icon;
  // The default type means that the extension was not recognised, so it is treated like no type.
  // The icon is then sought by specific name, by generic name, and at last as the plain file icon.
  if (type.isValid() && !type.isDefault()) {
    icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  }
  if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
  // Taken before the icon is appended, so the old size is the new icon's position. Icons are only
  // appended here, which keeps indexes handed out earlier valid.
  const auto index = static_cast<int32_t>(fIcons.size());
  fIcons.push_back(icon);
  fIconIndex.emplace(key, index);
  return index;
}

// Serves both the loaded list and the reply to an upload. An entry that is not an object is
// skipped and reported as false, and the remaining entries are still added.
bool TAssetHistory::AddDocument(const TJson& Document) {
  if (!Document.is_object()) return false;
  TFileInfo info;
  info.DocGuid = Json::Str(Document, "docGuid", info.DocGuid);
  info.IsLink = Json::Bool(Document, "isLink");
  info.FileUnc = Json::Str(Document, "fileUnc");
  info.FileSize = Json::Int(Document, "fileSize");
  // Must come before the item is built, since that moves the info and its path away.
  const int32_t icon = GetFileIconIndex(ExtractFileExt(info.FileUnc));
  auto* item = new TDocumentItem(fIcons[static_cast<size_t>(icon)], ToQ(Json::Str(Document, "description")),
                                 std::move(info));
  DocumentList->addItem(item);
  return true;
}

void TAssetHistory::FillDocumentList(const TJson* Documents) {
  // Clearing comes before the check, so a reply without documents leaves an empty list and not the
  // previous asset's.
  ClearDocumentList();
  if (!Documents || !Documents->is_array()) return;
  for (const TJson& document : *Documents) AddDocument(document);
}

void TAssetHistory::ClearDocumentList() {
  if (DocumentList) DocumentList->clear();  // each item takes its data with it
}

TDocumentItem* TAssetHistory::SelectedDocument() const {
  const QList<QListWidgetItem*> selected = DocumentList->selectedItems();
  return selected.isEmpty() ? nullptr : dynamic_cast<TDocumentItem*>(selected.front());
}

void TAssetHistory::LargeIcons1Click() {
  DocumentList->setViewMode(QListView::IconMode);
  DocumentList->setIconSize(QSize(kLargeIcon, kLargeIcon));
  // Leaves room for the icon, two caption lines and 8 pixels of space. With a line spacing of 15
  // the cell is 32 + 30 + 8 = 70 pixels high.
  DocumentList->setGridSize(QSize(96, kLargeIcon + 2 * DocumentList->fontMetrics().lineSpacing() + 8));
  DocumentList->setWordWrap(true);
  // Files dropped on the list go to the screen, not to the list's own item moving.
  DocumentList->setMovement(QListView::Static);
  // The drop settings follow the view mode and the movement because Qt switches dragging and
  // dropping on or off when either of those is set.
  DocumentList->setDragDropMode(QAbstractItemView::NoDragDrop);
  DocumentList->setAcceptDrops(false);
  DocumentList->viewport()->setAcceptDrops(false);
  DocumentList->setResizeMode(QListView::Adjust);
  LargeIcons1->setChecked(true);
  SmallIcons1->setChecked(false);
}

void TAssetHistory::SmallIcons1Click() {
  DocumentList->setViewMode(QListView::ListMode);
  DocumentList->setFlow(QListView::LeftToRight);
  DocumentList->setWrapping(true);
  DocumentList->setIconSize(QSize(kSmallIcon, kSmallIcon));
  // An empty size turns off the fixed cells of the large icon view, so each item takes the space
  // it needs.
  DocumentList->setGridSize(QSize());
  DocumentList->setMovement(QListView::Static);
  DocumentList->setDragDropMode(QAbstractItemView::NoDragDrop);
  DocumentList->setAcceptDrops(false);
  DocumentList->viewport()->setAcceptDrops(false);
  DocumentList->setResizeMode(QListView::Adjust);
  SmallIcons1->setChecked(true);
  LargeIcons1->setChecked(false);
}

// What must complete the sentence, as in "No asset is loaded, so no document can be deleted."
void TAssetHistory::RefuseWithoutAsset(const char* What) {
  Session.Messages.ShowMessage(std::string("No asset is loaded, so ") + What + ".", "Asset History",
                               MB_OK | MB_ICONWARNING);
}

void TAssetHistory::DeleteDocument1Click() {
  TDocumentItem* item = SelectedDocument();
  if (!item) return;
  if (KavlinGuid.empty()) {
    RefuseWithoutAsset("no document can be deleted");
    return;
  }
  if (ShowMessage("Delete the selected document ?", "Are you sure ?", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Copied because the item may be gone once the call returns; the loop below looks it up by this
  // id.
  const std::string docGuid = item->Info.DocGuid;
  bool deleted = false;
  auto request = Session.WebApi.CreateApiCall(1, "history", "DocumentDelete", rtDelete);
  request->SetRequestParam("assetGuid", KavlinGuid);
  request->SetRequestParam("docGuid", docGuid);
  // Sets a local variable by reference, which works only because the handler runs before CallApi
  // returns. On failure the flag stays false and the list is left as it is.
  request->OnSuccessInline = [&deleted](THttpDataRequest&, TJson*) { deleted = true; };
  request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
  if (!deleted) return;
  // Found again: nothing holds the item across the call.
  for (int i = 0; i < DocumentList->count(); ++i) {
    auto* document = dynamic_cast<TDocumentItem*>(DocumentList->item(i));
    if (document && document->isSelected() && document->Info.DocGuid == docGuid) {
      // takeItem passes ownership to the caller, so the item must be deleted here. The loop ends
      // at once, as the removal shifts the later rows.
      delete DocumentList->takeItem(i);
      return;
    }
  }
}

void TAssetHistory::DocumentListDblClick() {
  TDocumentItem* item = SelectedDocument();
  if (!item) return;
  // A copy, so that opening the document does not depend on the item staying in the list
  // meanwhile.
  const TFileInfo info = item->Info;
  if (info.IsLink) OpenLinkDocument(info);
  else OpenStoredDocument(info, item->text());
}

void TAssetHistory::OpenLinkDocument(const TFileInfo& Info) {
  const TShellOpenResult result = ShellOpenLink(Session.ShellOpen, Session.Messages, Info.FileUnc);
  if (!result.ErrorText.empty()) ShowMessage(result.ErrorText, "ERROR", MB_OK | MB_ICONINFORMATION);
}

void TAssetHistory::OpenStoredDocument(const TFileInfo& Info, const QString& Caption) {
  TDownloadDocument download(Session, this);
  download.DownloadAndDisplayAttachedDoc(Info.DocGuid, FromQ(Caption), ExtractFileExt(Info.FileUnc), Info.FileSize);
}

// ---- dropped files ----

QStringList TAssetHistory::DroppedFiles(const QDropEvent& Event) {
  // Web addresses and other non-local URLs are left out. A mixed drop therefore still counts with
  // its local files, and one without any gives an empty list, which the three drag handlers
  // refuse.
  QStringList files;
  const QMimeData* data = Event.mimeData();
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.push_back(url.toLocalFile());
  return files;
}

// Qt delivers the later move and drop events only if this one is accepted.
void TAssetHistory::dragEnterEvent(QDragEnterEvent* Event) {
  if (fAcceptingDrops && !DroppedFiles(*Event).isEmpty()) Event->acceptProposedAction();
  else Event->ignore();
}

void TAssetHistory::dragMoveEvent(QDragMoveEvent* Event) {
  if (fAcceptingDrops && !DroppedFiles(*Event).isEmpty()) Event->acceptProposedAction();
  else Event->ignore();
}

void TAssetHistory::dropEvent(QDropEvent* Event) {
  // Only the screen on show takes files.
  const QStringList files = fAcceptingDrops ? DroppedFiles(*Event) : QStringList();
  if (files.isEmpty()) {
    Event->ignore();
    return;
  }
  Event->acceptProposedAction();
  // The dialogs run after the drop has ended, so the program the files came from is not kept
  // waiting for them.
  QMetaObject::invokeMethod(this, [this, files] { WMDropFiles(files); }, Qt::QueuedConnection);
}

void TAssetHistory::WMDropFiles(const QStringList& Files) {
  if (Files.isEmpty()) return;
  if (KavlinGuid.empty()) {
    RefuseWithoutAsset("dropped files cannot be attached");
    return;
  }
  TDefaultCursorOnExit cursor(Session.AppInfo);
  auto dialog = std::make_unique<TTDocLinkDlg>(Session.Messages, Session.MainFrame.MainWindow());
  dialog->setWindowModality(Qt::ApplicationModal);
  Session.AppInfo.CenterToMainForm(dialog.get());
  const auto count = static_cast<int32_t>(Files.size());
  for (int32_t i = 0; i < count; ++i) {
    // One dialog serves all the files, so the previous file's input is cleared before the new name
    // and position are set. With three files CurrentFile runs from 1 to 3 while MaxFiles stays 3.
    // Cancelling skips that file only.
    dialog->Reset();
    dialog->DispName = Files[i];
    dialog->CurrentFile = i + 1;
    dialog->MaxFiles = count;
    if (dialog->exec() != QDialog::Accepted) continue;
    // Lets the closed dialog be painted away before the upload waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    UploadDocument(Files[i], dialog->DocDesc, dialog->DocStored->isChecked());
  }
}

// A stored document sends its contents, a link only its path. The checks on a stored file return
// before CallApi, so nothing is sent for a file that fails one, and the guard resets the cursor on
// those paths too.
void TAssetHistory::UploadDocument(const QString& Path, const QString& DocDesc, bool Stored) {
  TDefaultCursorOnExit cursor(Session.AppInfo);
  auto request = Session.WebApi.CreateApiCall(1, "history", "DocumentUpload", rtPut);
  request->SetRequestParam("assetGuid", KavlinGuid);
  request->SetRequestParam("description", FromQ(DocDesc));
  if (Stored) {
    const QFileInfo file(Path);
    const std::string shown = FromQ(Path);
    if (!file.isFile()) {
      ShowMessage("Cannot open file \"" + shown + "\". It is not a file that can be stored.", "Error",
                  MB_OK | MB_ICONERROR);
      return;
    }
    // Checked before reading, so that an oversized file is not loaded into memory just to be
    // refused.
    if (file.size() > kMaxStoredDocumentBytes) {
      ShowMessage("The file \"" + shown + "\" is " + SizeText(file.size()) +
                      "; the service stores documents of at most " + SizeText(kMaxStoredDocumentBytes) +
                      ". Attach it as a link instead.",
                  "Error", MB_OK | MB_ICONERROR);
      return;
    }
    QFile input(Path);
    if (!input.open(QIODevice::ReadOnly)) {
      ShowMessage("Cannot open file \"" + shown + "\". " + FromQ(input.errorString()), "Error", MB_OK | MB_ICONERROR);
      return;
    }
    const QByteArray contents = input.readAll();
    // The size is tested again because the file can grow between the first check and the read.
    // readAll reports a failure only through error(), as a partial or empty result looks like a
    // normal one.
    if (input.error() != QFileDevice::NoError || contents.size() > kMaxStoredDocumentBytes) {
      ShowMessage("Cannot read file \"" + shown + "\". " + FromQ(input.errorString()), "Error", MB_OK | MB_ICONERROR);
      return;
    }
    input.close();
    request->SetRequestParam("isLink", false);
    // Only the name is sent here: "/plans/site.pdf" becomes "site.pdf". The link branch sends the
    // whole path, since the document is later opened from there.
    request->SetRequestParam("fileUnc", FromQ(file.fileName()));
    request->SetRequestParam("docData", StreamToBase64(std::string_view(contents.constData(), static_cast<size_t>(contents.size()))));
  } else {
    request->SetRequestParam("isLink", true);
    request->SetRequestParam("fileUnc", FromQ(Path));
  }
  // Set after the file checks, so their messages appear with the normal cursor.
  Session.AppInfo.ShowQueryCursor();
  // The reply is read as a document entry of the same form as those in the loaded list, so the new
  // document appears without a reload. Without a reply body the list stays unchanged.
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* Reply) {
    if (Reply) AddDocument(*Reply);
  };
  request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
}
