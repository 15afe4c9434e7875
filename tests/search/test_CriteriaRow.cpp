// The criteria row offscreen: operator and editor tables, layout, values in and out, Enter,
// or-values, loads, print texts and the row's lifetime against its criterion.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTest>
#include <gtest/gtest.h>

#include "RecordingMessageService.h"
#include "SearchFormTestSupport.h"
#include "cls_CriteriaEditors.h"
#include "cls_JsonHelpers.h"
#include "frame_CriteriaRow.h"

namespace {

[[maybe_unused]] double Day(const char* Text) { return StrToDateTimeISO(Text); }

[[maybe_unused]] void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Counts the Enter presses that reach the row after an editor had its turn.
class TKeyCounter : public QObject {
 public:
  int Enters = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) ++Enters;
    }
    return QObject::eventFilter(Watched, Event);
  }
};

class CriteriaRowTest : public ::testing::Test {
 protected:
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

  TCriteriaRow* NewRow(TSearchCriteriaObj* Crit = nullptr) {
    if (!Crit) Crit = Group->NewCriteria();
    auto* row = new TCriteriaRow(nullptr, &Info, Crit, Messages);
    row->SetOnHeightChange([this](TCriteriaRow*) { ++HeightChanges; });
    row->setObjectName("Row1");
    row->setParent(&Host);
    row->show();
    return row;
  }

  TCriteriaRow* LoadedRow(TSearchCriteriaObj* Crit) {
    TCriteriaRow* row = NewRow(Crit);
    row->SearchLoaded();
    return row;
  }

  static void Pick(TCriteriaRow* Row, const char* Field, const char* Op = nullptr) {
    ASSERT_TRUE(SelectText(Row->editFieldList, Field)) << Field;
    if (Op) {
      ASSERT_TRUE(SelectText(Row->editOperator, Op)) << Op;
    }
  }

  TFakeSearchInfo Info;
  TRecordingMessageService Messages;
  TSearchCriteriaList List;
  TSearchGroupObj* Group = nullptr;
  int HeightChanges = 0;
  QWidget Host;  // last: the rows go before the criteria they edit
};

int Bottom(const QWidget* W) { return W->y() + W->height(); }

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

TEST_F(CriteriaRowTest, FieldListIsSortedWithoutCaseAfterTheEmptyEntry) {
  TCriteriaRow* row = NewRow();
  const QStringList texts = ComboTexts(row->editFieldList);
  ASSERT_EQ(texts.size(), Info.Fields.Count() + 1);
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], "capacity");
  EXPECT_EQ(texts[2], "description");
  EXPECT_EQ(texts[3], "Due Date");
  for (int i = 2; i < texts.size(); ++i) EXPECT_LE(QString::compare(texts[i - 1], texts[i], Qt::CaseInsensitive), 0);
}

}  // namespace
