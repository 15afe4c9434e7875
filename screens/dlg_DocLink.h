#pragma once
// "Document Details": for each file dropped onto the asset history, the user gives a
// description and chooses whether the service stores the file or keeps a link to its path.
// The caller resets the dialog, sets the file's path and its place among the dropped files,
// shows it, and after OK reads DocDesc and DocStored.

#include <QDialog>
#include <QString>
#include <cstdint>

class IMessageService;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TTDocLinkDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TTDocLinkDlg(IMessageService& AMessages, QWidget* AOwner = nullptr);
  ~TTDocLinkDlg() override;

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  QFrame* Bevel1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLineEdit* Description = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* DocStored = nullptr;
  QRadioButton* DocLink = nullptr;
  QGroupBox* FileDetails = nullptr;
  QLabel* FileName = nullptr;

  bool UNCResolved = false;
  bool DocAsLink = false;
  QString DocDesc;
  QString DispName;
  int32_t CurrentFile = 0;
  int32_t MaxFiles = 0;

  // Ready for the next file.
  void Reset();

  void FormShow();
  void OKBtnClick();
  void HelpBtnClick();
  void DocStoredClick();
  // Whether the dialog may close with Result: not with OK while the description is empty.
  bool FormCloseQuery(int Result);

  // "File Details [2 of 3]".
  static QString FileDetailsCaption(int32_t Current, int32_t Max);

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  IMessageService& Messages;
};
