#pragma once
// "Spelling Options": check-as-you-type and what it leaves alone, and the words of the user
// dictionary. OK applies them to the checker (which keeps them); Cancel changes nothing. A user
// dictionary that cannot be saved is told through the message service.

#include <QDialog>
#include <string>
#include <vector>

#include "cls_SpellChecker.h"

class IMessageService;

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class TSpellingOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  TSpellingOptionsDialog(TSpellChecker& Checker, IMessageService& Messages, QWidget* Parent = nullptr);

  QCheckBox* chkCheckAsYouType;
  QCheckBox* chkIgnoreUpperCase;
  QCheckBox* chkIgnoreWordsWithNumbers;
  QCheckBox* chkIgnoreInternetAddresses;
  QListWidget* lstUserWords;
  QLineEdit* editWord;
  QPushButton* btnAddWord;
  QPushButton* btnDeleteWord;
  QPushButton* btnDeleteAll;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  TSpellingOptions Options() const;
  std::vector<std::string> Words() const;

  void accept() override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void btnAddWordClick();
  void btnDeleteWordClick();
  void UpdateButtons();

  TSpellChecker& fChecker;
  IMessageService& fMessages;
};
