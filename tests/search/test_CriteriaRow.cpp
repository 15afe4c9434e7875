// The criteria row offscreen: operator and editor tables, layout, values in and out, Enter,
// or-values, loads, print texts and the row's lifetime against its criterion.

#include <QApplication>
#include <QCalendarWidget>
#include <QShowEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTest>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

#include "RecordingMessageService.h"
#include "SearchFormTestSupport.h"
#include "cls_CriteriaEditors.h"
#include "cls_Json.h"
#include "cls_JsonHelpers.h"
#include "frame_CriteriaRow.h"

namespace {

// Gives expected dates in the same numeric form as TSearchValue::FromDateTime takes, so a case can
// be written as ISO text.
[[maybe_unused]] double Day(const char* Text) { return StrToDateTimeISO(Text); }

// Objects given to deleteLater wait for an event loop, which these tests do not run. Sending the
// deferred deletes by hand lets a test look at a widget both before and after it is really
// destroyed.
[[maybe_unused]] void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Counts the Enter presses that reach the row after an editor had its turn.
class TKeyCounter : public QObject {
 public:
  // Tests set this back to 0 before each key press, so it holds the count for a single press.
  int Enters = 0;

 protected:
  // Return on the main keys and Enter on the keypad are different key codes, so both count. The
  // event is passed on through the base class and not swallowed, so watching does not change what
  // the row does with it.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) ++Enters;
    }
    return QObject::eventFilter(Watched, Event);
  }
};

// Gives each test a fake host with one or more fields of the search types used, one empty group
// and an unshown parent widget. Tests make rows through NewRow for a blank criterion or LoadedRow
// for a filled one, drive them with Pick, and call PostEditValues before they look at values in
// the criterion.
class CriteriaRowTest : public ::testing::Test {
 protected:
  // The arguments are the primary name, the title shown to the user and the type; the true on
  // Notes marks it as a memo field. Titles mix upper and lower case so that sorting without case
  // can be told from plain sorting. Pick lists and lookups are keyed by primary name, and Kind2
  // gets no list here.
  void SetUp() override {
    Info.AddField("Descr", "description", TKavlinSearchType::KavlinSearchText);
    Info.AddField("Notes", "Notes", KavlinSearchText, true);
    Info.AddField("Serial", "Serial No", KavlinSearchText);
    Info.AddField("Swl", "Safe Load", KavlinSearchNumeric);
    Info.AddField("Cap", "capacity", KavlinSearchNumeric);
    Info.AddField("Freq", "Frequency", KavlinSearchFrequency);
    Info.AddField("ReportNo", "Report Number", KavlinSearchInternalId);
    Info.AddField("InspDate", "Inspection Date", KavlinSearchDate);
    Info.AddField("DueDate", "Due Date", KavlinSearchDate);
    Info.AddField("Passed", "Passed", KavlinSearchCheck);
    Info.AddField("Kind", "Kind", KavlinSearchPickList);
    Info.AddField("Kind2", "Other Kind", KavlinSearchPickList);
    Info.AddField("Severity", "Severity", KavlinSearchDefectSeverity);
    Info.AddField("Site", "Site", KavlinSearchLookup);
    Info.AddField("Guid", "Report Guid", KavlinSearchGuid);
    Info.PickLists["Kind"] = {"Crane", "Hoist", "Sling"};
    Info.Lookups["Site"] = {{"North", 3}, {"South", 5}, {"West", 9}};
    Info.Lookups["Severity"] = {{"Low", 1}, {"High", 2}};
    Group = List.NewSearchGroup();
    Host.resize(700, 400);
  }

  // The row is built without a parent and put into Host afterwards, the other way being covered by
  // the last test. The object name must be set before or-values are added, since their controls
  // take their names from it. Setting a parent hides a widget, hence the show at the end.
  TCriteriaRow* NewRow(TSearchCriteriaObj* Crit = nullptr) {
    if (!Crit) Crit = Group->NewCriteria();
    auto* row = new TCriteriaRow(nullptr, &Info, Crit, Messages);
    row->SetOnHeightChange([this](TCriteriaRow*) { ++HeightChanges; });
    row->setObjectName("Row1");
    row->setParent(&Host);
    row->show();
    return row;
  }

  // SearchLoaded is what brings the criterion's stored field, operator and values into the
  // controls, so the criterion must be filled before this is called.
  TCriteriaRow* LoadedRow(TSearchCriteriaObj* Crit) {
    TCriteriaRow* row = NewRow(Crit);
    row->SearchLoaded();
    return row;
  }

  // The field goes first because choosing it fills the operator list. Without an operator the
  // field's default stays selected. An assertion that fails here leaves only this helper, and the
  // calling test runs on.
  static void Pick(TCriteriaRow* Row, const char* Field, const char* Op = nullptr) {
    ASSERT_TRUE(SelectText(Row->editFieldList, Field)) << Field;
    if (Op) {
      ASSERT_TRUE(SelectText(Row->editOperator, Op)) << Op;
    }
  }

  TFakeSearchInfo Info;
  TRecordingMessageService Messages;
  TSearchCriteriaList List;
  // Comes from List, which made it; tests add criteria to it but do not delete it.
  TSearchGroupObj* Group = nullptr;
  // Tests check for at least one call, not an exact number, because one change may lay the row out
  // more than once.
  int HeightChanges = 0;
  QWidget Host;  // last: the rows go before the criteria they edit
};

// One past the last pixel, unlike QRect::bottom(), so adding 5 gives the top of a control five
// pixels below.
int Bottom(const QWidget* W) { return W->y() + W->height(); }

// The row must register itself as the criterion's editor on construction, before any field is
// chosen. Until then there is no operator, no value editor and no way to add an or-value, and the
// height ends 5 below the operator line.
TEST_F(CriteriaRowTest, NewRowShowsNothingButTheEmptyField) {
  TCriteriaRow* row = NewRow();
  EXPECT_EQ(row->SearchCriteriaObj()->Editor(), row);
  EXPECT_EQ(row->editFieldList->currentIndex(), 0);
  EXPECT_EQ(row->editFieldList->itemText(0), "");
  EXPECT_EQ(row->editOperator->count(), 0);
  EXPECT_FALSE(row->editOperator->isEnabled());
  EXPECT_EQ(row->CriteriaEdit1(), nullptr);
  EXPECT_EQ(row->CriteriaEdit2(), nullptr);
  EXPECT_FALSE(row->btnAddOr->isEnabled());
  EXPECT_EQ(row->height(), Bottom(row->editOperator) + 5);
  EXPECT_EQ(row->lblField->text(), "Field Name");
  EXPECT_EQ(row->lblField->buddy(), row->editFieldList);
  EXPECT_FALSE(row->btnDeleteRow->accessibleName().isEmpty());
}

// Sorting by character code would put the capitals first; without case "capacity" comes before
// "description" and "Due Date" after both.
TEST_F(CriteriaRowTest, FieldListIsSortedWithoutCaseAfterTheEmptyEntry) {
  TCriteriaRow* row = NewRow();
  const QStringList texts = ComboTexts(row->editFieldList);
  ASSERT_EQ(texts.size(), Info.Fields.Count() + 1);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "capacity");
  EXPECT_EQ(texts[2], "description");
  EXPECT_EQ(texts[3], "Due Date");
  // Starts at 2 so that the first pair is entries 1 and 2, leaving the empty entry out of the
  // order check.
  for (int i = 2; i < texts.size(); ++i) EXPECT_LE(QString::compare(texts[i - 1], texts[i], Qt::CaseInsensitive), 0);
}

// ---- Operators --------------------------------------------------------------------------------

struct TOperatorCase {
  // Field is the title as picked from the list, not the primary name. The order in Offered does
  // not matter, since the list is sorted by text and compared as a set.
  const char* Field;
  std::vector<TSearchOpType> Offered;
  TSearchOpType Selected;
};

