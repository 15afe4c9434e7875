/*
 * Drives the print selection dialog in three ways: shown directly, through the static Ask, and
 * through exec. The captions are set as plain fields beforehand and reach the widgets when the
 * dialog is shown. Ask and exec block until the dialog closes, so those tests first hand WhenModal
 * a callback that acts on the open dialog. Results come back as a choice from Ask, or as two
 * selection flags after exec.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ModalTestSupport.h"
#include "dlg_PrintSelect.h"

namespace {

TEST(PrintSelectTest, ShowingPutsTheTextsOnAndChecksTheFirstChoice) {
  TPrintSelect dialog;
  dialog.SelectCaption = "Please select what you wish to print -";
  dialog.G1Caption = "Report List";
  dialog.G2Caption = "Year Graph";
  // Checked before show so that the test proves showing resets the choice to the first one, rather
  // than finding a default that was already there.
  dialog.Grid2->setChecked(true);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Print Selection");
  EXPECT_EQ(dialog.size(), QSize(313, 191));
  EXPECT_EQ(dialog.Question->text(), "Please select what you wish to print -");
  EXPECT_TRUE(dialog.Question->wordWrap());
  EXPECT_EQ(dialog.RadioGroup1->title(), "Available to print");
  EXPECT_EQ(dialog.Grid1->text(), "Report List");
  EXPECT_EQ(dialog.Grid2->text(), "Year Graph");
  EXPECT_TRUE(dialog.Grid1->isChecked());
  EXPECT_FALSE(dialog.Grid2->isChecked());
  EXPECT_TRUE(dialog.OKBtn->isDefault());
  EXPECT_EQ(dialog.CancelBtn->text(), "Cancel");
  dialog.hide();
}

// How the dialog is left, and what the caller reads afterwards.
struct TAnswerCase {
  const char* Name;
  bool PickSecond;
  bool PressOK;  // else Cancel
  TPrintSelect::TChoice Expected;
};

class PrintSelectAnswerTest : public ::testing::TestWithParam<TAnswerCase> {};

TEST_P(PrintSelectAnswerTest, AskReturnsTheCheckedChoiceOnlyOnOK) {
  const TAnswerCase c = GetParam();
  bool seen = false;
  WhenModal<TPrintSelect>([&](TPrintSelect* dialog) {
    // Without this flag the expectations in the callback could be skipped unnoticed if the dialog
    // did not open.
    seen = true;
    EXPECT_TRUE(dialog->Grid1->isChecked());
    // The two radio buttons exclude each other, so clicking the second also unchecks the first.
    if (c.PickSecond) dialog->Grid2->click();
    QTest::mouseClick(c.PressOK ? dialog->OKBtn : dialog->CancelBtn, Qt::LeftButton);
  });
  EXPECT_EQ(TPrintSelect::Ask(nullptr, "Q", "Location List", "Report List"), c.Expected);
  EXPECT_TRUE(seen);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Cancel is tried with either button checked, because psCancel must win over the choice:
// CancelSecond picks the second and still expects psCancel.
INSTANTIATE_TEST_SUITE_P(Answers, PrintSelectAnswerTest,
                         ::testing::Values(TAnswerCase{"OkFirst", false, true, TPrintSelect::psFirst},
                                           TAnswerCase{"OkSecond", true, true, TPrintSelect::psSecond},
                                           TAnswerCase{"CancelFirst", false, false, TPrintSelect::psCancel},
                                           TAnswerCase{"CancelSecond", true, false, TPrintSelect::psCancel}),
                         [](const auto& Case) { return std::string(Case.param.Name); });

TEST(PrintSelectTest, OkSetsBothFlagsFromTheChecksAndCancelLeavesThem) {
  TPrintSelect dialog;
  dialog.G1Caption = "A";
  dialog.G2Caption = "B";
  WhenModal<TPrintSelect>([](TPrintSelect* d) {
    d->Grid2->setChecked(true);
    d->OKBtn->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_FALSE(dialog.Grid1Sel);
  EXPECT_TRUE(dialog.Grid2Sel);

  TPrintSelect cancelled;
  // Escape rejects a QDialog just as a Cancel button would, so both flags must keep their initial
  // false.
  WhenModal<TPrintSelect>([](TPrintSelect* d) { QTest::keyClick(d, Qt::Key_Escape); });
  EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
  EXPECT_FALSE(cancelled.Grid1Sel);
  EXPECT_FALSE(cancelled.Grid2Sel);
}

}  // namespace
