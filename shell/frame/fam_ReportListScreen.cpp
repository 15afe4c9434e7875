/*
 * Turns a screen descriptor into a working list screen and runs it: toolbars, configuration, data
 * load, refresh, printing, exports and batch commands. The constructor makes a level, view, data
 * source and popup for each described list and stores them in parallel vectors, so one index means
 * the same list there and in fDesc.Lists. Rows travel from the web API reply through DataReply
 * into the sources, while BeginDataLoad and EndDataLoad hold and release the views around the
 * request. Commands work on the active view and do nothing without one. InClickEvent is shared by
 * the guarded commands and by a guarded data load, so while one holds it the others are dropped.
 */
#include "fam_ReportListScreen.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVBoxLayout>
#include <optional>

#include "cls_BrindorConfiguration.h"
#include "cls_GridHelper.h"
#include "cls_GridReportLink.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_QtText.h"
#include "cls_Ribbon.h"
#include "cls_TembraAppInfo.h"
#include "cls_UserDetails.h"
#include "dlg_PageSetup.h"
#include "dm_WebApiModule.h"
#include "iface_BrindorMainFrame.h"
#include "iface_MessageService.h"

namespace {

// A null or empty name and a name without a resource all give an empty icon, so an item created
// with "" shows its caption alone. The existence test matters because a QIcon made from a missing
// path still carries a file name and does not count as null.
QIcon ListIcon(const char* name) {
  if (!name || !*name) return {};
  const QString path = QStringLiteral(":/icons/%1.png").arg(QLatin1String(name));
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

// WParam of a refresh that must not ask the screen's CloseQuery first.
constexpr intptr_t kRefreshWithoutCloseQuery = 2146;

}  // namespace

// The kind of the focused row counts only when exactly one row is selected. For example (1, false)
// enables everything, (1, true) enables nothing, (3, true) enables the batch items alone, and 0
// rows enable nothing.
TListMenuState ListMenuState(int SelectedRows, bool FocusedIsGroup) {
  if (SelectedRows == 1) return FocusedIsGroup ? TListMenuState{} : TListMenuState{true, true};
  if (SelectedRows >= 2) return {false, true};
  return {};
}

// ADescriptor is moved into fDesc before the body runs, so the body must read fDesc and never the
// parameter. No request is started here: the hooks are virtual, and a call from this constructor
// would not reach the overrides of the descendant.
TReportListScreen::TReportListScreen(TSessionContext& ASession, TReportListScreenDescriptor ADescriptor,
                                     QWidget* AOwner)
    : TBrindorScreenBase(ASession, AOwner), fDesc(std::move(ADescriptor)) {
  // Step C.
  fCaption = fDesc.Caption;
  // The starting layout is A4 portrait with margins of 12.7 mm, which is half an inch. It stays in
  // force until a page setup is accepted or a descendant calls SetPageLayout.
  fPageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12.7, 12.7, 12.7, 12.7),
                            QPageLayout::Millimeter);
  cxGrid1 = new TcxKavlinGrid(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->SetLookAndFeel(Session.Configuration.GridConfig.LookAndFeel);

  BMScreen = new TBarManager(this);
  BMScreen->setObjectName(QStringLiteral("BM%1").arg(ToQ(fDesc.Caption)));
  mnu_ReportShow = NewAction("mnu_ReportShow", QStringLiteral("Display Report"), "search");
  mnu_BatchPrint = NewAction("mnu_BatchPrint", QStringLiteral("Batch Print"), "print");
  mnu_BatchEMail = NewAction("mnu_BatchEMail", QStringLiteral("Batch E-Mail"), "");
  mnu_BatchExport = NewAction("mnu_BatchExport", QStringLiteral("Batch Export"), "");
  mnu_AssetHistory = NewAction("mnu_AssetHistory", QStringLiteral("Asset History"), "dates");
  mnu_GridClearSort = NewAction("mnu_GridClearSort", QStringLiteral("Clear Sort"), "");
  mnu_GridCollapseAll = NewAction("mnu_GridCollapseAll", QStringLiteral("Collapse All"), "");
  mnu_GridExpandAll = NewAction("mnu_GridExpandAll", QStringLiteral("Expand All"), "");
  mnu_GridEditDisplayedData = NewAction("mnu_GridEditDisplayedData", QStringLiteral("Edit Displayed Data"), "configure");
  mnu_GridEMailTo = NewAction("mnu_GridEMailTo", QStringLiteral("E-Mail To"), "");
  mnu_GridSaveToFile = NewAction("mnu_GridSaveToFile", QStringLiteral("Save To File"), "");
  mnu_GridActions = NewAction("mnu_GridActions", QStringLiteral("Grid Actions"), "");
  fGridActionsMenu = new QMenu(QStringLiteral("Grid Actions"), this);
  fGridActionsMenu->setObjectName(QStringLiteral("mnu_GridActionsMenu"));
  // This order is used twice: for the sub-menu and, by way of fGridActionsMenu->actions(), for the
  // "Grid Actions" bar further down.
  for (QAction* a : {mnu_GridClearSort, mnu_GridCollapseAll, mnu_GridExpandAll, mnu_GridEditDisplayedData,
                     mnu_GridEMailTo, mnu_GridSaveToFile})
    fGridActionsMenu->addAction(a);
  // mnu_GridActions gets no click handler, because an action with a menu opens that menu. The same
  // action is added to the popup of every view, so one sub-menu serves all the lists.
  mnu_GridActions->setMenu(fGridActionsMenu);

  for (const auto& [name, caption] : fDesc.OwnBars) BMScreen->AddToolbar(name, caption);
  BarReportActions = BMScreen->AddToolbar(QStringLiteral("BarReportActions"), QStringLiteral("Report Actions"));
  BarReportActions->AddItem(mnu_ReportShow, true);
  BarReportActions->AddItem(mnu_BatchPrint, false, true);
  BarReportActions->AddItem(mnu_BatchEMail);
  BarReportActions->AddItem(mnu_BatchExport);
  BarReportActions->AddItem(mnu_AssetHistory, false, true);
  BarGridActions = BMScreen->AddToolbar(QStringLiteral("BarGridActions"), QStringLiteral("Grid Actions"));
  for (QAction* a : fGridActionsMenu->actions()) BarGridActions->AddItem(a);

  // The lambdas drop the checked flag that triggered passes and call the handler as a normal
  // member, so an override of the virtual mnu_GridClearSortClick is reached as well. With this as
  // the context object, the connections end together with the screen.
  connect(mnu_ReportShow, &QAction::triggered, this, [this] { mnu_ReportShowClick(); });
  connect(mnu_AssetHistory, &QAction::triggered, this, [this] { mnu_AssetHistoryClick(); });
  connect(mnu_BatchPrint, &QAction::triggered, this, [this] { mnu_BatchPrintClick(); });
  connect(mnu_BatchEMail, &QAction::triggered, this, [this] { mnu_BatchEMailClick(); });
  connect(mnu_BatchExport, &QAction::triggered, this, [this] { mnu_BatchExportClick(); });
  connect(mnu_GridClearSort, &QAction::triggered, this, [this] { mnu_GridClearSortClick(); });
  connect(mnu_GridCollapseAll, &QAction::triggered, this, [this] { mnu_GridCollapseAllClick(); });
  connect(mnu_GridExpandAll, &QAction::triggered, this, [this] { mnu_GridExpandAllClick(); });
  connect(mnu_GridEditDisplayedData, &QAction::triggered, this, [this] { mnu_GridEditDisplayedDataClick(); });
  connect(mnu_GridEMailTo, &QAction::triggered, this, [this] { mnu_GridEMailToClick(); });
  connect(mnu_GridSaveToFile, &QAction::triggered, this, [this] { mnu_GridSaveToFileClick(); });

  for (const TReportListDescriptor& list : fDesc.Lists) {
    TcxKavlinGridLevel* level = cxGrid1->AddLevel(list.Level, list.Caption);
    TDesignedTableView design;
    design.Name = list.View;
    TcxKavlinGridTableView* view = nullptr;
    // The view is an output argument: it is null before the call and is dereferenced right after
    // it, so the conversion has to set it.
    ConvertToKavlinGridView(cxGrid1, level, design, view, &Session.GridStyles.GroupNodeStyle);
    auto* source = new TKavlinJsonDataSource();
    // The source and the view get the same key path and have to agree on it, since both identify a
    // row by that field.
    source->SetKeyPath(list.KeyPath);
    source->SetDebugName(list.View);
    view->SetDataSource(source);
    view->SetKeyFields(list.KeyPath);
    Session.GridHelper.SetCommonEvents(*view);
    auto* popup = new QMenu(this);
    popup->setObjectName(ToQ(list.Popup));
    popup->addAction(mnu_GridActions);
    view->PopupMenu = popup;
    // The handler captures its own view, so a double click works on the grid that was clicked
    // without asking which view is active.
    connect(view, &TcxKavlinGridTableView::DblClick, this, [this, view] { ViewDblClick(*view); });
    // All four vectors grow in the same pass. Skipping one of them for some list would shift the
    // indexes of every later list against fDesc.Lists.
    fLevels.push_back(level);
    fViews.push_back(view);
    fSources.push_back(source);
    fPopups.push_back(popup);
  }
  FrameLayout()->addWidget(cxGrid1, 1);
}

