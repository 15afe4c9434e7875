#include <gtest/gtest.h>

#include <algorithm>

#include <QLineEdit>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "GridTestSupport.h"
#include "TestFolders.h"
#include "cls_GridColumnChooser.h"
#include "cls_GridReportLink.h"
#include "cls_KavlinGridFilterRow.h"

using namespace GridTest;

namespace {

const char* Reply = R"({"reportsList":[
  {"reportGuid":"G1","reportId":1,"site":"North","item":"Item 10","due":"2024-05-16"},
  {"reportGuid":"G2","reportId":2,"site":"South","item":"Item 9","due":"2024-05-02"},
  {"reportGuid":"G3","reportId":3,"site":"North","item":"item 2","due":"2024-05-15T10:00:00"},
  {"reportGuid":"G4","reportId":4,"site":"North","item":"Item 9a","due":""},
  {"reportGuid":"G5","reportId":5,"site":"East","item":"Item 1","due":"2024-01-02"}]})";

std::vector<std::string> Texts(TcxKavlinGridTableView& view, const QModelIndex& parent, const TcxKavlinGridColumn& c) {
  std::vector<std::string> out;
  for (int i = 0; i < view.GridModel()->rowCount(parent); ++i)
    out.push_back(view.RowDisplayText(view.GridModel()->index(i, 0, parent), c));
  return out;
}

std::vector<std::string> Keys(TcxKavlinGridTableView& view, const std::vector<QModelIndex>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(view.IsGroupRow(r) ? "group " + view.GroupText(r) : view.RowDisplayText(r, *view.GetColumnByBinding("reportGuid")));
  return out;
}

}  // namespace

TEST(KavlinGridTableView, ConvertedViewIsNamedAndStyled) {
  TGridStyle group;
  TcxKavlinGrid grid;
  TcxKavlinGridLevel* level = grid.AddLevel("cxGrid1Level1");
  TDesignedTableView design;
  design.Name = "cxGrid1TableView1";
  TcxKavlinGridTableView* view = nullptr;
  ConvertToKavlinGridView(&grid, level, design, view, &group);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), "RunTime_cxGrid1TableView1");
  EXPECT_EQ(view->Styles.Group, &group);
  EXPECT_EQ(level->GridView(), view);
  EXPECT_EQ(grid.ActiveView(), view);
  EXPECT_TRUE(view->FreeDataSourceOnDestroy());
  EXPECT_FALSE(grid.Tabs()->isVisibleTo(&grid));  // one level: no tabs
  grid.AddLevel("second", "Second");
  EXPECT_TRUE(grid.Tabs()->isVisibleTo(&grid));
}

TEST(KavlinGridTableView, GroupRowsWithCountsAndSortWithinGroups) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site","sortOrder":"Ascending"}])",
                              R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"item","sortOrder":"Descending"}])"));
  f.Load(Reply);
  TKavlinGridModel& model = *f.View->GridModel();
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_TRUE(f.View->IsGroupRow(f.Top(0)));
  EXPECT_EQ(f.Top(0).data().toString(), "East");
  EXPECT_EQ(f.Top(1).data().toString(), "North");
  EXPECT_EQ(f.Helper.GetGroupSubCount(*f.View, f.Top(1)), "3 Sub Item(s).");
  EXPECT_EQ(Texts(*f.View, f.Top(1), f.Col("item")), (std::vector<std::string>{"Item 10", "Item 9a", "item 2"}));
  EXPECT_TRUE(f.View->rootIsDecorated());
  // Rows of a group are data rows one level down; their parent is the group.
  const QModelIndex child = model.index(0, 0, f.Top(1));
  EXPECT_TRUE(f.View->IsDataRow(child));
  EXPECT_EQ(f.View->RowLevel(child), 1);
  EXPECT_EQ(child.parent(), f.Top(1));
  EXPECT_FALSE(model.hasChildren(child));

  // Resorting keeps the groups open and the selection on the same records.
  f.View->expand(f.Top(1));
  f.View->SelectRow(child, true);
  f.View->SetColumnSortOrder(f.Col("item"), TSortOrder::soAscending, false);
  EXPECT_EQ(Texts(*f.View, f.Top(1), f.Col("item")), (std::vector<std::string>{"item 2", "Item 9a", "Item 10"}));
  EXPECT_TRUE(f.View->isExpanded(f.Top(1)));
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G1"}));

  // Regrouping by another column; ungrouping brings the column back as a header.
  f.View->SetColumnGroupIndex(f.Col("site"), -1);
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_FALSE(f.View->rootIsDecorated());
  EXPECT_TRUE(f.Col("site").ShownInHeader());
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G1"}));
}

