/*
 * Lets the user tick the policies to work with in this session and sends the choice to the service
 * before the dialog closes. ReadList fills the grid from the service's JSON and counts the rows
 * already ticked; clicks and Select All then keep SelCount current, which decides whether Apply is
 * enabled. Closing goes through done() and FormCloseQuery to SetPolicyFilter, which rereads the
 * ticks from the data source and makes the request. The dialog ends as accepted only if that
 * request succeeded, and a failed one makes it possible to leave with a rejected result.
 */
#include "dlg_PolicyFilter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "cls_BrindorConfiguration.h"
#include "cls_ColumnInfo.h"
#include "cls_GridHelper.h"
#include "cls_GridStyles.h"
#include "cls_HttpDataRequest.h"
#include "cls_KavlinGrid.h"
#include "cls_KavlinGridTableView.h"
#include "cls_KavlinJsonDataSource.h"
#include "cls_TembraAppInfo.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

namespace {

TcxKavlinGridColumn& AddColumn(TcxKavlinGridTableView& view, const char* caption, const char* path, TFieldType type,
                               TValueType valueType, int width) {
  TcxKavlinGridColumn& c = view.CreateColumn();
  c.Caption = caption;
  // The JSON path also makes the column name unique within the view: "policyNo" gives
  // "ViewPolicyColpolicyNo".
  c.Name = std::string("ViewPolicyCol") + path;
  c.SetBinding(std::make_unique<TKavlinJsonBinding>(path, type));
  c.ValueType = valueType;
  c.Width = width;
  c.IncSearch = true;
  c.Grouping = false;
  auto info = std::make_unique<TColumnInfo>();
  info->JsonBinding = path;
  c.SetColumnInfo(std::move(info));
  return c;
}

}  // namespace

