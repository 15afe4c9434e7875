/*
 * Downloads a stored document into a temporary file while a small window shows progress, then
 * passes the file on. DownloadAndDisplayAttachedDoc prepares and shows the window, and
 * GetAttachdDocFileFromServer does the work: it checks size, name and folder, creates the file,
 * and gives RunPartLoop callbacks that fetch, append and report each part. The whole download runs
 * inside that one call, so the window stays painted only because the callbacks process events
 * between parts. fPosition, fMaximum and TimeStart are the state from which the bar and the labels
 * are drawn.
 */
#include "dlg_DownloadDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QStyle>

#include "cls_DocumentDownload.h"
#include "cls_HttpDataRequest.h"
#include "cls_JsonHelpers.h"
#include "cls_OutlookMail.h"
#include "cls_QtText.h"
#include "cls_SessionContext.h"
#include "cls_ShellOpen.h"
#include "cls_TembraAppInfo.h"
#include "dm_WebApiModule.h"
#include "iface_MessageService.h"

using namespace DocumentDownload;

namespace {

// Counts milliseconds from the first call, when the static timer is created and started. The
// values therefore mean something only as differences, which is how UpdateProgressLabels uses
// them.
uint64_t SystemTickCount() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<uint64_t>(timer.elapsed());
}

// The range the progress bar works in; the bytes themselves are counted in 64 bits.
constexpr int kProgressSteps = 10000;

}  // namespace

