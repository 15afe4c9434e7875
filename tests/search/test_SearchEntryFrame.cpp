// The search entry frame offscreen: a new search, the last group deleted, the category chooser,
// the centred layout, the host hooks, loads (a failed one included), one field-list rebuild per
// refill, captions, fonts and the print text.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QStyle>
#include <functional>

#include "CriteriaFrameTestSupport.h"

namespace {

// gtest builds a new object of this type for each test, and each TEST_F body becomes a member of a
// class derived from it, which is why Entry and Messages need no qualifier.
struct TSearchEntryTest : ::testing::Test, TEntryFixture {};

// Adds the group's own rows to those of nested groups at every depth. A group with 4 rows and one
// nested group of 1 row gives 5. The alternatives inside a row are not counted.
int CountRows(const TCriteriaGroup* g) {
  int n = static_cast<int>(g->RowList().size());
  for (const TCriteriaGroup* nested : g->GroupList()) n += CountRows(nested);
  return n;
}

}  // namespace

// Before NewSearch is called there is no group at all, neither as a frame nor in the model. Index
// -1 is the combo box's state with nothing chosen.
TEST_F(TSearchEntryTest, StartsWithTheChoiceLinesAndNoGroup) {
  EXPECT_TRUE(Entry->GroupList().empty());
  EXPECT_EQ(Entry->SearchCriteria().Count(), 0);
  EXPECT_TRUE(Entry->editMatchAll->isChecked());
  EXPECT_EQ(Entry->editMatchAll->text(), "Match All Groups");
  EXPECT_EQ(Entry->lblCategory->text(), "Search Category:");
  EXPECT_EQ(Entry->lblCategory->buddy(), Entry->comboCategory);
  EXPECT_TRUE(Entry->SearchNowVisible());
  EXPECT_TRUE(Entry->CategoryVisible());
  EXPECT_EQ(Entry->comboCategory->currentIndex(), -1);
}

TEST_F(TSearchEntryTest, NewSearchLeavesOneGroupWithOneEmptyRow) {
  // The second run starts from what the first one left, so a NewSearch that added to the old
  // search instead of replacing it would show two groups here.
  for (int run = 0; run < 2; ++run) {
    Entry->NewSearch();
    ASSERT_EQ(Entry->GroupList().size(), 1u);
    ASSERT_EQ(Entry->SearchCriteria().Count(), 1);
    const TCriteriaGroup* g = Group(0);
    ASSERT_EQ(g->RowList().size(), 1u);
    EXPECT_TRUE(g->GroupList().empty());
    const TSearchGroupObj* model = Entry->SearchCriteria().Items(0);
    // Compares addresses: the frame must edit the group object held in the entry's own list, not a
    // copy of it.
    EXPECT_EQ(g->SearchGroupObj(), model);
    ASSERT_EQ(model->ChildList().size(), 1u);
    // The cast is unchecked. It relies on the only child being a criterion, in line with the one
    // row and no nested group asserted above.
    EXPECT_EQ(static_cast<TSearchCriteriaObj*>(model->ChildList()[0].get())->FieldName(), "");
    EXPECT_EQ(g->palette().color(QPalette::Window), Entry->palette().color(QPalette::Midlight));
  }
}

TEST_F(TSearchEntryTest, DeletingTheLastGroupAddsANewEmptyOne) {
  Entry->NewSearch();
  // A QPointer turns null when its object is destroyed, so the end of the old frame can be
  // observed without touching freed memory.
  QPointer<TCriteriaGroup> first(Group(0));
  // The answer has to be queued before the click, because the question is asked while the click is
  // being handled.
  Messages.Answers = {IDYES};
  first->btnDeleteGroup->click();
  ASSERT_EQ(Entry->GroupList().size(), 1u);
  EXPECT_NE(Group(0), first.data());
  // The replacement group has no row, unlike the group NewSearch makes, which starts with one.
  EXPECT_TRUE(Group(0)->RowList().empty());
  ASSERT_EQ(Entry->SearchCriteria().Count(), 1);
  EXPECT_TRUE(Entry->SearchCriteria().Items(0)->ChildList().empty());
  // The old frame leaves the list at once but is destroyed later: its own button's click is still
  // running when it is removed. Only after the pending deletes have run must the pointer be null.
  RunDeferredDeletes();
  EXPECT_TRUE(first.isNull());
}

