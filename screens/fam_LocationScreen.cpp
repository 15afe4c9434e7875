/*
 * Shows policies, the sites of the focused policy and, below them, three tabs of reports for
 * whichever of the two rows was focused last. FillLocations loads both upper lists in one request;
 * a focus change stores the row in SavedRecord, and FillOverdueData turns that into the request
 * for the tabs. InClickEvent keeps focus changes made by the code from starting further loads. A
 * refresh reloads the upper lists, finds the saved row again by its texts and then reloads its
 * reports. Printing asks which half is meant, and each half keeps its own page layout.
 */
#include "fam_LocationScreen.h"

#include <QFont>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "cls_BrindorConfiguration.h"
#include "cls_GridHelper.h"
#include "cls_GridReportLink.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_QtText.h"
#include "cls_TembraAppInfo.h"
#include "cls_TextCodec.h"
#include "cls_UserDetails.h"
#include "dlg_PageSetup.h"
#include "dlg_PrintSelect.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

namespace {

// The values are positions in the Lists of LocationDescriptor, passed to ListView, ListSource and
// ListLevel. Changing the order in one place means changing it in the other.
enum { listOverdue, listActions, listNotAvailable };

TReportListScreenDescriptor LocationDescriptor() {
  TReportListScreenDescriptor d;
  d.Caption = "Locations";
  d.Module = "location";
  d.DataFunction = "GetLocationDetails";
  d.Lists = {
      {"cxGrid1Level1", QStringLiteral("Overdues"), "cxGrid1Overdues", "gridOverdue", "overdueReports"},
      {"cxGrid1Level2", QStringLiteral("Actions"), "cxGrid1Alerts", "gridActions", "actionReports"},
      {"cxGrid1Level3", QStringLiteral("Not Available"), "cxGrid1NotAvailable", "gridNotAvailable",
       "notAvailableReports"},
  };
  return d;
}

// The location views: read-only, one row at a time, no grouping from the header.
TDesignedTableView LocationDesign(const char* Name, bool ColumnMoving) {
  // MultiSelect is off because the reports below belong to a single row, the one RowOf reads. Only
  // the moving of columns differs between the two views.
  TDesignedTableView design;
  design.Name = Name;
  design.MultiSelect = false;
  design.GroupSummaryCount = false;
  design.Grouping = false;
  design.ColumnMoving = ColumnMoving;
  return design;
}

// A column of a location view: bound to a string member, shown as text.
TcxKavlinGridColumn& AddColumn(TcxKavlinGridTableView& View, const char* Caption, const char* Path) {
  // Returns the new column so that the caller can add widths or sorting. The path is also the
  // column's name for GetColumnByBinding, so renaming one affects FocusedText and FindRecord.
  TcxKavlinGridColumn& c = View.CreateColumn();
  c.Caption = Caption;
  c.ValueType = TValueType::vtString;
  c.SetBinding(std::make_unique<TKavlinJsonBinding>(Path, TFieldType::ftString));
  c.SetTag(ColumnTagNoInfo);
  return c;
}

// Used for policies and sites alike, so both kinds of record must carry the three counts under the
// same names.
void AddCountColumns(TcxKavlinGridTableView& View) {
  for (const auto& [caption, path] : {std::pair{"Overdue", "overdueCount"}, std::pair{"Actions", "actionCount"},
                                      std::pair{"Not Available", "notAvailableCount"}}) {
    TcxKavlinGridColumn& c = AddColumn(View, caption, path);
    c.Width = 134;
    c.MinWidth = 70;
    c.HorzAlign = THorzAlign::haCenter;
    c.HeaderCentred = true;
  }
}

// Format must contain exactly one %d and nothing else that takes a value. The result is cut at 159
// characters, as the buffer also holds the closing zero.
std::string Format1(const char* Format, int N) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, Format, N);
  return buffer;
}

// The text of the focused row's value in the column bound to Path; empty without either.
std::string FocusedText(TcxKavlinGridTableView& View, const char* Path) {
  const QModelIndex row = View.FocusedRow();
  TcxKavlinGridColumn* column = View.GetColumnByBinding(Path);
  // A group row can have the focus too, but it has no record behind it, so it gives an empty text
  // like a missing row or column.
  if (!row.isValid() || !column || !View.IsDataRow(row)) return {};
  return View.RowDisplayText(row, *column);
}

