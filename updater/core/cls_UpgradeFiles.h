#pragma once
// The file operations of an upgrade, on POSIX. Every operation reports the system's error
// code as it stood the moment the operation failed, so the text shown is that failure's own.
// Virtual, so tests can make one fail where they need it to.

#include <string>

struct TOsError {
  int Code = 0;      // errno; 0 = success
  std::string Text;  // the system's text for Code
  bool Failed() const { return Code != 0; }
  static TOsError FromErrno(int Code);
};

class TUpgradeFiles {
 public:
  enum class TKind { Missing, File, Folder, Other };

  virtual ~TUpgradeFiles() = default;

  // What is at Path itself (a symbolic link is Other).
  virtual TKind KindOf(const std::string& Path);
  // The path with every link and "." / ".." resolved; empty when it does not exist.
  virtual std::string Canonical(const std::string& Path);
  // No write bit for anyone.
  virtual bool IsReadOnly(const std::string& Path);
  // Opens an existing file for writing and closes it again (a running program's file refuses).
  virtual TOsError OpenForWrite(const std::string& Path);
  // Renames within one file system, replacing To.
  virtual TOsError Rename(const std::string& From, const std::string& To);
  // Moves Source over Target: Target keeps its mode bits (a new file gets Source's); a rename
  // where it can be, else a copy beside Target, flushed to disk, renamed over it; the folder is
  // flushed too. On failure Target is as it was.
  virtual TOsError MoveFile(const std::string& Source, const std::string& Target);
  // Keeps a copy of Target at Backup (a second link where the file system allows, else a copy),
  // replacing an older Backup.
  virtual TOsError Backup(const std::string& Target, const std::string& Backup);
  virtual TOsError Remove(const std::string& Path);

 protected:
  // Copies Source to a new file beside Target and renames it over Target.
  TOsError CopyOver(const std::string& Source, const std::string& Target, unsigned Mode);
};

namespace UpgradePaths {

// The folder part of Path ("/a/b/c" -> "/a/b"); "/" for a file at the root.
std::string FolderOf(const std::string& Path);
// The name part of Path.
std::string NameOf(const std::string& Path);
// Whether Path is Folder or lies below it (both canonical).
bool IsInside(const std::string& Path, const std::string& Folder);
// A name relative to the program folder that stays there: not empty, no leading "/", no "\",
// no control character, no empty, "." or ".." part.
bool IsPlainRelativeName(const std::string& Name);
// Whether Text holds a control character.
bool HasControl(const std::string& Text);
// Text with control characters shown as "?", for messages and the log.
std::string Printable(const std::string& Text);

}  // namespace UpgradePaths
