#pragma once
// The "Brindor Configuration" dialog: the user's settings on three pages, sent back to the
// service whole ("app-config"/"UpdateAppSettings").

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TBrindorConfiguration;
struct TSessionContext;

class TBrindorConfigDialog : public QDialog {
  Q_OBJECT
 public:
  // Edits the session's configuration in place; failed requests are reported through the
  // module's default handling.
  explicit TBrindorConfigDialog(TSessionContext& session, QWidget* parent = nullptr);

  QTabWidget* ConfigPages;
  QWidget* PanelButtons;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  QWidget* PageGeneral;
  QLabel* lblGeneralHeading;
  QLabel* lblSoftwareUpdates;
  QComboBox* KavlinSoftwareUpdates;
  QLabel* lblEMailSupport;
  QComboBox* KavlinEMailSupport;
  QCheckBox* chkAutoClearRepairs;
  QCheckBox* chk_PromptOnExit;

  QWidget* PageListOptions;
  QLabel* lblListPrinting;
  QCheckBox* ListPrintInColour;
  QCheckBox* ListsPrintGridLines;
  QLabel* lblListEMail;
  QLabel* lblListAttachmentType;
  QComboBox* ListAttachementType;
  QCheckBox* chkListEMailExpand;
  QLabel* lblResultLimits;
  QLabel* lblMaxResults;
  QLineEdit* editResultLimit;

  QWidget* PagePDFOptions;
  QLabel* lblPDFDocActions;
  QCheckBox* PDFAllowPrinting;
  QCheckBox* PDFAllowCopying;
  QCheckBox* PDFAllowEditing;
  QLabel* lblPDFProtection;
  QCheckBox* PDFEncryptDocument;
  QLabel* lblPDFOwnerPassword;
  QLineEdit* PDFOwnerPassword;
  QLabel* lblPDFUserPassword;
  QLineEdit* PDFUserPassword;

  bool SettingsChanged = false;

  void btnOKClick();
  void GeneralChange() { SettingsChanged = true; }
  // Copies the visible pages into the configuration and sends it.
  void SaveSettings();
  void PostConfigChanges();
  bool FormCloseQuery();

  void FormResize();
  void LayoutGeneralPage();
  void LayoutListPage();
  void LayoutPDFPage();
  void PanelButtonsResize();

  // The result limit typed: a decimal integer, 5000 when it is not one.
  static int ResultLimitFromText(const std::string& text);

  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();

  TSessionContext& fSession;
  TBrindorConfiguration& fConfig;
};