// The record of View whose values in the columns bound to the paths are the texts; -1 when none.
int FindRecord(TcxKavlinGridTableView& View, const std::vector<std::pair<const char*, std::string>>& Values) {
  // Columns are looked up once, before the search; one unknown path ends it with -1 instead of
  // matching on the rest. The pointers refer to texts inside Values, which outlives the call.
  std::vector<std::pair<TcxKavlinGridColumn*, const std::string*>> columns;
  for (const auto& [path, text] : Values) {
    TcxKavlinGridColumn* column = View.GetColumnByBinding(path);
    if (!column) return -1;
    columns.emplace_back(column, &text);
  }
  const int count = View.ViewData().RecordCount();
  for (int record = 0; record < count; ++record) {
    bool all = true;
    // All pairs must match exactly, and the first such record wins. The texts wanted were read as
    // display texts by FocusedText, so a display format on these columns could stop rows from
    // being found again.
    for (const auto& [column, text] : columns)
      if (View.ViewData().Value(record, *column).AsText() != *text) {
        all = false;
        break;
      }
    if (all) return record;
  }
  return -1;
}

// A record number is a position in the data, while focus works on a row of the grid, so it is
// translated in two steps; if either fails, focus and selection stay as they are. The selection is
// cleared first, so that the row found ends up as the only one selected.
void FocusRecord(TcxKavlinGridTableView& View, int Record) {
  int leaf = -1, row = -1;
  if (!View.ViewData().LocateRecord(Record, leaf, row)) return;
  const QModelIndex index = View.IndexOfRef({leaf, row});
  if (!index.isValid()) return;
  View.ClearSelectedRows();
  View.SetFocusedRow(index);
  View.SelectRow(index, true);
}

}  // namespace

// Turns a stored row into the query of GetLocationDetails. A site is asked for by PolicyOnly and
// LocationId; its Policy is left out, as it serves only to find the parent row after a reload.
// Level None gives no parameters, and the callers do not start a report request in that state.
std::vector<std::pair<std::string, std::string>> TLocationScreen::LocationParams(const TLocationRow& Row) {
  switch (Row.Level) {
    case TLocationLevel::Policy: return {{"policy", Row.Policy}};
    case TLocationLevel::Site: return {{"policy", Row.PolicyOnly}, {"locationId", Row.LocationId}};
    case TLocationLevel::None: break;
  }
  return {};
}

// With a count of 5 and a slack of 14 this gives "5 Overdue Inspections [Slack (Days) = 14]"; a
// slack of 0 leaves out the bracket.
std::string TLocationScreen::OverdueCaption(int Count, int SlackPeriod) {
  std::string caption = std::to_string(Count) + " Overdue Inspections";
  if (SlackPeriod != 0) caption += " [Slack (Days) = " + std::to_string(SlackPeriod) + "]";
  return caption;
}

// The wording follows the configured defect level, which decides what the count means. Levels
// other than 2, 3 and 4 get a fixed text without the count.
std::string TLocationScreen::ActionsCaption(int Count, int DefectLevel) {
  switch (DefectLevel) {
    case 2: return Format1("%d Outstanding Repairs and Observations", Count);
    case 3: return Format1("%d Outstanding Repairs - Time Qual.+Immediate Repair", Count);
    case 4: return Format1("%d Outstanding Repairs - Immediate Repair Only", Count);
    default: return "Actions - Unknown Condition!!";
  }
}

std::string TLocationScreen::NotAvailableCaption(int Count) { return Format1("%d Not Avalables", Count); }

