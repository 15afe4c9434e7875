/*
 * Turns INI text into sections of key and value pairs and back, and maps the upgrade's own keys
 * onto them. Parse is lenient and skips what it cannot use, while Set refuses names and values
 * that would not survive a round trip, so the strictness lies on the writing side. Read runs Parse
 * and then picks out keys with Get, turning FileCount into that many file entries; Write fills a
 * document through Set and returns its Text. Encoded and IsQuoted belong together: the quotes that
 * Encoded adds, Parse takes off again.
 */
#include "cls_UpgradeIni.h"

#include <algorithm>
#include <charconv>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

std::string Trimmed(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// The length test keeps a lone quote from counting as both the opening and the closing one.
bool IsQuoted(const std::string& value) { return value.size() >= 2 && value.front() == '"' && value.back() == '"'; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A byte-order mark is not part of the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  std::string line;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      // The moved-from string has no specified content, so it is cleared before the next line is
      // gathered.
      line.clear();
      // CR LF is one line end: skipping the LF here avoids an extra empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // Text after the last line end still counts as a line, so a file without a final line break
  // loses nothing.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void CheckName(const std::string& name, const char* what) {
  if (name.empty() || name != Trimmed(name))
    throw EUpgradeIniError(std::string("An INI ") + what + " name must not be empty or start or end with a blank.");
  if (std::any_of(name.begin(), name.end(), IsControl))
    throw EUpgradeIniError(std::string("An INI ") + what + " name cannot hold a control character.");
}

void CheckValue(const std::string& key, const std::string& value) {
  if (std::any_of(value.begin(), value.end(), IsControl))
    throw EUpgradeIniError("The INI value of " + key + " cannot hold a line break or another control character.");
}

// Blanks at either end, or quotes around the whole value, would be lost on reading; quotes
// around the whole keep them.
std::string Encoded(const std::string& value) {
  // A value that already has quotes around it gets a second pair; Parse removes one pair and so
  // gives back the value with its own quotes.
  if (value != Trimmed(value) || IsQuoted(value)) return '"' + value + '"';
  return value;
}

}  // namespace

// ---- TIniDocument ----

TIniDocument TIniDocument::Parse(const std::string& Text) {
  TIniDocument document;
  TSection* current = nullptr;
  for (const std::string& raw : Lines(Text)) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string::npos) {
        current = nullptr;  // keys under a broken header belong to no section
        continue;
      }
      document.fSections.push_back(TSection{Trimmed(line.substr(1, close - 1)), {}});
      // The pointer is taken again after each push_back, since growing the vector can move the
      // sections and leave an old pointer dangling.
      current = &document.fSections.back();
      continue;
    }
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c"; Set therefore
    // refuses "=" in a key but not in a value.
    const size_t equals = line.find('=');
    if (equals == std::string::npos || !current) continue;
    std::string key = Trimmed(line.substr(0, equals));
    if (key.empty()) continue;
    std::string value = Trimmed(line.substr(equals + 1));
    if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
    current->Values.emplace_back(std::move(key), std::move(value));
  }
  return document;
}

std::optional<std::string> TIniDocument::Get(const std::string& Section, const std::string& Key) const {
  for (const TSection& section : fSections) {
    if (!SameName(section.Name, Section)) continue;
    for (const auto& [key, value] : section.Values)
      if (SameName(key, Key)) return value;
    return std::nullopt;  // only the first section of a name counts
  }
  return std::nullopt;
}