TEST_F(TSearchEntryTest, DeletingAGroupRecoloursAndRestacksTheRest) {
  // Three groups are the fewest that show the alternation come back to its first colour: light,
  // cream, light.
  for (int i = 0; i < 3; ++i) Entry->btnNewGroupClick();
  const QColor light = Entry->palette().color(QPalette::Midlight);
  EXPECT_EQ(Group(0)->palette().color(QPalette::Window), light);
  EXPECT_EQ(Group(1)->palette().color(QPalette::Window), CreamColour());
  EXPECT_EQ(Group(2)->palette().color(QPalette::Window), light);
  Messages.Answers = {IDYES};
  // Colour belongs to the position, not to the group. The cream group moves from index 1 to 0 and
  // must turn light, and the light one moves from 2 to 1 and must turn cream.
  Group(0)->btnDeleteGroup->click();
  ASSERT_EQ(Entry->GroupList().size(), 2u);
  EXPECT_EQ(Group(0)->palette().color(QPalette::Window), light);
  EXPECT_EQ(Group(1)->palette().color(QPalette::Window), CreamColour());
  EXPECT_EQ(Group(0)->y(), 0);
  // The groups stack without a gap, so the second starts at exactly the height of the first.
  EXPECT_EQ(Group(1)->y(), Group(0)->height());
  EXPECT_EQ(Entry->SearchCriteria().Count(), 2);
}

TEST_F(TSearchEntryTest, CategoriesStaySortedAndOutOfRangeIndexesGiveNone) {
  int changes = 0;
  Entry->OnCategoryChange = [&](TSearchCriteriaEntry* sender) {
    EXPECT_EQ(sender, Entry.get());
    ++changes;
  };
  // Added out of order and in mixed case on purpose. A plain byte comparison would put
  // "inspections" after "Repairs", since lower-case letters follow upper-case ones.
  Entry->CategoryAddOption("inspections", QVariant(2));
  Entry->CategoryAddOption("Assets", QVariant(1));
  Entry->CategoryAddOption("Repairs", QVariant(3));
  EXPECT_EQ(changes, 0);  // adding chooses nothing
  ASSERT_EQ(Entry->CategoryCount(), 3);
  EXPECT_EQ(Entry->comboCategory->itemText(0), "Assets");
  EXPECT_EQ(Entry->comboCategory->itemText(1), "inspections");
  EXPECT_EQ(Entry->comboCategory->itemText(2), "Repairs");
  EXPECT_FALSE(Entry->CategoryGetSelectedObject().isValid());

  // Three entries make 0 to 2 the valid indexes, so 3 is the first one past the end.
  for (const int bad : {-1, 3, 100}) {
    EXPECT_FALSE(Entry->CategoryGetObject(bad).isValid()) << bad;
    Entry->CategorySelectItem(bad);
    EXPECT_EQ(Entry->comboCategory->currentIndex(), -1) << bad;
  }
  EXPECT_EQ(changes, 0);
  // The object travels with its text through the sort: "inspections" was added first but sits at
  // index 1, still with its value 2.
  EXPECT_EQ(Entry->CategoryGetObject(1).toInt(), 2);

  Entry->CategorySelectItem(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Entry->CategoryGetSelectedObject().toInt(), 2);
  // A later entry sorted in before the selected one neither changes the choice nor reports.
  Entry->CategoryAddOption("Alerts", QVariant(4));
  EXPECT_EQ(changes, 1);
  // "Alerts" takes index 0 and pushes "inspections" from 1 to 2, so the choice is checked by its
  // object and not by its index.
  EXPECT_EQ(Entry->CategoryGetSelectedObject().toInt(), 2);

  Entry->CategoryClear();
  EXPECT_EQ(Entry->CategoryCount(), 0);
  EXPECT_FALSE(Entry->CategoryGetSelectedObject().isValid());
}

