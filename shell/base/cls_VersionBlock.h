#pragma once
// The version block every program of ours carries (cmake/version_block.cpp.in): a marker, then
// "FileVersion=", "ProductName=", "InternalName=" and "ReleaseId=" lines, then "\x03". It is
// read back from any file by scanning the file's bytes, so the running program and any upgrade
// file on disk can be asked for their values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VersionBlock {

struct TVersionValues {
  std::string FileVersion;
  std::string ProductName;
  std::string InternalName;
  std::string ReleaseId;  // as written, blanks trimmed
};

// The marker that opens a block. Built at run time, so the reader does not find itself.
std::string Marker();

// The first well-formed block in the file; nullopt when the file cannot be read or has none.
std::optional<TVersionValues> Read(const std::string& FileName);
// The first well-formed block in a buffer.
std::optional<TVersionValues> Find(std::string_view Bytes);

// The values of the file's block; empty text when the file or the value is missing.
std::string GetVersionString(const std::string& FileName);
std::string GetProductName(const std::string& FileName);
std::string GetInternalName(const std::string& FileName);
// The file's release id; 0 when there is none or it is not a decimal number.
int64_t GetReleaseId(const std::string& FileName);

// A release id text as a number: blanks around it are allowed; anything else gives 0.
int64_t ReleaseIdOf(std::string_view Text);

// The bytes of a block as the build writes them (ReleaseId padded with blanks to 19).
std::string Build(const TVersionValues& Values);
// Writes a file holding Before, a block with Values, then After (tests make files of any
// release with it). Throws std::runtime_error when the file cannot be written.
void WriteFile(const std::string& FileName, const TVersionValues& Values, std::string_view Before = {},
               std::string_view After = {});

}  // namespace VersionBlock