TReportListScreen::~TReportListScreen() = default;

// The screen is the Qt parent of the action and deletes it. The caption doubles as tool tip and
// status tip.
QAction* TReportListScreen::NewAction(const char* Name, const QString& Caption, const char* Icon) {
  auto* action = new QAction(ListIcon(Icon), Caption, this);
  action->setObjectName(QLatin1String(Name));
  action->setToolTip(Caption);
  action->setStatusTip(Caption);
  return action;
}

int TReportListScreen::ShowMessage(const std::string& Text, const std::string& Caption, unsigned Flags) {
  return Session.Messages.ShowMessage(Text, Caption, Flags);
}

TcxKavlinGridTableView* TReportListScreen::ActiveView() const { return cxGrid1->ActiveView(); }

// Gives the index into the per-list vectors, or -1 when no view is active or the active view is
// not one of the lists.
int TReportListScreen::ActiveList() const {
  TcxKavlinGridTableView* view = ActiveView();
  for (size_t i = 0; i < fViews.size(); ++i)
    if (fViews[i] == view) return static_cast<int>(i);
  return -1;
}

// ---- step M, N ----

void TReportListScreen::MergeToolbars() {
  MenuTracker->MergeBars(BMScreen, Session.MainFrame.MainBarManager(), Session.MainFrame.MainRibbon(),
                         ToQ(fDesc.Caption), QString());
}