TEST_F(CriteriaRowTest, OperatorTableBySearchTypeAndMemoFlag) {
  const std::vector<TOperatorCase> cases = {
      {"description",
       {sotContains, sotDoesntContain, sotSatrtsWith, sotEndsWith, sotDoesntStartWith, sotDoesntEndWith, sotIsExactly,
        sotIsNot, sotIsBlank, sotIsNotBlank, sotMatchesField, sotDoesntMatchField},
       sotContains},
      {"Notes",
       {sotContains, sotDoesntContain, sotSatrtsWith, sotEndsWith, sotDoesntStartWith, sotDoesntEndWith, sotIsExactly,
        sotIsNot, sotIsBlank, sotIsNotBlank},
       sotContains},
      {"Safe Load",
       {sotIsLessThan, sotLessThanEqual, sotIsGreaterThan, sotGreaterThanEqual, sotIsBetween, sotIsExactly, sotIsNot,
        sotIsBlank, sotIsNotBlank, sotMatchesField, sotDoesntMatchField},
       sotIsExactly},
      {"Frequency",
       {sotIsLessThan, sotLessThanEqual, sotIsGreaterThan, sotGreaterThanEqual, sotIsBetween, sotIsExactly, sotIsNot,
        sotIsBlank, sotIsNotBlank, sotMatchesField, sotDoesntMatchField},
       sotIsExactly},
      {"Severity",
       {sotIsLessThan, sotLessThanEqual, sotIsGreaterThan, sotGreaterThanEqual, sotIsBetween, sotIsExactly, sotIsNot,
        sotIsBlank, sotIsNotBlank},
       sotIsExactly},
      {"Report Number", {sotIsBetween, sotIsExactly}, sotIsExactly},
      {"Inspection Date",
       {sotIsBefore, sotIsAfter, sotIsOnOrBefore, sorIsOnOrAfter, sotIsBetween, sotIsExactly, sotIsNot, sotIsBlank,
        sotIsNotBlank, sotMatchesField, sotDoesntMatchField},
       sotIsExactly},
      {"Passed", {sotIsExactly}, sotIsExactly},
      {"Kind", {sotIsExactly, sotIsNot, sotIsBlank, sotIsNotBlank, sotMatchesField, sotDoesntMatchField}, sotIsExactly},
      {"Site", {sotIsExactly, sotIsNot, sotIsBlank, sotIsNotBlank, sotMatchesField, sotDoesntMatchField}, sotIsExactly},
      {"Report Guid", {sotIsExactly}, sotIsExactly},
  };
  // One row goes through every case, so operators left over from the field before would show up as
  // extra entries.
  TCriteriaRow* row = NewRow();
  for (const TOperatorCase& c : cases) {
    SCOPED_TRACE(c.Field);
    Pick(row, c.Field);
    std::set<int> offered;
    for (int i = 0; i < row->editOperator->count(); ++i) offered.insert(row->editOperator->itemData(i).toInt());
    EXPECT_EQ(offered, std::set<int>(c.Offered.begin(), c.Offered.end()));
    // The set above hides duplicates; the count catches an operator that was added twice.
    EXPECT_EQ(row->editOperator->count(), static_cast<int>(c.Offered.size()));
    const QStringList texts = ComboTexts(row->editOperator);
    for (int i = 1; i < texts.size(); ++i) EXPECT_LE(QString::compare(texts[i - 1], texts[i], Qt::CaseInsensitive), 0);
    EXPECT_TRUE(row->editOperator->isEnabled());
    EXPECT_EQ(row->editOperator->currentData().toInt(), c.Selected);
    // Read without PostEditValues: the operator goes into the criterion as soon as the field is
    // chosen, and only the values wait for posting.
    EXPECT_EQ(row->SearchCriteriaObj()->OperationType, c.Selected);
  }
}

// The position and the second column are given values other than the usual ones, so the check
// fails if the row copies only the primary name and type. Nothing is posted here, so the copy has
// to happen on the choice itself.
TEST_F(CriteriaRowTest, ChoosingAFieldCopiesItIntoTheCriterion) {
  TSearchFieldObject* calc = Info.AddField("Load", "Load Test", KavlinSearchNumeric, false, "LoadCol");
  calc->CheckBitPos = 3;
  TCriteriaRow* row = NewRow();
  Pick(row, "Load Test");
  const TSearchCriteriaObj* crit = row->SearchCriteriaObj();
  EXPECT_EQ(crit->PrimaryField, "Load");
  EXPECT_EQ(crit->SecondaryField, "LoadCol");
  EXPECT_EQ(crit->SearchType, KavlinSearchNumeric);
  EXPECT_EQ(crit->CheckBitPos, 3);
  EXPECT_EQ(crit->OperationType, sotIsExactly);
}

// ---- Editors ----------------------------------------------------------------------------------

enum class TKind { None, Text, Masked, Date, Check, DropDown };

// The masked editor must be tested before the plain one, because it is a QLineEdit too and would
// otherwise be reported as Text. A null pointer gives None, which stands for no editor.
TKind KindOf(const QWidget* W) {
  if (!W) return TKind::None;
  if (qobject_cast<const TMaskEdit*>(W)) return TKind::Masked;
  if (qobject_cast<const QLineEdit*>(W)) return TKind::Text;
  if (qobject_cast<const TDateEdit*>(W)) return TKind::Date;
  if (qobject_cast<const QCheckBox*>(W)) return TKind::Check;
  if (qobject_cast<const QComboBox*>(W)) return TKind::DropDown;
  return TKind::None;
}

// Empty for a missing editor and for one without a mask, so cases that expect no mask can leave
// the field empty whatever the kind.
QString MaskOf(const QWidget* W) {
  auto* mask = qobject_cast<const TMaskEdit*>(W);
  return mask ? mask->Mask() : QString();
}

// Describes the first editor; where Second is true the second editor is expected to have the same
// kind and mask. Severity with "Is between" is the odd case, a single drop-down in spite of the
// operator.
struct TEditorCase {
  const char* Field;
  const char* Operator;
  TSearchGUIType Mode;
  TKind First;
  bool Second;
  bool OrEnabled;
  QString Mask;
};

TEST_F(CriteriaRowTest, EditorTableByTypeOperatorAndMode) {
  const QString guid = "[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}";
  // The mask is set for all cases, but only the schedule job case expects it to be used. In normal
  // mode the same field and operator must still give calendar editors without a mask.
  Info.DateMask = "\\d\\d/\\d\\d/\\d{4}";
  const std::vector<TEditorCase> cases = {
      {"description", "Contains", stNormal, TKind::Text, false, true, {}},
      {"description", "Matches field", stNormal, TKind::DropDown, false, true, {}},
      {"Safe Load", "Is exactly", stNormal, TKind::Masked, false, true, "\\d+"},
      {"Safe Load", "Is between", stNormal, TKind::Masked, true, true, "\\d+"},
      {"Safe Load", "Doesn't match field", stNormal, TKind::DropDown, false, true, {}},
      {"Frequency", "Is between", stNormal, TKind::Masked, true, true, "\\d+ (Days|Months)"},
      {"Report Number", "Is between", stNormal, TKind::Masked, true, true, "\\d+"},
      {"Report Number", "Is exactly", stNormal, TKind::Masked, false, true, "\\d+"},
      {"Inspection Date", "Is exactly", stNormal, TKind::Date, false, true, {}},
      {"Inspection Date", "Is between", stNormal, TKind::Date, true, true, {}},
      {"Inspection Date", "Is between", stScheduleJob, TKind::Masked, true, true, "\\d\\d/\\d\\d/\\d{4}"},
      {"Inspection Date", "Matches field", stNormal, TKind::DropDown, false, true, {}},
      {"Passed", "Is exactly", stNormal, TKind::Check, false, false, {}},
      {"Kind", "Is not", stNormal, TKind::DropDown, false, true, {}},
      {"Site", "Is exactly", stNormal, TKind::DropDown, false, true, {}},
      {"Severity", "Is between", stNormal, TKind::DropDown, false, true, {}},
      {"Report Guid", "Is exactly", stNormal, TKind::Masked, false, true, guid},
  };
  // One row through all of them: each configuration follows whatever the one before left.
  TCriteriaRow* row = NewRow();
  for (const TEditorCase& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " / " + c.Operator);
    if (Info.Mode != c.Mode) row->editFieldList->setCurrentIndex(0);  // the mode is read as a field is chosen
    Info.Mode = c.Mode;
    Pick(row, c.Field, c.Operator);
    EXPECT_EQ(KindOf(row->CriteriaEdit1()), c.First);
    EXPECT_EQ(row->CriteriaEdit2() != nullptr, c.Second);
    if (c.Second) {
      EXPECT_EQ(KindOf(row->CriteriaEdit2()), c.First);
      EXPECT_EQ(MaskOf(row->CriteriaEdit2()), c.Mask);
    }
    EXPECT_EQ(row->btnAddOr->isEnabled(), c.OrEnabled);
    EXPECT_EQ(MaskOf(row->CriteriaEdit1()), c.Mask);
    // The label's shortcut must lead to the present editor. It has to be set again whenever the
    // editor is replaced, or it would point to the one that was removed.
    EXPECT_EQ(row->lblCritiera->buddy(), row->CriteriaEdit1());
  }
}

