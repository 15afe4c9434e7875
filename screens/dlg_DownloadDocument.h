#pragma once
// The "Downloading Document" window: fetches a document the service stores, part by part, into
// the private temporary folder as "Doc-<document GUID><.ext>" while it shows the size received
// and the speed, then opens the file through the shell-open layer (or hands it to the mail
// program). Made for one download by its owner, which frees it afterwards.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
struct TSessionContext;

class TDownloadDocument : public QDialog {
  Q_OBJECT
 public:
  explicit TDownloadDocument(TSessionContext& ASession, QWidget* AOwner = nullptr);
  ~TDownloadDocument() override;

  // Shows the window, downloads the document and opens it. True when the whole file came and
  // was handed on; every failure has been reported to the user. Sizes are 64-bit.
  bool DownloadAndDisplayAttachedDoc(const std::string& DocGuid, const std::string& DocTitle,
                                     const std::string& FileExt, int64_t FileSize);

  QProgressBar* ProgressBar1 = nullptr;
  QLabel* lblOpening = nullptr;
  QLabel* FileName = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* lblBytesRecieved = nullptr;
  QLabel* lblSpeed = nullptr;
  // Tick count (ms) when the download started.
  uint64_t TimeStart = 0;
  // Hand the downloaded file to the mail program instead of opening it.
  bool EMailDocument = false;
  // The millisecond tick count; tests give their own clock.
  std::function<uint64_t()> TickCount;

  // Bytes received and the document's size; the progress bar shows their ratio (its own range
  // is too small for large files).
  int64_t Position() const { return fPosition; }
  int64_t Maximum() const { return fMaximum; }
  void SetProgress(int64_t Position, int64_t Maximum);
  // The size and speed labels from the position, the size and the time since TimeStart.
  void UpdateProgressLabels();
  // The file of the last download (empty when none could be named).
  const std::string& DownloadedFile() const { return fDownloadedFile; }

 private:
  bool GetAttachdDocFileFromServer(const std::string& DocGuid, const std::string& FilePrefix, int64_t FileSize,
                                   const std::string& FileExt, const std::string& DocTitle);
  void ArrangeControls();
  bool OpenDocumentFile(const std::string& Path);
  void ShowFileError(const std::string& Text);
  void ProcessPendingMessages();

  TSessionContext& Session;
  int64_t fPosition = 0;
  int64_t fMaximum = 0;
  std::string fDownloadedFile;
};
