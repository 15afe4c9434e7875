#pragma once
// The download of chosen upgrades and the hand-off to the updater, without a window: the
// upgrade list, the part loop with its checks, the staging files, the progress texts, the
// INI file and the updater's start. TAppUpdateDownloadDialog shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One chosen upgrade.
struct TUpgradeItem {
  int32_t DownloadId = 0;
  std::string Title;
  std::string FileName;  // relative to the program folder
  std::string Version;
  int32_t FileSize = 0;
  std::string MD5CheckSum;
};

// The chosen upgrades, owning their items.
class TUpgradeList {
 public:
  int Add(std::unique_ptr<TUpgradeItem> AObject);
  int Add(int32_t DownloadId, const std::string& Title, int32_t FileSize, const std::string& MD5CheckSum,
          const std::string& Vesion, const std::string& FileName);
  // Null outside the list.
  TUpgradeItem* Items(int Index) const;
  // Replaces the item at Index; ignored outside the list.
  void SetItems(int Index, std::unique_ptr<TUpgradeItem> Item);
  int Count() const { return static_cast<int>(fItems.size()); }

 private:
  std::vector<std::unique_ptr<TUpgradeItem>> fItems;
};

namespace UpgradeDownload {

// The size texts of the progress label: under 1024 "%d Bytes", under 1048576 "%f Kb", else
// "%f MB" ("%f" with two decimals and the given separator); Total adds the closing point.
std::string SizeText(int64_t Bytes, bool Total, char DecimalSeparator);
// "received / total" as the label shows it.
std::string BytesText(int64_t Position, int64_t Maximum, char DecimalSeparator);
// "%d Kbit/s" from the bytes and the milliseconds since the start; "?? Kbit/s" within the
// first second.
std::string SpeedText(int64_t Position, uint32_t ElapsedMs);

// The staging file of the item at Index in the data folder: "File<Index>.uTMP".
std::string StagingName(int Index);

// Whether upgrades may be fetched from this API address: verified TLS ("https://"), or a
// plain connection to a loopback host.
bool DownloadAllowed(const std::string& ApiUrl);

// Whether a file can be created in Folder: creates "chk.tmp" there only when it does not exist
// yet, and removes it again.
bool CheckWriteAccess(const std::string& Folder);
// Removes every "*.uTMP" file of the data folder.
void DeleteTempFiles(const std::string& DataFolder);

// One part of a file from the service: the decoded bytes, or nullopt when the request failed
// (its message has been shown).
using TPartFetcher = std::function<std::optional<std::string>(int32_t DownloadId, int64_t Offset)>;
// Told the number of bytes received after every part.
using TProgress = std::function<void(int64_t Position)>;

struct TDownloadResult {
  bool Ok = false;
  std::string Message;  // for the user; empty when the failure has been shown already
};

// Downloads Item into Path (created anew) part by part and checks its size and MD5. A part
// that adds no bytes, or more than the file has, ends the download.
TDownloadResult DownloadFile(const TUpgradeItem& Item, const std::string& Path, const TPartFetcher& Fetch,
                             const TProgress& Progress);

// MD5 of a file as 32 upper-case hex digits; empty when it cannot be read.
std::string FileMd5(const std::string& Path);

// What the client writes into "TembraUpdate.ini".
struct TUpgradeIniFile {
  std::string ApplicationName = "Orvex Report";
  std::string MainFormClass = "TBrindorMain";
  std::string EXEFile;
  struct TEntry {
    std::string UpgradeFile;
    std::string TargetFile;
  };
  std::vector<TEntry> Files;
};
// Writes the INI file whole: an older one is removed first, and the new one is on the disk
// before this returns. Throws std::runtime_error when it cannot be written.
void WriteUpgradeIni(const std::string& Path, const TUpgradeIniFile& Ini);

// Writes the updater's bytes to Path (replacing a file there) with the owner's exec bit.
// Throws std::runtime_error when it cannot.
void WriteUpdaterProgram(const std::string& Path, std::string_view Program);

}  // namespace UpgradeDownload