TEST_F(CriteriaRowTest, GuidFieldAfterNumericBetweenHasOneGuidEditor) {
  TCriteriaRow* row = NewRow();
  Pick(row, "Safe Load", "Is between");
  ASSERT_NE(row->CriteriaEdit2(), nullptr);
  // A guarded pointer turns null if the editor is destroyed, so the comparison below cannot be
  // fooled by a new widget at the same address.
  QPointer<QWidget> first = row->CriteriaEdit1();
  Pick(row, "Report Guid");
  EXPECT_EQ(row->CriteriaEdit2(), nullptr);
  EXPECT_EQ(row->CriteriaEdit1(), first.data());  // a masked editor stays, with a new mask
  auto* edit = qobject_cast<QLineEdit*>(row->CriteriaEdit1());
  ASSERT_NE(edit, nullptr);
  // validate takes its text and position by reference and may change them, so both have to be
  // variables.
  int pos = 0;
  QString good = "0A1b2C3d-0000-1111-2222-abcdefABCDEF", bad = "0A1b2C3d-0000-1111-2222-abcdefABCDEX";
  EXPECT_EQ(edit->validator()->validate(good, pos), QValidator::Acceptable);
  // The last character, X, is no hex digit, so more typing could not make the text valid and the
  // answer is Invalid, not Intermediate.
  EXPECT_EQ(edit->validator()->validate(bad, pos), QValidator::Invalid);
  // With the second editor gone the first must take the whole space up to the button again, not
  // the half it had for "Is between".
  EXPECT_EQ(edit->width(), row->btnAddOr->x() - edit->x() - 5);
}

// Switching the operator within one field and switching to another field are both tried, since the
// second editor has to go in the first case and come back as another kind in the second. New date
// editors start at today.
TEST_F(CriteriaRowTest, BetweenComesAndGoesWithTheOperator) {
  TCriteriaRow* row = NewRow();
  Pick(row, "Safe Load", "Is between");
  EXPECT_EQ(MaskOf(row->CriteriaEdit2()), "\\d+");
  Pick(row, "Safe Load", "Is exactly");
  EXPECT_EQ(row->CriteriaEdit2(), nullptr);
  Pick(row, "Inspection Date", "Is between");
  auto* second = qobject_cast<QDateEdit*>(row->CriteriaEdit2());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->date(), QDate::currentDate());
  EXPECT_EQ(qobject_cast<QDateEdit*>(row->CriteriaEdit1())->date(), QDate::currentDate());
}

// The space of 221 halves to 110.5, which lrint in its default mode rounds to the even 110, and
// the gap of 5 leaves 105 for each editor. Rounding up would give 106. With the operator ending at
// 222 + 145 = 367 the editors start at 372 and 482, and a single editor gets 593 - 372 - 5 = 216.
TEST_F(CriteriaRowTest, LayoutHalvesTheValueSpaceToEven) {
  TCriteriaRow* row = NewRow();
  Pick(row, "Safe Load", "Is between");
  QWidget* e1 = row->CriteriaEdit1();
  QWidget* e2 = row->CriteriaEdit2();
  const QComboBox* op = row->editOperator;
  const int b = row->btnAddOr->x() - op->x() - op->width() - 5;
  const int half = static_cast<int>(std::lrint(b / 2.0));
  EXPECT_EQ(e1->x(), op->x() + op->width() + 5);
  EXPECT_EQ(e1->y(), op->y());
  EXPECT_EQ(e2->y(), op->y());
  EXPECT_EQ(e1->width(), half - 5);
  EXPECT_EQ(e2->width(), e1->width());
  EXPECT_EQ(e2->x(), e1->x() + e1->width() + 5);
  EXPECT_EQ(b, 221);  // designed places: 593 - 222 - 145 - 5
  EXPECT_EQ(e1->width(), 105);
  Pick(row, "description");
  EXPECT_EQ(row->CriteriaEdit1()->width(), row->btnAddOr->x() - row->CriteriaEdit1()->x() - 5);
}

// The list shows titles but the criterion must hold the primary name, so "Serial No" is posted as
// "Serial". The first entry is selected from the start, so a user who leaves the list alone still
// gets a field to match.
TEST_F(CriteriaRowTest, MatchFieldListsOtherPlainFieldsOfTheTypeAndStoresTheName) {
  TCriteriaRow* row = NewRow();
  Pick(row, "description", "Matches field");
  auto* list = qobject_cast<QComboBox*>(row->CriteriaEdit1());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ComboTexts(list), QStringList({"Serial No"}));  // not itself, not the memo field
  EXPECT_EQ(list->currentIndex(), 0);
  row->PostEditValues();
  EXPECT_EQ(row->SearchCriteriaObj()->Criteria1, TSearchValue::FromText("Serial"));
  EXPECT_EQ(row->SearchCriteriaObj()->OperationType, sotMatchesField);
}

TEST_F(CriteriaRowTest, BlankOperatorRemovesEditorsAndOrValuesAtOnce) {
  TCriteriaRow* row = NewRow();
  Pick(row, "description", "Contains");
  row->btnAddOr->click();
  row->btnAddOr->click();
  ASSERT_EQ(row->SearchCriteriaObj()->OrList().size(), 2u);
  // Adding the or-values has already changed the height, so the count starts afresh to show that
  // their removal is reported as well.
  HeightChanges = 0;
  Pick(row, "description", "Is blank");
  EXPECT_EQ(row->CriteriaEdit1(), nullptr);
  // The row's or-value editors and the criterion's or-values are two lists that must stay in step;
  // clearing only one would leave values nobody can see, or editors without a value behind them.
  EXPECT_TRUE(row->OrList().empty());
  EXPECT_TRUE(row->SearchCriteriaObj()->OrList().empty());
  EXPECT_FALSE(row->btnAddOr->isEnabled());
  EXPECT_EQ(row->height(), Bottom(row->btnAddOr) + 5);
  EXPECT_GE(HeightChanges, 1);
  // Posting with no editors must not fail and must keep the operator.
  row->PostEditValues();
  EXPECT_EQ(row->SearchCriteriaObj()->OperationType, sotIsBlank);
}

