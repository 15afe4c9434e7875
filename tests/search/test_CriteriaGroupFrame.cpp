// The group editor offscreen: members stacked under the panel (rows first), colours, the delete
// question and the order of model and frame removal, captions, print text, the nesting cap and
// frames that outlive or lose their nodes.

#include <gtest/gtest.h>

#include <QPointer>
#include <QRadioButton>

#include "CriteriaFrameTestSupport.h"

namespace {

// Each test gets a fresh entry and message service through the second base. Colour reads the
// Window role because that is what a widget paints when it fills its own background.
struct TGroupFrameTest : ::testing::Test, TEntryFixture {
  QColor Light() const { return Entry->palette().color(QPalette::Midlight); }
  static QColor Colour(QWidget* w) { return w->palette().color(QPalette::Window); }
};

}  // namespace

TEST_F(TGroupFrameTest, EmptyGroupIsThePanelAndTheBottomBorder) {
  Entry->btnNewGroupClick();
  TCriteriaGroup* g = Group(0);
  EXPECT_TRUE(g->RowList().empty());
  EXPECT_EQ(g->height(), g->Panel1->height() + g->bottomBorder->height());
  // The fixed number is the height of a group with no members; later tests expect it again once a
  // group has been emptied.
  EXPECT_EQ(g->height(), 43);
}

TEST_F(TGroupFrameTest, RowsStandAboveNestedGroupsFiveApartNestedTenIn) {
  TSearchCriteriaList tree;
  TSearchGroupObj* top = tree.NewSearchGroup();
  AddText(*top, "r.site", "Leeds");
  // The nested group goes in between the two rows, so model order is row, group, row. The checks
  // below therefore fail if the display merely follows the model.
  AddText(*top->NewSearchGroup(), "r.make", "Acme");
  AddText(*top, "r.serial", "S1");
  Load(tree);

  TCriteriaGroup* g = Group(0);
  ASSERT_EQ(g->RowList().size(), 2u);
  ASSERT_EQ(g->GroupList().size(), 1u);
  TCriteriaRow* first = g->RowList()[0];
  TCriteriaRow* second = g->RowList()[1];
  TCriteriaGroup* nested = g->GroupList()[0];
  EXPECT_EQ(first->SearchCriteriaObj()->PrimaryField, "r.site");
  EXPECT_EQ(second->SearchCriteriaObj()->PrimaryField, "r.serial");
  EXPECT_EQ(first->y(), g->Panel1->height());
  EXPECT_EQ(first->x(), g->leftBorder->width());
  EXPECT_EQ(first->width(), g->rightBorder->x() - g->leftBorder->width());
  // QRect's bottom() is y + height - 1, hence the + 1. A row at y 40 with height 30 has bottom 69,
  // ends at 70, and the next member starts at 75.
  EXPECT_EQ(second->y(), first->geometry().bottom() + 1 + 5);
  EXPECT_EQ(nested->y(), second->geometry().bottom() + 1 + 5);
  EXPECT_EQ(nested->x(), first->x() + 10);
  // The gap of 5 also follows the last member, while a group without members has no gap at all.
  EXPECT_EQ(g->height(), nested->geometry().bottom() + 1 + 5 + g->bottomBorder->height());
  // The nested group's own row sits under its own panel.
  ASSERT_EQ(nested->RowList().size(), 1u);
  EXPECT_EQ(nested->RowList()[0]->y(), nested->Panel1->height());
  // Print order follows the display: rows, then the nested group.
  const std::string print = g->GetPrintText();
  EXPECT_LT(print.find(first->GetPrintText()), print.find(second->GetPrintText()));
  EXPECT_LT(print.find(second->GetPrintText()), print.find(nested->GetPrintText()));
}

TEST_F(TGroupFrameTest, HeightsClimbToTheParentsAndTheArea) {
  Entry->btnNewGroupClick();
  TCriteriaGroup* top = Group(0);
  top->btnAddGroupClick();
  TCriteriaGroup* nested = top->GroupList().at(0);
  const int topBefore = top->height();
  const int nestedBefore = nested->height();
  nested->btnAddCriteriaRowClick();
  const int grown = nested->height() - nestedBefore;
  // The first row adds its own height and one gap: a row 30 high makes the nested group 35 taller,
  // and the parent must grow by the same 35.
  EXPECT_EQ(grown, nested->RowList()[0]->height() + 5);
  EXPECT_EQ(top->height(), topBefore + grown);
  // A second top group stands right under the first, whatever the first's height.
  Entry->btnNewGroupClick();
  EXPECT_EQ(Group(1)->y(), top->geometry().bottom() + 1);
  // Grows the first group from inside once more, now with a group standing below it that has to
  // move down.
  nested->btnAddCriteriaRowClick();
  EXPECT_EQ(Group(1)->y(), top->geometry().bottom() + 1);
}

