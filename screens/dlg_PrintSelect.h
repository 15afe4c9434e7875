#pragma once
// "Print Selection": asks which of a screen's two printable things to print, preview or set
// up. The caller sets the question and the two captions, runs the dialog, and on OK reads
// which choice was checked.

#include <QDialog>
#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TPrintSelect : public QDialog {
  Q_OBJECT
 public:
  explicit TPrintSelect(QWidget* AOwner = nullptr);

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QFrame* Bevel1 = nullptr;
  QLabel* Question = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* Grid1 = nullptr;
  QRadioButton* Grid2 = nullptr;

  bool Grid1Sel = false;
  bool Grid2Sel = false;
  QString SelectCaption;
  QString G1Caption;
  QString G2Caption;

  void FormShow();
  void OKBtnClick();
  void CancelBtnClick();

  // What the user chose: nothing (Cancel), the first or the second choice.
  enum TChoice { psCancel, psFirst, psSecond };
  // Creates the dialog, runs it modally with the given texts and frees it.
  static TChoice Ask(QWidget* AOwner, const QString& ASelectCaption, const QString& AG1Caption,
                     const QString& AG2Caption);

 protected:
  void showEvent(QShowEvent* Event) override;
};