TEST_F(TSearchEntryTest, ChooserWidensForALongTextAndNeverNarrows) {
  const QFontMetrics metrics(Entry->comboCategory->fontMetrics());
  const int scroll = Entry->comboCategory->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Entry->comboCategory);
  // Read before the first option is added, as the width that short texts must leave unchanged.
  const int designed = Entry->comboCategory->width();
  Entry->CategoryAddOption("Short", QVariant(1));
  EXPECT_EQ(Entry->comboCategory->width(), designed);
  const QString wide = "A very long category name that does not fit in two hundred pixels at all";
  Entry->CategoryAddOption(wide.toStdString(), QVariant(2));
  // The width expected for the longest text: its advance in the chooser's own font, the extent of
  // a scroll bar and 8 pixels more.
  const int widened = metrics.horizontalAdvance(wide) + scroll + 8;
  // Without this guard, a font narrow enough for the text to fit would leave the widening
  // untested.
  ASSERT_GT(widened, designed);
  EXPECT_EQ(Entry->comboCategory->width(), widened);
  Entry->CategoryAddOption("Mid", QVariant(3));
  EXPECT_EQ(Entry->comboCategory->width(), widened);
  // The wider chooser is centred again with its line.
  EXPECT_EQ(Entry->comboCategory->x(), Entry->lblCategory->geometry().right() + 1 + 5);
  // QRect::right() is x + width - 1, so adding 1 gives the first pixel past the control. The 5
  // after it is the gap between controls.
  EXPECT_EQ(Entry->btnRunSearch->x(), Entry->comboCategory->geometry().right() + 1 + 5);
}

TEST_F(TSearchEntryTest, CategoryLineCentredMatchChoiceBesideNewGroup) {
  // Measures from the label's left edge to the right edge of the last control in use, afresh on
  // each call, so it also serves after the button is hidden. isHidden() reports an explicit hide,
  // whereas isVisible() would also be false while a parent is not shown.
  const auto lineWidth = [&] {
    return Entry->btnRunSearch->isHidden()
               ? Entry->comboCategory->geometry().right() + 1 - Entry->lblCategory->x()
               : Entry->btnRunSearch->geometry().right() + 1 - Entry->lblCategory->x();
  };
  // The line (its controls and the two gaps) is centred within a pixel.
  const int left = Entry->lblCategory->x();
  EXPECT_LE(std::abs(left - (Entry->width() - lineWidth()) / 2), 1);
  EXPECT_EQ(Entry->comboCategory->y(), 6);
  EXPECT_EQ(Entry->btnNewGroup->y(), Entry->btnRunSearch->geometry().bottom() + 1 + 5);
  EXPECT_EQ(Entry->btnNewGroup->geometry().right() + 1, Entry->width() - 5);
  const int choice = Entry->editMatchAny->geometry().right() + 1 - Entry->editMatchAll->x();
  // The middle of the two radio buttons, with one gap left out of their span, must lie within 3
  // pixels of the middle of the space to the left of the New Group button.
  EXPECT_LE(std::abs(Entry->editMatchAll->x() + (choice - 5) / 2 - Entry->btnNewGroup->x() / 2), 3);
  EXPECT_EQ(Entry->RowDisplay->y(), Entry->btnNewGroup->geometry().bottom() + 1 + 5);
  // The group area takes all the height that is left, down to the frame's bottom edge.
  EXPECT_EQ(Entry->RowDisplay->geometry().bottom() + 1, Entry->height());

  // Without the button the line is centred as if one more gap followed the chooser.
  Entry->SetSearchNowVisible(false);
  EXPECT_FALSE(Entry->SearchNowVisible());
  EXPECT_LE(std::abs(Entry->lblCategory->x() - (Entry->width() - lineWidth() - 5) / 2), 1);

  Entry->SetCategoryVisible(false);
  EXPECT_FALSE(Entry->CategoryVisible());
  EXPECT_TRUE(Entry->lblCategory->isHidden());
  // With the category line hidden, the lines below move up to take its place: New Group starts at
  // the very top and the group area follows one gap under it.
  EXPECT_EQ(Entry->btnNewGroup->y(), 0);
  EXPECT_EQ(Entry->RowDisplay->y(), Entry->btnNewGroup->height() + 5);
}

