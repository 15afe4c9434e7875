#pragma once
// The batch commands of every report list: the distinct reports of a grid's selection, each
// fetched as its rendered PDF, then mailed in one message, saved into a folder the user picks
// or printed on the printer the user picks. The screen base offers them as BatchEMailReports,
// BatchExportReports and BatchPrintReports; a screen passes its view.

#include <QString>
#include <functional>
#include <optional>

#include "cls_BatchReportFiles.h"
#include "cls_SessionContext.h"

class QPrinter;
class QWidget;
class TcxKavlinGridTableView;

// The report GUIDs of the view's selected data rows, in selection order: group rows are
// skipped, so are empty GUIDs and repeats (compared without regard to case). Empty when the
// view has no column bound to "reportGuid".
TReportGuidList CollectReportGuids(const TcxKavlinGridTableView& View);

// The folder browser: "Please select the output folder", a new folder may be made; nullopt
// when cancelled.
std::optional<QString> BrowseForOutputFolder(QWidget* Owner);

// Saves the selected reports' PDFs as "L-<reportId>.pdf" / "P-<reportId>.pdf" into a folder
// the user picks. A report that could not be fetched or saved is skipped; the skipped ones are
// named in one message at the end. Answers the paths written.
std::vector<std::string> BatchExportReports(TSessionContext& Session, const TcxKavlinGridTableView& View,
                                            QWidget* Owner);

// Mails the selected reports' PDFs in one message of the desktop's mail program, written into
// the private temporary folder under their batch file names (made unique within the batch).
// No message opens when no report could be fetched; skipped reports are named in one message.
// Answers the attached paths.
std::vector<std::string> BatchEMailReports(TSessionContext& Session, const TcxKavlinGridTableView& View,
                                           QWidget* Owner);

// Prints the selected reports through the "Batch Print" dialog. ChoosePrinter, when set,
// stands in for the printer selection (the printer is the dialog's).
void BatchPrintReports(TSessionContext& Session, const TcxKavlinGridTableView& View, QWidget* Owner,
                       std::function<bool(QPrinter&)> ChoosePrinter = {});

// Fetches every report of the list with the progress window shown; the usable ones are
// answered, the others are added to Skipped.
std::vector<TBatchReport> FetchBatch(TSessionContext& Session, const TReportGuidList& Guids, QWidget* Owner,
                                     bool NeedFileName, std::vector<TBatchReport>& Skipped);