void TReportListScreen::FieldChanged(const std::vector<std::string>& Names) {
  // Changed fields only mark the screen here; nothing is loaded. The first view that depends on
  // one of the names settles the matter, because one load fills all the lists.
  for (const std::string& name : Names)
    for (TcxKavlinGridTableView* view : fViews)
      if (view->DataRefreshRequired(name)) {
        DataRefreshRequired = true;
        return;
      }
}

// ---- steps G, S, L, R ----

void TReportListScreen::ConfigGetFromServer() {
  // The hooks run in the order ConfigParams, ConfigRead, ConfigCompleted. ConfigRead comes before
  // the grids are configured, so the screen's own settings are already in place by then.
  auto request = Session.WebApi.CreateApiCall(1, fDesc.Module, "Configuration", rtGet);
  ConfigParams(*request);
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) {
    // Static because config may be bound to it by reference. A reply that is null or not an object
    // is treated as an empty object, so ConfigureGrid still runs for each view.
    static const TJson empty = TJson::object();
    const TJson& config = reply && reply->is_object() ? *reply : empty;
    ConfigRead(config);
    for (size_t i = 0; i < fViews.size(); ++i) {
      const auto it = config.find(fDesc.Lists[i].GridKey);
      Session.GridHelper.ConfigureGrid(*fViews[i], it != config.end() ? *it : TJson::object());
    }
  };
  request->OnComplete = [this](THttpDataRequest&) {
    ConfigCompleted();
    Session.AppInfo.ShowDefaultCursor();
  };
  request->CallApi();
}

void TReportListScreen::ConfigSaveToServer(bool TriggerRefresh) {
  // One request carries the layouts of all lists. Each goes under the same GridKey that
  // ConfigGetFromServer looks up, so changing a key on one side alone would lose the saved layout.
  // TriggerRefresh is captured by value because the callback may run after this method has
  // returned.
  auto request = Session.WebApi.CreateApiCall(1, fDesc.Module, "UpdateConfiguration", rtPatch);
  SaveParams(*request);
  for (size_t i = 0; i < fViews.size(); ++i)
    request->SetRequestParam(fDesc.Lists[i].GridKey, Session.GridHelper.EncodeLayout(*fViews[i]));
  request->OnSuccessInline = [this, TriggerRefresh](THttpDataRequest&, TJson*) {
    SaveSucceeded();
    if (TriggerRefresh) SendMessageTo(this, UM_REFRESHDATA);
  };
  request->OnComplete = [this](THttpDataRequest&) {
    SaveCompleted();
    Session.AppInfo.ShowDefaultCursor();
  };
  request->CallApi();
}

