/*
 * Runs the export, e-mail and print commands on the reports selected in a grid. Each command
 * collects the distinct GUIDs first and stops quietly when there are none. Export and e-mail then
 * fetch the whole batch through FetchBatch, save the usable documents one by one and move a report
 * whose save fails over to the skipped ones, so one bad report does not end the batch. Printing
 * only collects the GUIDs and leaves the rest to its dialog. The cursor belongs to the application
 * as a whole, so each command holds a guard that puts it back on every way out.
 */
#include "cls_BatchReports.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <memory>

#include "cls_KavlinGridTableView.h"
#include "cls_OutlookMail.h"
#include "cls_QtText.h"
#include "cls_TembraAppInfo.h"
#include "dlg_BatchPrint.h"
#include "dlg_BatchProgress.h"
#include "iface_BrindorMainFrame.h"
#include "iface_MessageService.h"

namespace {

// The default cursor comes back however the command ends.
struct TCursorRestore {
  // Held by reference, so the application info must outlive the guard.
  TTembraAppInfo& AppInfo;
  ~TCursorRestore() { AppInfo.ShowDefaultCursor(); }
};

}  // namespace

TReportGuidList CollectReportGuids(const TcxKavlinGridTableView& View) {
  TReportGuidList list;
  // The column is looked up by its binding, so its position or title in the grid does not matter.
  const TcxKavlinGridColumn* column = View.GetColumnByBinding("reportGuid");
  if (!column) return list;
  for (const QModelIndex& row : View.SelectedRows()) {
    // Group rows carry no report of their own.
    if (!View.IsDataRow(row)) continue;
    list.Add(View.RowValue(row, *column).AsText());
  }
  return list;
}

std::optional<QString> BrowseForOutputFolder(QWidget* Owner) {
  QFileDialog dialog(Owner, QStringLiteral("Please select the output folder"));
  dialog.setObjectName("BrowseForFolder");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // An accepted dialog without a selection counts as cancelled, so a caller that gets a value has
  // a folder to work with.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

// Skipped is appended to, not cleared, and together with the answer it accounts for each GUID of
// the list. The wait cursor set here is still on at return; the calling command resets it.
std::vector<TBatchReport> FetchBatch(TSessionContext& Session, const TReportGuidList& Guids, QWidget* Owner,
                                     bool NeedFileName, std::vector<TBatchReport>& Skipped) {
  // The window lives exactly as long as the fetching, whatever happens.
  auto progress = std::make_unique<TBatchProgress>(Owner);
  Session.AppInfo.CenterToMainForm(progress.get());
  progress->show();
  progress->SetMax(static_cast<int>(Guids.Count()));
  // The fetches below run in this thread, so the new window gets its chance to paint here. User
  // input is held back, which keeps a second command from starting in the middle of the batch.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  Session.AppInfo.ShowQueryCursor();
  std::vector<TBatchReport> fetched;
  for (const std::string& guid : Guids.Items()) {
    progress->IncProgress();
    // A failed fetch comes back as a report with a Problem, so the loop carries on with the next
    // GUID.
    TBatchReport report = FetchRenderedReport(Session.WebApi, guid, NeedFileName);
    (report.Ok() ? fetched : Skipped).push_back(std::move(report));
  }
  return fetched;
}

std::vector<std::string> BatchExportReports(TSessionContext& Session, const TcxKavlinGridTableView& View,
                                            QWidget* Owner) {
  // Asked before the guard and the hourglass, so a cancelled choice leaves the cursor untouched.
  const auto folder = BrowseForOutputFolder(Owner);
  if (!folder) return {};
  TCursorRestore cursor{Session.AppInfo};
  Session.AppInfo.ShowHourGlassCursor();
  const TReportGuidList guids = CollectReportGuids(View);
  if (guids.Empty()) return {};

  std::vector<TBatchReport> skipped;
  // File names are demanded here, so a report whose number makes no plain name lands in skipped
  // before anything is saved.
  std::vector<TBatchReport> fetched = FetchBatch(Session, guids, Owner, true, skipped);
  std::vector<std::string> written;
  TBatchFileNames names;
  for (TBatchReport& report : fetched) {
    try {
      // The name is reserved before the write, so a failed save still uses it up: after "P-7.pdf"
      // fails, a second report of that name is saved as "P-7 (2).pdf".
      written.push_back(SaveBatchFile(FromQ(*folder), names.Unique(report.FileName), report.Pdf));
    } catch (const std::exception& e) {
      report.Problem = e.what();
      skipped.push_back(std::move(report));
    }
  }
  // The guard would act only after the message is closed; resetting the cursor here gives the user
  // a normal pointer while it is open.
  Session.AppInfo.ShowDefaultCursor();
  if (!skipped.empty())
    Session.Messages.ShowMessage(BatchProblemText(skipped, guids.Count(), "exported"), "Batch Export",
                                 MB_OK | MB_ICONWARNING);
  return written;
}

std::vector<std::string> BatchEMailReports(TSessionContext& Session, const TcxKavlinGridTableView& View,
                                           QWidget* Owner) {
  TCursorRestore cursor{Session.AppInfo};
  Session.AppInfo.ShowHourGlassCursor();
  const TReportGuidList guids = CollectReportGuids(View);
  if (guids.Empty()) return {};

  std::vector<TBatchReport> skipped;
  std::vector<TBatchReport> fetched = FetchBatch(Session, guids, Owner, true, skipped);
  std::vector<std::string> files;
  TBatchFileNames names;
  for (TBatchReport& report : fetched) {
    try {
      files.push_back(SaveBatchFile(Session.AppInfo.TempPath(), names.Unique(report.FileName), report.Pdf));
    } catch (const std::exception& e) {
      report.Problem = e.what();
      skipped.push_back(std::move(report));
    }
  }
  Session.AppInfo.ShowDefaultCursor();
  if (!skipped.empty())
    Session.Messages.ShowMessage(BatchProblemText(skipped, guids.Count(), "attached"), "Batch E-Mail",
                                 MB_OK | MB_ICONWARNING);
  // Reached after the skipped reports were named, so the user learns why no mail opens.
  if (files.empty()) return {};
  try {
    // Only EMailError is handled here; another exception passes to the caller, with the guard
    // still restoring the cursor.
    EMailFilesWithOutlook(Session.Mail, files, "");
  } catch (const EMailError& e) {
    // The mail layer has deleted the files already.
    Session.Messages.ShowFormattedMessage("Win32 Error: %d  Details: %s", {int64_t{e.Code}, std::string(e.what())},
                                          "File Error", MB_OK | MB_ICONINFORMATION);
    // The paths would point to deleted files, so none are answered.
    return {};
  }
  return files;
}

void BatchPrintReports(TSessionContext& Session, const TcxKavlinGridTableView& View, QWidget* Owner,
                       std::function<bool(QPrinter&)> ChoosePrinter) {
  TCursorRestore cursor{Session.AppInfo};
  Session.AppInfo.ShowHourGlassCursor();
  const TReportGuidList guids = CollectReportGuids(View);
  if (guids.Empty()) return;
  // The dialog works with the user from here on, so the hourglass ends before it is built and not
  // only when the guard runs.
  Session.AppInfo.ShowDefaultCursor();
  TBatchPrint dialog(Session, Owner);
  // Handed over before ExecutePrint, which is the call that starts the work; an empty function is
  // passed on as it is.
  dialog.ChoosePrinter = std::move(ChoosePrinter);
  Session.MainFrame.CenterDialog(&dialog);
  dialog.ExecutePrint(guids.Items());
}