TEST(KavlinGridTableView, FilterRowTypedText) {
  TDesignedTableView design;
  design.FilterRowVisible = true;
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"item"},{"jsonBinding":"reportId"}])"), design);
  f.Load(Reply);
  f.Grid->show();
  QLineEdit* item = f.View->GridHeader()->FilterEditor(f.Col("item").Id());
  item->setText("9");
  emit item->textEdited("9");
  EXPECT_EQ(Texts(*f.View, {}, f.Col("item")), (std::vector<std::string>{"Item 9"}));
  emit item->textEdited("9%");
  EXPECT_EQ(Texts(*f.View, {}, f.Col("item")), (std::vector<std::string>{"Item 9", "Item 9a"}));
  QLineEdit* id = f.View->GridHeader()->FilterEditor(f.Col("reportId").Id());
  emit id->textEdited("4");  // numbers filter by equality
  EXPECT_EQ(Texts(*f.View, {}, f.Col("item")), (std::vector<std::string>{"Item 9a"}));
  emit item->textEdited("");
  emit id->textEdited("");
  EXPECT_EQ(f.View->GridModel()->rowCount(), 5);
  EXPECT_GT(f.View->header()->sizeHint().height(), item->height());  // the captions sit above the editors
}

TEST(KavlinGridTableView, MultiSelectionInSelectionOrderAndAFocusedRow) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"item"}])"));
  f.Load(Reply);
  f.View->SelectRow(f.Top(3), true);
  f.View->SelectRow(f.Top(0), true);
  f.View->SelectRow(f.Top(4), true);
  f.View->SetFocusedRow(f.Top(1));
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G4", "G1", "G5"}));
  EXPECT_EQ(f.View->SelectedRowCount(), 3);
  EXPECT_EQ(f.View->FocusedRecord(), 1);
  EXPECT_FALSE(f.View->selectionModel()->isRowSelected(1, {}));
  EXPECT_EQ(f.View->SelectedRecords(), (std::vector<int>{3, 0, 4}));
  // Deselecting and selecting again moves a row to the end of the order.
  f.View->SelectRow(f.Top(3), false);
  f.View->SelectRow(f.Top(3), true);
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G1", "G5", "G4"}));
  // A sort keeps the order of selection, not of the rows.
  f.View->SetColumnSortOrder(f.Col("reportGuid"), TSortOrder::soDescending);
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G1", "G5", "G4"}));
  EXPECT_EQ(f.View->FocusedRecord(), 1);
  // GotoFirst focuses and selects the first row only.
  f.View->GotoFirst();
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G5"}));
  EXPECT_EQ(f.View->FocusedRecord(), 4);
  // Group rows can be selected too, and are told apart.
  f.View->SetColumnGroupIndex(f.Col("item"), 0);
  f.View->ClearSelectedRows();
  f.View->SelectRow(f.Top(1), true);
  EXPECT_EQ(f.View->SelectedRowCount(), 1);
  EXPECT_TRUE(f.View->SelectedRecords().empty());
}