void TReportListScreen::LoadData() {
  // The guard sits in an optional outside the if block so that it lives to the end of the method.
  // Declared inside the block, it would be released before the load had begun.
  std::optional<TReentryGuard> guard;
  if (fDesc.GuardedLoad) {
    guard.emplace(InClickEvent);
    if (!guard->Entered()) return;
  }
  // Opens the update bracket on the views that EndDataLoad closes from OnComplete. An early return
  // added between the two would leave the views held.
  BeginDataLoad();
  auto request = Session.WebApi.CreateApiCall(1, fDesc.Module, fDesc.DataFunction, fDesc.DataVerb);
  DataParams(*request);
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) { DataReply(reply); };
  request->OnComplete = [this](THttpDataRequest&) { EndDataLoad(); };
  request->CallApi();
}

void TReportListScreen::BeginDataLoad() {
  // All views are held, not just the active one, because a single reply fills every list.
  for (TcxKavlinGridTableView* view : fViews) {
    view->BeginUpdate();
    if (fDesc.EmptyViews) view->Empty();
  }
  if (fDesc.QueryCursor) Session.AppInfo.ShowQueryCursor();
}

void TReportListScreen::DataReply(TJson* Reply) {
  // Without a reply the sources keep the rows they had. Otherwise DataRead must come first, since
  // TakeData moves the rows out of the reply and the hook would no longer find them.
  if (!Reply) return;
  DataRead(*Reply);
  // The reply is ours to use up: the rows move into the sources instead of being copied.
  for (size_t i = 0; i < fSources.size(); ++i) fSources[i]->TakeData(*Reply, fDesc.Lists[i].ItemKey);
}

void TReportListScreen::EndDataLoad() {
  for (TcxKavlinGridTableView* view : fViews) {
    view->EndUpdate();
    // Collapsing and going to the first row discard the user's position, which is why RefreshData
    // stores it before the reload. A view without records skips both steps.
    if (view->RecordCount() > 0) {
      view->FullCollapse();
      view->GotoFirst();
    }
    view->UpdateActiveBindings();
  }
  // The hook runs before the menu update, so whatever it changes in the selection is already
  // reflected in the enabled items.
  DataLoaded();
  SendMessageTo(this, UM_UPDATEMENUS);
  Session.AppInfo.ShowDefaultCursor();
}

void TReportListScreen::RefreshData(intptr_t WParam) {
  Session.AppInfo.ShowHourGlassCursor();
  // Any value but kRefreshWithoutCloseQuery, including the default 0, lets CloseQuery veto the
  // refresh. Each early exit has to put the cursor back itself.
  if (WParam != kRefreshWithoutCloseQuery && !CloseQuery()) {
    Session.AppInfo.ShowDefaultCursor();
    return;
  }
  TcxKavlinGridTableView* view = ActiveView();
  // With no active view there is no position to keep, so the reload is all that is left to do.
  if (!view) {
    ReloadForRefresh();
    Session.AppInfo.ShowDefaultCursor();
    return;
  }
  // The group texts, the top row and the focused row are recorded before the reload, because
  // DataReply replaces the rows they refer to.
  TcxNodeLocator locator(Session.GridHelper.LocatorGroupText(*view));
  locator.SetDataView(view);
  locator.SetTopIndex(view->TopRowIndex());
  locator.StoreNodeLocation(view->FocusedViewRow());
  ReloadForRefresh();
  // EndDataLoad has set the default cursor by the end of the load, so the hourglass is shown again
  // for the search.
  Session.AppInfo.ShowHourGlassCursor();
  // The stored row is the selection again: the load selected the first row, which must not
  // join it, or a later clear or batch would also take that row.
  if (locator.Count() > 0 && view->FocusedRow().isValid()) view->ClearSelectedRows();
  locator.FindNodeInGrid(true);
  // The update sent by EndDataLoad was based on the first row. The restored row may be of another
  // kind, so the menus are worked out once more.
  SendMessageTo(this, UM_UPDATEMENUS);
  Session.AppInfo.ShowDefaultCursor();
}

