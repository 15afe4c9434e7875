#pragma once
// The download of a stored document without its window: the file name it gets in the private
// temporary folder, the file itself, the loop that fetches the document part by part and
// appends each part at once (only one part in memory), and the texts of the progress labels.
// The document's id and extension come from the service, so neither reaches a path unchecked.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace DocumentDownload {

// Whether Text is a GUID in its plain form: 8-4-4-4-12 hexadecimal digits (any case).
bool IsPlainGuid(std::string_view Text);

// The extension as the file name carries it: "." and 1 to 10 letters or digits, from "pdf" or
// ".pdf"; empty for anything else (no extension, or one that is not plain).
std::string SafeExtension(const std::string& FileExt);

// FilePrefix + "-" + DocGuid + the safe extension ("Doc-<guid>.pdf"); nullopt when DocGuid is
// not a plain GUID. FilePrefix is the caller's own text.
std::optional<std::string> FileNameFor(const std::string& FilePrefix, const std::string& DocGuid,
                                       const std::string& FileExt);

// Folder + Name when Name is a plain file name and the result stays directly inside Folder
// (an existing folder); nullopt otherwise.
std::optional<std::string> PathInside(const std::string& Folder, const std::string& Name);

// "1023 Bytes", "1.50 Kb", "3.00 MB": two decimals with DecimalPoint as the separator; Closing
// adds the closing point of a total (" MB.").
std::string SizeText(int64_t Bytes, const std::string& DecimalPoint, bool Closing);
// "<received> / <total>." as the bytes label shows it.
std::string BytesText(int64_t Received, int64_t Total, const std::string& DecimalPoint);
// Kilobits per second once more than a second has passed ("2048 Kbit/s"); empty before.
std::string SpeedText(int64_t Received, uint64_t ElapsedMs);

// A file created for the download: any file of that name is replaced (never followed when it
// is a symbolic link), and only the user may read it.
class TDownloadFile {
 public:
  TDownloadFile() = default;
  ~TDownloadFile();
  TDownloadFile(const TDownloadFile&) = delete;
  TDownloadFile& operator=(const TDownloadFile&) = delete;

  // Empty when created, else the reason it could not be.
  std::string Create(const std::string& Path);
  // False when the bytes could not all be written.
  bool Append(std::string_view Bytes);
  // False when the last writes could not be completed.
  bool Close();

 private:
  int fFd = -1;
};

// How a download ended.
enum class TDownloadEnd {
  deComplete,       // every byte received
  deRequestFailed,  // a part request failed; its message has been shown
  deEmptyPart,      // a part added no bytes
  deBadSize,        // the size is negative
  deWriteFailed,    // the file could not be written
};

struct TPartLoop {
  // The part at Offset, decoded; nullopt when the request failed.
  std::function<std::optional<std::string>(int64_t Offset)> FetchPart;
  // Appends the bytes to the file; false when that failed.
  std::function<bool(std::string_view Bytes)> Append;
  // Before each request (the window is kept painted); may be empty.
  std::function<void()> BeforePart;
  // After each request, with the position reached; may be empty.
  std::function<void(int64_t Position)> AfterPart;
};

// Fetches parts from Position (0 at the start) until FileSize bytes have come. A part longer
// than what is left is kept whole and ends the loop: the position never passes FileSize.
// A size of 0 makes no request.
TDownloadEnd RunPartLoop(int64_t FileSize, const TPartLoop& Loop, int64_t& Position);

// The user's message for an end, naming the document; empty for deComplete and for
// deRequestFailed (already reported).
std::string EndText(TDownloadEnd End, const std::string& DocTitle);

}  // namespace DocumentDownload