TEST_F(TSearchEntryTest, HostHooksAnswerOrLeaveThingsAlone) {
  // With no handler set, the masks come back empty and the lists passed in keep what they held.
  EXPECT_EQ(Entry->GetFrequencyMask(), "");
  EXPECT_EQ(Entry->GetDateMask(), "");
  std::vector<std::string> picks{"kept"};
  std::vector<TSearchLookupItem> lookups{{"kept", 7}};
  Entry->GetPickListData("r.make", picks);
  Entry->GetLookupData("r.make", lookups);
  EXPECT_EQ(picks, std::vector<std::string>{"kept"});
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].Id, 7);
  Entry->TriggerSearchExecute();  // nothing to run: nothing happens

  int runs = 0;
  Entry->OnRunSearch = [&](TSearchCriteriaEntry* sender) {
    EXPECT_EQ(sender, Entry.get());
    ++runs;
  };
  Entry->OnGetFrequencyMask = [](TSearchCriteriaEntry*, std::string& mask) { mask = "\\d+[DWMY]"; };
  // Appends where the frequency handler assigns, so the exact match below also shows that the
  // handler is given an empty string to start with.
  Entry->OnGetDateMask = [](TSearchCriteriaEntry*, std::string& mask) { mask += "\\d\\d/\\d\\d"; };
  std::string asked;
  // The handler gets the caller's own list. Since it only appends, "kept" must still stand before
  // "Acme" afterwards.
  Entry->OnGetPickListData = [&](TSearchCriteriaEntry*, const std::string& field, std::vector<std::string>& list) {
    asked = field;
    list.push_back("Acme");
  };
  Entry->OnGetLookupData = [](TSearchCriteriaEntry*, const std::string&, std::vector<TSearchLookupItem>& list) {
    list.push_back({"Severe", 5});
  };
  EXPECT_EQ(Entry->GetFrequencyMask(), "\\d+[DWMY]");
  EXPECT_EQ(Entry->GetDateMask(), "\\d\\d/\\d\\d");
  Entry->GetPickListData("r.make", picks);
  Entry->GetLookupData("r.grade", lookups);
  // Still "r.make" although a lookup for "r.grade" came later: pick lists and lookups go through
  // separate handlers.
  EXPECT_EQ(asked, "r.make");
  EXPECT_EQ(picks, (std::vector<std::string>{"kept", "Acme"}));
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[1].Id, 5);
  Entry->TriggerSearchExecute();
  Entry->btnRunSearch->click();
  // One run from the direct trigger and one from the button, both through the same handler.
  EXPECT_EQ(runs, 2);
}

TEST_F(TSearchEntryTest, LoadedAnySelectsMatchAnyAndAClickWritesTheListAtOnce) {
  TSearchCriteriaList tree;
  tree.MatchType = mtAnyCriteria;
  AddText(*tree.NewSearchGroup(), "r.site", "Leeds");
  AddText(*tree.NewSearchGroup(), "r.make", "Acme");
  Load(tree);
  EXPECT_TRUE(Entry->editMatchAny->isChecked());
  EXPECT_EQ(Entry->GroupList().size(), 2u);
  // All is clicked first because the load left Any checked, so each of the two clicks changes the
  // choice.
  Entry->editMatchAll->click();
  EXPECT_EQ(Entry->SearchCriteria().MatchType, mtAllCriteria);
  Entry->editMatchAny->click();
  EXPECT_EQ(Entry->SearchCriteria().MatchType, mtAnyCriteria);
}

TEST_F(TSearchEntryTest, LoadingReplacesEveryFrameAndMirrorsTheTree) {
  Entry->NewSearch();
  QPointer<TCriteriaGroup> old(Group(0));
  TSearchCriteriaList tree;
  for (int g = 0; g < 3; ++g) {
    TSearchGroupObj* group = tree.NewSearchGroup();
    // Even rows use r.make and odd rows r.site. With the nested group's single row, each top-level
    // group holds 4 + 1 = 5 rows.
    for (int r = 0; r < 4; ++r) AddText(*group, r % 2 ? "r.site" : "r.make", "v" + std::to_string(r));
    AddText(*group->NewSearchGroup(), "r.serial", "S");
  }
  Load(tree);
  // The frame from before the load must be gone by the time Load returns, not merely taken out of
  // the list.
  EXPECT_TRUE(old.isNull());
  ASSERT_EQ(Entry->GroupList().size(), 3u);
  for (size_t g = 0; g < 3; ++g) {
    // Checked against the entry's own list and not against tree, since the frames must point into
    // the model that the entry edits.
    EXPECT_EQ(Group(g)->SearchGroupObj(), Entry->SearchCriteria().Items(static_cast<int>(g)));
    EXPECT_EQ(CountRows(Group(g)), 5);
  }
  EXPECT_EQ(Group(1)->y(), Group(0)->geometry().bottom() + 1);
  EXPECT_EQ(Group(2)->y(), Group(1)->geometry().bottom() + 1);
}