// The vertical positions given below are provisional for all but the top label; ArrangeControls
// stacks the controls before the window is shown.
TDownloadDocument::TDownloadDocument(TSessionContext& ASession, QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      TickCount(SystemTickCount),
      Session(ASession) {
  setObjectName("DownloadDocument");
  setWindowTitle("Downloading Document");
  setFont(QFont("Arial", 8));
  setFixedWidth(461);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(8, 0, 64, 64);
  Image1->setAlignment(Qt::AlignCenter);
  lblOpening = new QLabel("Opening:", this);
  lblOpening->setObjectName("lblOpening");
  lblOpening->setGeometry(80, 8, 373, 16);
  FileName = new QLabel(this);
  FileName->setObjectName("FileName");
  FileName->setGeometry(80, 0, 373, 16);
  FileName->setTextFormat(Qt::PlainText);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setAccessibleName("Download progress");
  ProgressBar1->setGeometry(80, 0, 373, 17);
  ProgressBar1->setRange(0, kProgressSteps);
  ProgressBar1->setTextVisible(false);
  lblBytesRecieved = new QLabel(this);
  lblBytesRecieved->setObjectName("lblBytesRecieved");
  lblBytesRecieved->setGeometry(80, 0, 240, 16);
  lblSpeed = new QLabel(this);
  lblSpeed->setObjectName("lblSpeed");
  lblSpeed->setGeometry(333, 0, 120, 16);
  lblSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

TDownloadDocument::~TDownloadDocument() = default;

// The maximum is stored first because the position is clamped to it; a negative size counts as 0.
// The ratio is scaled to the bar's own steps, so 512 of 2048 bytes gives 0.25 and a bar value of
// 2500. A maximum of 0 leaves the bar empty instead of dividing by zero.
void TDownloadDocument::SetProgress(int64_t APosition, int64_t AMaximum) {
  fMaximum = std::max<int64_t>(AMaximum, 0);
  fPosition = std::clamp<int64_t>(APosition, 0, fMaximum);
  const double ratio = fMaximum > 0 ? static_cast<double>(fPosition) / static_cast<double>(fMaximum) : 0.0;
  ProgressBar1->setValue(static_cast<int>(ratio * kProgressSteps));
}

// Works from the top down, since each control is placed 5 pixels below the one just moved. With
// the heights set in the constructor, the name lands at 29, the bar at 50 and the size label at
// 72, which makes the window 98 high and centres the 64-pixel image at 17.
void TDownloadDocument::ArrangeControls() {
  auto bottom = [](QWidget* w) { return w->y() + w->height(); };
  FileName->move(FileName->x(), bottom(lblOpening) + 5);
  ProgressBar1->move(ProgressBar1->x(), bottom(FileName) + 5);
  lblBytesRecieved->move(lblBytesRecieved->x(), bottom(ProgressBar1) + 5);
  lblSpeed->move(lblSpeed->x(), lblBytesRecieved->y());
  const int clientHeight = bottom(lblBytesRecieved) + 10;
  setFixedHeight(clientHeight);
  Image1->move(Image1->x(), static_cast<int>(std::lround(clientHeight / 2.0 - Image1->height() / 2.0)));
  lblBytesRecieved->clear();
  lblSpeed->clear();
}

void TDownloadDocument::UpdateProgressLabels() {
  const uint64_t elapsed = TickCount() - TimeStart;
  lblSpeed->setText(ToQ(SpeedText(fPosition, elapsed)));
  lblBytesRecieved->setText(ToQ(BytesText(fPosition, fMaximum, FromQ(QLocale().decimalPoint()))));
  // Repainting at once shows the new figures without waiting for the event loop, which does not
  // run freely during the download.
  lblSpeed->repaint();
  lblBytesRecieved->repaint();
}

void TDownloadDocument::ProcessPendingMessages() {
  // Painting only: nothing the user does may start another command mid-download.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TDownloadDocument::ShowFileError(const std::string& Text) {
  Session.Messages.ShowMessage(Text, "File Error", MB_OK | MB_ICONINFORMATION);
}

bool TDownloadDocument::DownloadAndDisplayAttachedDoc(const std::string& DocGuid, const std::string& DocTitle,
                                                      const std::string& FileExt, int64_t FileSize) {
  EMailDocument = false;
  setWindowTitle("Downloading Document");
  FileName->setText(ToQ(FormatText("Downloading %s", {DocTitle})));
  // Only the extension is matched, so the made-up name "x" plus the extension is enough and no
  // such file has to exist.
  const QMimeType type = QMimeDatabase().mimeTypeForFile("x" + ToQ(SafeExtension(FileExt)), QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  // The theme may have neither the specific nor the generic icon; the style's file icon then
  // stands in.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileIcon);
  Image1->setPixmap(icon.pixmap(48, 48));
  ArrangeControls();
  Session.AppInfo.CenterToMainForm(this);
  show();
  // Lets the window paint before the download takes over the thread.
  ProcessPendingMessages();
  Session.AppInfo.ShowQueryCursor();
  const bool done = GetAttachdDocFileFromServer(DocGuid, "Doc", FileSize, FileExt, DocTitle);
  Session.AppInfo.ShowDefaultCursor();
  hide();
  return done;
}

// Returns false from the first check that fails, after showing its reason. Size, name and path are
// settled before the file is created, so a refused document leaves nothing on disk.
bool TDownloadDocument::GetAttachdDocFileFromServer(const std::string& DocGuid, const std::string& FilePrefix,
                                                    int64_t FileSize, const std::string& FileExt,
                                                    const std::string& DocTitle) {
  SetProgress(0, FileSize);
  // Cleared before the checks so that a refusal does not leave the previous download's path in
  // DownloadedFile.
  fDownloadedFile.clear();
  if (FileSize < 0) {
    ShowFileError(EndText(TDownloadEnd::deBadSize, DocTitle));
    return false;
  }
  const std::optional<std::string> name = FileNameFor(FilePrefix, DocGuid, FileExt);
  if (!name) {
    ShowFileError("The document \"" + DocTitle + "\" cannot be downloaded: the service gave it no valid id.");
    return false;
  }
  std::optional<std::string> path;
  try {
    path = PathInside(Session.AppInfo.TempPath(), *name);
  } catch (const EFolderError& e) {
    ShowFileError(e.what());
    return false;
  }
  if (!path) {
    ShowFileError("The document \"" + DocTitle + "\" cannot be saved in the temporary folder.");
    return false;
  }
  TimeStart = TickCount();
  TDownloadFile file;
  if (std::string reason = file.Create(*path); !reason.empty()) {
    ShowFileError("Cannot create file \"" + *path + "\". " + reason);
    return false;
  }
  // Set as soon as the file exists, so the path stays known even when the download fails later.
  fDownloadedFile = *path;

  TPartLoop loop;
  loop.BeforePart = [this] { ProcessPendingMessages(); };
  loop.Append = [&file](std::string_view bytes) { return file.Append(bytes); };
  loop.AfterPart = [this](int64_t position) {
    SetProgress(position, fMaximum);
    UpdateProgressLabels();
  };
  // Tells three cases apart: nothing when no reply was accepted, an empty string when the reply
  // holds no data, and the decoded bytes otherwise. The offset tells the service where the part
  // begins.
  loop.FetchPart = [this, &DocGuid](int64_t offset) -> std::optional<std::string> {
    std::optional<std::string> part;
    auto request = Session.WebApi.CreateApiCall(1, "history", "GetAttachDocPart", rtGet);
    request->SetRequestParam("docGuid", DocGuid);
    request->SetRequestParam("fileOffset", offset);
    request->OnSuccessInline = [&part](THttpDataRequest&, TJson* reply) {
      const std::string text = reply ? Json::Str(*reply, "partData") : std::string();
      if (text.empty()) {
        part = std::string();
        return;
      }
      part = Base64DecodeStrict(text);
      // Thrown here, the request's error handling shows it like any failed request.
      if (!part) throw EApiError("The document data sent by the server could not be read.");
    };
    request->OnComplete = [this](THttpDataRequest&) { Session.AppInfo.ShowDefaultCursor(); };
    // The success handler writes to the local part, which is returned on the next line, so it has
    // to have run by the time CallApi returns.
    request->CallApi();
    return part;
  };
  int64_t position = 0;
  const TDownloadEnd end = RunPartLoop(FileSize, loop, position);
  // Closed before the file is opened by another program, and the result is kept because closing
  // can fail too. A download that was complete but did not close is reported as deWriteFailed.
  const bool closed = file.Close();
  if (end != TDownloadEnd::deComplete || !closed) {
    const std::string text = EndText(closed ? end : TDownloadEnd::deWriteFailed, DocTitle);
    // An end for which EndText has no text closes without a message here.
    if (!text.empty()) ShowFileError(text);
    return false;
  }
  ProgressBar1->repaint();
  ProcessPendingMessages();
  if (EMailDocument) {
    EMailFileWithOutlook(Session.Mail, *path, "");
    return true;
  }
  return OpenDocumentFile(*path);
}

// An empty string from ShellOpenFile means success; other text is the reason shown to the user.
bool TDownloadDocument::OpenDocumentFile(const std::string& Path) {
  const std::string error = ShellOpenFile(Session.ShellOpen, Path);
  if (error.empty()) return true;
  ShowFileError(error);
  return false;
}