TLocationScreen::TLocationScreen(TSessionContext& ASession, QWidget* AOwner)
    : TReportListScreen(ASession, LocationDescriptor(), AOwner) {
  setObjectName(QStringLiteral("TLocationScreen"));
  const QPageLayout landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12.7, 12.7, 12.7, 12.7),
                              QPageLayout::Millimeter);
  // Both layouts start out the same but are kept apart: the base class holds the one for the
  // report lists, fLocationLayout the one for the policies. Page setup changes only the one
  // chosen.
  SetPageLayout(landscape);
  fLocationLayout = landscape;
  const QFont arial(QStringLiteral("Arial"), 9);

  // The locations above, the reports below the splitter.
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Vertical, Panel1);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  // Neither half can be dragged shut, so the row that determines the reports cannot vanish
  // altogether.
  Splitter1->setChildrenCollapsible(false);
  panelLayout->addWidget(Splitter1);
  auto* locations = new QWidget(Splitter1);
  locations->setObjectName(QStringLiteral("LocationsPanel"));
  auto* locationsLayout = new QVBoxLayout(locations);
  locationsLayout->setContentsMargins(0, 0, 0, 0);
  locationsLayout->setSpacing(2);

  cxGrid2 = new TcxKavlinGrid(locations);
  cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
  cxGrid2->setFont(arial);
  cxGrid2->SetLookAndFeel(Session.Configuration.GridConfig.LookAndFeel);
  cxGrid2Sites = new TcxKavlinGrid(locations);
  cxGrid2Sites->setObjectName(QStringLiteral("cxGrid2Sites"));
  cxGrid2Sites->setFont(arial);
  cxGrid2Sites->SetLookAndFeel(Session.Configuration.GridConfig.LookAndFeel);
  // The sites get a limited height and no stretch, so additional room goes to the policies above
  // them.
  cxGrid2Sites->setMaximumHeight(250);
  locationsLayout->addWidget(cxGrid2, 1);
  locationsLayout->addWidget(cxGrid2Sites);
  // The base class has placed the report grid in the frame; it is taken out so that it can become
  // the lower half of the splitter.
  FrameLayout()->removeWidget(cxGrid1);
  cxGrid1->setFont(arial);
  Splitter1->addWidget(locations);
  Splitter1->addWidget(cxGrid1);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({400, 312});
  FrameLayout()->addWidget(Panel1, 1);

  // The policies.
  cxLevelLocations = cxGrid2->AddLevel("cxLevelLocations");
  // This call fills in DVLocations, so nothing may touch the view before it. The same goes for
  // DVSubLocations further down.
  ConvertToKavlinGridView(cxGrid2, cxLevelLocations, LocationDesign("cxGrid1TableView1", true), DVLocations,
                          &Session.GridStyles.GroupNodeStyle);
  DVLocationsSource = new TKavlinJsonDataSource();
  DVLocationsSource->SetKeyPath("reportGuid");
  DVLocationsSource->SetDebugName("DVLocations");
  DVLocations->SetDataSource(DVLocationsSource);
  DVLocations->SetKeyFields("reportGuid");
  DVLocations->setAccessibleName(QStringLiteral("Policies"));
  Session.GridHelper.SetCommonEvents(*DVLocations);
  AddColumn(*DVLocations, "Policy No", "policy").Width = 75;
  TcxKavlinGridColumn& client = AddColumn(*DVLocations, "Client", "client");
  client.Width = 412;
  DVLocations->SetColumnSortOrder(client, TSortOrder::soAscending);
  AddCountColumns(*DVLocations);

  // The sites, as the detail of the policies.
  cxLevelSubLocations = cxGrid2Sites->AddLevel("cxLevelSubLocations");
  ConvertToKavlinGridView(cxGrid2Sites, cxLevelSubLocations, LocationDesign("cxGrid2TableView1", false), DVSubLocations,
                          &Session.GridStyles.GroupNodeStyle);
  Session.GridHelper.SetCommonEvents(*DVSubLocations);
  DVSubLocationsSource = new TKavlinJsonDataSource();
  DVSubLocationsSource->SetKeyPath("reportGuid");
  DVSubLocationsSource->SetDebugName("DVSubLocations");
  // Links the two sources: the sites view shows the records whose "policy" equals that of the
  // master record. Both fields come with the single reply of FillLocations, so moving between
  // policies needs no request for the sites.
  DVSubLocationsSource->SetMasterSource(DVLocationsSource);
  DVSubLocationsSource->SetMasterField("policy");
  DVSubLocationsSource->SetDetailField("policy");
  DVSubLocations->SetDataSource(DVSubLocationsSource);
  DVSubLocations->SetKeyFields("reportGuid");
  DVSubLocations->setAccessibleName(QStringLiteral("Sites"));
  TcxKavlinGridColumn& site = AddColumn(*DVSubLocations, "Site", "locationId");
  site.MinWidth = 70;
  AddColumn(*DVSubLocations, "Location Address", "address");
  AddCountColumns(*DVSubLocations);
  // Hidden, and kept out of the column chooser, but needed: RowOf reads the value for the report
  // request, and FindRecord looks the site up by it. Without the column FindRecord returns -1, and
  // each refresh would treat a focused site as gone.
  TcxKavlinGridColumn& policyOnly = AddColumn(*DVSubLocations, "Policy No Only", "policyOnly");
  DVSubLocations->SetColumnVisible(policyOnly, false);
  policyOnly.VisibleForCustomization = false;

  // The report tabs.
  DVOverdues = ListView(listOverdue);
  DVOverduesSource = ListSource(listOverdue);
  DVActions = ListView(listActions);
  DVActionsSource = ListSource(listActions);
  DVNotAvailable = ListView(listNotAvailable);
  DVNotAvailableSource = ListSource(listNotAvailable);
  // The levels are kept because the tab captions change with every load, through SetTabCaptions
  // and ResetTabCaptions.
  cxGrid1Level1 = ListLevel(listOverdue);
  cxGrid1Level2 = ListLevel(listActions);
  cxGrid1Level3 = ListLevel(listNotAvailable);
  cxGrid1->setAccessibleName(QStringLiteral("Reports"));

  // The sites follow the focused policy whatever the screen is doing; the focus rule then
  // decides whether the reports follow.
  connect(DVLocations, &TcxKavlinGridTableView::FocusedRecordChanged, this, [this] {
    // This must come first and stand outside the guard in the handler below. Otherwise a focus
    // change made while InClickEvent is held would leave the sites of the previous policy on view.
    DVSubLocations->SetMasterRecord(DVLocations->FocusedRecord());
    cxGrid1DBTableView1FocusedRecordChanged(*DVLocations);
  });
  // Focusing a site narrows the reports to that site; focusing a policy widens them again.
  connect(DVSubLocations, &TcxKavlinGridTableView::FocusedRecordChanged, this,
          [this] { cxGrid1DBTableView1FocusedRecordChanged(*DVSubLocations); });
  connect(cxGrid1, &TcxKavlinGrid::ActiveTabChanged, this, [this] { SendMessageTo(this, UM_UPDATEMENUS); });

  // The question is held in a replaceable function, so PrintCommand does not depend on the dialog.
  // Cancelling falls through to None.
  AskPrintTarget = [this](const QString& Question) {
    switch (TPrintSelect::Ask(this, Question, QStringLiteral("Location List"), QStringLiteral("Report List"))) {
      case TPrintSelect::psFirst: return TPrintTarget::LocationList;
      case TPrintSelect::psSecond: return TPrintTarget::ReportList;
      case TPrintSelect::psCancel: break;
    }
    return TPrintTarget::None;
  };
  // Comes last, when the views, sources and tabs it may affect are in place.
  ConfigGetFromServer();
}

