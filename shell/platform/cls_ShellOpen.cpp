#include "cls_ShellOpen.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>

#include "iface_MessageService.h"
#include "iface_ShellOpen.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

// File types that run something when the desktop "opens" them.
constexpr std::array kRunnableMimeTypes = {
    "application/x-executable",        "application/x-pie-executable",
    "application/x-sharedlib",         "application/x-shellscript",
    "application/x-desktop",           "application/x-msdownload",
    "application/x-ms-dos-executable", "application/x-dosexec",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",               "application/x-ms-shortcut",
    "application/x-bat",               "application/x-csh",
    "application/x-perl",              "text/x-python",
    "text/x-python3",                  "application/x-ruby",
    "application/x-php",               "application/x-java-archive",
    "application/x-appimage",          "application/vnd.appimage",
    "application/vnd.debian.binary-package", "application/x-deb",
    "application/x-rpm",               "application/x-executable-script",
    "application/x-flatpak-ref",       "application/vnd.flatpak.ref",
    "application/x-ms-wim",            "application/javascript",
    "text/javascript",                 "application/x-powershell",
};

bool IsRunnableMime(const QMimeType& Type) {
  if (!Type.isValid()) return false;
  auto listed = [](const QString& name) {
    return std::any_of(kRunnableMimeTypes.begin(), kRunnableMimeTypes.end(),
                       [&](const char* runnable) { return name == QLatin1String(runnable); });
  };
  if (listed(Type.name())) return true;
  const QStringList aliases = Type.aliases();
  const QStringList parents = Type.allAncestors();
  return std::any_of(aliases.begin(), aliases.end(), listed) || std::any_of(parents.begin(), parents.end(), listed);
}

// "#!" scripts and ELF programs, whatever their name says.
bool StartsRunnable(const std::string& Path) {
  QFile file(QString::fromStdString(Path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(4);
  return head.startsWith("#!") || head.startsWith("\x7f" "ELF");
}

std::string Quoted(const std::string& Path) { return "\"" + Path + "\""; }

}  // namespace

namespace ShellOpen {

bool IsAbsoluteLocalPath(const std::string& Text) {
  if (Text.size() < 2 || Text[0] != '/' || Text[1] == '/') return Text == "/";
  return std::none_of(Text.begin(), Text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool HasRunnableExtension(const std::string& Name) {
  static constexpr std::array kExtensions = {
      "desktop", "directory", "kdelnk", "sh",   "bash",  "zsh",  "csh",     "tcsh",   "ksh",   "fish",
      "command", "run",       "bin",    "out",  "elf",   "so",   "exe",     "com",    "bat",   "cmd",
      "msi",     "msp",       "scr",    "pif",  "cpl",   "ps1",  "psm1",    "vbs",    "vbe",   "js",
      "jse",     "wsf",       "wsh",    "hta",  "jar",   "py",   "pyc",     "pyw",    "pl",    "rb",
      "php",     "appimage",  "deb",    "rpm",  "apk",   "lnk",  "url",     "reg",    "inf",   "snap",
      "flatpakref", "flatpak", "application", "gadget", "msc", "scf", "action", "workflow", "app", "ws"};
  const std::string base = std::filesystem::path(Name).filename().string();
  const auto dot = base.rfind('.');
  if (dot == std::string::npos || dot + 1 >= base.size()) return false;
  const std::string extension = Lower(base.substr(dot + 1));
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](const char* e) { return extension == e; });
}

std::string Refusal(const std::string& Path) {
  if (!IsAbsoluteLocalPath(Path))
    return "The document " + Quoted(Path) + " is not a full path to a file on this computer, so it cannot be opened.";
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(Path, error);
  if (error) return "The document " + Quoted(Path) + " cannot be found.";
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0) return "The document " + Quoted(Path) + " cannot be found.";
  if (S_ISDIR(info.st_mode)) return {};
  const std::string refused = Quoted(Path) + " is a program or script and is not opened, for safety.";
  if (!S_ISREG(info.st_mode)) return "The document " + Quoted(Path) + " is not a file and cannot be opened.";
  if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return refused;
  if (HasRunnableExtension(Path) || HasRunnableExtension(resolved.string())) return refused;
  const QString qpath = QString::fromStdString(resolved.string());
  QMimeDatabase mimes;
  if (IsRunnableMime(mimes.mimeTypeForFile(qpath, QMimeDatabase::MatchDefault)) ||
      IsRunnableMime(mimes.mimeTypeForFile(qpath, QMimeDatabase::MatchContent)) || StartsRunnable(resolved.string()))
    return refused;
  return {};
}

}  // namespace ShellOpen

std::string ShellOpenFile(IShellOpen& Shell, const std::string& Path) {
  std::string refusal = ShellOpen::Refusal(Path);
  if (!refusal.empty()) return refusal;
  if (!Shell.OpenLocalFile(Path)) return "No program on this computer could open " + Quoted(Path) + ".";
  return {};
}

TShellOpenResult ShellOpenLink(IShellOpen& Shell, IMessageService& Messages, const std::string& Target) {
  TShellOpenResult result;
  // Refused before asking: the user is never asked about what cannot be opened anyway.
  result.ErrorText = ShellOpen::Refusal(Target);
  if (!result.ErrorText.empty()) return result;
  if (Messages.ShowMessage("This document is a link to:\n\n" + Target + "\n\nOpen it?", "Open Link",
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
    result.Declined = true;
    return result;
  }
  result.ErrorText = ShellOpenFile(Shell, Target);
  result.Opened = result.ErrorText.empty();
  return result;
}