TEST_F(TGroupFrameTest, MembersAlternateColoursAndAreCountedAgainAfterADeletion) {
  Entry->btnNewGroupClick();
  TCriteriaGroup* g = Group(0);
  // The group is added before the rows, so colouring by order of creation would give a different
  // result from colouring by display order.
  g->btnAddGroupClick();
  g->btnAddCriteriaRowClick();
  g->btnAddCriteriaRowClick();
  // Counted rows first: row, row, group.
  TCriteriaRow* r0 = g->RowList()[0];
  TCriteriaRow* r1 = g->RowList()[1];
  TCriteriaGroup* nested = g->GroupList()[0];
  EXPECT_EQ(Colour(r0), Light());
  EXPECT_EQ(Colour(r1), CreamColour());
  EXPECT_EQ(Colour(nested), Light());
  EXPECT_TRUE(r0->autoFillBackground());

  // The answer has to be in place before the click, because the question is asked and answered
  // inside click().
  Messages.Answers = {IDYES};
  r0->btnDeleteRow->click();
  // With r0 gone, r1 moves from position 1 to 0 and the nested group from 2 to 1, so both swap
  // colours. This happens without waiting for r0 to be freed.
  EXPECT_EQ(Colour(r1), Light());
  EXPECT_EQ(Colour(nested), CreamColour());
}

