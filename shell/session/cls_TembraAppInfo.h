#pragma once
// What the client knows about itself and its place on the machine: its id and release, its
// folders, version-block values of files, command-line switches, the working cursors and the
// centring of dialogs on the main window. One instance, AppInfo, created first by the main
// window and freed last.

#include <QCursor>
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cls_PrivateTempFolder.h"  // EFolderError


class TTembraAppInfo {
 public:
  // APathSuffix names the folder under the data and temporary folders ("Orvex Report/").
  TTembraAppInfo(QWidget* AMainForm, const std::string& AppId, const std::string& APathSuffix);
  ~TTembraAppInfo();
  TTembraAppInfo(const TTembraAppInfo&) = delete;
  TTembraAppInfo& operator=(const TTembraAppInfo&) = delete;

  QFont SystemFont;
  std::string PathSuffix;

  QWidget* MainForm() const { return fMainForm; }
  const std::string& AppId() const { return fAppId; }
  int64_t AppReleaseId() const { return fAppReleaseId; }

  // Each ends with "/" and exists afterwards; computed (and created) on every read. Throw
  // EFolderError when the folder cannot be created or, for TempPath, is not private.
  std::string DataPath() const;
  std::string TempPath() const;
  std::string MyDocsPath() const;

  // Values of the file's version block: empty text (0) when it has none.
  static std::string GetVersionString(const std::string& FileName);
  static std::string GetProductName(const std::string& FileName);
  static std::string GetInternalName(const std::string& FileName);
  static int64_t GetReleaseId(const std::string& FileName);

  // True when one of the arguments after the program path is ParamName, ignoring case.
  bool IsParamSet(std::string_view ParamName) const;
  // Replaces the real command line (program path first) for IsParamSet.
  void SetArguments(std::vector<std::string> Arguments) { fArguments = std::move(Arguments); }

  // The application's cursor table: the main window registers the query cursor as 1 and the
  // sending-mail cursor as 2. An unregistered number shows the arrow.
  void RegisterCursor(int CursorIndex, const QCursor& Cursor);

  // The application-wide cursor, until the next of these calls. Never stacks.
  void ShowDefaultCursor();
  void ShowHourGlassCursor();
  void ShowQueryCursor();
  void ShowSendMailCursor();

  // Centres Dialog on the main window's outer rectangle (may leave the screen).
  void CenterToMainForm(QWidget* Dialog) const;

  // The system's general font into Font.
  static void LoadSystemFont(QFont& Font);

 private:
  void SetApplicationCursor(const std::optional<QCursor>& Cursor);

  std::string fAppId;
  int64_t fAppReleaseId = 0;
  QPointer<QWidget> fMainForm;
  std::optional<std::vector<std::string>> fArguments;
  std::map<int, QCursor> fCursors;
};
