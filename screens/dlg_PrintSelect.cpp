/*
 * Asks the user to pick one of two things and gives the answer back as a TChoice. Ask sets the
 * texts on a local dialog and runs it; the show event copies them into the controls, and OK stores
 * the checked state in Grid1Sel and Grid2Sel before the dialog closes. The texts must be set
 * before showing, because they are read only then.
 */
#include "dlg_PrintSelect.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TPrintSelect::TPrintSelect(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName("PrintSelect");
  setWindowTitle("Print Selection");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(313, 191);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 297, 137);

  Question = new QLabel("Which report list would you like to print", this);
  Question->setObjectName("Question");
  Question->setWordWrap(true);
  Question->setGeometry(16, 14, 281, 34);

  RadioGroup1 = new QGroupBox("Available to print", this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->setGeometry(16, 50, 281, 87);
  Grid1 = new QRadioButton("Grid1", RadioGroup1);
  Grid1->setObjectName("Grid1");
  Grid2 = new QRadioButton("Grid2", RadioGroup1);
  Grid2->setObjectName("Grid2");
  auto* choices = new QVBoxLayout(RadioGroup1);
  choices->addWidget(Grid1);
  choices->addWidget(Grid2);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  OKBtn->setGeometry(79, 156, 75, 25);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(159, 156, 75, 25);

  // The choice is stored before accept ends the dialog, since Ask reads the stored flags and not
  // the buttons.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TPrintSelect::showEvent(QShowEvent* Event) {
  // Once per showing, not when the window system shows it again after minimising.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

// Replaces the placeholder captions from the constructor and checks the first choice again, so
// each new showing starts from the same answer and OK always has one.
void TPrintSelect::FormShow() {
  Grid1->setText(G1Caption);
  Grid2->setText(G2Caption);
  Question->setText(SelectCaption);
  Grid1->setChecked(true);
}

void TPrintSelect::OKBtnClick() {
  Grid1Sel = Grid1->isChecked();
  Grid2Sel = Grid2->isChecked();
}

void TPrintSelect::CancelBtnClick() { reject(); }

// The flags are read only after OK, as cancelling leaves them unset. The two buttons exclude each
// other, so an accepted dialog without Grid1Sel means the second choice.
TPrintSelect::TChoice TPrintSelect::Ask(QWidget* AOwner, const QString& ASelectCaption, const QString& AG1Caption,
                                         const QString& AG2Caption) {
  TPrintSelect dialog(AOwner);
  dialog.SelectCaption = ASelectCaption;
  dialog.G1Caption = AG1Caption;
  dialog.G2Caption = AG2Caption;
  if (dialog.exec() != QDialog::Accepted) return psCancel;
  return dialog.Grid1Sel ? psFirst : psSecond;
}
