/*
 * Answers what the client asks about itself from Qt and the running executable. The font and
 * release id are read once, in the constructor; the data and documents folders are worked out and
 * created on each call. Registered cursors wait in a table, and each cursor change goes through
 * SetApplicationCursor, which needs a GUI application and does nothing without one.
 */
#include "cls_TembraAppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStandardPaths>

#include "cls_JsonHelpers.h"
#include "cls_PrivateTempFolder.h"
#include "cls_QtText.h"
#include "cls_VersionBlock.h"

namespace {

constexpr int kQueryCursor = 1;
constexpr int kSendMailCursor = 2;

std::string WithSlash(std::string path) {
  // The suffix may already end in a slash ("Orvex Report/"), so one is added only where it is
  // missing.
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string CreatedFolder(const QString& path) {
  // Qt answers an unknown location with empty text, hence the first test. mkpath also succeeds for
  // a folder that already exists.
  if (path.isEmpty() || !QDir().mkpath(path)) throw EFolderError("The folder " + FromQ(path) + " cannot be created");
  return WithSlash(FromQ(path));
}

std::string RunningExecutable() {
  // applicationFilePath needs an application object; without one, Linux's link to the running
  // program serves.
  if (QCoreApplication::instance()) return FromQ(QCoreApplication::applicationFilePath());
  return "/proc/self/exe";
}

bool HasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

TTembraAppInfo::TTembraAppInfo(QWidget* AMainForm, const std::string& AppId, const std::string& APathSuffix)
    : PathSuffix(APathSuffix), fAppId(AppId), fMainForm(AMainForm) {
  LoadSystemFont(SystemFont);
  fAppReleaseId = GetReleaseId(RunningExecutable());
}

TTembraAppInfo::~TTembraAppInfo() = default;

std::string TTembraAppInfo::DataPath() const {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) throw EFolderError("The data folder is not known");
  return CreatedFolder(base + "/" + ToQ(PathSuffix));
}

std::string TTembraAppInfo::TempPath() const { return PrivateTempFolder::Path(PathSuffix); }

std::string TTembraAppInfo::MyDocsPath() const {
  return CreatedFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

std::string TTembraAppInfo::GetVersionString(const std::string& FileName) {
  return VersionBlock::GetVersionString(FileName);
}

std::string TTembraAppInfo::GetProductName(const std::string& FileName) {
  return VersionBlock::GetProductName(FileName);
}

std::string TTembraAppInfo::GetInternalName(const std::string& FileName) {
  return VersionBlock::GetInternalName(FileName);
}

int64_t TTembraAppInfo::GetReleaseId(const std::string& FileName) { return VersionBlock::GetReleaseId(FileName); }

bool TTembraAppInfo::IsParamSet(std::string_view ParamName) const {
  QStringList arguments;
  // Arguments given through SetArguments win over the real command line; with neither, the list
  // stays empty and the answer is false.
  if (fArguments) {
    for (const std::string& argument : *fArguments) arguments << ToQ(argument);
  } else if (QCoreApplication::instance()) {
    arguments = QCoreApplication::arguments();
  }
  const QString name = ToQ(std::string(ParamName));
  // Starts at 1 to pass over the program path. Whole arguments are compared: "-Debug" matches
  // "-debug", "-debug=1" does not.
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (arguments[i].compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TTembraAppInfo::RegisterCursor(int CursorIndex, const QCursor& Cursor) {
  fCursors.insert_or_assign(CursorIndex, Cursor);
}

// Qt stacks override cursors. No value empties the stack; otherwise the top entry is changed in
// place, or a first one pushed, so a single ShowDefaultCursor undoes all earlier calls.
void TTembraAppInfo::SetApplicationCursor(const std::optional<QCursor>& Cursor) {
  if (!HasGuiApplication()) return;
  if (!Cursor) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  } else if (QGuiApplication::overrideCursor()) {
    QGuiApplication::changeOverrideCursor(*Cursor);
  } else {
    QGuiApplication::setOverrideCursor(*Cursor);
  }
}

void TTembraAppInfo::ShowDefaultCursor() { SetApplicationCursor(std::nullopt); }

void TTembraAppInfo::ShowHourGlassCursor() { SetApplicationCursor(QCursor(Qt::WaitCursor)); }

void TTembraAppInfo::ShowQueryCursor() {
  const auto it = fCursors.find(kQueryCursor);
  SetApplicationCursor(it != fCursors.end() ? it->second : QCursor(Qt::ArrowCursor));
}

void TTembraAppInfo::ShowSendMailCursor() {
  const auto it = fCursors.find(kSendMailCursor);
  SetApplicationCursor(it != fCursors.end() ? it->second : QCursor(Qt::ArrowCursor));
}

void TTembraAppInfo::CenterToMainForm(QWidget* Dialog) const {
  // The QPointer reads as null once the main window is destroyed; the dialog then stays where it
  // is.
  if (!Dialog || !fMainForm) return;
  const QRect main = fMainForm->frameGeometry();
  const QRect dialog = Dialog->frameGeometry();
  // A window at left 100, 1000 wide, and a dialog 400 wide give 100 + (500 - 200) = 400.
  const auto left = main.left() + RoundHalfEven(main.width() / 2.0 - dialog.width() / 2.0);
  const auto top = main.top() + RoundHalfEven(main.height() / 2.0 - dialog.height() / 2.0);
  Dialog->move(static_cast<int>(left), static_cast<int>(top));
}

void TTembraAppInfo::LoadSystemFont(QFont& Font) {
  if (HasGuiApplication()) Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}