// ---- step U ----

void TReportListScreen::UpdateMenus() {
  TcxKavlinGridTableView* view = ActiveView();
  // Starts with everything off, which is also the result when no view is active.
  TListMenuState state;
  if (view) state = ListMenuState(view->SelectedRowCount(), view->IsGroupRow(view->FocusedRow()));
  // Without a column of report GUIDs no report can be opened from the list.
  const bool guids = view && view->GetColumnByBinding("reportGuid");
  mnu_ReportShow->setEnabled(state.Reports && guids);
  mnu_AssetHistory->setEnabled(state.Reports && guids);
  // The batch items depend on the selection alone and do not look for the GUID column.
  // UpdateOwnMenus then gets the plain selection state, not narrowed by that column.
  mnu_BatchPrint->setEnabled(state.Batch);
  mnu_BatchEMail->setEnabled(state.Batch);
  mnu_BatchExport->setEnabled(state.Batch);
  UpdateOwnMenus(state);
}

// ---- steps P, F ----

std::string TReportListScreen::GetListTitle() const {
  TcxKavlinGridLevel* level = cxGrid1->ActiveLevel();
  return level ? FromQ(level->Caption) : std::string();
}

void TReportListScreen::PrintGrid(TPrintKind Kind, const std::optional<std::string>& Title) {
  TcxKavlinGridTableView* view = ActiveView();
  if (!view) return;
  TGridReportLink link(Session.GridHelper);
  link.Component = view;
  // A given title wins even when it is empty; PrintTitle is asked only when no title was passed.
  link.ReportTitle = Title ? *Title : PrintTitle();
  if (Session.UserDetails) link.Author = Session.UserDetails->FullName;
  link.PageLayout = fPageLayout;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(fPageLayout);
  printer.setDocName(ToQ(link.ReportTitle));
  switch (Kind) {
    case TPrintKind::Print: {
      QPrintDialog dialog(&printer, this);
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
      if (dialog.exec() == QDialog::Accepted) link.Print(printer);
      break;
    }
    case TPrintKind::Preview: {
      QPrintPreviewDialog dialog(&printer, this);
      // The preview can ask for painting several times while it is open. Capturing link by
      // reference is fine because exec returns before link goes out of scope.
      connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&link](QPrinter* p) { link.Print(*p); });
      dialog.exec();
      break;
    }
    case TPrintKind::PageSetup: {
      TPageSetupDialog dialog(printer.pageLayout(), this);
      // Only this case writes the layout back. What the user alters in the print or preview dialog
      // stays with the local printer and is gone afterwards.
      if (dialog.exec() == QDialog::Accepted) fPageLayout = dialog.PageLayout();
      break;
    }
  }
  link.Component = nullptr;
}

bool TReportListScreen::SaveGridAsPDF(const std::string& FileName, const TGridExportLayout* Layout) {
  TcxKavlinGridTableView* view = ActiveView();
  // False stands both for no active view and for a file that could not be written. The title comes
  // from GetListTitle and not PrintTitle, so a screen that prints its list untitled still gets a
  // title in the PDF.
  if (!view) return false;
  TGridReportLink link(Session.GridHelper);
  link.Component = view;
  link.Layout = Layout;
  link.ReportTitle = GetListTitle();
  if (Session.UserDetails) link.Author = Session.UserDetails->FullName;
  link.PageLayout = fPageLayout;
  const bool written = link.ExportToPDF(ToQ(FileName));
  link.Component = nullptr;
  return written;
}

// ---- steps A, B, D ----

std::string TReportListScreen::FocusedGuid(TcxKavlinGridTableView& View) const {
  // Gives an empty string for no focused row, a group row or a view without a "reportGuid" column.
  // The GUID is read from the displayed text, so formatting that column would change the value
  // handed to the screens. KeyPath plays no part here.
  const QModelIndex row = View.FocusedRow();
  TcxKavlinGridColumn* column = View.GetColumnByBinding("reportGuid");
  if (!row.isValid() || View.IsGroupRow(row) || !column) return {};
  return View.RowDisplayText(row, *column);
}

void TReportListScreen::ReportAction(TBrindorScreenCode Screen) {
  TcxKavlinGridTableView* view = ActiveView();
  if (!view) return;
  const std::string guid = FocusedGuid(*view);
  if (guid.empty()) return;
  Session.WindowManager.LoadScreen(Screen, guid);
}