TEST_F(CriteriaRowTest, EmptyFieldEntryResetsTheCriterion) {
  TCriteriaRow* row = NewRow();
  Pick(row, "Safe Load", "Is between");
  qobject_cast<QLineEdit*>(row->CriteriaEdit1())->setText("4");
  row->btnAddOr->click();
  // Posted first so that the criterion really holds a value and an or-value; otherwise the checks
  // for null and empty below would pass without any reset.
  row->PostEditValues();
  ASSERT_EQ(row->SearchCriteriaObj()->Criteria1, TSearchValue::FromText("4"));
  row->editFieldList->setCurrentIndex(0);
  const TSearchCriteriaObj* crit = row->SearchCriteriaObj();
  EXPECT_EQ(crit->PrimaryField, "");
  EXPECT_EQ(crit->OperationType, sotNone);
  EXPECT_TRUE(crit->Criteria1.IsNull());
  EXPECT_TRUE(crit->OrList().empty());
  // The reset clears the rule but must keep the link to the row, or the next field chosen would no
  // longer reach the search.
  EXPECT_EQ(crit->Editor(), row);
  EXPECT_EQ(row->editOperator->count(), 0);
  EXPECT_FALSE(row->editOperator->isEnabled());
  EXPECT_EQ(row->CriteriaEdit1(), nullptr);
  EXPECT_FALSE(row->btnAddOr->isEnabled());
  EXPECT_TRUE(row->DroppedField().empty());  // the user's choice, not a load's
  EXPECT_EQ(row->GetPrintText(), "");
}

// ---- Values -----------------------------------------------------------------------------------

struct TRoundTrip {
  // Value2 counts only where the operator gives a second editor; other cases leave it empty.
  const char* Field;
  const char* Operator;
  TSearchValue Value1;
  TSearchValue Value2;
};

TEST_F(CriteriaRowTest, ValuesWrittenIntoEditorsReadBackUnchanged) {
  const std::vector<TRoundTrip> cases = {
      {"description", "Contains", TSearchValue::FromText("crane"), {}},
      {"Safe Load", "Is between", TSearchValue::FromText("2"), TSearchValue::FromText("40")},
      {"Frequency", "Is exactly", TSearchValue::FromText("6 Months"), {}},
      {"Report Number", "Is between", TSearchValue::FromText("100"), TSearchValue::FromText("250")},
      {"Inspection Date", "Is between", TSearchValue::FromDateTime(Day("2024-02-29")),
       TSearchValue::FromDateTime(Day("2025-01-31"))},
      {"Inspection Date", "Is after the", TSearchValue::FromText("-3 Months"), {}},
      {"Passed", "Is exactly", TSearchValue::FromBoolean(true), {}},
      {"Passed", "Is exactly", TSearchValue::FromBoolean(false), {}},
      {"Kind", "Is exactly", TSearchValue::FromText("Hoist"), {}},
      {"Site", "Is not", TSearchValue::FromNumber(9), {}},
      {"Severity", "Is exactly", TSearchValue::FromNumber(2), {}},
      {"Report Guid", "Is exactly", TSearchValue::FromText("0a1b2c3d-0000-1111-2222-abcdefabcdef"), {}},
      {"Safe Load", "Matches field", TSearchValue::FromText("Cap"), {}},
      {"description", "Is not blank", {}, {}},
  };
  // A new row and criterion for each case, so no value can come from the case before. The row is
  // deleted at the end while its criterion stays in the group.
  for (const TRoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " / " + c.Operator + " / " + c.Value1.AsText());
    TCriteriaRow* row = NewRow();
    Pick(row, c.Field, c.Operator);
    const TSearchCriteriaObj* crit = row->SearchCriteriaObj();
    // The type and operator have to go along because the widget alone does not tell the meaning: a
    // drop-down may hold a pick list text, a lookup identifier or a field name. In the "Is not
    // blank" case both editors are null and the call must put up with that.
    WriteEditorValue(row->CriteriaEdit1(), row->CriteriaEdit2(), c.Value1, c.Value2, crit->SearchType, crit->OperationType);
    row->PostEditValues();
    EXPECT_EQ(crit->Criteria1, c.Value1);
    if (row->CriteriaEdit2()) {
      EXPECT_EQ(crit->Criteria2, c.Value2);
    }
    delete row;
  }
}

// An empty drop-down has no current entry, and that must read as null, not as an empty text or
// identifier 0, which would be taken for a real value. The same widget is then read as a field
// match and as a blank test, so each way of reading gets checked.
TEST_F(CriteriaRowTest, DropDownsWithoutSelectionReadNull) {
  Info.Lookups.erase("Site");
  TCriteriaRow* row = NewRow();
  Pick(row, "Site", "Is exactly");
  auto* list = qobject_cast<QComboBox*>(row->CriteriaEdit1());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 0);
  row->PostEditValues();
  EXPECT_TRUE(row->SearchCriteriaObj()->Criteria1.IsNull());
  EXPECT_TRUE(ReadEditorValue(row->CriteriaEdit1(), KavlinSearchText, sotMatchesField).IsNull());
  EXPECT_TRUE(ReadEditorValue(row->CriteriaEdit1(), KavlinSearchText, sotIsBlank).IsNull());
}

// Both fields use a drop-down of the same kind, so an editor kept from the first field must have
// its entries replaced. Appending would give Crane, Hoist, Sling, Chain.
TEST_F(CriteriaRowTest, PickListIsRefilledNotAppendedForTheNextField) {
  Info.PickLists["Kind2"] = {"Chain"};
  TCriteriaRow* row = NewRow();
  Pick(row, "Kind");
  EXPECT_EQ(ComboTexts(qobject_cast<QComboBox*>(row->CriteriaEdit1())), QStringList({"Crane", "Hoist", "Sling"}));
  Pick(row, "Other Kind");
  EXPECT_EQ(ComboTexts(qobject_cast<QComboBox*>(row->CriteriaEdit1())), QStringList({"Chain"}));
}

// ---- Enter ------------------------------------------------------------------------------------

TEST_F(CriteriaRowTest, EnterInAValueEditorRunsTheSearchOnceAndGoesNoFurther) {
  struct TEnterCase {
    const char* Field;
    const char* Operator;
    bool Runs;
  };
  const std::vector<TEnterCase> cases = {
      {"description", "Contains", true},      {"Safe Load", "Is between", true}, {"Inspection Date", "Is between", true},
      {"Kind", "Is exactly", true},           {"Site", "Is exactly", true},      {"description", "Matches field", true},
      {"Report Guid", "Is exactly", true},    {"Passed", "Is exactly", false},
  };
  TCriteriaRow* row = NewRow();
  TKeyCounter reached;
  // Keys that an editor does not accept travel on to its parent, so a filter on the row sees
  // exactly the presses that were left over.
  row->installEventFilter(&reached);
  for (const TEnterCase& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " / " + c.Operator);
    Pick(row, c.Field, c.Operator);
    std::vector<QWidget*> editors{row->CriteriaEdit1()};
    if (row->CriteriaEdit2()) editors.push_back(row->CriteriaEdit2());
    // An or-value's editor is made separately from the row's own, so its Enter key needs checking
    // too.
    if (c.Runs && std::string(c.Field) != "Report Guid") {
      row->btnAddOr->click();
      editors.push_back(row->OrList().back()->CriteriaEdit1());
    }
    for (QWidget* editor : editors) {
      for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        Info.Searches = 0;
        reached.Enters = 0;
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
        EXPECT_EQ(Info.Searches, c.Runs ? 1 : 0);
        // The two counts are opposites: an editor that runs the search must also consume the key,
        // or a parent could act on it again. The check box does not run the search and lets the
        // key through.
        EXPECT_EQ(reached.Enters, c.Runs ? 0 : 1);
      }
    }
    if (auto* date = qobject_cast<QDateEdit*>(row->CriteriaEdit1())) {
      // Typed into the line edit inside the date editor.
      Info.Searches = 0;
      // The keyboard input of a date editor goes to its inner line edit, a different widget from
      // the one pressed above, so it has to run the search as well, and once only.
      QTest::keyClick(date->findChild<QLineEdit*>(), Qt::Key_Return);
      EXPECT_EQ(Info.Searches, 1);
    }
    // Each deletion asks, so each needs its own Yes. The list must be empty before the next case,
    // which adds an or-value of its own and looks at the last one.
    while (!row->OrList().empty()) {
      Messages.Answers.push_back(IDYES);
      row->OrList().back()->DeleteButton()->click();
    }
  }
  FlushDeletes();
}