TEST_F(TSearchEntryTest, AFailedLoadLeavesEditorAndModelAsTheyWere) {
  Entry->NewSearch();
  Entry->btnNewGroupClick();
  // The addresses are kept because the same frames have to survive, not equal ones built again.
  TCriteriaGroup* first = Group(0);
  TCriteriaGroup* second = Group(1);
  const std::string before = Entry->SearchCriteria().SaveToJsonString();
  // Three ways to fail: a Version of 5 where the second text has 4, a date with month 13, and a
  // text that is not JSON. The first two ask for "Any" while the editor stands on "All", so a load
  // that applied the match type before failing would be caught below.
  const char* bad[] = {
      R"({"SearchCriteria":{"MatchType":"Any","Version":5,"SearchGroup":[{"MatchType":"Any","CriteriaArray":[
         {"FieldName":"r.site","KavlinSearchType":"KavlinSearchText","SearchOperation":"sotContains",
          "Data1":"Leeds"}]}]}})",
      R"({"SearchCriteria":{"MatchType":"Any","Version":4,"SearchGroup":[{"MatchType":"All","CriteriaArray":[
         {"FieldName":"r.due","KavlinSearchType":"KavlinSearchDate","SearchOperation":"sotIsExactly",
          "Data1":"2023-13-01"}]}]}})",
      "<html>not a search</html>",
  };
  for (const char* text : bad) {
    EXPECT_ANY_THROW(Entry->SearchCriteria().LoadFromJsonString(text)) << text;
    ASSERT_EQ(Entry->GroupList().size(), 2u);
    EXPECT_EQ(Group(0), first);
    EXPECT_EQ(Group(1), second);
    EXPECT_EQ(first->RowList().size(), 1u);
    EXPECT_TRUE(Entry->editMatchAll->isChecked());
    EXPECT_EQ(Entry->SearchCriteria().SaveToJsonString(), before);
  }
  // The failure reaches the caller as an exception only; no message box is raised as well.
  EXPECT_TRUE(Messages.Empty());
}

TEST_F(TSearchEntryTest, RulesOnFieldsNotOfferedAreNamedInOneMessage) {
  TSearchCriteriaList tree;
  TSearchGroupObj* g = tree.NewSearchGroup();
  AddText(*g, "r.site", "Leeds");
  AddText(*g, "r.gone", "x");
  AddText(*g->NewSearchGroup(), "r.also_gone", "y");
  g->NewCriteria();  // an empty row is no rule
  Load(tree);
  // Two unknown fields, one of them in a nested group, must share a single message.
  ASSERT_EQ(Messages.Count(), 1u);
  EXPECT_NE(Messages.Boxes[0].Text.find("r.gone"), std::string::npos);
  EXPECT_NE(Messages.Boxes[0].Text.find("r.also_gone"), std::string::npos);
  EXPECT_EQ(Messages.Boxes[0].Text.find("r.site"), std::string::npos);
  // Empties the record so that the last check speaks for the second load alone.
  Messages.Clear();
  TSearchCriteriaList known;
  AddText(*known.NewSearchGroup(), "r.make", "Acme");
  Load(known);
  EXPECT_TRUE(Messages.Empty());
}

