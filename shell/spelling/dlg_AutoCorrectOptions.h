#pragma once
// "Auto Correct Options": what auto-correct changes as the user types, and the list of
// replacements. OK applies them to the checker (which keeps them); Cancel changes nothing.

#include <QDialog>

#include "cls_SpellChecker.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TAutoCorrectOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TAutoCorrectOptionsDialog(TSpellChecker& Checker, QWidget* Parent = nullptr);

  QCheckBox* chkAutoCorrect;
  QCheckBox* chkCorrectTwoInitialCapitals;
  QCheckBox* chkCapitalizeFirstLetter;
  QCheckBox* chkCapitalizeDayNames;
  QCheckBox* chkCorrectCapsLock;
  QCheckBox* chkReplaceTextAsYouType;
  QLineEdit* editReplace;
  QLineEdit* editWith;
  QTreeWidget* lstReplacements;
  QPushButton* btnAdd;  // "Add", or "Replace" when the text is in the list already
  QPushButton* btnDelete;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  TAutoCorrectOptions Options() const;

  void accept() override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void btnAddClick();
  void btnDeleteClick();
  void ListCurrentChanged();
  void UpdateControls();
  int RowOf(const QString& From) const;

  TSpellChecker& fChecker;
};