// The order the batch commands and Clear Selected walk: clicks, ctrl-click toggles, group rows,
// select all (only rows shown: the children of opened groups, each run of children ahead of
// the groups they sit in), a sort and a regrouping in between, and a clear.
TEST(KavlinGridTableView, SelectionOrderThroughClicksGroupsSelectAllAndClear) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site","sortOrder":"Ascending"}])",
                              R"([{"jsonBinding":"reportGuid","sortOrder":"Ascending"},{"jsonBinding":"item"}])"));
  f.Load(Reply);
  f.Grid->show();
  f.View->FullExpand();
  TKavlinGridModel& model = *f.View->GridModel();
  const auto child = [&](int group, int row) { return model.index(row, 0, f.Top(group)); };
  const auto click = [&](const QModelIndex& row, Qt::KeyboardModifiers modifiers) {
    f.View->scrollTo(row);
    QTest::mouseClick(f.View->viewport(), Qt::LeftButton, modifiers, f.View->visualRect(row).center());
  };
  const auto selected = [&] { return Keys(*f.View, f.View->SelectedRows()); };
  using V = std::vector<std::string>;
  // East: G5; North: G1, G3, G4; South: G2.
  click(child(1, 1), Qt::NoModifier);
  click(f.Top(0), Qt::ControlModifier);
  click(child(1, 0), Qt::ControlModifier);
  click(child(2, 0), Qt::ControlModifier);
  EXPECT_EQ(selected(), (V{"G3", "group East", "G1", "G2"}));
  EXPECT_EQ(f.View->SelectedRowCount(), 4);
  EXPECT_EQ(f.View->SelectedRecords(), (std::vector<int>{2, 0, 1}));
  // A toggle takes a row out; toggled back, it comes last.
  click(child(1, 1), Qt::ControlModifier);
  EXPECT_EQ(selected(), (V{"group East", "G1", "G2"}));
  click(child(1, 1), Qt::ControlModifier);
  click(f.Top(0), Qt::ControlModifier);
  EXPECT_EQ(selected(), (V{"G1", "G2", "G3"}));
  // A plain click starts over.
  click(child(1, 2), Qt::NoModifier);
  EXPECT_EQ(selected(), (V{"G4"}));

  // Select all with South closed: its row is not shown and stays out.
  f.View->ClearSelectedRows();
  f.View->collapse(f.Top(2));
  f.View->selectAll();
  EXPECT_EQ(selected(), (V{"G5", "G1", "G3", "G4", "group East", "group North", "group South"}));
  EXPECT_EQ(f.View->SelectedRowCount(), 7);
  // Over a selection, rows already selected keep their places.
  f.View->expand(f.Top(2));
  f.View->selectAll();
  EXPECT_EQ(selected(), (V{"G5", "G1", "G3", "G4", "group East", "group North", "group South", "G2"}));
  f.View->ClearSelectedRows();
  f.View->selectAll();
  const V all{"G5", "G1", "G3", "G4", "G2", "group East", "group North", "group South"};
  EXPECT_EQ(selected(), all);
  EXPECT_EQ(f.View->SelectedRecords(), (std::vector<int>{4, 0, 2, 3, 1}));
  // Ctrl+A is the same command.
  f.View->ClearSelectedRows();
  f.View->setFocus();
  QTest::keyClick(f.View, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selected(), all);
  // A sort moves the rows, not their places in the order.
  f.View->SetColumnSortOrder(f.Col("reportGuid"), TSortOrder::soDescending, false);
  EXPECT_EQ(selected(), all);
  EXPECT_EQ(f.View->SelectedRowCount(), 8);
  // Toggling a row out of the full selection, and a group back in at the end.
  click(child(1, 0), Qt::ControlModifier);  // G4, first in North now
  click(f.Top(1), Qt::ControlModifier);
  click(f.Top(1), Qt::ControlModifier);
  EXPECT_EQ(selected(), (V{"G5", "G1", "G3", "G2", "group East", "group South", "group North"}));
  // Without the grouping the group rows leave the selection; the data rows keep their order.
  f.View->SetColumnGroupIndex(f.Col("site"), -1);
  EXPECT_EQ(selected(), (V{"G5", "G1", "G3", "G2"}));
  EXPECT_EQ(f.View->SelectedRowCount(), 4);
  for (const QModelIndex& row : f.View->SelectedRows())
    EXPECT_TRUE(f.View->selectionModel()->isRowSelected(row.row(), row.parent()));
  f.View->ClearSelectedRows();
  EXPECT_TRUE(f.View->SelectedRows().empty());
  EXPECT_EQ(f.View->SelectedRowCount(), 0);
  f.View->selectAll();
  V shown;
  for (int i = 0; i < model.rowCount(); ++i) shown.push_back(Keys(*f.View, {f.Top(i)}).front());
  EXPECT_EQ(selected(), shown);
}