TLocationScreen::~TLocationScreen() {
  // Views going away lose their focus: nothing of the screen may follow that. The sites view
  // reads the policies' source, so it goes first.
  disconnect(DVLocations, nullptr, this, nullptr);
  disconnect(DVSubLocations, nullptr, this, nullptr);
  disconnect(cxGrid1, nullptr, this, nullptr);
  delete cxGrid2Sites;
  // The grid is gone together with its view, so both pointers are cleared and nothing later in the
  // destruction can follow them.
  cxGrid2Sites = nullptr;
  DVSubLocations = nullptr;
}

// Loads only the upper lists. The reports follow once a policy or site gets the focus.
void TLocationScreen::OpenQueries() { FillLocations(); }

// Marks the screen for a refresh and loads nothing itself. One of the three names is enough, in
// any mix of upper and lower case; changes to other fields leave the lists as they are.
void TLocationScreen::FieldChanged(const std::vector<std::string>& Names) {
  for (const std::string& name : Names)
    for (const char* field : {"ActionsComplete", "IgnoreOverdue", "UserComments"})
      if (TextCodec::EqualsNoCase(name, field)) {
        DataRefreshRequired = true;
        return;
      }
}

void TLocationScreen::FillLocations() {
  auto request = Session.WebApi.CreateApiCall(1, "location", "GetLocations", rtGet);
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) {
    // Without a reply both lists keep their old rows. With one, the policies are set before the
    // sites, because the sites are filtered by a policy record.
    if (!reply) return;
    DVLocationsSource->SetData(*reply, "locationCounts");
    DVSubLocationsSource->SetData(*reply, "subLocationCounts");
    // A reload leaves no policy focused; the sites must not show a record of the old data.
    DVSubLocations->SetMasterRecord(DVLocations->FocusedRecord());
    SendMessageTo(this, UM_UPDATEMENUS);
  };
  // Set on completion rather than on success, so the cursor also returns to normal after a failed
  // call.
  request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
}

