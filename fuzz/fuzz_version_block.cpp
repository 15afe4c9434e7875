// The version block scan of a program or an upgrade file. Scanning a buffer and reading the
// same bytes from a file (in chunks) find the same block; a block found, written again, is
// found with the same values; a release id text is a number or 0.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "cls_VersionBlock.h"

namespace {

bool Same(const VersionBlock::TVersionValues& a, const VersionBlock::TVersionValues& b) {
  return a.FileVersion == b.FileVersion && a.ProductName == b.ProductName && a.InternalName == b.InternalName &&
         a.ReleaseId == b.ReleaseId;
}

// One file per process, so parallel fuzzing processes do not share it; in memory where there is
// such a folder, as it is written once per input.
const std::string& FilePath() {
  static const std::string path =
      ((std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
       ("orvex-fuzz-version-block-" + std::to_string(getpid())))
          .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto found = VersionBlock::Find(bytes);

  // Reading a file costs a megabyte's buffer, slow under the sanitizers: one input in 32 (by
  // its bytes, so a replay reads the same ones) goes through the file as well.
  unsigned sum = 0;
  for (const char c : bytes) sum = sum * 31 + static_cast<unsigned char>(c);
  if (sum % 32 == 0) {
    {
      std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      FUZZ_CHECK(out.good());
    }
    const auto read = VersionBlock::Read(FilePath());
    std::remove(FilePath().c_str());
    FUZZ_CHECK(found.has_value() == read.has_value());
    if (found) FUZZ_CHECK(Same(*found, *read));
  }
  if (!found) return 0;

  const auto again = VersionBlock::Find(VersionBlock::Build(*found));
  FUZZ_CHECK(again && Same(*again, *found));

  const int64_t id = VersionBlock::ReleaseIdOf(found->ReleaseId);
  if (id != 0) FUZZ_CHECK(VersionBlock::ReleaseIdOf(std::to_string(id)) == id);
  return 0;
}