// Selecting every row of a long list names each row once and measures only the rows on screen.
TEST(KavlinGridTableView, SelectAllOfALongListMeasuresOnlyTheRowsShown) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site","sortOrder":"Ascending"}])",
                              R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"item"},{"jsonBinding":"notes"}])"));
  f.Grid->resize(600, 400);
  f.Load(GenerateReportReply(20000));
  f.Grid->show();
  f.View->FullExpand();
  f.Grid->grab();
  f.View->Delegate()->SizeHintCalls = 0;
  f.View->selectAll();
  f.Grid->grab();
  EXPECT_LT(f.View->Delegate()->SizeHintCalls, 3 * 400);
  const int groups = f.View->GridModel()->rowCount();
  EXPECT_EQ(f.View->SelectedRowCount(), 20000 + groups);
  EXPECT_EQ(static_cast<int>(f.View->SelectedRows().size()), 20000 + groups);
  std::vector<int> records = f.View->SelectedRecords();
  ASSERT_EQ(records.size(), 20000u);
  EXPECT_EQ(records.front(), f.View->RecordOf(f.View->GridModel()->index(0, 0, f.Top(0))));
  std::sort(records.begin(), records.end());
  EXPECT_TRUE(std::adjacent_find(records.begin(), records.end()) == records.end());
  f.View->ClearSelectedRows();
  EXPECT_EQ(f.View->SelectedRowCount(), 0);
}

TEST(KavlinGridTableView, ActiveBindingsAndRefreshQuestions) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site"}])", R"([{"jsonBinding":"item"}])"));
  EXPECT_FALSE(f.View->DataRefreshRequired());  // never loaded
  f.Load(Reply);
  EXPECT_EQ(f.View->ActiveBindings(), (std::vector<std::string>{"item", "site"}));  // in column order
  EXPECT_FALSE(f.View->DataRefreshRequired());
  f.View->SetColumnVisible(f.Col("due"), true);
  EXPECT_TRUE(f.View->DataRefreshRequired());
  EXPECT_TRUE(f.View->DataRefreshRequired("SITE"));
  EXPECT_FALSE(f.View->DataRefreshRequired("due"));
  f.View->Empty();
  f.Source->Clear();
  EXPECT_FALSE(f.View->DataRefreshRequired());
  EXPECT_FALSE(f.View->DataRefreshRequired("site"));
}