// ---- Or-values --------------------------------------------------------------------------------

TEST_F(CriteriaRowTest, OrValuesStackAndCloseUpWhenTheMiddleOneGoes) {
  TCriteriaRow* row = NewRow();
  Pick(row, "description", "Contains");
  for (int i = 0; i < 3; ++i) row->btnAddOr->click();
  ASSERT_EQ(row->OrList().size(), 3u);
  const auto& ors = row->OrList();
  // The first or-value starts 5 below the operator line, each further one 5 below the bottom of
  // the one before, and the row ends 5 below the last.
  EXPECT_EQ(ors[0]->DeleteButton()->y(), Bottom(row->editOperator) + 5);
  EXPECT_EQ(ors[1]->DeleteButton()->y(), ors[0]->GetBottomPos() + 5);
  EXPECT_EQ(ors[2]->DeleteButton()->y(), ors[1]->GetBottomPos() + 5);
  EXPECT_EQ(row->height(), ors[2]->GetBottomPos() + 5);
  for (const auto& e : ors) {
    EXPECT_EQ(e->DeleteButton()->x(), row->btnAddOr->x());
    // The label is aligned by its right edge with the operator list, so a longer translated word
    // grows to the left and does not run into the editor.
    EXPECT_EQ(e->OrLabel()->x() + e->OrLabel()->width(), row->editOperator->x() + row->editOperator->width());
    EXPECT_EQ(e->OrLabel()->text(), "Or:");
    EXPECT_EQ(e->CriteriaEdit1()->x(), row->CriteriaEdit1()->x());
    EXPECT_EQ(e->CriteriaEdit1()->width(), row->CriteriaEdit1()->width());
    EXPECT_EQ(e->OrLabel()->objectName(), "Row1Label");
    EXPECT_EQ(e->DeleteButton()->objectName(), "Row1Del");
  }
  // The value objects are kept by address to tell afterwards which one went. Comparing counts
  // alone would not notice if the last or-value had been removed in place of the middle one.
  const TSearchCriteriaOrObj* third = ors[2]->OrCrieriaObj();
  const TSearchCriteriaOrObj* middle = ors[1]->OrCrieriaObj();
  const int secondTop = ors[1]->DeleteButton()->y();
  const int tallHeight = row->height();

  Messages.Answers = {IDNO};
  // After No the question must have been shown and nothing else have changed.
  ors[1]->DeleteButton()->click();
  EXPECT_EQ(row->OrList().size(), 3u);
  ASSERT_EQ(Messages.Count(), 1u);
  EXPECT_EQ(Messages.Boxes[0].Text, "Delete \"or\" option?");
  EXPECT_EQ(Messages.Boxes[0].Caption, "Confirm");
  EXPECT_EQ(Messages.Boxes[0].Flags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));

  Messages.Answers = {IDYES};
  HeightChanges = 0;
  // The button is destroyed as a result of its own click, so it is watched through a guarded
  // pointer.
  QPointer<TBitBtn> gone = ors[1]->DeleteButton();
  gone->click();
  ASSERT_EQ(row->OrList().size(), 2u);
  EXPECT_EQ(row->OrList()[1]->OrCrieriaObj(), third);
  // The third or-value takes exactly the place of the removed one, leaving no hole.
  EXPECT_EQ(row->OrList()[1]->DeleteButton()->y(), secondTop);
  EXPECT_LT(row->height(), tallHeight);
  EXPECT_EQ(row->height(), row->OrList()[1]->GetBottomPos() + 5);
  EXPECT_GE(HeightChanges, 1);
  const auto& values = row->SearchCriteriaObj()->OrList();
  ASSERT_EQ(values.size(), 2u);
  // Only addresses are compared. The middle object may already be freed, so it must not be read
  // through this pointer.
  EXPECT_TRUE(std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.get() == middle; }));
  EXPECT_TRUE(gone.isNull() || gone->isHidden());
  FlushDeletes();
  EXPECT_TRUE(gone.isNull());
}

// Each or-value carries its own pair for "Is between". Values typed there stay in the editors
// until PostEditValues writes them to the or-value at the same index.
TEST_F(CriteriaRowTest, OrValuesArePostedInOrder) {
  TCriteriaRow* row = NewRow();
  Pick(row, "Safe Load", "Is between");
  row->btnAddOr->click();
  auto* e1 = qobject_cast<QLineEdit*>(row->OrList()[0]->CriteriaEdit1());
  auto* e2 = qobject_cast<QLineEdit*>(row->OrList()[0]->CriteriaEdit2());
  ASSERT_TRUE(e1 && e2);
  EXPECT_EQ(MaskOf(e1), "\\d+");
  EXPECT_EQ(e2->x(), row->CriteriaEdit2()->x());
  e1->setText("7");
  e2->setText("9");
  row->PostEditValues();
  const auto& values = row->SearchCriteriaObj()->OrList();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0]->Criteria1, TSearchValue::FromText("7"));
  EXPECT_EQ(values[0]->Criteria2, TSearchValue::FromText("9"));
}

// Matching a field allows several alternatives, and each gets the same list of fields as the row.
// Changing to a check field must then remove what was added, from the row and from the criterion.
TEST_F(CriteriaRowTest, CheckCriteriaTakeNoOrValuesFieldMatchKeepsThem) {
  TCriteriaRow* row = NewRow();
  Pick(row, "description", "Matches field");
  EXPECT_TRUE(row->btnAddOr->isEnabled());
  row->btnAddOr->click();
  EXPECT_EQ(ComboTexts(qobject_cast<QComboBox*>(row->OrList()[0]->CriteriaEdit1())), QStringList({"Serial No"}));
  Pick(row, "Passed");
  EXPECT_FALSE(row->btnAddOr->isEnabled());
  EXPECT_TRUE(row->OrList().empty());
  EXPECT_TRUE(row->SearchCriteriaObj()->OrList().empty());
}

TEST_F(CriteriaRowTest, DeleteRowAsksAndOnlyYesGoesOn) {
  TCriteriaRow* row = NewRow();
  int asked = 0;
  // The row does not remove itself; after Yes it only calls this handler with itself as the
  // argument, and the owner does the removal. After No the handler must not be called.
  row->SetOnDeleteClicked([&](TCriteriaRow* Sender) {
    EXPECT_EQ(Sender, row);
    ++asked;
  });
  Messages.Answers = {IDNO, IDYES};
  row->btnDeleteRow->click();
  EXPECT_EQ(asked, 0);
  row->btnDeleteRow->click();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(Messages.Count(), 2u);
  EXPECT_EQ(Messages.Boxes[1].Text, "Delete row?");
  EXPECT_EQ(Messages.Boxes[1].Caption, "Confirm");
}

// ---- Loads ------------------------------------------------------------------------------------

TSearchCriteriaObj* Criterion(TSearchGroupObj* Group, const char* Field, TKavlinSearchType Type, TSearchOpType Op,
                              TSearchValue V1 = {}, TSearchValue V2 = {}) {
  // Builds the criterion as a load would leave it, filled but with no row attached. It belongs to
  // the group, and the values are taken by copy and moved in.
  TSearchCriteriaObj* crit = Group->NewCriteria();
  crit->PrimaryField = Field;
  crit->SearchType = Type;
  crit->OperationType = Op;
  crit->Criteria1 = std::move(V1);
  crit->Criteria2 = std::move(V2);
  return crit;
}

