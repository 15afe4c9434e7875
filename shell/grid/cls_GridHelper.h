#pragma once
// The application-wide grid helper: builds a view's columns from the service's column
// configuration, writes the layout back, and gives every list grid the same behaviour
// (natural sorting, group rows, row styles for screen and print, messages to the current
// screen, date-range grouping). The main window owns the one instance.

#include <QModelIndex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cls_ColumnInfo.h"
#include "cls_DateRangeGrouping.h"
#include "cls_GridExport.h"
#include "cls_GridLookSettings.h"
#include "cls_GridStyles.h"
#include "cls_JsonFwd.h"
#include "cls_KavlinGridTableView.h"

class IScreenMessageTarget;
class QPainter;
class QWidget;


class TGridHelper;
// A screen's PDF callback: write the grid as a PDF file named DataStr.
using TOnStringDataEvent = std::function<void(TGridHelper& sender, const std::string& dataStr)>;

// What a list export and an e-mail attachment need of the rest of the client; the main window
// fills it, tests answer it. The dialogs are the grid layer's own unless replaced.
struct TGridExportEnvironment {
  // How group rows appear; false on Cancel. Default: the "Grid Export Options" dialog.
  std::function<bool(QWidget* parent, TGridExportMode& mode)> AskMode;
  // The target file; false on Cancel. Default: the "Save List As" dialog.
  std::function<bool(QWidget* parent, bool withPdf, std::string& fileName)> AskFileName;
  // A box with the caption "File Error" and the information icon.
  std::function<void(const std::string& text)> ShowFileError;
  // The private temporary folder, ending with "/".
  std::function<std::string()> TempPath;
  // The user's attachment type (gefHTML, gefXLSX, gefCSV or gefPDF) and whether collapsed
  // groups are sent open.
  std::function<TGridExportFormat()> AttachmentFormat;
  std::function<bool()> ExpandOnSend;
  // Opens a mail with the file attached, Subject as its subject.
  std::function<void(const std::string& path, const std::string& subject)> MailFile;
};

class TGridHelper {
 public:
  explicit TGridHelper(const TGridStyles* styles = nullptr);
  virtual ~TGridHelper();
  TGridHelper(const TGridHelper&) = delete;
  TGridHelper& operator=(const TGridHelper&) = delete;

  // Report type number -> report title; the logon fills it.
  std::map<int32_t, std::string>& TemplateDictionary() { return fTemplateDictionary; }
  const std::map<int32_t, std::string>& TemplateDictionary() const { return fTemplateDictionary; }

  // What the helper reaches of the rest of the client.
  void SetMessageTarget(IScreenMessageTarget* target) { fMessageTarget = target; }
  void SetScreenPrinting(std::function<bool()> currentScreenPrinting) { fScreenPrinting = std::move(currentScreenPrinting); }
  void SetLookSettings(const TGridLookSettings* settings) { fSettings = settings; }
  const TGridLookSettings& LookSettings() const { return fSettings ? *fSettings : fDefaultSettings; }
  void SetStyles(const TGridStyles* styles) { fStyles = styles; }
  const TGridStyles& Styles() const { return fStyles ? *fStyles : *fOwnStyles; }
  void SetClock(TcxGridOutlookRange::TClock clock) { fClock = std::move(clock); }

  void ConfigureGrid(TcxKavlinGridTableView& dataView, const TJson& gridConfigData);
  TJson EncodeLayout(const TcxKavlinGridTableView& dataView) const;
  void SetCommonEvents(TcxKavlinGridTableView& dataView);
  static void ClearSortFromColumns(TcxKavlinGridTableView& dataView);
  virtual std::string GetDataForGroupNode(const TcxKavlinGridTableView& dataView, const QModelIndex& record) const;
  // What a row locator on dataView knows group rows by: GetDataForGroupNode's texts.
  TcxNodeLocator::TGroupTextOf LocatorGroupText(const TcxKavlinGridTableView& dataView) const;
  std::string GetGroupSubCount(const TcxKavlinGridTableView& dataView, const QModelIndex& record) const;
  // Printing: the current screen prints, or the view is marked as printed (tag 1).
  bool IsPrinting(const TcxKavlinGridTableView& dataView) const;

  // The shared handlers.
  static int CompareValuesNatural(const TGridKey& v1, const TGridKey& v2);
  static int CompareValuesNatural(const TGridValue& v1, const TGridValue& v2);
  void GroupCellCustomDraw(TcxKavlinGridTableView& view, QPainter& canvas, const QModelIndex& row,
                           TcxKavlinGridGroupRowViewInfo& info, bool& done) const;
  void ViewCustomizationChanged(TcxKavlinGridTableView& view) const;
  void ViewFocusedRecordChanged(TcxKavlinGridTableView& view) const;
  void ViewSelectionChanged(TcxKavlinGridTableView& view) const;
  const TGridStyle* GetContentStyle(const TcxKavlinGridTableView& view, const TGridRecordInfo* record,
                                    const TcxKavlinGridColumn* item) const;
  const TGridStyle* GetHeaderStyle(const TcxKavlinGridTableView& view, const TcxKavlinGridColumn* column) const;
  void InitGroupingDateRanges(TcxKavlinGridColumn& item, TGridDateRanges& ranges) const;
  void ReportTypeGetDisplayText(const TcxKavlinGridColumn& sender, int record, std::string& text) const;

  TJson ToJson() const;

  // Export and e-mail attachment of a list. The view is never changed by them.
  TGridExportEnvironment& ExportEnvironment() { return fExport; }
  // FileName is the proposed name without extension; PDFCallBack may be empty.
  void ExportGridToFile(TcxKavlinGridTableView& TheGrid, const std::string& FileName, const TOnStringDataEvent& PDFCallBack);
  // Subject names the attachment and is the mail's subject; PDFCallBack may be empty.
  void EMailGridTo(TcxKavlinGridTableView& TheGrid, const std::string& Subject, const TOnStringDataEvent& PDFCallBack);
  // The layout an export of TheGrid writes: its columns and groups now, which groups are open.
  static std::unique_ptr<TGridExportLayout> TakeExportLayout(TcxKavlinGridTableView& TheGrid, TGridExportMode Mode,
                                                             bool Expand);
  // While a PDF callback of ExportGridToFile or EMailGridTo runs: the layout the other formats
  // would write (the user's group mode, groups open as the export asks), for the callback to
  // print; otherwise none. SaveGridAsPDF (cls_GridReportLink.h) is the callback of a plain list.
  const TGridExportLayout* CurrentExportLayout() const { return fCurrentLayout; }

 private:
  bool AskExportMode(QWidget* parent, TGridExportMode& mode) const;
  void CallPdfCallBack(TcxKavlinGridTableView& TheGrid, const TOnStringDataEvent& PDFCallBack, TGridExportMode Mode,
                       bool Expand, const std::string& FileName);
  TGridExportEnvironment fExport;
  const TGridExportLayout* fCurrentLayout = nullptr;
  void Post(int message) const;

  std::map<int32_t, std::string> fTemplateDictionary;
  IScreenMessageTarget* fMessageTarget = nullptr;
  std::function<bool()> fScreenPrinting;
  const TGridLookSettings* fSettings = nullptr;
  TGridLookSettings fDefaultSettings;
  const TGridStyles* fStyles = nullptr;
  std::unique_ptr<TGridStyles> fOwnStyles;
  TcxGridOutlookRange::TClock fClock;
};