// Copies the texts instead of a record number, since numbers may point to other rows after a
// reload. Policy is filled in for a site as well, because RefocusSavedRecord has to find the
// parent before the site.
TLocationScreen::TLocationRow TLocationScreen::RowOf(TcxKavlinGridTableView& View) const {
  TLocationRow row;
  if (&View == DVLocations) {
    row.Level = TLocationLevel::Policy;
    row.Policy = FocusedText(View, "policy");
  } else {
    // The sites shown are those of the focused policy.
    row.Level = TLocationLevel::Site;
    row.Policy = FocusedText(*DVLocations, "policy");
    row.PolicyOnly = FocusedText(View, "policyOnly");
    row.LocationId = FocusedText(View, "locationId");
  }
  return row;
}

void TLocationScreen::cxGrid1DBTableView1FocusedRecordChanged(TcxKavlinGridTableView& View) {
  // The guard stops focus changes that arise while this handler or ReloadForRefresh is at work;
  // without it one click could load the reports several times.
  TReentryGuard guard(InClickEvent);
  if (!guard.Entered()) return;
  // Losing the focus is no choice of a row: SavedRecord and the reports shown stay as they are.
  if (View.FocusedRecord() < 0) return;
  SavedRecord = RowOf(View);
  // The old counts belong to the previous row, so the plain captions stand until FillOverdueData
  // has finished.
  ResetTabCaptions();
  FillOverdueData();
}

void TLocationScreen::ResetTabCaptions() {
  cxGrid1->SetLevelCaption(cxGrid1Level1, QStringLiteral("Overdues"));
  cxGrid1->SetLevelCaption(cxGrid1Level2, QStringLiteral("Actions"));
  cxGrid1->SetLevelCaption(cxGrid1Level3, QStringLiteral("Not Available"));
}

// Counts the records the views hold now, so it must run after the sources are filled. It also runs
// after a failed load and then counts the rows that were kept.
void TLocationScreen::SetTabCaptions() {
  cxGrid1->SetLevelCaption(cxGrid1Level1,
                           ToQ(OverdueCaption(DVOverdues->RecordCount(), Session.Configuration.SlackPeriod)));
  cxGrid1->SetLevelCaption(cxGrid1Level2,
                           ToQ(ActionsCaption(DVActions->RecordCount(), Session.Configuration.DefectLevel)));
  cxGrid1->SetLevelCaption(cxGrid1Level3, ToQ(NotAvailableCaption(DVNotAvailable->RecordCount())));
}

void TLocationScreen::FillOverdueData() {
  auto request = Session.WebApi.CreateApiCall(1, "location", "GetLocationDetails", rtGet);
  // Reads SavedRecord and not the focus, which is why a focus change has to store the row before
  // coming here.
  for (const auto& [name, value] : LocationParams(SavedRecord)) request->SetRequestParam(name, value);
  request->OnSuccessInline = [this](THttpDataRequest&, TJson* reply) {
    if (!reply) return;
    DVOverduesSource->SetData(*reply, "overdueReports");
    DVActionsSource->SetData(*reply, "actionReports");
    DVNotAvailableSource->SetData(*reply, "notAvailableReports");
    SendMessageTo(this, UM_UPDATEMENUS);
  };
  request->OnComplete = [this](THttpDataRequest&) {
    SetTabCaptions();
    Session.AppInfo.ShowDefaultCursor();
  };
  request->CallApi();
}

// The location lists reload; the row that was shown gets the focus again and its reports load
// before the refresh finds the focused report row, so the report lists never stay stale. A
// row that is gone leaves the report lists empty.
void TLocationScreen::ReloadForRefresh() {
  // The flag is put back to its earlier value, not simply cleared, because a refresh may run
  // inside something that already holds it.
  const bool held = InClickEvent;
  InClickEvent = true;
  FillLocations();
  // The search runs directly after FillLocations, so the lists must be loaded by the time that
  // call returns. If the load failed, the old rows are still there and are found again.
  const bool found = RefocusSavedRecord();
  InClickEvent = held;
  // No row had been picked yet, so there are no reports to renew.
  if (SavedRecord.Level == TLocationLevel::None) return;
  if (!found) {
    // Forgetting the row keeps the next refresh from looking for it and from clearing the lists
    // once more.
    SavedRecord = {};
    for (TKavlinJsonDataSource* source : {DVOverduesSource, DVActionsSource, DVNotAvailableSource})
      source->SetData(TJson::object(), "rows");
    ResetTabCaptions();
    SendMessageTo(this, UM_UPDATEMENUS);
    return;
  }
  ResetTabCaptions();
  FillOverdueData();
}