// The values go in as numbers but come back as text, because a masked editor holds text: 2 is
// shown as "2" and posted as FromText("2").
TEST_F(CriteriaRowTest, LoadedCriterionShowsItsFieldOperatorValuesAndOrValues) {
  TSearchCriteriaObj* crit = Criterion(Group, "Swl", KavlinSearchNumeric, sotIsBetween, TSearchValue::FromNumber(2),
                                       TSearchValue::FromNumber(40));
  TSearchCriteriaOrObj* alt = crit->NewOrItem();
  alt->Criteria1 = TSearchValue::FromNumber(60);
  alt->Criteria2 = TSearchValue::FromNumber(80);
  TCriteriaRow* row = LoadedRow(crit);
  EXPECT_EQ(row->editFieldList->currentText(), "Safe Load");
  EXPECT_EQ(row->editOperator->currentText(), "Is between");
  EXPECT_EQ(qobject_cast<QLineEdit*>(row->CriteriaEdit1())->text(), "2");
  EXPECT_EQ(qobject_cast<QLineEdit*>(row->CriteriaEdit2())->text(), "40");
  ASSERT_EQ(row->OrList().size(), 1u);
  EXPECT_EQ(qobject_cast<QLineEdit*>(row->OrList()[0]->CriteriaEdit2())->text(), "80");
  EXPECT_TRUE(row->editFieldList->isEnabled());
  EXPECT_TRUE(row->btnAddOr->isEnabled());
  // The updating state must end with the load, or later choices by the user could be taken for
  // part of the load.
  EXPECT_FALSE(row->FieldListUpdating());
  row->PostEditValues();
  EXPECT_EQ(crit->OperationType, sotIsBetween);
  EXPECT_EQ(crit->Criteria1, TSearchValue::FromText("2"));
  EXPECT_EQ(crit->OrList()[0]->Criteria2, TSearchValue::FromText("80"));
}

TEST_F(CriteriaRowTest, LoadedLockedRuleDisablesEveryControl) {
  TSearchCriteriaObj* crit = Criterion(Group, "Descr", KavlinSearchText, sotContains, TSearchValue::FromText("crane"));
  crit->NewOrItem()->Criteria1 = TSearchValue::FromText("hoist");
  crit->RuleLocked = true;
  TCriteriaRow* row = LoadedRow(crit);
  EXPECT_EQ(row->editFieldList->currentText(), "description");
  // The element type is spelled out because the controls have different pointer types, from which
  // none could be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{row->editFieldList, row->editOperator, row->btnAddOr,
                                                    row->btnDeleteRow, row->CriteriaEdit1()})
    EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
  ASSERT_EQ(row->OrList().size(), 1u);
  EXPECT_FALSE(row->OrList()[0]->CriteriaEdit1()->isEnabled());
  EXPECT_FALSE(row->OrList()[0]->DeleteButton()->isEnabled());
  EXPECT_TRUE(crit->RuleLocked);
  // A refill of the fields (a new editor kind for the same field) leaves it closed.
  Info.Fields.Items(Info.Fields.IndexForField("Descr"))->SetSearchType(KavlinSearchNumeric);
  crit->SearchType = KavlinSearchNumeric;
  crit->OperationType = sotIsBetween;
  row->UpdateFieldList();
  ASSERT_NE(row->CriteriaEdit2(), nullptr);
  EXPECT_FALSE(row->CriteriaEdit1()->isEnabled());
  EXPECT_FALSE(row->CriteriaEdit2()->isEnabled());
  EXPECT_FALSE(row->btnAddOr->isEnabled());
  EXPECT_FALSE(row->editFieldList->isEnabled());
}

// The row cannot show a field that the host does not have, so the whole rule goes, or-values
// included, and its name is kept in DroppedField so that the loss can be reported.
TEST_F(CriteriaRowTest, LoadedRuleOfAnUnknownFieldIsResetAndNamed) {
  TSearchCriteriaObj* crit = Criterion(Group, "Gone", KavlinSearchText, sotContains, TSearchValue::FromText("x"));
  crit->NewOrItem();
  TCriteriaRow* row = LoadedRow(crit);
  EXPECT_EQ(row->editFieldList->currentIndex(), 0);
  EXPECT_EQ(row->CriteriaEdit1(), nullptr);
  EXPECT_EQ(row->editOperator->count(), 0);
  EXPECT_FALSE(row->editOperator->isEnabled());
  EXPECT_FALSE(row->btnAddOr->isEnabled());
  EXPECT_EQ(row->DroppedField(), "Gone");
  EXPECT_EQ(crit->PrimaryField, "");
  EXPECT_EQ(crit->OperationType, sotNone);
  EXPECT_TRUE(crit->Criteria1.IsNull());
  EXPECT_TRUE(crit->OrList().empty());
  EXPECT_EQ(crit->Editor(), row);
  // What goes out is what the row shows: no rule.
  EXPECT_EQ(crit->JSONEncode().value("FieldName", std::string("?")), "");
}

TEST_F(CriteriaRowTest, RelativeDateIsShownAndPostedBackUntilADateIsSet) {
  TSearchCriteriaObj* crit =
      Criterion(Group, "DueDate", KavlinSearchDate, sotIsBetween, TSearchValue::FromText("+7 Days"),
                TSearchValue::FromDateTime(Day("2026-03-01")));
  TCriteriaRow* row = LoadedRow(crit);
  auto* first = qobject_cast<TDateEdit*>(row->CriteriaEdit1());
  auto* second = qobject_cast<TDateEdit*>(row->CriteriaEdit2());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text(), "+7 Days");
  // The relative text is kept beside the editor's date, and posting must prefer it; otherwise "+7
  // Days" would turn into a fixed day the first time the search is read.
  EXPECT_EQ(first->RelativeText(), "+7 Days");
  EXPECT_EQ(second->date(), QDate(2026, 3, 1));
  EXPECT_EQ(row->GetPrintText(), "Due Date Is between +7 Days AND 01 Mar 2026");
  // Its calendar opens at today's month.
  QShowEvent shown;
  // The show event is sent by hand because the calendar is not opened on screen here.
  QCoreApplication::sendEvent(first->calendarWidget(), &shown);
  EXPECT_EQ(first->calendarWidget()->monthShown(), QDate::currentDate().month());
  EXPECT_EQ(first->calendarWidget()->yearShown(), QDate::currentDate().year());
  row->PostEditValues();
  EXPECT_EQ(crit->Criteria1, TSearchValue::FromText("+7 Days"));
  EXPECT_EQ(crit->Criteria2, TSearchValue::FromDateTime(Day("2026-03-01")));
  // Posting a second time shows that reading the editor does not use up the relative text.
  row->PostEditValues();
  EXPECT_EQ(crit->Criteria1, TSearchValue::FromText("+7 Days"));

  first->setDate(QDate(2026, 2, 14));  // the user sets a date
  EXPECT_TRUE(first->RelativeText().isEmpty());
  row->PostEditValues();
  EXPECT_EQ(crit->Criteria1, TSearchValue::FromDateTime(Day("2026-02-14")));
}

TEST_F(CriteriaRowTest, LookupValueLoadedAsTextSelectsItsIdentifier) {
  // Identifiers may arrive as a number, as text or as text with blanks around it. All three must
  // select South, and what is posted back is the number 5.
  for (const TSearchValue& value : {TSearchValue::FromText("5"), TSearchValue::FromNumber(5), TSearchValue::FromText(" 5 ")}) {
    SCOPED_TRACE(value.AsText());
    TSearchCriteriaObj* crit = Criterion(Group, "Site", KavlinSearchLookup, sotIsExactly, value);
    TCriteriaRow* row = LoadedRow(crit);
    EXPECT_EQ(qobject_cast<QComboBox*>(row->CriteriaEdit1())->currentText(), "South");
    row->PostEditValues();
    EXPECT_EQ(crit->Criteria1, TSearchValue::FromNumber(5));
  }
  // No entry of that identifier: the selection stays.
  TSearchCriteriaObj* crit = Criterion(Group, "Site", KavlinSearchLookup, sotIsExactly, TSearchValue::FromText("77"));
  TCriteriaRow* row = LoadedRow(crit);
  // The row's own drop-down starts on its first entry, so an unknown identifier leaves North
  // selected.
  EXPECT_EQ(qobject_cast<QComboBox*>(row->CriteriaEdit1())->currentText(), "North");
}