TEST(KavlinGridTableView, CheckBoxColumnsWriteBackAndTrackChanges) {
  TDesignedTableView design;
  design.Editing = true;
  design.GroupSummaryCount = false;
  TGridFixture f(TJson::object(), design);
  f.Source->SetKeyPath("policyNo");
  f.View->SetKeyFields("policyNo");
  TcxKavlinGridColumn& selected = f.View->CreateColumn();
  selected.Caption = "Selected";
  selected.SetBinding(std::make_unique<TKavlinJsonBinding>("selected", TFieldType::ftInteger));
  selected.ValueType = TValueType::vtInteger;
  selected.Editor = TEditorKind::ekCheckBox;
  selected.Editing = true;
  selected.SetTag(ColumnTagNoInfo);
  int toggles = 0;
  selected.OnPropertiesChange = [&](TcxKavlinGridColumn&, int) { ++toggles; };
  TcxKavlinGridColumn& policy = f.View->CreateColumn();
  policy.SetBinding(std::make_unique<TKavlinJsonBinding>("policyNo", TFieldType::ftString));
  policy.ValueType = TValueType::vtString;
  f.View->SyncHeader();
  f.Load(R"({"policyList":[{"policyNo":"P1"},{"policyNo":"P2","selected":1}]})"_json, "policyList");
  TKavlinGridModel& model = *f.View->GridModel();
  const QModelIndex first = model.index(0, selected.Id());
  EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);  // missing shows unchecked
  EXPECT_EQ(model.index(1, selected.Id()).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_TRUE(first.flags() & Qt::ItemIsUserCheckable);
  ASSERT_TRUE(model.setData(first, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(f.Source->GetRecordAsJson(0)["selected"], 1);
  EXPECT_EQ(f.Source->BuildPatchJson(), TJson::parse(R"([{"policyNo":"P1","selected":1,"modifiedProperties":["selected"]}])"));
  EXPECT_FALSE(model.index(0, policy.Id()).flags() & Qt::ItemIsUserCheckable);
}

// Heights are worked out only for the rows on screen, however many rows the view has.
TEST(KavlinGridTableView, MeasuresOnlyTheRowsShown) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"item"},{"jsonBinding":"notes"},
                                           {"jsonBinding":"due"}])"));
  f.Grid->resize(600, 400);
  f.Load(GenerateReportReply(20000));
  f.Grid->show();
  f.View->Delegate()->SizeHintCalls = 0;
  f.Grid->grab();
  const long long firstPaint = f.View->Delegate()->SizeHintCalls;
  EXPECT_GT(firstPaint, 0);
  EXPECT_LT(firstPaint, 4 * 200);  // a screenful of rows, four columns each
  f.View->Delegate()->SizeHintCalls = 0;
  f.View->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  f.Grid->grab();
  EXPECT_LT(f.View->Delegate()->SizeHintCalls, 4 * 200);
  f.View->verticalScrollBar()->setValue(f.View->verticalScrollBar()->maximum());
  f.View->Delegate()->SizeHintCalls = 0;
  f.Grid->grab();
  EXPECT_LT(f.View->Delegate()->SizeHintCalls, 4 * 400);
  EXPECT_EQ(f.View->VisibleRowCount(), 20000);
}

TEST(KavlinGridTableView, RowLocatorFindsTheRowAfterAReload) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site","sortOrder":"Ascending"}])", R"([{"jsonBinding":"reportGuid"}])"));
  f.Load(Reply);
  f.Grid->show();
  f.View->expand(f.Top(1));  // North
  const QModelIndex g3 = f.View->GridModel()->index(1, 0, f.Top(1));
  ASSERT_EQ(f.View->RowDisplayText(g3, f.Col("reportGuid")), "G3");
  f.View->SetFocusedRow(g3);

  TcxNodeLocator locator(f.Helper.LocatorGroupText(*f.View));
  locator.SetDataView(f.View);
  locator.SetTopIndex(f.View->TopRowIndex());
  locator.StoreNodeLocation(f.View->RefOf(f.View->FocusedRow()));
  ASSERT_EQ(locator.Count(), 2);
  EXPECT_EQ(locator.Item(1)->Data, TGridValue::String("North"));
  EXPECT_EQ(locator.Item(0)->RowIndex, 3);  // East, North, G1, G3

  // A reload with a new group before North; posted events wait until the walk is over.
  f.Load(R"({"reportsList":[{"reportGuid":"G0","site":"Central"},{"reportGuid":"G3","site":"North"},
                            {"reportGuid":"G9","site":"North"},{"reportGuid":"G5","site":"East"}]})");
  f.View->FullCollapse();
  struct TProbe : QObject {
    int Seen = 0;
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) ++Seen;
      return QObject::event(e);
    }
  } probe;
  QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
  locator.FindNodeInGrid(true);
  EXPECT_EQ(probe.Seen, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(probe.Seen, 1);

  const QModelIndex focused = f.View->FocusedRow();
  EXPECT_EQ(f.View->RowDisplayText(focused, f.Col("reportGuid")), "G3");
  EXPECT_TRUE(f.View->selectionModel()->isRowSelected(focused.row(), focused.parent()));
  EXPECT_TRUE(f.View->isExpanded(f.Top(2)));   // North
  EXPECT_FALSE(f.View->isExpanded(f.Top(0)));  // Central
}

