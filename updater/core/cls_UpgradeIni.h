#pragma once
// The upgrade INI file "TembraUpdate.ini": written by the client once the downloads are
// verified, read by the updater. One format, in one place, so the two cannot drift apart.
//
//   [General]
//   ApplicationName=Orvex Report
//   MainFormClass=TBrindorMain
//   EXEFile=/opt/orvex/OrvexReport
//   FileCount=1
//   [File0]
//   UpgradeFile=/home/u/.local/share/Orvex Report/File0.uTMP
//   TargetFile=OrvexReport
//
// Read as the profile functions read a Windows INI file: section and key names without regard
// to case (ASCII letters), the first section and the first key of a name win, blanks around
// names and values are dropped, a value wholly in double quotes loses them, lines starting
// with ";" are comments, LF, CR LF and CR all end a line, a UTF-8 byte-order mark is skipped.
// Written in UTF-8 without a byte-order mark, lines ending with CR LF.
//
// Plain C++: the updater links nothing of the client, and the client nothing of the updater.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Text that cannot be read or written as an upgrade INI file.
class EUpgradeIniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A general INI document: sections of key = value lines, in file order.
class TIniDocument {
 public:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };

  // Never throws for any text (a line that is neither a section, a key nor a comment is
  // skipped, as the profile functions skip it).
  static TIniDocument Parse(const std::string& Text);

  // The value of Key in the first section named Section; empty when either is missing.
  std::optional<std::string> Get(const std::string& Section, const std::string& Key) const;
  // Replaces the first key of that name in the first such section, or appends it (and the
  // section). Throws EUpgradeIniError for a name or value the format cannot carry.
  void Set(const std::string& Section, const std::string& Key, const std::string& Value);

  // The document as text; reading it back gives the same values.
  std::string Text() const;

  const std::vector<TSection>& Sections() const { return fSections; }

 private:
  std::vector<TSection> fSections;
};

namespace UpgradeIni {

inline constexpr const char* IniFileName = "TembraUpdate.ini";
inline constexpr const char* StagingSuffix = ".uTMP";
inline constexpr const char* GeneralSection = "General";
// A file larger than this is not an upgrade INI file written by the client.
inline constexpr size_t MaxIniSize = 1024 * 1024;
// More files than this is not an upgrade the client would write.
inline constexpr int MaxFileCount = 1000;

// One "File%d" section.
struct TUpgradeFile {
  std::optional<std::string> UpgradeFile;  // the verified download (data folder + name + ".uTMP")
  std::optional<std::string> TargetFile;   // the name relative to the program folder
  std::optional<std::string> SourceFile;   // deleted at the end of the updater's run when present
};

// The file's keys; a key missing from the file is empty here, so a reader decides what a
// missing key means.
struct TUpgradeIni {
  std::optional<std::string> ApplicationName;
  std::optional<std::string> MainFormClass;
  std::optional<std::string> EXEFile;
  std::vector<TUpgradeFile> Files;  // FileCount = Files.size()
};

// "File0", "File1", ...
std::string FileSectionName(int Index);

// Reads the text of an upgrade INI file. FileCount, when present, must be a whole number from
// 0 to MaxFileCount (absent = 0); each of its "File%d" sections gives one entry, a missing
// section an entry with no keys. Throws EUpgradeIniError for a text that is too large or a
// FileCount that is not such a number.
TUpgradeIni Read(const std::string& Text);

// The text of an upgrade INI file: [General] with the keys that are set and FileCount, then
// one "File%d" section per file with its keys that are set. Throws EUpgradeIniError for a
// value the format cannot carry (a line break or another control character) or too many files.
std::string Write(const TUpgradeIni& Ini);

}  // namespace UpgradeIni