void TReportListScreen::mnu_ReportShowClick() { ReportAction(Screen_ReportDisplay); }
void TReportListScreen::mnu_AssetHistoryClick() { ReportAction(Screen_History); }

void TReportListScreen::ViewDblClick(TcxKavlinGridTableView& View) {
  const QModelIndex row = View.FocusedRow();
  if (!row.isValid() || View.IsGroupRow(row)) return;
  const std::string guid = FocusedGuid(View);
  if (!guid.empty()) Session.WindowManager.LoadScreen(Screen_ReportDisplay, guid);
}

void TReportListScreen::mnu_BatchPrintClick() {
  // The guard is held until the batch function returns. A second click in that time is dropped,
  // and so is a data load of a screen with GuardedLoad, as it uses the same flag.
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered() || !ActiveView()) return;
  BatchPrintReports(*ActiveView());
}

void TReportListScreen::mnu_BatchEMailClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered() || !ActiveView()) return;
  BatchEMailReports(*ActiveView());
}

void TReportListScreen::mnu_BatchExportClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered() || !ActiveView()) return;
  BatchExportReports(*ActiveView());
}

void TReportListScreen::mnu_GridClearSortClick() {
  TReentryGuard guard(InClickEvent);
  TcxKavlinGridTableView* view = ActiveView();
  if (!guard.Entered() || !view) return;
  TGridHelper::ClearSortFromColumns(*view);
  if (!fDesc.ClearSortReselectsFocusedRow) return;
  const QModelIndex focused = view->FocusedRow();
  if (focused.isValid()) {
    // Clearing before selecting leaves exactly one row: with three rows selected and the second
    // focused, only the second stays selected.
    view->ClearSelectedRows();
    view->SelectRow(focused, true);
  }
}

void TReportListScreen::mnu_GridCollapseAllClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered() || !ActiveView()) return;
  ActiveView()->FullCollapse();
}

void TReportListScreen::mnu_GridExpandAllClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered() || !ActiveView()) return;
  ActiveView()->FullExpand();
}

void TReportListScreen::mnu_GridEditDisplayedDataClick() {
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered() || !ActiveView()) return;
  ActiveView()->ShowCustomizationForm();
}

void TReportListScreen::mnu_GridEMailToClick() {
  // The view is checked here because the lambda dereferences ActiveView() without a test of its
  // own.
  if (!ActiveView()) return;
  RunExport([this] { Session.GridHelper.EMailGridTo(*ActiveView(), GetListTitle(), ListPdfCallBack()); });
}

void TReportListScreen::mnu_GridSaveToFileClick() {
  if (!ActiveView()) return;
  RunExport([this] { Session.GridHelper.ExportGridToFile(*ActiveView(), GetListTitle(), ListPdfCallBack()); });
}

// The PDF of a list export prints the layout the user chose for it (flattened, expanded), and
// a PDF that could not be written is an error, so that no empty file is left or mailed.
TOnStringDataEvent TReportListScreen::ListPdfCallBack() {
  return [this](TGridHelper& sender, const std::string& file) {
    if (!SaveGridAsPDF(file, sender.CurrentExportLayout()))
      throw EGridExportError("Cannot write the file \"" + file + "\"");
  };
}

// Export errors other than a file that cannot be created come back here; they end the command
// with their text instead of the program.
void TReportListScreen::RunExport(const std::function<void()>& Export) {
  try {
    Export();
  } catch (const std::exception& e) {
    ShowMessage(e.what(), "Error", MB_OK | MB_ICONERROR);
  }
}

// ---- messages ----

void TReportListScreen::ScreenMessage(TMessageEvent& Message) {
  // The print, page setup and refresh commands of the main window arrive here as messages. A
  // handled message is not passed on to the base class; every other one is.
  switch (Message.Message) {
    case UM_UPDATEMENUS: UpdateMenus(); break;
    case UM_PRINT: PrintGrid(TPrintKind::Print); break;
    case UM_PRINTPREVIEW: PrintGrid(TPrintKind::Preview); break;
    case UM_PAGESETUP: PrintGrid(TPrintKind::PageSetup); break;
    case UM_REFRESHDATA: RefreshData(Message.WParam); break;
    case UM_SAVECONFIGURATION: ConfigSaveToServer(false); break;
    default: TBrindorScreenBase::ScreenMessage(Message); break;
  }
}