TEST(KavlinGridTableView, AssignFromSharesTheSourceAndClonesBindings) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site"}])", R"([{"jsonBinding":"item"}])"));
  f.Load(Reply);
  auto clone = std::make_unique<TcxKavlinGridTableView>();
  TModelChecker checker(clone->GridModel());
  clone->AssignFrom(*f.View);
  EXPECT_EQ(clone->DataSource(), f.Source);
  EXPECT_FALSE(clone->FreeDataSourceOnDestroy());
  EXPECT_EQ(clone->KeyFields(), "reportGuid");
  ASSERT_EQ(clone->ColumnCount(), f.View->ColumnCount());
  EXPECT_NE(clone->Column(0)->Binding(), f.View->Column(0)->Binding());
  EXPECT_EQ(clone->Column(0)->Tag(), 0);
  EXPECT_EQ(clone->GridModel()->rowCount(), 3);  // grouped by site as well
  clone.reset();  // the source stays with its view
  EXPECT_EQ(f.Source->GetRecordCount(), 5);
}

TEST(KavlinGridTableView, PrintsInPrintingModeWhileRendering) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site"}])", R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"item"}])"));
  f.Settings.PrintInColour = false;
  f.Load(Reply);
  f.View->FullExpand();
  // Every style question during the render finds the view in printing mode.
  std::vector<intptr_t> tags;
  f.Helper.SetScreenPrinting([&] {
    tags.push_back(f.View->Tag());
    return false;
  });
  TGridReportLink link(f.Helper);
  link.Component = f.View;
  link.ReportTitle = "Reports";
  const std::string file = TestSupport::NewTempDir("print") + "/grid.pdf";
  ASSERT_TRUE(link.ExportToPDF(QString::fromStdString(file)));
  EXPECT_EQ(link.PageCount(), 1);
  ASSERT_FALSE(tags.empty());
  EXPECT_TRUE(std::all_of(tags.begin(), tags.end(), [](intptr_t t) { return t == 1; }));
  EXPECT_EQ(f.View->Tag(), 0);  // restored afterwards
  EXPECT_FALSE(f.Helper.IsPrinting(*f.View));
  QFile pdf(QString::fromStdString(file));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));

  // Many rows run over several pages.
  f.Load(GenerateReportReply(300));
  f.View->FullExpand();
  ASSERT_TRUE(link.ExportToPDF(QString::fromStdString(file)));
  EXPECT_GT(link.PageCount(), 3);
  TcxKavlinGridTableView* none = nullptr;
  link.Component = none;
  EXPECT_FALSE(link.ExportToPDF(QString::fromStdString(file)));
}

// A generated reply of 100,000 rows, grouped, opened and scrolled offscreen.
TEST(KavlinGridTableView, Demo100000RowsGroupedAndScrolled) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site","sortOrder":"Ascending"}])",
                              R"([{"jsonBinding":"reportGuid"},{"jsonBinding":"item","sortOrder":"Ascending"},
                                  {"jsonBinding":"due"},{"jsonBinding":"reportType"}])"));
  f.Grid->resize(1000, 700);
  f.Load(GenerateReportReply(100000));
  EXPECT_EQ(f.View->RecordCount(), 100000);
  EXPECT_EQ(f.View->GridModel()->rowCount(), 50);
  f.Grid->show();
  f.View->FullCollapse();
  f.Grid->grab();
  f.View->FullExpand();
  EXPECT_EQ(f.View->VisibleRowCount(), 100050);
  f.View->Delegate()->SizeHintCalls = 0;
  for (int page = 0; page < 10; ++page) {
    f.View->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    f.Grid->grab();
  }
  f.View->verticalScrollBar()->setValue(f.View->verticalScrollBar()->maximum() / 2);
  f.Grid->grab();
  EXPECT_LT(f.View->Delegate()->SizeHintCalls, 11 * 4 * 100);
  const QModelIndex top = f.View->indexAt(QPoint(5, 5));
  EXPECT_TRUE(top.isValid());
  // Regroup by type and back while scrolled: the view stays consistent.
  f.View->SetColumnGroupIndex(f.Col("reportType"), 0);
  f.Grid->grab();
  EXPECT_EQ(f.View->ViewData().GroupCount(), 2);
}