// Works from the top down, because the sites view holds the rows of one policy only. If the policy
// is still there but the site is not, the policy keeps the focus and the result is false, so the
// caller empties the reports instead of showing those of the whole policy.
bool TLocationScreen::RefocusSavedRecord() {
  if (SavedRecord.Level == TLocationLevel::None) return false;
  const int policy = FindRecord(*DVLocations, {{"policy", SavedRecord.Policy}});
  if (policy < 0) return false;
  FocusRecord(*DVLocations, policy);
  // The sites follow the policy's focus; without a focus change they are told here.
  DVSubLocations->SetMasterRecord(policy);
  if (SavedRecord.Level == TLocationLevel::Policy) return true;
  // Looks for the same pair of values that LocationParams sends, so the row found is the one the
  // reports are then loaded for. SetMasterRecord must have come first, or the search would run
  // through another policy's sites.
  const int site =
      FindRecord(*DVSubLocations, {{"policyOnly", SavedRecord.PolicyOnly}, {"locationId", SavedRecord.LocationId}});
  if (site < 0) return false;
  FocusRecord(*DVSubLocations, site);
  return true;
}

// ---- printing ----

void TLocationScreen::ScreenMessage(TMessageEvent& Message) {
  // The three print messages are handled here because this screen has two things to print; the
  // others go to the base class.
  switch (Message.Message) {
    case UM_PRINT: PrintCommand(TPrintKind::Print); break;
    case UM_PRINTPREVIEW: PrintCommand(TPrintKind::Preview); break;
    case UM_PAGESETUP: PrintCommand(TPrintKind::PageSetup); break;
    default: TReportListScreen::ScreenMessage(Message); break;
  }
}

void TLocationScreen::PrintCommand(TPrintKind Kind) {
  const QString question = Kind == TPrintKind::Print     ? QStringLiteral("Please select what you wish to print -")
                           : Kind == TPrintKind::Preview ? QStringLiteral("Please select what you wish to preview -")
                                                         : QStringLiteral("Please select what you wish to setup -");
  // An unset function counts as a cancelled question.
  const TPrintTarget target = AskPrintTarget ? AskPrintTarget(question) : TPrintTarget::None;
  switch (target) {
    case TPrintTarget::None: return;
    // fLocationLayout is passed by reference, so an accepted page setup is stored in it directly.
    // Choosing the location list prints the policies, not the sites.
    case TPrintTarget::LocationList: PrintView(*DVLocations, fLocationLayout, Kind, true); return;
    case TPrintTarget::ReportList: {
      TcxKavlinGridTableView* view = ActiveView();
      if (!view) return;
      // PageLayout gives a value, so PrintView works on a local copy, which is handed back
      // afterwards. It differs from the original only after an accepted page setup.
      QPageLayout layout = PageLayout();
      PrintView(*view, layout, Kind, false);
      SetPageLayout(layout);
      return;
    }
  }
}

// No report title: the lists print untitled.
void TLocationScreen::PrintView(TcxKavlinGridTableView& View, QPageLayout& Layout, TPrintKind Kind, bool WithDialog) {
  TGridReportLink link(Session.GridHelper);
  link.Component = &View;
  if (Session.UserDetails) link.Author = Session.UserDetails->FullName;
  link.PageLayout = Layout;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(Layout);
  switch (Kind) {
    case TPrintKind::Print: {
      // The policies go through the print dialog. A report list is printed without one, and
      // DirectPrinterSetup, if set, may adjust the printer first.
      if (WithDialog) {
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        // Leaves by break, like the other ways out, so that the link is released from the view at
        // the end.
        if (dialog.exec() != QDialog::Accepted) break;
      } else if (DirectPrinterSetup) {
        DirectPrinterSetup(printer);
      }
      if (!link.Print(printer))
        ShowMessage("The list could not be printed: no printer is available.", "Print", MB_OK | MB_ICONERROR);
      break;
    }
    case TPrintKind::Preview: {
      QPrintPreviewDialog dialog(&printer, this);
      // The preview can call this repeatedly while exec runs; link outlives the dialog, so holding
      // it by reference is enough.
      connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&link](QPrinter* p) { link.Print(*p); });
      dialog.exec();
      break;
    }
    case TPrintKind::PageSetup: {
      TPageSetupDialog dialog(Layout, this);
      // Layout is the caller's variable: writing to it is how the new setup gets out of this
      // function. Cancelling leaves it unchanged.
      if (dialog.exec() == QDialog::Accepted) Layout = dialog.PageLayout();
      break;
    }
  }
  // The link only borrows the view, which belongs to its grid, so it lets go of it before it is
  // destroyed.
  link.Component = nullptr;
}