void TIniDocument::Set(const std::string& Section, const std::string& Key, const std::string& Value) {
  // The checks come before the first change, so a refused name or value leaves the document as it
  // was.
  CheckName(Section, "section");
  if (Section.find(']') != std::string::npos) throw EUpgradeIniError("An INI section name cannot hold \"]\".");
  CheckName(Key, "key");
  if (Key.find('=') != std::string::npos || Key.front() == ';' || Key.front() == '[')
    throw EUpgradeIniError("An INI key name cannot hold \"=\" or start with \";\" or \"[\".");
  CheckValue(Key, Value);
  auto section = std::find_if(fSections.begin(), fSections.end(),
                              [&](const TSection& s) { return SameName(s.Name, Section); });
  if (section == fSections.end()) {
    fSections.push_back(TSection{Section, {}});
    // push_back may have invalidated the iterator, so it is set anew to the section just added.
    section = fSections.end() - 1;
  }
  for (auto& [key, value] : section->Values) {
    if (SameName(key, Key)) {
      value = Value;
      return;
    }
  }
  section->Values.emplace_back(Key, Value);
}

std::string TIniDocument::Text() const {
  std::string text;
  for (const TSection& section : fSections) {
    text += "[" + section.Name + "]\r\n";
    for (const auto& [key, value] : section.Values) text += key + "=" + Encoded(value) + "\r\n";
  }
  return text;
}

// ---- UpgradeIni ----

namespace UpgradeIni {

std::string FileSectionName(int Index) { return "File" + std::to_string(Index); }

TUpgradeIni Read(const std::string& Text) {
  if (Text.size() > MaxIniSize) throw EUpgradeIniError("The upgrade INI file is too large.");
  const TIniDocument document = TIniDocument::Parse(Text);
  TUpgradeIni ini;
  ini.ApplicationName = document.Get(GeneralSection, "ApplicationName");
  ini.MainFormClass = document.Get(GeneralSection, "MainFormClass");
  ini.EXEFile = document.Get(GeneralSection, "EXEFile");
  int count = 0;
  if (const auto text = document.Get(GeneralSection, "FileCount")) {
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [end, error] = std::from_chars(first, last, count);
    // from_chars alone would accept "-0" and stop quietly at the "x" of "12x"; the digit test
    // refuses the first, and the comparison of end with last the second. Leading zeros pass, so
    // "007" means 7.
    if (text->empty() || error != std::errc() || end != last || count < 0 || count > MaxFileCount ||
        !std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
      throw EUpgradeIniError("The upgrade INI file's FileCount \"" + *text + "\" is not a number from 0 to " +
                             std::to_string(MaxFileCount) + ".");
  }
  for (int i = 0; i < count; ++i) {
    const std::string section = FileSectionName(i);
    ini.Files.push_back(TUpgradeFile{document.Get(section, "UpgradeFile"), document.Get(section, "TargetFile"),
                                     document.Get(section, "SourceFile")});
  }
  return ini;
}

std::string Write(const TUpgradeIni& Ini) {
  if (Ini.Files.size() > static_cast<size_t>(MaxFileCount))
    throw EUpgradeIniError("An upgrade holds at most " + std::to_string(MaxFileCount) + " files.");
  TIniDocument document;
  const auto setIf = [&](const std::string& section, const char* key, const std::optional<std::string>& value) {
    // A key that is not set is left out of the text instead of being written empty, so Read gives
    // back an empty optional and not an empty string.
    if (value) document.Set(section, key, *value);
  };
  setIf(GeneralSection, "ApplicationName", Ini.ApplicationName);
  setIf(GeneralSection, "MainFormClass", Ini.MainFormClass);
  setIf(GeneralSection, "EXEFile", Ini.EXEFile);
  // FileCount comes from the list itself, so it cannot disagree with the File sections written
  // below.
  document.Set(GeneralSection, "FileCount", std::to_string(Ini.Files.size()));
  for (size_t i = 0; i < Ini.Files.size(); ++i) {
    const std::string section = FileSectionName(static_cast<int>(i));
    const TUpgradeFile& file = Ini.Files[i];
    setIf(section, "UpgradeFile", file.UpgradeFile);
    setIf(section, "TargetFile", file.TargetFile);
    setIf(section, "SourceFile", file.SourceFile);
  }
  return document.Text();
}

}  // namespace UpgradeIni