TPolicyFilter::TPolicyFilter(TSessionContext& ASession, QWidget* AOwner) : QDialog(AOwner), Session(ASession) {
  setObjectName("PolicyFilter");
  setWindowTitle("Orvex Policy Filter");
  resize(684, 346);

  Label1 = new QLabel("Please select the Orvex policy(s) you would like to work with in this session:", this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  cxGrid1 = new TcxKavlinGrid(this);
  cxGrid1->setObjectName("cxGrid1");
  bntSelectAll = new QPushButton("Select All", this);
  bntSelectAll->setObjectName("bntSelectAll");
  btnApply = new QPushButton("Apply", this);
  btnApply->setObjectName("btnApply");
  btnApply->setDefault(true);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(bntSelectAll);
  bottom->addStretch(1);
  bottom->addWidget(btnApply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(cxGrid1, 1);
  layout->addLayout(bottom);

  // FormCreate
  SelCount = 0;
  cxGrid1->SetLookAndFeel(Session.Configuration.GridConfig.LookAndFeel);
  cxGrid1Level1 = cxGrid1->AddLevel("cxGrid1Level1");
  TDesignedTableView design;
  design.Name = "ViewPolicy";
  design.Editing = true;
  design.MultiSelect = false;
  design.Grouping = false;
  design.GridLines = TGridLines::glNone;
  // DataView is not assigned anywhere else before its first use below, so the conversion has to
  // come before the data source, events and columns are attached.
  ConvertToKavlinGridView(cxGrid1, cxGrid1Level1, design, DataView, &Session.GridStyles.GroupNodeStyle);
  GridDataSource = new TKavlinJsonDataSource();
  GridDataSource->SetKeyPath("policyNo");
  DataView->SetDataSource(GridDataSource);
  DataView->SetKeyFields("policyNo");
  Session.GridHelper.SetCommonEvents(*DataView);

  // The pointer is kept because ReadList, the click handler, Select All and SetPolicyFilter all
  // find the tick through this column's binding or id.
  ColSelected = &AddColumn(*DataView, "Selected", "selected", TFieldType::ftInteger, TValueType::vtInteger, 64);
  ColSelected->Editor = TEditorKind::ekCheckBox;
  ColSelected->Editing = true;
  ColSelected->Sorting = false;
  // These must stay in step with the counting code, which treats the integer 1 as ticked and any
  // other value as not ticked.
  ColSelected->CheckedValue = "1";
  ColSelected->UncheckedValue = "0";
  ColSelected->OnPropertiesChange = [this](TcxKavlinGridColumn&, int record) {
    ViewPolicyColSelectedPropertiesChange(record);
  };
  TcxKavlinGridColumn& policy =
      AddColumn(*DataView, "Policy No", "policyNo", TFieldType::ftString, TValueType::vtString, 128);
  DataView->SetColumnSortOrder(policy, TSortOrder::soAscending);
  TcxKavlinGridColumn& client =
      AddColumn(*DataView, "Client Name", "clientName", TFieldType::ftString, TValueType::vtString, 490);
  DataView->SetColumnSortOrder(client, TSortOrder::soAscending);
  DataView->SyncHeader();

  // Nothing is loaded yet, so Apply stays disabled until ReadList or a tick gives a count above
  // zero.
  btnApply->setEnabled(false);
  connect(bntSelectAll, &QPushButton::clicked, this, [this] { bntSelectAllClick(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
}

TPolicyFilter::~TPolicyFilter() = default;

void TPolicyFilter::ReadList(const TJson& sourceObj) {
  DataView->BeginUpdate();
  GridDataSource->SetData(sourceObj, "policyList");
  DataView->EndUpdate();
  DataView->UpdateActiveBindings();
  // Rows the service sends ticked (the user's last choice) are chosen already.
  SelCount = 0;
  for (int i = 0; i < GridDataSource->GetRecordCount(); ++i)
    if (GridDataSource->GetValue(i, ColSelected->Binding(), TValueType::vtInteger).AsInteger() == 1) ++SelCount;
  btnApply->setEnabled(SelCount > 0);
}

void TPolicyFilter::ViewPolicyColSelectedPropertiesChange(int record) {
  // Reads the row's value back from the data source, so the new tick must already be stored when
  // this runs. From a count of 2, ticking a row gives 3 and clearing one gives 1.
  const bool checked = GridDataSource->GetValue(record, ColSelected->Binding(), TValueType::vtInteger).AsInteger() == 1;
  SelCount = checked ? SelCount + 1 : SelCount - 1;
  if (SelCount < 0) SelCount = 0;
  btnApply->setEnabled(SelCount > 0);
}

void TPolicyFilter::bntSelectAllClick() {
  // Through the model, so that the rows on screen follow; the count is set afterwards.
  QAbstractItemModel* model = DataView->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex cell = model->index(row, ColSelected->Id());
    // Rows that are already ticked are skipped. Whatever change events the others raise, the
    // assignment after the loop replaces the running count, so nothing is counted twice.
    if (cell.data(Qt::CheckStateRole).toInt() != Qt::Checked) model->setData(cell, Qt::Checked, Qt::CheckStateRole);
  }
  SelCount = GridDataSource->GetRecordCount();
  btnApply->setEnabled(SelCount > 0);
}

// The request is not made here: accept() leads to done(), which sends the update and may keep the
// dialog open.
void TPolicyFilter::btnApplyClick() { accept(); }

// Until an update has failed, closing the window is handled like Apply: with rows ticked the
// filter is sent and the result is Accepted, and with none ticked the user gets the message and
// the dialog stays.
void TPolicyFilter::done(int result) {
  // A failed update leaves the user two ways on: Apply again, or close the window to give up
  // the logon.
  if (result != QDialog::Accepted && fLastUpdateFailed) {
    QDialog::done(QDialog::Rejected);
    return;
  }
  if (!FormCloseQuery()) return;
  QDialog::done(QDialog::Accepted);
}

// The answer is not a plain test: with a count above zero it performs the update, so calling it
// sends a request.
bool TPolicyFilter::FormCloseQuery() {
  if (SelCount > 0) return SetPolicyFilter();
  Session.Messages.ShowMessage("One policy number must be selected to continue.", "Policy Filter",
                               MB_OK | MB_ICONINFORMATION);
  return false;
}

bool TPolicyFilter::SetPolicyFilter() {
  // The only editable cells are check boxes, whose value is posted as they are clicked, so no
  // edit is ever left open here.
  const int records = GridDataSource->GetRecordCount();
  // Ticks counted and ticks present agree unless the list changed under the dialog; the list
  // itself decides what is sent.
  TJson policies = TJson::array();
  // Collects the policy numbers of the ticked rows as text, in the order of the data source.
  for (int i = 0; i < records; ++i)
    if (GridDataSource->GetValue(i, ColSelected->Binding(), TValueType::vtInteger).AsInteger() == 1)
      policies.push_back(GridDataSource->GetValue(i, DataView->GetColumnByBinding("policyNo")->Binding(),
                                                  TValueType::vtString).AsText());
  // With three rows all ticked, the request carries the flag as true and an empty list; with two
  // of the three ticked, it carries false and those two numbers.
  const bool all = records > 0 && static_cast<int>(policies.size()) == records;
  if (policies.empty()) {
    Session.Messages.ShowMessage("One policy number must be selected to continue.", "Policy Filter",
                                 MB_OK | MB_ICONINFORMATION);
    return false;
  }

  // Stays false unless the success callback runs, so an error or a web page in reply counts as a
  // failure. The callback holds a reference to this local, so it must have finished before the
  // function returns.
  bool sent = false;
  Session.AppInfo.ShowQueryCursor();
  auto request = Session.WebApi.CreateApiCall(1, "search", "UpdatePolicyFilter", rtPut);
  request->SetRequestParam("allPolices", all);
  request->SetRequestParam("policyList", all ? TJson::array() : policies);
  request->OnSuccessInline = [&sent](THttpDataRequest&, TJson*) { sent = true; };
  request->OnHtmlPage = [this](THttpDataRequest&, const std::string&) {
    Session.Messages.ShowMessage("The server sent a web page in place of a reply, so the policy filter was not set.",
                                 "Policy Filter", MB_OK | MB_ICONERROR);
  };
  request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
  request->CallApi();
  // Recorded on every attempt for done(): after a failure the window can be closed as rejected,
  // while a later success clears the mark and lets the dialog end as accepted.
  fLastUpdateFailed = !sent;
  return sent;
}