// Choosing a text field by hand selects "Contains". The load goes through the same list, so
// without holding back the handlers the stored "Ends with" and its value would be overwritten
// before they are shown.
TEST_F(CriteriaRowTest, LoadKeepsOperatorsAndValuesThatChangeHandlersWouldReset) {
  TSearchCriteriaObj* crit = Criterion(Group, "Descr", KavlinSearchText, sotEndsWith, TSearchValue::FromText("sling"));
  TCriteriaRow* row = LoadedRow(crit);
  EXPECT_EQ(row->editOperator->currentText(), "Ends with");
  EXPECT_EQ(crit->OperationType, sotEndsWith);
  EXPECT_EQ(qobject_cast<QLineEdit*>(row->CriteriaEdit1())->text(), "sling");
}

// "Is before" belongs to dates and is not in the list for text. The default must go into the
// criterion as well as into the control, or the search would run with an operator the user cannot
// see.
TEST_F(CriteriaRowTest, LoadedOperatorTheFieldDoesNotOfferFallsBackToTheDefault) {
  TSearchCriteriaObj* crit = Criterion(Group, "Descr", KavlinSearchText, sotIsBefore, TSearchValue::FromText("a"));
  TCriteriaRow* row = LoadedRow(crit);
  EXPECT_EQ(row->editOperator->currentText(), "Contains");
  EXPECT_EQ(crit->OperationType, sotContains);
}

// A stored or-value makes no sense beside an operator that takes no value, so the load removes it
// from the criterion too and the row stays at its lowest height.
TEST_F(CriteriaRowTest, LoadedBlankOperatorDropsValuesAndOrValues) {
  TSearchCriteriaObj* crit = Criterion(Group, "Descr", KavlinSearchText, sotIsNotBlank);
  crit->NewOrItem();
  TCriteriaRow* row = LoadedRow(crit);
  EXPECT_EQ(row->editOperator->currentText(), "Is not blank");
  EXPECT_EQ(row->CriteriaEdit1(), nullptr);
  EXPECT_TRUE(crit->OrList().empty());
  EXPECT_EQ(row->height(), Bottom(row->btnAddOr) + 5);
}

// ---- Field list refills -----------------------------------------------------------------------

TEST_F(CriteriaRowTest, RefillFindsTheFieldByItsPrimaryNameAndFillsOnce) {
  // Title, primary name and column all differ, so the field is found again only if the right one
  // is compared.
  Info.AddField("Load", "Load Test", KavlinSearchNumeric, false, "LoadCol");
  TCriteriaRow* row = NewRow();
  Pick(row, "Load Test", "Is less than");
  const int fills = row->FieldListFillCount();
  row->UpdateFieldList();
  // One call must mean one fill. Filling again from a change handler during the refill would give
  // a higher count.
  EXPECT_EQ(row->FieldListFillCount(), fills + 1);
  EXPECT_EQ(row->editFieldList->currentText(), "Load Test");
  EXPECT_EQ(row->SearchCriteriaObj()->SecondaryField, "LoadCol");
  // "Is less than" is not the default for a number, so finding it here shows that the refill did
  // not choose the operator anew.
  EXPECT_EQ(row->SearchCriteriaObj()->OperationType, sotIsLessThan);
  EXPECT_NE(row->CriteriaEdit1(), nullptr);
}

// The same reset as with the empty entry, but here the field vanished without the user's doing, so
// DroppedField names it by its primary name.
TEST_F(CriteriaRowTest, RefillWithoutTheFieldResetsTheCriterion) {
  TCriteriaRow* row = NewRow();
  Pick(row, "description", "Contains");
  qobject_cast<QLineEdit*>(row->CriteriaEdit1())->setText("crane");
  row->btnAddOr->click();
  row->PostEditValues();
  Info.Fields.Delete(Info.Fields.IndexForField("Descr"));
  row->UpdateFieldList();
  EXPECT_EQ(row->editFieldList->currentIndex(), 0);
  EXPECT_EQ(row->CriteriaEdit1(), nullptr);
  EXPECT_TRUE(row->OrList().empty());
  EXPECT_EQ(row->SearchCriteriaObj()->PrimaryField, "");
  EXPECT_TRUE(row->SearchCriteriaObj()->Criteria1.IsNull());
  EXPECT_EQ(row->DroppedField(), "Descr");
}

// Row a has a field chosen and row b has none. Both must follow a changed title and a fully
// replaced field list, and a must find its field again through the primary name Swl, whatever the
// title has become.
TEST_F(CriteriaRowTest, RefillShowsTheFieldsAsTheyAreNow) {
  TCriteriaRow* a = NewRow();
  TCriteriaRow* b = NewRow();
  Pick(a, "Safe Load", "Is between");
  // Renamed in place, then replaced by other fields in the same list object.
  Info.Fields.Items(Info.Fields.IndexForField("Swl"))->FieldTitle = "Working Load";
  a->UpdateFieldList();
  b->UpdateFieldList();
  EXPECT_EQ(a->editFieldList->currentText(), "Working Load");
  EXPECT_EQ(a->editOperator->currentText(), "Is between");
  EXPECT_TRUE(ComboTexts(b->editFieldList).contains("Working Load"));
  EXPECT_FALSE(ComboTexts(b->editFieldList).contains("Safe Load"));
  Info.Fields.Clear();
  Info.AddField("Swl", "Load Limit", KavlinSearchNumeric);
  Info.AddField("Other", "Another", KavlinSearchNumeric);
  a->UpdateFieldList();
  b->UpdateFieldList();
  EXPECT_EQ(ComboTexts(a->editFieldList), QStringList({"", "Another", "Load Limit"}));
  EXPECT_EQ(ComboTexts(b->editFieldList), ComboTexts(a->editFieldList));
  EXPECT_EQ(a->editFieldList->currentText(), "Load Limit");
  // The match-field list offers the new fields only.
  Pick(a, "Load Limit", "Matches field");
  EXPECT_EQ(ComboTexts(qobject_cast<QComboBox*>(a->CriteriaEdit1())), QStringList({"Another"}));
  // A second host with fields of its own.
  TFakeSearchInfo other;
  other.AddField("X", "Only X", KavlinSearchText);
  auto* c = new TCriteriaRow(&Host, &other, Group->NewCriteria(), Messages);
  EXPECT_EQ(ComboTexts(c->editFieldList), QStringList({"", "Only X"}));
  // Row b is refilled after the other host's row has filled its own list, so fields kept in common
  // between rows would show up here.
  b->UpdateFieldList();
  EXPECT_EQ(ComboTexts(b->editFieldList), QStringList({"", "Another", "Load Limit"}));
  // The row is a child of Host and would outlive the local host object it points to, so it has to
  // go before the end of the test.
  delete c;
}

// ---- Print ------------------------------------------------------------------------------------

