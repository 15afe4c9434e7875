#pragma once
// One inspection report as the PDF the service renders, with its comments, the two flags that
// take it off the overdue and the actions lists, and the asset's status. The list screens open
// it with the report's GUID; it saves, mails and prints the report and adds comments.

#include <QPageLayout>
#include <QString>
#include <optional>
#include <string>

#include "cls_Json.h"
#include "fam_BrindorScreenBase.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPdfDocument;
class QPrinter;
class QTabWidget;
class TBarManager;
class TBarToolbar;
class TKavlinJsonDataSource;
class TPdfPageView;
class TPdfViewActions;
class TcxKavlinGrid;
class TcxKavlinGridTableView;

class TReportDisplayPdf : public TBrindorScreenBase {
  Q_OBJECT
 public:
  // May be made without owner, only to print a PDF silently.
  explicit TReportDisplayPdf(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TReportDisplayPdf() override;

  void Hide() override;
  void MergeToolbars() override;
  void SetReportId(const std::string& Value) override;

  // Prints the PDF alone, without any dialog, on the printer at PrinterIndex of the system's
  // printer list; false with the reason told to the user when it could not. The caller keeps
  // the bytes.
  bool SilentPrint(const std::string& PDFStream, int PrinterIndex);
  // The same on a printer the caller set up (its margins moved inside what it can print).
  bool SilentPrint(const std::string& PDFStream, QPrinter& Printer, QString* Error = nullptr);

  // The status items, the empty one first.
  static const QStringList& StatusItems();
  // The combo's item for a status text; -1 when the text is none of them.
  static int StatusIndex(const std::string& Status);
  // The left edges that centre the bottom row in a panel of PanelWidth: check box, check box,
  // label, combo.
  struct TChecksPlacement {
    int RemoveOverdue, ActionsReminder, Status, StatusCombo;
  };
  static TChecksPlacement PlaceChecks(int PanelWidth, int RemoveOverdueWidth, int ActionsReminderWidth,
                                      int StatusLabelWidth, int StatusComboWidth);

  QTabWidget* cxPageControl1 = nullptr;
  QWidget* cxSheetReport = nullptr;
  QWidget* cxSheetComments = nullptr;
  TPdfPageView* dxPDFViewer1 = nullptr;
  TPdfViewActions* PdfActions = nullptr;
  QWidget* PanelChecks = nullptr;
  QCheckBox* chkRemoveOverdue = nullptr;
  QCheckBox* chkActionsReminder = nullptr;
  QLabel* lblStatus = nullptr;
  QComboBox* cmboStatus = nullptr;
  TcxKavlinGrid* cxGrid1 = nullptr;
  TcxKavlinGridTableView* GridComments = nullptr;
  TKavlinJsonDataSource* GridCommentsSource = nullptr;

  TBarManager* dxBarManager1 = nullptr;
  TBarToolbar* BarPdfActions = nullptr;
  TBarToolbar* BarReportActions = nullptr;
  QAction* mnu_SaveToFile = nullptr;
  QAction* mnu_EMailTo = nullptr;
  QAction* mnu_AssetHistory = nullptr;
  QAction* mnu_CommentAdd = nullptr;

  // True from the start of a report load until its completion: the flag and status handlers
  // send nothing meanwhile.
  bool DataLoading = false;
  std::string ReportGuid;
  // The PDF bytes of the report shown; none while no report is loaded. Kept while the screen
  // lives, so saving and mailing after Back and Forward use the same bytes.
  std::optional<std::string> PdfCache;

  // The page setup that printing and the preview use.
  QPageLayout PageLayout() const { return fPageLayout; }
  // The PDF's pages then the comments, as printed, onto Device.
  bool PrintReport(class QPagedPaintDevice& Device, QString* Error = nullptr);

  void chkRemoveOverdueClick();
  void chkActionsReminderClick();
  void cmboStatusChange();
  void mnu_SaveToFileClick();
  void mnu_EMailToClick();
  void mnu_AssetHistoryClick();
  void mnu_CommentAddClick();
  void PanelChecksResize();

 protected:
  void ScreenMessage(TMessageEvent& Message) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  enum class TPrintKind { Print, Preview, PageSetup };
  void PrintComposition(TPrintKind Kind);
  QAction* NewAction(const char* Name, const QString& Caption, const char* Icon);
  void BuildPdfActions();
  void ShowDocument();
  void EndCommentsUpdate();
  // Sends one PATCH of a flag or the status; true when the service took it.
  bool SendChange(const char* Function, const TJson& Value);
  // The PDF bytes for saving or mailing; none (after telling the user) when no report is loaded.
  const std::string* ReportBytes(const char* What);

  // What the service holds, for putting a refused change back.
  bool fStoredOverdue = false;
  bool fStoredActions = false;
  int fStoredStatus = -1;
  QPageLayout fPageLayout;
};