TEST_F(TSearchEntryTest, ARefillBracketedByUpdatesRebuildsEachRowOnce) {
  TSearchCriteriaList tree;
  for (int g = 0; g < 3; ++g) {
    TSearchGroupObj* group = tree.NewSearchGroup();
    AddText(*group, "r.site", "a");
    AddText(*group->NewSearchGroup(), "r.make", "b");
  }
  Load(tree);
  std::vector<std::pair<TCriteriaRow*, int>> fills;
  // A std::function because the lambda calls itself for nested groups. It captures itself by
  // reference, so it must not outlive this scope.
  const std::function<void(const TCriteriaGroup*)> collect = [&](const TCriteriaGroup* g) {
    for (TCriteriaRow* row : g->RowList()) fills.emplace_back(row, row->FieldListFillCount());
    for (const TCriteriaGroup* nested : g->GroupList()) collect(nested);
  };
  for (const TCriteriaGroup* g : Entry->GroupList()) collect(g);
  // Three groups, each with one row of its own and one in a nested group, give 6.
  ASSERT_EQ(fills.size(), 6u);

  TSearchFieldList& fields = Entry->SearchFields();
  fields.BeginUpdate();
  fields.Clear();
  AddField(fields, "r.site", "Site", KavlinSearchText);
  for (int i = 0; i < 60; ++i) AddField(fields, "r.f" + std::to_string(i), "Field " + std::to_string(i), KavlinSearchText);
  // 61 fields have been added by now, yet no row has rebuilt its list: the rows wait for the end
  // of the update.
  for (const auto& [row, before] : fills) EXPECT_EQ(row->FieldListFillCount(), before);
  fields.EndUpdate();
  // Exactly one more: 0 would leave the rows with stale lists, and 2 or more would mean repeated
  // work.
  for (const auto& [row, before] : fills) EXPECT_EQ(row->FieldListFillCount(), before + 1);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The rows whose field went show no field, and what is sent is what is shown.
  const TCriteriaRow* gone = Group(0)->GroupList()[0]->RowList()[0];
  // Index 0 means no field here, unlike the category chooser, where that is -1.
  EXPECT_EQ(gone->editFieldList->currentIndex(), 0);
  EXPECT_EQ(gone->SearchCriteriaObj()->FieldName(), "");
  // r.site was removed and added again within the update. The row rebuilds only after both, finds
  // its field by name and keeps its rule.
  EXPECT_EQ(Group(0)->RowList()[0]->SearchCriteriaObj()->PrimaryField, "r.site");
}

TEST_F(TSearchEntryTest, CaptionChangesReachFrameGroupsAndRows) {
  Entry->NewSearch();
  TSearchCaptionData& captions = Entry->CaptionData();
  captions.SetCategory("Report Type");
  // The colon is added by the frame; the caption itself is given without one.
  EXPECT_EQ(Entry->lblCategory->text(), "Report Type:");
  captions.SetNewGroup("Another Group of Rules");
  EXPECT_EQ(Entry->btnNewGroup->text(), "Another Group of Rules");
  EXPECT_EQ(Group(0)->btnAddGroup->text(), "Another Group of Rules");
  // The two buttons of a group share one width, so a longer caption on either has to widen both.
  EXPECT_EQ(Group(0)->btnAddCriteriaRow->width(), Group(0)->btnAddGroup->width());
  // The button is anchored at the right, 5 pixels from the edge, so a longer caption makes it grow
  // to the left.
  EXPECT_EQ(Entry->btnNewGroup->geometry().right() + 1, Entry->width() - 5);
  captions.SetMatchAnyGroup("Any one group at all will do");
  EXPECT_EQ(Entry->editMatchAll->width(), Entry->editMatchAny->width());
  captions.SetFieldName("Item Field");
  EXPECT_EQ(Group(0)->RowList()[0]->lblField->text(), "Item Field");
}

TEST_F(TSearchEntryTest, AFontChangeRecaptions) {
  Entry->NewSearch();
  const int label = Entry->lblCategory->width();
  const int button = Group(0)->btnAddGroup->width();
  QFont big = Entry->font();
  // Relies on a font sized in points, since pointSizeF() is -1 for one sized in pixels.
  big.setPointSizeF(big.pointSizeF() * 2.5);
  Entry->setFont(big);
  EXPECT_GT(Entry->lblCategory->width(), label);
  // The label takes over the new size but keeps its own bold weight.
  EXPECT_TRUE(Entry->lblCategory->font().bold());
  EXPECT_EQ(Entry->lblCategory->font().pointSizeF(), big.pointSizeF());
  EXPECT_GT(Group(0)->btnAddGroup->width(), button);
  EXPECT_EQ(Entry->btnNewGroup->geometry().right() + 1, Entry->width() - 5);
}

