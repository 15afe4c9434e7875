// The upgrade INI reader. Any text reads or is refused with EUpgradeIniError; what it reads,
// written again (when the values can be written), reads back the same; a parsed document
// written out parses to the same values.

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "cls_UpgradeIni.h"

namespace {

bool Same(const UpgradeIni::TUpgradeIni& a, const UpgradeIni::TUpgradeIni& b) {
  if (a.ApplicationName != b.ApplicationName || a.MainFormClass != b.MainFormClass || a.EXEFile != b.EXEFile ||
      a.Files.size() != b.Files.size())
    return false;
  for (size_t i = 0; i < a.Files.size(); ++i) {
    if (a.Files[i].UpgradeFile != b.Files[i].UpgradeFile || a.Files[i].TargetFile != b.Files[i].TargetFile ||
        a.Files[i].SourceFile != b.Files[i].SourceFile)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const TIniDocument document = TIniDocument::Parse(text);
  const TIniDocument again = TIniDocument::Parse(document.Text());
  FUZZ_CHECK(again.Sections().size() == document.Sections().size());
  for (const auto& section : document.Sections())
    for (const auto& [key, value] : section.Values) FUZZ_CHECK(again.Get(section.Name, key) == document.Get(section.Name, key));

  UpgradeIni::TUpgradeIni ini;
  try {
    ini = UpgradeIni::Read(text);
  } catch (const EUpgradeIniError&) {
    return 0;
  }
  FUZZ_CHECK(ini.Files.size() <= static_cast<size_t>(UpgradeIni::MaxFileCount));
  std::string written;
  try {
    written = UpgradeIni::Write(ini);
  } catch (const EUpgradeIniError&) {
    return 0;  // a value with a control character
  }
  FUZZ_CHECK(Same(UpgradeIni::Read(written), ini));
  return 0;
}
