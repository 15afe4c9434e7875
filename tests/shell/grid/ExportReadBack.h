#pragma once
// Reading exported files back with readers of their own: a CSV parser, pugixml for XML and
// the (well-formed) HTML, and unzip for the sheet of an XLSX file.

#include <fcntl.h>
#include <fstream>
#include <pugixml.hpp>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ExportReadBack {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// RFC 4180 records.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        field += ch;
      }
      continue;
    }
    if (ch == '"') {
      quoted = true;
      any = true;
    } else if (ch == ',') {
      row.push_back(field);
      field.clear();
    } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      ++i;
    } else {
      field += ch;
      any = true;
    }
  }
  if (any && (!field.empty() || !row.empty())) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// One member of a zip file, through unzip -p (an argument vector, no shell).
inline std::string UnzipMember(const std::string& zip, const std::string& member, const std::string& scratch) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"unzip", "-p", zip.c_str(), member.c_str(), nullptr};
  pid_t pid = 0;
  std::string out;
  if (posix_spawnp(&pid, "unzip", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) out = ReadFile(scratch);
  }
  posix_spawn_file_actions_destroy(&actions);
  return out;
}

// The rows of the first sheet: per row its outline level and its cells' texts (numbers as
// written).
struct TSheetRow {
  int Level = 0;
  std::vector<std::string> Cells;
};
inline std::vector<TSheetRow> ReadSheet(const std::string& xlsx, const std::string& scratch) {
  const std::string xml = UnzipMember(xlsx, "xl/worksheets/sheet1.xml", scratch);
  pugi::xml_document doc;
  std::vector<TSheetRow> rows;
  if (!doc.load_string(xml.c_str())) return rows;
  for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row")) {
    TSheetRow r;
    r.Level = row.attribute("outlineLevel").as_int(0);
    for (pugi::xml_node c : row.children("c")) {
      if (c.child("is")) r.Cells.push_back(c.child("is").child_value("t"));
      else r.Cells.push_back(c.child_value("v"));
    }
    rows.push_back(r);
  }
  return rows;
}

}  // namespace ExportReadBack