TEST_F(TSearchEntryTest, PrintTextJoinsGroupsByTheTopLevelChoice) {
  TSearchCriteriaList tree;
  AddText(*tree.NewSearchGroup(), "r.site", "Leeds");
  tree.NewSearchGroup();  // prints nothing, adds nothing
  AddText(*tree.NewSearchGroup(), "r.make", "Acme");
  Load(tree);
  // The expected parts come from the groups themselves, so the test depends only on how they are
  // joined and not on their wording.
  const std::string a = Group(0)->GetPrintText();
  const std::string b = Group(2)->GetPrintText();
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(Group(1)->GetPrintText(), "");
  // The empty middle group brings neither a line nor a second "AND": three groups, one joiner.
  EXPECT_EQ(Entry->GetPrintText(), a + "\r\nAND " + b);
  Entry->editMatchAny->click();
  EXPECT_EQ(Entry->GetPrintText(), a + "\r\nOR " + b);
}

TEST_F(TSearchEntryTest, EnterInAnyRowsValueEditorRunsTheHostsSearchOnce) {
  TSearchCriteriaList tree;
  TSearchGroupObj* top = tree.NewSearchGroup();
  // The alternative gives the first row a second value editor, which has to react to Enter like
  // the first.
  AddText(*top, "r.site", "Leeds")->NewOrItem()->Criteria1 = TSearchValue::FromText("York");
  AddText(*top->NewSearchGroup(), "r.make", "Acme");
  Load(tree);
  TCriteriaRow* row = Group(0)->RowList().at(0);
  TCriteriaRow* nestedRow = Group(0)->GroupList().at(0)->RowList().at(0);
  ASSERT_NE(row->CriteriaEdit1(), nullptr);
  ASSERT_EQ(row->OrList().size(), 1u);
  ASSERT_NE(nestedRow->CriteriaEdit1(), nullptr);
  QWidget* editors[] = {row->CriteriaEdit1(), row->OrList()[0]->CriteriaEdit1(), nestedRow->CriteriaEdit1()};

  // The data filter runs no search: Enter there does nothing.
  for (QWidget* editor : editors) QTest::keyClick(editor, Qt::Key_Return);

  int runs = 0;
  Entry->OnRunSearch = [&](TSearchCriteriaEntry*) { ++runs; };
  for (QWidget* editor : editors) {
    // Reset for each editor, so that a key handled twice, for instance by the editor and again by
    // a parent, shows as 2.
    runs = 0;
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(runs, 1) << editor->metaObject()->className();
  }
  // Typed values stay what they were: the key went no further.
  EXPECT_NE(Entry->SearchCriteria().SaveToJsonString().find("York"), std::string::npos);
}

namespace {

// Notes the cursor the rows see while they rebuild their field lists.
class TCursorWatchingEntry : public TSearchCriteriaEntry {
 public:
  // One entry for each call of GetSearchFields. -1 stands for no override cursor, because 0 is
  // already Qt::ArrowCursor.
  std::vector<int> Shapes;
  TSearchFieldList& GetSearchFields() override {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    Shapes.push_back(cursor ? cursor->shape() : -1);
    // Returns the base class's list, so watching changes nothing for the rows.
    return TSearchCriteriaEntry::GetSearchFields();
  }
};

}  // namespace

TEST_F(TSearchEntryTest, RowsRebuildUnderTheHourglass) {
  TCursorWatchingEntry entry;
  // The entry is local and goes before the fixture that holds Messages, so the service outlives
  // its user.
  entry.SetMessageService(&Messages);
  AddField(entry.SearchFields(), "r.site", "Site", KavlinSearchText);
  entry.NewSearch();
  entry.btnNewGroupClick();
  entry.GroupList()[1]->btnAddCriteriaRowClick();
  // Drops what was noted while the groups and rows were being made; only the refill below counts.
  entry.Shapes.clear();
  AddField(entry.SearchFields(), "r.make", "Make", KavlinSearchText);  // outside an update: at once
  // The loop below would pass on an empty list, so at least one call must have been seen.
  ASSERT_FALSE(entry.Shapes.empty());
  for (const int shape : entry.Shapes) EXPECT_EQ(shape, Qt::WaitCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
