// The spelling files as our own code reads them. The first byte picks what the rest is:
//  0: a dictionary encoding name (as an affix file's SET line gives it), a line break, then
//     bytes to convert both ways;
//  1: the bytes of a user dictionary file ("user.dic");
//  2: an auto-correct list, "From<TAB>To" a line, up to an empty line, then typed text.
// Hunspell's own readers of the affix and dictionary files are not driven here: the checker
// loads the program's copy of the dictionary once, and the typed words go to its spelling check.
//
// Checks: an encoding is either converted or refused with ESpellingError; text read from the
// dictionary is always UTF-8, and a word written to a single-byte dictionary encoding reads back
// the same; a user dictionary's words are single lines, trimmed, unique, UTF-8, and written out
// they read back the same; auto-correct replaces a non-empty run at the end of the text, and
// the misspelt words are ordered, separate ranges inside the text.

#include <QString>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "cls_DictionaryCodec.h"
#include "cls_QtText.h"
#include "cls_SpellChecker.h"
#include "cls_TextCodec.h"

namespace {

bool IsUtf8(const std::string& text) { return TextCodec::ValidUtf8(text) == text; }

// The encodings hunspell dictionaries use that map each character to one byte and back.
bool IsSingleByte(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* prefix : {"ISO8859-", "ISO-8859-", "KOI8-", "MICROSOFT-CP125", "CP125"})
    if (name.rfind(prefix, 0) == 0) return true;
  return name == "TIS620-2533";
}

void CheckCodec(std::string_view input) {
  const auto eol = input.find('\n');
  if (eol == std::string_view::npos || eol > 64) return;
  const std::string encoding(input.substr(0, eol));
  const std::string bytes(input.substr(eol + 1));
  std::unique_ptr<TDictionaryCodec> codec;
  try {
    codec = std::make_unique<TDictionaryCodec>(encoding);
  } catch (const ESpellingError&) {
    return;
  }
  FUZZ_CHECK(codec->Encoding == encoding);
  FUZZ_CHECK(IsUtf8(codec->FromDictionary(bytes)));
  if (!IsUtf8(bytes)) return;
  const auto written = codec->ToDictionary(bytes);
  if (written && IsSingleByte(encoding)) FUZZ_CHECK(codec->FromDictionary(*written) == bytes);
}

void CheckUserDictionary(std::string_view input) {
  const QByteArray file(input.data(), static_cast<qsizetype>(input.size()));
  const std::vector<std::string> words = UserDictionaryWords(file);
  std::set<std::string> seen;
  for (const std::string& w : words) {
    FUZZ_CHECK(!w.empty() && w.find('\n') == std::string::npos);
    FUZZ_CHECK(IsUtf8(w));
    FUZZ_CHECK(ToQ(w).trimmed() == ToQ(w));
    FUZZ_CHECK(seen.insert(w).second);
  }
  FUZZ_CHECK(UserDictionaryWords(UserDictionaryBytes(words)) == words);
}

// One checker for the whole run, with the program's dictionary in a folder of its own.
TSpellChecker& Checker() {
  static TSpellChecker* checker = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-fuzz-spelling-XXXXXX").string();
    const char* folder = ::mkdtemp(pattern.data());
    FUZZ_CHECK(folder != nullptr);
    static const std::string kept = folder;
    std::atexit([] { std::filesystem::remove_all(kept); });
    // Options are read and written in the settings: never the user's own.
    ::setenv("XDG_CONFIG_HOME", (kept + "/config").c_str(), 1);
    std::filesystem::create_directories(kept + "/data");
    auto* c = new TSpellChecker;
    c->LoadSpellingDictionaries(kept + "/data");
    return c;
  }();
  return *checker;
}

void CheckAutoCorrect(std::string_view input) {
  TAutoCorrectOptions options;
  std::vector<TAutoCorrectEntry> list;
  size_t at = 0;
  while (at < input.size()) {
    const auto eol = input.find('\n', at);
    const std::string_view line = input.substr(at, eol == std::string_view::npos ? input.size() - at : eol - at);
    at = eol == std::string_view::npos ? input.size() : eol + 1;
    if (line.empty()) break;
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string from = TextCodec::ValidUtf8(std::string(line.substr(0, tab)));
    if (!from.empty()) list.push_back({from, TextCodec::ValidUtf8(std::string(line.substr(tab + 1)))});
  }
  if (!list.empty()) options.Replacements = list;
  TSpellChecker& checker = Checker();
  // Options are saved when set, which is slow: set only when they change (the default list
  // serves every input that brings none).
  if (checker.AutoCorrectOptions() != options) checker.SetAutoCorrectOptions(options);

  const QString text = ToQ(TextCodec::ValidUtf8(std::string(input.substr(std::min(at, input.size())))));
  if (const auto correction = checker.AutoCorrection(text)) {
    const TTextRange r = correction->Range;
    FUZZ_CHECK(r.Start >= 0 && r.Length > 0 && r.Start + r.Length == text.size());
    FUZZ_CHECK(correction->Text != text.mid(r.Start));
  }
  int end = 0;
  const std::vector<TTextRange> misspelt = checker.MisspeltWords(text);
  for (size_t i = 0; i < misspelt.size(); ++i) {
    const TTextRange& r = misspelt[i];
    FUZZ_CHECK(r.Start >= end && r.Length > 0 && r.Start + r.Length <= text.size());
    end = r.Start + r.Length;
    // Each look-up checks the whole text again: the first few and the last are enough, and
    // keep an input of many misspelt words from taking seconds.
    if (i < 3 || i + 1 == misspelt.size()) FUZZ_CHECK(checker.MisspeltWordAt(text, r.Start).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: CheckCodec(input); break;
    case 1: CheckUserDictionary(input); break;
    default: CheckAutoCorrect(input); break;
  }
  return 0;
}