TEST_F(TGroupFrameTest, DeclinedDeleteChangesNothingAcceptedRemovesTheNodeBeforeTheFrame) {
  Entry->btnNewGroupClick();
  TCriteriaGroup* g = Group(0);
  g->btnAddGroupClick();
  TCriteriaGroup* nested = g->GroupList()[0];
  nested->btnAddCriteriaRowClick();
  // The parent's node survives both clicks, so this pointer can be used to watch its child count
  // throughout.
  TSearchGroupObj* model = g->SearchGroupObj();
  ASSERT_EQ(model->ChildList().size(), 1u);

  Messages.Answers = {IDNO};
  nested->btnDeleteGroup->click();
  ASSERT_EQ(Messages.Count(), 1u);
  EXPECT_EQ(Messages.Boxes[0].Text, "Delete group?");
  EXPECT_EQ(Messages.Boxes[0].Caption, "Confirm");
  EXPECT_EQ(Messages.Boxes[0].Flags, unsigned(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(model->ChildList().size(), 1u);
  EXPECT_EQ(g->GroupList().size(), 1u);

  // 99 is a count the model can't have here. Reading 0 at the end thus proves that the handler ran
  // and that the node had already left.
  size_t childrenWhenFreed = 99;
  QPointer<TCriteriaGroup> watch(nested);
  // destroyed is emitted while the frame is being destructed. The lambda captures locals by
  // reference, so the frame has to be freed before this test returns.
  QObject::connect(nested, &QObject::destroyed, [&] { childrenWhenFreed = model->ChildList().size(); });
  Messages.Answers = {IDYES};
  nested->btnDeleteGroup->click();
  // The node is gone at once; the frame has let go of it and waits to be freed.
  EXPECT_TRUE(model->ChildList().empty());
  EXPECT_TRUE(g->GroupList().empty());
  // The click comes from a button inside this frame. Freeing the frame at once would destroy the
  // button while its own click is still running, so the deletion is deferred.
  ASSERT_FALSE(watch.isNull());
  EXPECT_EQ(watch->SearchGroupObj(), nullptr);
  EXPECT_TRUE(watch->isHidden());
  // No event loop runs in the test, so the pending deletion has to be delivered by hand.
  RunDeferredDeletes();
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(childrenWhenFreed, 0u);
  EXPECT_EQ(g->height(), 43);
  // What stays encodes without reaching a freed frame.
  EXPECT_NO_THROW(Entry->SearchCriteria().SaveToJsonString());
}

TEST_F(TGroupFrameTest, RowsAndGroupsDeletedFromTheirOwnButtonsLeaveASoundModel) {
  TSearchCriteriaList tree;
  TSearchGroupObj* top = tree.NewSearchGroup();
  AddText(*top, "r.site", "Leeds");
  TSearchGroupObj* inner = top->NewSearchGroup();
  AddText(*inner, "r.make", "Acme");
  AddText(*inner->NewSearchGroup(), "r.serial", "S1");
  Load(tree);
  TCriteriaGroup* g = Group(0);
  TCriteriaGroup* nested = g->GroupList().at(0);
  TCriteriaRow* innerRow = nested->RowList().at(0);

  // A whole nested branch goes: every frame under it forgets its node at once.
  Messages.Answers = {IDYES};
  nested->btnDeleteGroup->click();
  // innerRow is a plain pointer and may be read only here, before the deferred deletes run. The
  // row sits inside the deleted group, so this shows that letting go reaches the descendants too.
  EXPECT_EQ(innerRow->SearchCriteriaObj(), nullptr);
  EXPECT_EQ(g->SearchGroupObj()->ChildList().size(), 1u);
  RunDeferredDeletes();
  const std::string json = Entry->SearchCriteria().SaveToJsonString();
  EXPECT_NE(json.find("r.site"), std::string::npos);
  EXPECT_EQ(json.find("r.make"), std::string::npos);

  // The row asks through its own handler; the group removes it the same way.
  TCriteriaRow* row = g->RowList().at(0);
  // QPointer turns null when the object is destroyed, so it can be checked after the deletes where
  // the plain pointer can't.
  QPointer<TCriteriaRow> watch(row);
  Messages.Answers = {IDYES};
  row->btnDeleteRow->click();
  EXPECT_TRUE(g->SearchGroupObj()->ChildList().empty());
  RunDeferredDeletes();
  EXPECT_TRUE(watch.isNull());
  EXPECT_NO_THROW(Entry->SearchCriteria().SaveToJsonString());
}

TEST_F(TGroupFrameTest, AFrameFreedWhileItsNodeLivesDetachesFirst) {
  // Declared outside the block so that it outlives the frame; it belongs to no list of the entry.
  TSearchGroupObj node;
  node.NewCriteria();
  {
    // The frame is on the stack although it has a parent. Its destructor takes it out of the
    // parent's children, so the entry won't delete it again.
    TCriteriaGroup frame(Entry.get(), &node, Messages);
    EXPECT_EQ(node.Editor(), &frame);
    // The constructor attaches the frame to its own node; the row for the existing child appears
    // with this call.
    frame.SearchLoaded();
    ASSERT_EQ(frame.RowList().size(), 1u);
    EXPECT_NE(static_cast<TSearchCriteriaObj*>(node.ChildList()[0].get())->Editor(), nullptr);
  }
  // An editor pointer left behind would be called the next time the node asks for edited values.
  EXPECT_EQ(node.Editor(), nullptr);
  EXPECT_EQ(static_cast<TSearchCriteriaObj*>(node.ChildList()[0].get())->Editor(), nullptr);
  // The node still posts and clones without an editor.
  EXPECT_NE(node.NewClone(), nullptr);
}

TEST_F(TGroupFrameTest, ButtonsShareOneWidthAndRadiosAnotherAfterCaptionsChange) {
  Entry->btnNewGroupClick();
  TCriteriaGroup* g = Group(0);
  // The longest button caption is a different one in each case, so the shared width has to come
  // from the widest of the three and also shrink again.
  const struct {
    const char* newGroup;
    const char* newRow;
    const char* del;
    const char* any;
  } cases[] = {
      {"New Group", "New Row", "Delete", "Match Any Row"},
      {"G", "A much longer text for adding a row", "Del", "Any"},
      {"Add a nested group of rules", "R", "Remove this group", "Match one or more of the rows"},
  };
  for (const auto& c : cases) {
    TSearchCaptionData& captions = Entry->CaptionData();
    captions.BeginUpdate();
    captions.SetNewGroup(c.newGroup);
    captions.SetNewRow(c.newRow);
    captions.SetCaptionDelete(c.del);
    captions.SetMatchAnyRows(c.any);
    captions.EndUpdate();
    EXPECT_EQ(g->btnAddGroup->text().toStdString(), c.newGroup);
    EXPECT_EQ(g->btnAddCriteriaRow->width(), g->btnAddGroup->width());
    EXPECT_EQ(g->btnDeleteGroup->width(), g->btnAddGroup->width());
    EXPECT_EQ(g->editMatchAll->width(), g->editMatchAny->width());
    // Delete rightmost, then Add Row, then Add Group, 5 apart, from the panel's right end.
    EXPECT_EQ(g->btnDeleteGroup->geometry().right() + 1, g->Panel1->width() - 5);
    EXPECT_EQ(g->btnAddCriteriaRow->geometry().right() + 1, g->btnDeleteGroup->x() - 5);
    EXPECT_EQ(g->btnAddGroup->geometry().right() + 1, g->btnAddCriteriaRow->x() - 5);
    EXPECT_EQ(g->editMatchAny->x(), g->editMatchAll->geometry().right() + 1 + 5);
  }
}

TEST_F(TGroupFrameTest, MatchChoiceReachesTheModelWhenAskedAndJoinsThePrintText) {
  TSearchCriteriaList tree;
  TSearchGroupObj* top = tree.NewSearchGroup();
  top->MatchType = mtAnyCriteria;
  AddText(*top, "r.site", "Leeds");
  top->NewCriteria();  // an empty row prints nothing, not even a line break
  AddText(*top, "r.make", "Acme");
  Load(tree);
  TCriteriaGroup* g = Group(0);
  EXPECT_TRUE(g->editMatchAny->isChecked());
  const std::string a = g->RowList()[0]->GetPrintText();
  EXPECT_EQ(g->RowList()[1]->GetPrintText(), "");
  const std::string b = g->RowList()[2]->GetPrintText();
  EXPECT_EQ(a, "Site Contains Leeds");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // The connector stands before each printed row except the first. The empty middle row adds
  // neither text nor an OR of its own.
  EXPECT_EQ(g->GetPrintText(), a + "\r\nOR " + b);

  g->editMatchAll->click();
  EXPECT_EQ(g->SearchGroupObj()->MatchType, mtAnyCriteria);  // not until the model asks
  // The print text follows the radio button, not the model, which still holds the old choice at
  // this point.
  EXPECT_EQ(g->GetPrintText(), a + "\r\nAND " + b);
  // Called for its side effect: saving makes the editors post their values, and that is when the
  // choice reaches the node. The returned text isn't needed.
  Entry->SearchCriteria().SaveToJsonString();
  EXPECT_EQ(g->SearchGroupObj()->MatchType, mtAllCriteria);
}

TEST_F(TGroupFrameTest, AddGroupIsDisabledAtTheNestingCap) {
  TSearchCriteriaList tree;
  TSearchGroupObj* g = tree.NewSearchGroup();
  // The top group is level 1, so the loop starts at 2 and the last group made sits exactly at the
  // cap. A cap of 4 would mean three nested groups.
  for (int level = 2; level <= MaxSearchGroupDepth; ++level) g = g->NewSearchGroup();
  Load(tree);
  TCriteriaGroup* frame = Group(0);
  int level = 1;
  while (!frame->GroupList().empty()) {
    EXPECT_TRUE(frame->btnAddGroup->isEnabled()) << level;
    frame = frame->GroupList()[0];
    ++level;
  }
  EXPECT_EQ(level, MaxSearchGroupDepth);
  EXPECT_EQ(frame->Level(), MaxSearchGroupDepth);
  EXPECT_FALSE(frame->btnAddGroup->isEnabled());
  // A direct call gets past the disabled button, so the handler itself has to refuse, leaving both
  // frames and model unchanged.
  frame->btnAddGroupClick();
  EXPECT_TRUE(frame->GroupList().empty());
  EXPECT_TRUE(frame->SearchGroupObj()->ChildList().empty());
  // What the editor built reads back.
  const std::string json = Entry->SearchCriteria().SaveToJsonString();
  TSearchCriteriaList back;
  EXPECT_NO_THROW(back.LoadFromJsonString(json));
}

TEST_F(TGroupFrameTest, ClearEmptiesFramesAndModelGroup) {
  TSearchCriteriaList tree;
  TSearchGroupObj* top = tree.NewSearchGroup();
  AddText(*top, "r.site", "Leeds");
  AddText(*top->NewSearchGroup(), "r.make", "Acme");
  Load(tree);
  TCriteriaGroup* g = Group(0);
  g->Clear();
  EXPECT_TRUE(g->RowList().empty());
  EXPECT_TRUE(g->GroupList().empty());
  // Checked through the frame because the entry works on its own copy; the local tree still has
  // its members.
  EXPECT_TRUE(g->SearchGroupObj()->ChildList().empty());
  // The height drops back at once, with no deferred deletes run in between.
  EXPECT_EQ(g->height(), 43);
}