// Every change a user or a screen makes runs under the model tester (see TGridFixture), with
// groups open and rows selected: the open groups, the selection and the focus stay on the
// same records wherever the changes move them.
TEST(KavlinGridTableView, ModelStaysConsistentThroughLayoutAndDataChanges) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site","sortOrder":"Ascending"},{"jsonBinding":"reportType"}])",
                              R"([{"jsonBinding":"reportGuid","sortOrder":"Ascending"},{"jsonBinding":"item"}])"));
  f.Helper.TemplateDictionary() = {{1, "One"}, {2, "Two"}, {3, "Three"}};
  f.Load(R"({"reportsList":[
    {"reportGuid":"G1","site":"North","reportType":1,"item":"a"},{"reportGuid":"G2","site":"North","reportType":2,"item":"b"},
    {"reportGuid":"G3","site":"South","reportType":1,"item":"c"},{"reportGuid":"G4","site":"North","reportType":1,"item":"d"},
    {"reportGuid":"G5","site":"East","reportType":2,"item":"e"}]})");
  f.Grid->show();
  TKavlinGridModel& model = *f.View->GridModel();
  const TcxKavlinGridColumn& guid = f.Col("reportGuid");
  auto shown = [&] {  // the rows on screen, top to bottom
    std::vector<std::string> rows;
    for (QModelIndex i = model.index(0, 0); i.isValid(); i = f.View->indexBelow(i))
      rows.push_back(f.View->IsGroupRow(i) ? f.View->GroupText(i) : f.View->RowDisplayText(i, guid));
    return rows;
  };
  auto find = [&](const std::string& key) {
    for (QModelIndex i = model.index(0, 0); i.isValid(); i = f.View->indexBelow(i))
      if (f.View->IsDataRow(i) && f.View->RowDisplayText(i, guid) == key) return i;
    return QModelIndex();
  };
  // A group row has children in its first column only.
  ASSERT_TRUE(model.hasChildren(f.Top(1)));
  EXPECT_EQ(model.rowCount(f.Top(1).siblingAtColumn(1)), 0);
  EXPECT_FALSE(model.index(0, 0, f.Top(1).siblingAtColumn(1)).isValid());

  f.View->FullExpand();
  EXPECT_EQ(shown(), (std::vector<std::string>{"East", "Two", "G5", "North", "One", "G1", "G4", "Two", "G2", "South", "One", "G3"}));
  f.View->SelectRow(find("G4"), true);
  f.View->SetFocusedRow(find("G2"));

  // Sorting within the groups, then dropping the outer grouping and bringing it back.
  f.View->SetColumnSortOrder(f.Col("reportGuid"), TSortOrder::soDescending, false);
  EXPECT_EQ(shown(), (std::vector<std::string>{"East", "Two", "G5", "North", "One", "G4", "G1", "Two", "G2", "South", "One", "G3"}));
  f.View->SetColumnGroupIndex(f.Col("site"), -1);  // still sorted by site, ahead of the guid
  EXPECT_EQ(shown(), (std::vector<std::string>{"One", "G4", "G1", "G3", "Two", "G5", "G2"}));
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G4"}));
  EXPECT_EQ(f.View->RowDisplayText(f.View->FocusedRow(), guid), "G2");
  f.View->SetColumnGroupIndex(f.Col("site"), 0);
  EXPECT_EQ(Keys(*f.View, f.View->SelectedRows()), (std::vector<std::string>{"G4"}));

  // Filtering the selected row away drops it from the selection; whole groups go and come back.
  f.View->FullExpand();
  f.View->SetFilterRowValue(f.Col("item"), "e");
  EXPECT_EQ(shown(), (std::vector<std::string>{"East", "Two", "G5"}));
  EXPECT_TRUE(f.View->SelectedRows().empty());
  f.View->SetFilterRowValue(f.Col("item"), "");
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_TRUE(f.View->isExpanded(f.Top(0)));  // East stayed open through the filter

  // Records added and deleted by a screen, an emptied view and a reload with other rows.
  f.View->SelectRow(find("G1"), true);
  const int added = f.Source->AppendRecord();
  f.View->ViewData().SetValue(added, f.Col("reportGuid"), TGridValue::String("G6"));
  f.View->ViewData().SetValue(added, f.Col("site"), TGridValue::String("West"));
  f.View->ViewData().Refresh();
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_TRUE(f.View->SelectedRows().empty());  // new data: nothing carries over
  f.Source->DeleteRecord(0);
  EXPECT_EQ(f.View->RecordCount(), 5);
  f.View->Empty();
  EXPECT_EQ(model.rowCount(), 0);
  f.Load(R"({"reportsList":[{"reportGuid":"G7","site":"North","reportType":3}]})");
  f.View->FullExpand();
  EXPECT_EQ(shown(), (std::vector<std::string>{"North", "Three", "G7"}));

  // A date column grouped by the helper's date ranges.
  f.Helper.SetClock([] { return *GridDate::EncodeDate(2024, 5, 16); });
  f.View->SetColumnGroupIndex(f.Col("site"), -1);
  f.View->SetColumnGroupIndex(f.Col("reportType"), -1);
  f.View->SetColumnGroupIndex(f.Col("due"), 0);
  f.Load(Reply);
  f.View->FullExpand();
  std::vector<std::string> ranges;
  for (int i = 0; i < model.rowCount(); ++i) ranges.push_back(f.View->GroupText(f.Top(i)));
  EXPECT_EQ(ranges, (std::vector<std::string>{"Older Than 1 Year", "4 Months Ago", "Two Weeks Ago", "Yesterday", "Today"}));
}