TEST_F(CriteriaRowTest, PrintTexts) {
  {
    // Dates print as day, short month and year, and the two ends are joined by the "and" caption
    // in capitals.
    TCriteriaRow* row = LoadedRow(Criterion(Group, "InspDate", KavlinSearchDate, sotIsBetween,
                                            TSearchValue::FromDateTime(Day("2025-01-05")),
                                            TSearchValue::FromDateTime(Day("2025-12-31"))));
    EXPECT_EQ(row->GetPrintText(), "Inspection Date Is between 05 Jan 2025 AND 31 Dec 2025");
  }
  {
    TSearchCriteriaObj* crit = Criterion(Group, "Descr", KavlinSearchText, sotContains, TSearchValue::FromText("crane"));
    crit->NewOrItem()->Criteria1 = TSearchValue::FromText("hoist");
    crit->NewOrItem()->Criteria1 = TSearchValue::FromText("sling");
    // Or-values follow the first value in their order, parted by spaces only, with no word between
    // them.
    EXPECT_EQ(LoadedRow(crit)->GetPrintText(), "description Contains crane hoist sling");
  }
  {
    TCriteriaRow* row = LoadedRow(Criterion(Group, "Passed", KavlinSearchCheck, sotIsExactly, TSearchValue::FromBoolean(true)));
    EXPECT_EQ(row->GetPrintText(), "Passed Is exactly is ticked");
    // Nothing is posted before the second print, so the text comes from the editors as they stand
    // and not from the criterion.
    qobject_cast<QCheckBox*>(row->CriteriaEdit1())->setChecked(false);
    EXPECT_EQ(row->GetPrintText(), "Passed Is exactly is not ticked");
  }
  {
    // The caption is given in small letters to show that the row itself turns it into capitals.
    Info.Captions.SetCaptionAnd("und");
    TCriteriaRow* row = LoadedRow(Criterion(Group, "Swl", KavlinSearchNumeric, sotIsBetween, TSearchValue::FromText("1"),
                                            TSearchValue::FromText("3")));
    EXPECT_EQ(row->GetPrintText(), "Safe Load Is between 1 UND 3");
  }
  EXPECT_EQ(NewRow()->GetPrintText(), "");
}

// ---- Lifetime ---------------------------------------------------------------------------------

TEST_F(CriteriaRowTest, RowDestroyedWhileItsCriterionLivesDetachesFirst) {
  TSearchCriteriaObj* crit = Criterion(Group, "Descr", KavlinSearchText, sotContains, TSearchValue::FromText("crane"));
  TCriteriaRow* row = LoadedRow(crit);
  ASSERT_EQ(crit->Editor(), row);
  delete row;
  // The destructor must clear the criterion's link to the row, because the criterion outlives it
  // and asks its editor for values.
  EXPECT_EQ(crit->Editor(), nullptr);
  crit->UpdateValuesFromEditors();  // reaches nothing freed
  EXPECT_EQ(crit->Criteria1, TSearchValue::FromText("crane"));
}

TEST_F(CriteriaRowTest, RowDeletedFromItsOwnButtonIsReleasedAfterItsClick) {
  TSearchCriteriaObj* crit = Criterion(Group, "Descr", KavlinSearchText, sotContains, TSearchValue::FromText("crane"));
  crit->NewOrItem();
  // Guarded, because the test has to see the row alive right after the click and gone after the
  // deferred deletes.
  QPointer<TCriteriaRow> row = LoadedRow(crit);
  // As the group does it: the criterion goes first, then the row lets go of it.
  row->SetOnDeleteClicked([this](TCriteriaRow* Sender) {
    // Once the criterion is removed the row has nothing left to edit. From here until it is
    // destroyed it must work without one, which is why its pointer is expected to be null below.
    Group->RemoveCriteria(Sender->SearchCriteriaObj());
    Sender->Release();
  });
  Messages.Answers = {IDYES};
  row->btnDeleteRow->click();
  ASSERT_FALSE(row.isNull());  // still alive inside its click's aftermath
  EXPECT_TRUE(row->isHidden());
  EXPECT_EQ(row->SearchCriteriaObj(), nullptr);
  EXPECT_TRUE(Group->ChildList().empty());
  // Events may still reach the row between its release and its destruction, so posting, adding an
  // or-value and printing must all do nothing harmful without a criterion.
  row->PostEditValues();
  row->btnAddOr->click();
  EXPECT_EQ(row->GetPrintText(), "");
  FlushDeletes();
  EXPECT_TRUE(row.isNull());
}

TEST_F(CriteriaRowTest, OrValueDeletedFromItsOwnButtonLeavesThroughTheEventLoop) {
  TCriteriaRow* row = NewRow();
  Pick(row, "description", "Contains");
  row->btnAddOr->click();
  QPointer<TBitBtn> button = row->OrList()[0]->DeleteButton();
  QPointer<QWidget> editor = row->OrList()[0]->CriteriaEdit1();
  Messages.Answers = {IDYES};
  // A mouse click sends a press and a release, and the button goes on handling the release after
  // its handler returns. Destroying it inside the handler would leave that code running on a freed
  // object.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(row->OrList().empty());
  EXPECT_TRUE(row->SearchCriteriaObj()->OrList().empty());
  // The or-value has left both lists by now, while its widgets are only hidden and wait for the
  // deferred delete.
  ASSERT_FALSE(button.isNull());
  EXPECT_TRUE(button->isHidden());
  FlushDeletes();
  EXPECT_TRUE(button.isNull());
  EXPECT_TRUE(editor.isNull());
  EXPECT_EQ(row->height(), Bottom(row->editOperator) + 5);
}

TEST_F(CriteriaRowTest, OrValueEditorsFollowTheRowsLists) {
  TCriteriaRow* row = NewRow();
  Pick(row, "Site", "Is exactly");
  row->btnAddOr->click();
  auto* lookup = qobject_cast<QComboBox*>(row->OrList()[0]->CriteriaEdit1());
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(ComboTexts(lookup), QStringList({"North", "South", "West"}));
  // Unlike the row's own drop-down, which starts on its first entry, an or-value starts without a
  // selection. Left alone it posts null and does not silently add North to the search.
  EXPECT_EQ(lookup->currentIndex(), -1);  // nothing chosen for the user
  row->PostEditValues();
  EXPECT_TRUE(row->SearchCriteriaObj()->OrList()[0]->Criteria1.IsNull());
  lookup->setCurrentIndex(2);
  row->PostEditValues();
  EXPECT_EQ(row->SearchCriteriaObj()->OrList()[0]->Criteria1, TSearchValue::FromNumber(9));

  Pick(row, "Inspection Date", "Is between");
  // Changing to a field that allows or-values keeps them and only exchanges their editors, in
  // contrast to a blank operator or a check field, which remove them.
  ASSERT_EQ(row->OrList().size(), 1u);
  EXPECT_NE(qobject_cast<TDateEdit*>(row->OrList()[0]->CriteriaEdit1()), nullptr);
  EXPECT_NE(qobject_cast<TDateEdit*>(row->OrList()[0]->CriteriaEdit2()), nullptr);
  EXPECT_EQ(row->OrList()[0]->CriteriaEdit2()->x(), row->CriteriaEdit2()->x());
  EXPECT_EQ(row->OrList()[0]->CriteriaEdit2()->y(), row->OrList()[0]->CriteriaEdit1()->y());
}

TEST_F(CriteriaRowTest, CaptionsComeFromTheHost) {
  TCriteriaRow* row = NewRow();
  Pick(row, "description", "Contains");
  row->btnAddOr->click();
  Info.Captions.SetFieldName("Feld");
  Info.Captions.SetOperation("Vergleich");
  Info.Captions.SetCriteria("Wert");
  Info.Captions.SetCaptionOr("Oder");
  // The captions were changed after the row and its or-value were made, so they have to be pushed
  // into the existing labels. The colon is added for the or-label only; the button's accessible
  // name is the bare word.
  row->UpdateCaptions();
  EXPECT_EQ(row->lblField->text(), "Feld");
  EXPECT_EQ(row->lblOperator->text(), "Vergleich");
  EXPECT_EQ(row->lblCritiera->text(), "Wert");
  EXPECT_EQ(row->OrList()[0]->OrLabel()->text(), "Oder:");
  EXPECT_EQ(row->btnAddOr->accessibleName(), "Oder");
}

// With a parent given at once there is no later setParent, and nothing else is called here either,
// so the constructor alone must fill the field list, set the height and attach the row to its
// criterion.
TEST_F(CriteriaRowTest, RowMadeWithAnOwnerFillsAtOnce) {
  TSearchCriteriaObj* crit = Group->NewCriteria();
  auto* row = new TCriteriaRow(&Host, &Info, crit, Messages);
  EXPECT_EQ(row->editFieldList->count(), Info.Fields.Count() + 1);
  EXPECT_EQ(row->height(), Bottom(row->editOperator) + 5);
  EXPECT_EQ(crit->Editor(), row);
}

}  // namespace
