/*
 * Exercises the grid helper against a real table view: columns built from a service configuration,
 * the layout written back to JSON, group texts and counts, date ranges, natural sorting, row
 * styles and the messages posted after user changes. Most tests build a TGridFixture from a
 * ReportConfig whose two arguments are the grouped and the listed fields, load a reply, then
 * question the helper or the view. The type dictionary and the clock are set before the load that
 * relies on them. The recorder of posted messages is emptied wherever earlier steps could have
 * filled it.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "GridTestSupport.h"

using namespace GridTest;

namespace {

// The rows are deliberately not in natural order, and between them the due values cover a plain
// date, a date with a time and an empty text. Grouped by site they give three rows for North and
// one for South.
const char* SmallReply = R"({"reportsList":[
  {"reportGuid":"G1","reportId":1,"site":"North","item":"Item 10","reportType":3,"due":"2024-05-16"},
  {"reportGuid":"G2","reportId":2,"site":"South","item":"Item 9","reportType":7,"due":"2024-05-02"},
  {"reportGuid":"G3","reportId":3,"site":"North","item":"item 2","reportType":3,"due":"2024-05-15T10:00:00"},
  {"reportGuid":"G4","reportId":4,"site":"North","item":"Item 9a","reportType":3,"due":""}]})";

// Reads the header columns only, so hidden columns and columns used for grouping are left out.
std::vector<std::string> Captions(const TcxKavlinGridTableView& view) {
  std::vector<std::string> out;
  for (const auto* c : view.ViewData().HeaderColumns()) out.push_back(c->Caption);
  return out;
}

}  // namespace

TEST(GridHelper, ConfigureGridBuildsColumnsFromTheService) {
  TGridFixture f(ReportConfig(nullptr, nullptr));
  ASSERT_EQ(f.View->ColumnCount(), 10);
  EXPECT_TRUE(Captions(*f.View).empty());  // nothing listed: every column hidden
  struct Case {
    const char* path;
    TFieldType ft;
    TValueType vt;
  };
  // Field type and value type do not match one to one: a blob carries a string value, and an
  // unknown field type leaves the column with vtNone.
  const Case cases[] = {{"reportGuid", TFieldType::ftString, TValueType::vtString},
                        {"reportId", TFieldType::ftInteger, TValueType::vtInteger},
                        {"due", TFieldType::ftDateTime, TValueType::vtDateTime},
                        {"cost", TFieldType::ftFloat, TValueType::vtFloat},
                        {"notes", TFieldType::ftBlob, TValueType::vtString},
                        {"flag", TFieldType::ftBoolean, TValueType::vtBoolean},
                        {"odd", TFieldType::ftUnknown, TValueType::vtNone}};
  for (const Case& c : cases) {
    const TcxKavlinGridColumn& col = f.Col(c.path);
    EXPECT_EQ(col.Binding()->FieldType(), c.ft) << c.path;
    EXPECT_EQ(col.ValueType, c.vt) << c.path;
    EXPECT_FALSE(col.Visible) << c.path;
    EXPECT_TRUE(col.VisibleForCustomization) << c.path;
    // A null info would make the next check pass against a tag of 0, so the test stops here first.
    ASSERT_NE(col.ColumnInfo(), nullptr);
    // The tag holds the address of the column's info as an integer, so the info can be reached
    // from the column alone.
    EXPECT_EQ(col.Tag(), reinterpret_cast<intptr_t>(col.ColumnInfo()));
  }
  EXPECT_TRUE(f.Col("cost").ColumnInfo()->CalculatedField);
  EXPECT_EQ(f.Col("cost").ColumnInfo()->CalculationSQL, "a*b");
  EXPECT_FALSE(f.Col("site").ColumnInfo()->CalculatedField);
  EXPECT_EQ(f.Col("due").Editor, TEditorKind::ekDate);
  // The field is a date with time, yet the column shows the date only.
  EXPECT_FALSE(f.Col("due").ShowTime);
  EXPECT_EQ(f.Col("due").HorzAlign, THorzAlign::haCenter);
  EXPECT_EQ(f.Col("item").Editor, TEditorKind::ekMemo);
  EXPECT_EQ(f.Col("site").Editor, TEditorKind::ekText);
  // The lookup ignores case, and an unknown binding gives null, which callers have to check for.
  EXPECT_EQ(f.View->GetColumnByBinding("REPORTGUID"), &f.Col("reportGuid"));
  EXPECT_EQ(f.View->GetColumnByBinding("nothing"), nullptr);
}

TEST(GridHelper, LayoutOrderGroupingAndSortingFromTheService) {
  // The unknown binding "missing" is skipped without using up a place, so site gets group index 0,
  // not 1. Sort words are read without regard to case, but "Desc" is not one of them and leaves
  // the column unsorted.
  TGridFixture f(ReportConfig(
      R"([{"jsonBinding":"missing","sortOrder":"Ascending"},{"jsonBinding":"site","sortOrder":"descending"}])",
      R"([{"jsonBinding":"item"},{"jsonBinding":"reportId","sortOrder":"Ascending"},{"jsonBinding":"due","sortOrder":"Desc"}])"));
  EXPECT_EQ(Captions(*f.View), (std::vector<std::string>{"Item", "Id", "Due"}));
  EXPECT_EQ(f.Col("site").GroupIndex(), 0);
  EXPECT_EQ(f.Col("site").SortOrder(), TSortOrder::soDescending);
  EXPECT_EQ(f.Col("reportId").SortOrder(), TSortOrder::soAscending);
  EXPECT_EQ(f.Col("due").SortOrder(), TSortOrder::soNone);
  EXPECT_TRUE(f.View->IsVisible("site"));  // grouped counts as shown
  EXPECT_FALSE(f.View->IsVisible("notes"));

  // In the written layout displayOrder starts at 0 in each list, an unsorted column has no
  // sortOrder at all, and "descending" comes back in its standard spelling, "Descending".
  const TJson layout = f.Helper.EncodeLayout(*f.View);
  EXPECT_EQ(layout, TJson::parse(R"({
    "groupFields":[{"jsonBinding":"site","displayOrder":0,"sortOrder":"Descending"}],
    "listFields":[{"jsonBinding":"item","displayOrder":0},{"jsonBinding":"reportId","displayOrder":1,"sortOrder":"Ascending"},
                  {"jsonBinding":"due","displayOrder":2}]})"));

  // The layout read back into a new view gives the same layout.
  TJson again = ReportConfig(nullptr, nullptr);
  again["groupFields"] = layout["groupFields"];
  again["listFields"] = layout["listFields"];
  TGridFixture g(again);
  EXPECT_EQ(g.Helper.EncodeLayout(*g.View), layout);
}

TEST(GridHelper, EmptyLayoutIsAnEmptyObject) {
  TGridFixture f(ReportConfig(nullptr, nullptr));
  // With nothing grouped or listed the two keys are absent, rather than present with empty arrays.
  EXPECT_EQ(f.Helper.EncodeLayout(*f.View), TJson::object());
}

TEST(GridHelper, ReportTypeTitles) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"reportType"}])"));
  // Only type 3 gets a title. Type 7, used by G2, has no entry and falls back to a text that
  // contains its number.
  f.Helper.TemplateDictionary()[3] = "Thorough Examination";
  f.Load(SmallReply);
  const TcxKavlinGridColumn& type = f.Col("reportType");
  EXPECT_EQ(f.View->RowDisplayText(f.Top(0), type), "Thorough Examination");
  EXPECT_EQ(f.View->RowDisplayText(f.Top(1), type), "Unknown report type 7");
  // Grouped by type, the group text is the title too.
  f.View->SetColumnGroupIndex(f.Col("reportType"), 0);
  // After the regrouping Top gives group rows instead of records, so the indexes are fetched anew:
  // the first group holds G1, G3 and G4, the second G2.
  EXPECT_EQ(f.Helper.GetDataForGroupNode(*f.View, f.Top(0)), "Thorough Examination");
  EXPECT_EQ(f.Helper.GetDataForGroupNode(*f.View, f.Top(1)), "Unknown report type 7");
}

TEST(GridHelper, GroupTextsAndSubCounts) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"site"}])", R"([{"jsonBinding":"item","sortOrder":"Ascending"}])"));
  f.Load(SmallReply);
  ASSERT_EQ(f.View->GridModel()->rowCount(), 2);
  EXPECT_EQ(f.Helper.GetDataForGroupNode(*f.View, f.Top(0)), "North");
  // North counts G1, G3 and G4. The wording does not change with the number, so a single row still
  // reads "1 Sub Item(s).".
  EXPECT_EQ(f.Helper.GetGroupSubCount(*f.View, f.Top(0)), "3 Sub Item(s).");
  EXPECT_EQ(f.Helper.GetGroupSubCount(*f.View, f.Top(1)), "1 Sub Item(s).");
  EXPECT_EQ(f.View->GroupText(f.Top(1)), "South");  // the view asks the helper
  // The drawing handler fills the group row's texts and colours; the painter draws it on one line.
  TcxKavlinGridGroupRowViewInfo info;
  info.CanvasBrush = Qt::white;
  QImage image(200, 20, QImage::Format_RGB32);
  QPainter painter(&image);
  // Starts as true so that the check below proves the handler cleared it; false leaves the drawing
  // itself to the painter.
  bool done = true;
  f.Helper.GroupCellCustomDraw(*f.View, painter, f.Top(0), info, done);
  EXPECT_FALSE(done);
  EXPECT_EQ(info.TextData, "North");
  EXPECT_EQ(info.SubCount, "3 Sub Item(s).");
  EXPECT_EQ(info.GroupColour, f.Styles.GroupNodeStyle.Color);
  EXPECT_EQ(info.GroupTextColour, f.Styles.GroupNodeStyle.TextColor);
  // A "\r\n" pair counts as one line break and becomes one space, not two.
  EXPECT_EQ(TcxKavlinGridGroupRowPainter::OneLine("Line 1\r\nLine 2\nEnd"), "Line 1 Line 2 End");
}

TEST(GridHelper, DateColumnsGroupByDateRanges) {
  TGridFixture f(ReportConfig(R"([{"jsonBinding":"due","sortOrder":"Descending"}])", R"([{"jsonBinding":"item"}])"));
  // A fixed today keeps the range names the same on whatever day the test runs.
  f.Helper.SetClock([] { return *GridDate::EncodeDate(2024, 5, 16); });
  f.Load(SmallReply);
  std::vector<std::string> groups;
  for (int i = 0; i < f.View->GridModel()->rowCount(); ++i) groups.push_back(f.View->GroupText(f.Top(i)));
  // Counted from 16 May: G1 is due that day, G3 on the 15th whatever its time of day, and G2 on
  // the 2nd, 14 days back. G4 has no due date; it falls into the oldest range and so comes last in
  // descending order.
  EXPECT_EQ(groups, (std::vector<std::string>{"Today", "Yesterday", "Two Weeks Ago", "Older Than 1 Year"}));
}

TEST(GridHelper, NaturalSortOfTheView) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"item","sortOrder":"Ascending"}])"));
  f.Load(R"({"reportsList":[{"item":"Item 10"},{"item":"item 9"},{"item":""},{"item":null},{"item":"Item 9a"}]})");
  std::vector<std::string> items;
  for (int i = 0; i < 5; ++i) items.push_back(f.View->RowDisplayText(f.Top(i), f.Col("item")));
  EXPECT_EQ(items, (std::vector<std::string>{"", "", "item 9", "Item 9a", "Item 10"}));
  // Null and empty text both display as "", so the order of the first two rows shows only in the
  // value: null comes first, although the reply lists it after the empty text.
  EXPECT_TRUE(f.View->RowValue(f.Top(0), f.Col("item")).IsNull());
  // A missing number counts as 0, so "abc" equals "abc0" but sorts before "abc5".
  EXPECT_EQ(TGridHelper::CompareValuesNatural(TGridValue::String("abc"), TGridValue::String("abc0")), 0);
  EXPECT_LT(TGridHelper::CompareValuesNatural(TGridValue::String("abc"), TGridValue::String("abc5")), 0);
  TGridHelper::ClearSortFromColumns(*f.View);
  EXPECT_EQ(f.Col("item").SortOrder(), TSortOrder::soNone);
  // Without a sort the rows return to the order of the reply, where "Item 10" is first.
  EXPECT_EQ(f.View->RowDisplayText(f.Top(0), f.Col("item")), "Item 10");
}

TEST(GridHelper, RowStylesOnScreenAndInPrint) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"item"}])"));
  TGridRecordInfo even, odd, group, selected;
  odd.Index = 1;
  group.IsGroup = true;
  selected.Selected = true;
  const TGridStyles& s = f.Styles;
  // Each call asks the helper afresh, so the same record can get another style once a setting or
  // the printing state changes.
  auto style = [&](const TGridRecordInfo& r) { return f.Helper.GetContentStyle(*f.View, &r, nullptr); };
  // No record means no style, so a null result has to be accepted by whoever asks.
  EXPECT_EQ(f.Helper.GetContentStyle(*f.View, nullptr, nullptr), nullptr);
  EXPECT_EQ(style(even), &s.Item_Even);
  EXPECT_EQ(style(odd), &s.Item_Odd);
  EXPECT_EQ(style(group), &s.GroupNodeStyle);
  // This record has the same index as the even one, so selection takes precedence over the
  // striping.
  EXPECT_EQ(style(selected), &s.SelectedItem);
  EXPECT_EQ(f.Helper.GetHeaderStyle(*f.View, nullptr), nullptr);

  f.Settings.PrintInColour = false;
  EXPECT_EQ(style(even), &s.Item_Even);  // not printing yet
  {
    // The view is in printing mode for as long as this object lives; the closing brace ends it and
    // puts the tag back to 0. The black and white styles need both this mode and PrintInColour
    // switched off.
    TGridPrintingScope printing(*f.View);
    EXPECT_EQ(style(even), &s.ItemBW_Even);
    EXPECT_EQ(style(odd), &s.ItemBW_Odd);
    EXPECT_EQ(style(group), &s.GroupNodeStyleBW);
    EXPECT_EQ(style(selected), &s.ItemBW_Even);  // selection is not printed
    EXPECT_EQ(f.Helper.GetHeaderStyle(*f.View, nullptr), &s.GridHeadingBW);
    f.Settings.PrintInColour = true;
    EXPECT_EQ(style(odd), &s.Item_Odd);
    EXPECT_EQ(style(group), &s.GroupNodeStyle);
    // The heading has a style of its own only when printing without colour; otherwise null leaves
    // it as it is.
    EXPECT_EQ(f.Helper.GetHeaderStyle(*f.View, nullptr), nullptr);
  }
  EXPECT_EQ(f.View->Tag(), 0);
  // The current screen's printing flag counts as well.
  bool screenPrinting = true;
  f.Settings.PrintInColour = false;
  f.Helper.SetScreenPrinting([&] { return screenPrinting; });
  EXPECT_EQ(style(odd), &s.ItemBW_Odd);
  screenPrinting = false;
  EXPECT_EQ(style(odd), &s.Item_Odd);
}

TEST(GridHelper, CustomizationPostsSaveAndRefreshOnlyWhenNeeded) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"item"},{"jsonBinding":"site"}])"));
  f.Load(SmallReply);
  f.Recorder.Posted.clear();

  // Opening posts nothing; closing with nothing new shown posts the save alone.
  f.View->ShowCustomizationForm();
  EXPECT_TRUE(f.Recorder.Posted.empty());
  EXPECT_FALSE(f.View->DataRefreshRequired());  // never while the form is open
  f.View->HideCustomizationForm();
  EXPECT_EQ(f.Recorder.Posted, (std::vector<int>{UM_SAVECONFIGURATION}));

  // Showing a column whose member was not loaded asks for a reload as well.
  f.Recorder.Posted.clear();
  f.View->ShowCustomizationForm();
  // The form finds the column by its caption, not by its binding. Ticking it changes the view at
  // once, but nothing is posted until the form closes.
  ASSERT_TRUE(f.View->CustomizationForm()->SetChecked("Due", true));
  EXPECT_TRUE(f.Recorder.Posted.empty());
  EXPECT_FALSE(f.View->DataRefreshRequired());
  f.View->CustomizationForm()->close();
  // The save is posted ahead of the refresh. Closing the window directly has the same effect as
  // HideCustomizationForm.
  EXPECT_EQ(f.Recorder.Posted, (std::vector<int>{UM_SAVECONFIGURATION, UM_REFRESHDATA}));
  EXPECT_TRUE(f.View->DataRefreshRequired());
  f.View->UpdateActiveBindings();  // what the reload does
  EXPECT_FALSE(f.View->DataRefreshRequired());
  // Given a path, the question is a different one: whether that member is among the active
  // bindings. "due" now is, "notes" is not.
  EXPECT_TRUE(f.View->DataRefreshRequired("due"));
  EXPECT_FALSE(f.View->DataRefreshRequired("notes"));

  // Hiding a column never needs a reload.
  f.Recorder.Posted.clear();
  f.View->ShowCustomizationForm();
  f.View->CustomizationForm()->SetChecked("Site", false);
  f.View->HideCustomizationForm();
  EXPECT_EQ(f.Recorder.Posted, (std::vector<int>{UM_SAVECONFIGURATION}));

  // A view with no records never asks.
  TGridFixture empty(ReportConfig(nullptr, R"([{"jsonBinding":"item"}])"));
  empty.View->ShowCustomizationForm();
  empty.View->CustomizationForm()->SetChecked("Due", true);
  empty.View->HideCustomizationForm();
  EXPECT_EQ(empty.Recorder.Posted, (std::vector<int>{UM_SAVECONFIGURATION}));
  // The item column is shown, but with no records loaded there is nothing to refresh.
  EXPECT_FALSE(empty.View->DataRefreshRequired("item"));
}

TEST(GridHelper, FocusAndSelectionChangesPostMenuUpdates) {
  TGridFixture f(ReportConfig(nullptr, R"([{"jsonBinding":"item"}])"));
  f.Load(SmallReply);
  f.Recorder.Posted.clear();
  f.View->SetFocusedRow(f.Top(2));
  EXPECT_EQ(f.Recorder.Posted, (std::vector<int>{UM_UPDATEMENUS}));
  f.View->SelectRow(f.Top(1), true);
  // Focus and selection each post their own message; the second is not merged with the first.
  EXPECT_EQ(f.Recorder.Posted, (std::vector<int>{UM_UPDATEMENUS, UM_UPDATEMENUS}));
}

TEST(GridHelper, SetCommonEventsKeepsWhatTheViewHas) {
  // Declared ahead of the view because the view keeps pointers into it, so it must be destroyed
  // later.
  TGridStyles styles;
  TGridHelper helper(&styles);
  TcxKavlinGridTableView view;
  bool own = false;
  view.OnFocusedRecordChanged = [&](TcxKavlinGridTableView&) { own = true; };
  TGridStyle mine;
  view.Styles.Group = &mine;
  // Only empty places are filled: the group style and the focus handler set above survive, while
  // the missing selection style comes from the helper.
  helper.SetCommonEvents(view);
  EXPECT_EQ(view.Styles.Group, &mine);
  EXPECT_EQ(view.Styles.Selection, &styles.SelectedItem);
  EXPECT_EQ(view.DataControllerCompare(), static_cast<TKeyCompare>(&TGridHelper::CompareValuesNatural));
  EXPECT_TRUE(view.OnInitGroupingDateRanges != nullptr);
  view.OnFocusedRecordChanged(view);
  EXPECT_TRUE(own);

  TcxKavlinGridTableView standard;
  TDesignedTableView design;
  design.GroupRowStyle = TGroupRowStyle::grsStandard;
  standard.ApplyDesign(design);
  helper.SetCommonEvents(standard);
  // A view with standard group rows gets no date range handler, unlike the default design above.
  EXPECT_FALSE(standard.OnInitGroupingDateRanges != nullptr);
}