// A detail view follows its master's focused record; every switch is new data for its model.
TEST(KavlinGridTableView, DetailViewSwitchesMasterRecordsConsistently) {
  TGridFixture master(ReportConfig(nullptr, R"([{"jsonBinding":"reportGuid"}])"));
  master.Load(R"({"reportsList":[{"reportGuid":"G1","policy":"P1"},{"reportGuid":"G2","policy":"P2"}]})");
  TGridFixture detail(ReportConfig(R"([{"jsonBinding":"site"}])", R"([{"jsonBinding":"item"}])"));
  detail.Source->SetMasterSource(master.Source);
  detail.Source->SetMasterField("policy");
  detail.Source->SetDetailField("policy");
  detail.Load(R"({"reportsList":[{"policy":"P1","site":"A","item":"x"},{"policy":"P2","site":"B","item":"y"},
                                 {"policy":"P1","site":"C","item":"z"}]})");
  std::vector<std::string> groups;
  for (int master0 : {0, 1, 0, -1}) {
    detail.View->SetMasterRecord(master0);
    detail.View->FullExpand();
    std::string texts;
    for (int i = 0; i < detail.View->GridModel()->rowCount(); ++i) texts += detail.View->GroupText(detail.Top(i));
    groups.push_back(texts);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"AC", "B", "AC", ""}));
}

// Columns created inside an update bracket appear at its end, with the reset that announces
// them: until then neither the model nor the header shows them.
TEST(KavlinGridTableView, NewColumnsAppearWithTheResetThatAnnouncesThem) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"reportGuid"}])"));
  f.Load(Reply);
  TKavlinGridModel& model = *f.View->GridModel();
  const int before = model.columnCount();
  int columnsBeforeReset = -1;
  QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { columnsBeforeReset = model.columnCount(); });
  f.View->BeginUpdate();
  TcxKavlinGridColumn& extra = f.View->CreateColumn();
  extra.SetBinding(std::make_unique<TKavlinJsonBinding>("site", TFieldType::ftString));
  extra.ValueType = TValueType::vtString;
  f.View->SetColumnVisible(extra, true);
  EXPECT_EQ(model.columnCount(), before);
  EXPECT_EQ(f.View->header()->count(), before);
  f.View->EndUpdate();
  EXPECT_EQ(columnsBeforeReset, before);
  EXPECT_EQ(model.columnCount(), before + 1);
  EXPECT_EQ(f.View->header()->count(), before + 1);
  EXPECT_FALSE(f.View->header()->isSectionHidden(extra.Id()));
  EXPECT_EQ(model.index(0, extra.Id()).data().toString(), "North");
}
