/*
 * Turns the rows of a grid's view data into an HTML, XLSX, CSV or XML file. A layout records on
 * construction which columns, group levels and open groups to write, then walks the node tree and
 * reports group rows and records through two callbacks. WriteGridExport joins that walk to a
 * format's writer, which must see Begin first, then the rows in order, then End. The writers keep
 * a pointer to the layout from Begin on, so it has to outlive them. Failures surface as
 * EGridExportError. The remaining functions map file names to formats, clean names and rewrite a
 * finished file in ASCII.
 */
#include "cls_GridExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <xlsxwriter.h>

#include "cls_ColumnInfo.h"
#include "cls_Json.h"

// ---- TExportColInfo ----

TExportColInfo::TExportColInfo(TcxKavlinGridViewData& Data, TcxKavlinGridColumn& AColumn)
    : GroupIndex(AColumn.GroupIndex()),
      ColIndex(Data.Position(AColumn)),
      Column(&AColumn),
      OldDisplayEvent(AColumn.OnGetDisplayText),
      fData(Data) {
  // Registers this object with the column so that ExportGetDisplayText can reach the saved
  // handler. A column without a TColumnInfo is saved all the same, only not registered.
  if (TColumnInfo* info = AColumn.ColumnInfo()) info->ExportInfo = this;
}

TExportColInfo::~TExportColInfo() {
  // The pointer is cleared only if it still names this object. If a second export has saved the
  // same column meanwhile, its registration stays.
  if (TColumnInfo* info = Column->ColumnInfo(); info && info->ExportInfo == this) info->ExportInfo = nullptr;
}

// Restores in a fixed order: handler, grouping, then position. The position is compared after the
// regrouping, so a shift caused by the regrouping is corrected too.
void TExportColInfo::Reset() {
  // Each change regroups the rows, so only what differs is set.
  fData.BeginUpdate();
  Column->OnGetDisplayText = OldDisplayEvent;
  // A saved index below 0 means the column was not grouped, and its present grouping is then left
  // alone.
  if (GroupIndex >= 0 && Column->GroupIndex() != GroupIndex) {
    fData.SetVisible(*Column, false);
    fData.SetGroupIndex(*Column, GroupIndex);
  }
  if (fData.Position(*Column) != ColIndex) fData.SetPosition(*Column, ColIndex);
  fData.EndUpdate();
  if (TColumnInfo* info = Column->ColumnInfo(); info && info->ExportInfo == this) info->ExportInfo = nullptr;
}

TJson TExportColInfo::ToJson() const {
  TJson j = TJson::object();
  j["GroupIndex"] = GroupIndex;
  j["ColIndex"] = ColIndex;
  j["Column"] = Column->Name;
  // A handler cannot be put into JSON, so only whether there was one is recorded.
  j["OldDisplayEvent"] = static_cast<bool>(OldDisplayEvent);
  return j;
}

void ExportGetDisplayText(const TcxKavlinGridViewData& Data, const TcxKavlinGridColumn& Column, int Record,
                          std::string& Text) {
  const TColumnInfo* info = Column.ColumnInfo();
  // With record -1 there is no cell to read, so the caller's Text stands as the starting text. The
  // saved handler, if there is one, then edits whichever text is in place.
  if (Record >= 0) Text = Data.ValueText(Data.Value(Record, Column), Column);
  if (info && info->ExportInfo && info->ExportInfo->OldDisplayEvent) info->ExportInfo->OldDisplayEvent(Column, Record, Text);
}

// ---- TGridExportLayout ----

TGridExportLayout::TGridExportLayout(TcxKavlinGridViewData& Data, TGridExportMode Mode, bool Expand,
                                     const std::function<bool(int node)>& IsExpanded)
    : fData(Data), fMode(Mode), fExpand(Expand) {
  // The column lists are copied here, so a later change of the header order does not alter what
  // this layout writes.
  for (TcxKavlinGridColumn* c : Data.HeaderColumns()) fColumns.push_back(c);
  std::vector<TcxKavlinGridColumn*> grouped = Data.GroupedColumns();
  for (TcxKavlinGridColumn* c : grouped) fSaved.push_back(std::make_unique<TExportColInfo>(Data, *c));
  // With headers C, D and grouping A then B, flattening gives the columns C, D, B, A. fGroupLevels
  // stays 0, which makes Walk take its ungrouped path and leaves fOpen unused.
  if (Mode == gemFlatten) {
    // The grouped columns join the others, the innermost grouping first.
    for (auto it = grouped.rbegin(); it != grouped.rend(); ++it) fColumns.push_back(*it);
  } else {
    // Index in fGroupColumns equals the group level, which GroupText relies on.
    fGroupColumns.assign(grouped.begin(), grouped.end());
    fGroupLevels = static_cast<int>(grouped.size());
    // One flag per node, open to begin with. IsExpanded is consulted only when Expand is false,
    // and only inside this constructor. Node 0, the root, is not asked about because it has no row
    // on screen.
    fOpen.resize(static_cast<size_t>(Data.NodeCount()), 1);
    if (!Expand && IsExpanded)
      for (int node = 1; node < Data.NodeCount(); ++node) fOpen[static_cast<size_t>(node)] = IsExpanded(node) ? 1 : 0;
  }
}

TGridExportLayout::~TGridExportLayout() = default;

// Valid only for a group node of a layout that was not flattened, since the level indexes
// fGroupColumns. For caption "Status" and value "Open" the result is "Status : Open" with
// gemHeadings and "Open" with gemValues.
std::string TGridExportLayout::GroupText(int node) const {
  const int level = fData.Node(node).Level;
  const TcxKavlinGridColumn* c = fGroupColumns[static_cast<size_t>(level)];
  std::string value = fData.GroupDisplayText(node);
  return fMode == gemHeadings ? c->Caption + " : " + value : value;
}

std::string TGridExportLayout::CellText(int record, const TcxKavlinGridColumn& c) const {
  return fData.DisplayText(record, c);
}

void TGridExportLayout::Walk(const std::function<void(int, const std::string&)>& Group,
                             const std::function<void(int, int)>& Row) const {
  // Ungrouped and flattened layouts list the filtered records in shown order at level 0. pos is a
  // place in that order, and ShownRecord turns it into the record number the writers need.
  if (fGroupLevels == 0) {
    for (int pos = 0; pos < fData.FilteredRecordCount(); ++pos) Row(fData.ShownRecord(pos), 0);
    return;
  }
  WalkNode(0, Group, Row);
}

void TGridExportLayout::WalkNode(int node, const std::function<void(int, const std::string&)>& Group,
                                 const std::function<void(int, int)>& Row) const {
  const TGridNode& n = fData.Node(node);
  // The root gets no group row; it only leads to the first level.
  if (node > 0) {
    Group(n.Level, GroupText(node));
    // A closed group contributes its heading and nothing beneath it, so its records do not appear
    // in the file.
    if (!fOpen[static_cast<size_t>(node)]) return;
  }
  if (fData.IsLeaf(node)) {
    // RowBegin to RowEnd is a half-open range of shown positions, not of record numbers. Records
    // get level fGroupLevels, one deeper than the innermost heading: with two grouped columns the
    // headings are at 0 and 1, the records at 2.
    for (int pos = n.RowBegin; pos < n.RowEnd; ++pos) Row(fData.ShownRecord(pos), fGroupLevels);
    return;
  }
  for (int child = n.ChildBegin; child < n.ChildEnd; ++child) WalkNode(child, Group, Row);
}

// ---- writers ----

namespace {

// Buffered output to a file, owner's mode as the process gives it.
class TOutFile {
 public:
  explicit TOutFile(const std::string& name) : fName(name) {
    // Binary mode keeps line ends as the writers give them, and opening empties a file that
    // already exists.
    fFile = std::fopen(name.c_str(), "wb");
    if (!fFile) throw EGridExportError("Cannot create the file \"" + name + "\": " + std::strerror(errno));
    // The buffer, 1 << 16 = 65536 bytes, has to be set before the first write to the stream.
    std::setvbuf(fFile, nullptr, _IOFBF, 1 << 16);
  }
  // Closes the stream when an exception kept Close from being reached. A destructor must not
  // throw, so errors are reported only through Close.
  ~TOutFile() {
    if (fFile) std::fclose(fFile);
  }
  void Put(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), fFile) != text.size()) Fail();
  }
  // fFile is cleared first because fclose ends the stream even when it fails, and the destructor
  // would otherwise close it a second time. Buffered data may reach the disk only here, so a full
  // disk can show up at this point.
  void Close() {
    FILE* f = fFile;
    fFile = nullptr;
    if (std::fclose(f) != 0) Fail();
  }

 private:
  [[noreturn]] void Fail() {
    throw EGridExportError("Cannot write the file \"" + fName + "\": " + std::strerror(errno));
  }
  std::string fName;
  FILE* fFile = nullptr;
};

// The code point at text[i] (advancing i); invalid bytes count as U+FFFD.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // The lead byte gives the number of continuation bytes: 1 for C0 to DF, 2 for E0 to EF, 3 for F0
  // to F7. Any other byte from 80 up cannot start a character and gives -1.
  const int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC0 && b < 0xE0 ? 1 : -1;
  // Covers a stray byte as well as a sequence cut off by the end of the text. Stepping one byte
  // guarantees that a caller's loop moves on.
  if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for 1, 2 or 3 extra bytes. For
  // C3 A9, C3 gives 3, then 3 << 6 | 29 hex = 233, which is U+00E9.
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    // Only the lead byte is given up, so the byte that broke the sequence is decoded afresh as a
    // possible start of its own.
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

// HTML text in ASCII: markup characters escaped, every other character a numeric reference.
void AppendHtml(std::string& out, std::string_view text) {
  // i advances in the body, by one for ASCII and by the whole sequence inside NextCodePoint. A
  // two-byte é comes out as "&#233;".
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    if (static_cast<unsigned char>(ch) < 0x80) {
      ++i;
      switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
      }
      continue;
    }
    const uint32_t cp = NextCodePoint(text, i);
    out += "&#" + std::to_string(cp) + ";";
  }
}

// Builds each row in fLine, which is reused to spare allocations, and hands it to the file in one
// Put. Text from the grid goes through AppendHtml, so it cannot break the markup.
class THtmlWriter : public IGridExportWriter {
 public:
  explicit THtmlWriter(const std::string& name) : fOut(name) {}
  void Begin(const TGridExportLayout& layout) override {
    fLayout = &layout;
    fLine = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><style>"
            "td,th{text-align:left;vertical-align:top;padding:1px 4px}tr.g td{font-weight:bold}"
            "</style></head>\n<body>\n<table>\n<thead><tr>";
    for (const TcxKavlinGridColumn* c : layout.Columns()) {
      fLine += "<th>";
      AppendHtml(fLine, c->Caption);
      fLine += "</th>";
    }
    fLine += "</tr></thead>\n<tbody>\n";
    fOut.Put(fLine);
  }
  void GroupRow(int level, const std::string& text) override {
    // The heading spans the whole table; the minimum of 1 covers a layout without columns. The
    // indent grows by 16 px a level: 4 px at level 0, 36 px at level 2.
    fLine = "<tr class=\"g\"><td colspan=\"" + std::to_string(std::max<size_t>(1, fLayout->Columns().size())) +
            "\" style=\"padding-left:" + std::to_string(4 + 16 * level) + "px\">";
    AppendHtml(fLine, text);
    fLine += "</td></tr>\n";
    fOut.Put(fLine);
  }
  void DataRow(int record, int) override {
    fLine = "<tr>";
    for (const TcxKavlinGridColumn* c : fLayout->Columns()) {
      fLine += "<td>";
      AppendHtml(fLine, fLayout->CellText(record, *c));
      fLine += "</td>";
    }
    fLine += "</tr>\n";
    fOut.Put(fLine);
  }
  void End() override {
    fOut.Put("</tbody>\n</table>\n</body></html>\n");
    fOut.Close();
  }

 private:
  TOutFile fOut;
  const TGridExportLayout* fLayout = nullptr;
  std::string fLine;
};

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
void AppendCsv(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

class TCsvWriter : public IGridExportWriter {
 public:
  explicit TCsvWriter(const std::string& name) : fOut(name) {}
  void Begin(const TGridExportLayout& layout) override {
    fLayout = &layout;
    fLine.clear();
    bool first = true;
    for (const TcxKavlinGridColumn* c : layout.Columns()) {
      if (!first) fLine += ',';
      first = false;
      AppendCsv(fLine, c->Caption);
    }
    fLine += "\r\n";
    fOut.Put(fLine);
  }
  // A group row is a single field without trailing commas, so it has fewer fields than the data
  // rows around it.
  void GroupRow(int, const std::string& text) override {
    fLine.clear();
    AppendCsv(fLine, text);
    fLine += "\r\n";
    fOut.Put(fLine);
  }
  void DataRow(int record, int) override {
    fLine.clear();
    bool first = true;
    for (const TcxKavlinGridColumn* c : fLayout->Columns()) {
      if (!first) fLine += ',';
      first = false;
      AppendCsv(fLine, fLayout->CellText(record, *c));
    }
    fLine += "\r\n";
    fOut.Put(fLine);
  }
  void End() override { fOut.Close(); }

 private:
  TOutFile fOut;
  const TGridExportLayout* fLayout = nullptr;
  std::string fLine;
};

// One element at a time through pugixml, so the whole document never sits in memory.
class TXmlWriter : public IGridExportWriter {
 public:
  explicit TXmlWriter(const std::string& name) : fOut(name) {}
  void Begin(const TGridExportLayout& layout) override {
    fLayout = &layout;
    // The declaration and the Grid root are written by hand, because pugixml prints only the
    // single elements between them. End supplies the closing tag.
    fOut.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Grid>\n");
    pugi::xml_document doc;
    pugi::xml_node columns = doc.append_child("Columns");
    for (const TcxKavlinGridColumn* c : layout.Columns()) columns.append_child("Column").text().set(c->Caption.c_str());
    Flush(doc);
  }
  void GroupRow(int level, const std::string& text) override {
    pugi::xml_document doc;
    pugi::xml_node group = doc.append_child("GroupRow");
    group.append_attribute("Level").set_value(level);
    group.text().set(text.c_str());
    Flush(doc);
  }
  void DataRow(int record, int level) override {
    pugi::xml_document doc;
    pugi::xml_node row = doc.append_child("Row");
    // Level appears only on rows below a group; ungrouped and flattened output has none.
    if (level > 0) row.append_attribute("Level").set_value(level);
    for (const TcxKavlinGridColumn* c : fLayout->Columns()) {
      pugi::xml_node cell = row.append_child("Cell");
      cell.append_attribute("Column").set_value(c->Caption.c_str());
      cell.text().set(fLayout->CellText(record, *c).c_str());
    }
    Flush(doc);
  }
  void End() override {
    fOut.Put("</Grid>\n");
    fOut.Close();
  }

 private:
  // pugixml may deliver one element in several pieces, so each piece is appended.
  struct TSink : pugi::xml_writer {
    std::string* Text;
    void write(const void* data, size_t size) override { Text->append(static_cast<const char*>(data), size); }
  };
  // Prints the one top element of doc without a declaration. format_raw adds no line breaks or
  // indents, so the newline added here is what puts each element on its own line.
  void Flush(const pugi::xml_document& doc) {
    fLine.clear();
    TSink sink;
    sink.Text = &fLine;
    doc.document_element().print(sink, " ", pugi::format_raw);
    fLine += '\n';
    fOut.Put(fLine);
  }
  TOutFile fOut;
  const TGridExportLayout* fLayout = nullptr;
  std::string fLine;
};

// libxlsxwriter in constant-memory mode: each row goes to disk once the next one starts.
class TXlsxWriter : public IGridExportWriter {
 public:
  explicit TXlsxWriter(const std::string& name) : fName(name) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    fBook = workbook_new_opt(name.c_str(), &options);
    if (!fBook) throw EGridExportError("Cannot create the file \"" + name + "\"");
    fSheet = workbook_add_worksheet(fBook, nullptr);
    fBold = workbook_add_format(fBook);
    format_set_bold(fBold);
  }
  // fBook is still set only if End was not reached. workbook_close is needed to free the workbook
  // but also writes a file, hence the removal after it.
  ~TXlsxWriter() override {
    if (fBook) {
      workbook_close(fBook);
      // A half-written workbook is no file to keep.
      std::remove(fName.c_str());
    }
  }
  // Captions take row 0 and the rows start at 1. Constant-memory mode needs the rows in rising
  // order, which holds because fRow only grows.
  void Begin(const TGridExportLayout& layout) override {
    fLayout = &layout;
    lxw_col_t col = 0;
    for (const TcxKavlinGridColumn* c : layout.Columns()) Check(worksheet_write_string(fSheet, 0, col++, c->Caption.c_str(), fBold));
    fRow = 1;
  }
  void GroupRow(int level, const std::string& text) override {
    SetLevel(level);
    Check(worksheet_write_string(fSheet, fRow, 0, text.c_str(), fBold));
    ++fRow;
  }
  void DataRow(int record, int level) override {
    // Records sit one outline level below their innermost heading, so a spreadsheet can fold them
    // under it.
    if (level > 0) SetLevel(level);
    const TcxKavlinGridViewData& data = fLayout->Data();
    lxw_col_t col = 0;
    for (const TcxKavlinGridColumn* c : fLayout->Columns()) {
      // A column with a display handler is written as text, since what the user sees is the
      // handler's text and not the value. Otherwise integers and floats stay real numbers that a
      // spreadsheet can calculate with.
      const TGridValue v = c->OnGetDisplayText ? TGridValue() : data.Value(record, *c);
      if (v.Kind() == TGridValue::TKind::Integer || v.Kind() == TGridValue::TKind::Float) {
        Check(worksheet_write_number(fSheet, fRow, col, v.AsFloat(), nullptr));
      } else {
        const std::string text = c->OnGetDisplayText ? data.DisplayText(record, *c) : data.ValueText(v, *c);
        // An empty text writes no cell, but col still advances so that later values stay under
        // their captions.
        if (!text.empty()) Check(worksheet_write_string(fSheet, fRow, col, text.c_str(), nullptr));
      }
      ++col;
    }
    ++fRow;
  }
  void End() override {
    lxw_workbook* book = fBook;
    // workbook_close frees the workbook whether or not it succeeds. Clearing fBook first keeps the
    // destructor from closing it again.
    fBook = nullptr;
    if (workbook_close(book) != LXW_NO_ERROR) {
      std::remove(fName.c_str());
      throw EGridExportError("Cannot write the file \"" + fName + "\"");
    }
  }

 private:
  void SetLevel(int level) {
    lxw_row_col_options options{};
    // Excel allows outline levels up to 7, so deeper groupings share level 7.
    options.level = static_cast<uint8_t>(std::min(level, 7));
    Check(worksheet_set_row_opt(fSheet, fRow, LXW_DEF_ROW_HEIGHT, nullptr, &options));
  }
  void Check(lxw_error error) {
    // An over-long string is the one error let through: a single such cell does not end the whole
    // export.
    if (error != LXW_NO_ERROR && error != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
      throw EGridExportError("Cannot write the file \"" + fName + "\": " + lxw_strerror(error));
    if (fRow >= LXW_ROW_MAX) throw EGridExportError("Too many rows for a worksheet");
  }
  std::string fName;
  lxw_workbook* fBook = nullptr;
  lxw_worksheet* fSheet = nullptr;
  lxw_format* fBold = nullptr;
  const TGridExportLayout* fLayout = nullptr;
  lxw_row_t fRow = 0;
};

// Changes only A to Z, independent of the locale, so the bytes of UTF-8 characters stay as they
// are.
std::string LowerAsciiText(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string& text, std::string_view end) {
  // The length is tested first because the subtraction would wrap around for a text shorter than
  // the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The writer's constructor already opens its file or workbook, so this call can throw for a bad
// path as well as for PDF.
std::unique_ptr<IGridExportWriter> CreateGridExportWriter(TGridExportFormat Format, const std::string& FileName) {
  switch (Format) {
    case gefHTML: return std::make_unique<THtmlWriter>(FileName);
    case gefXLSX: return std::make_unique<TXlsxWriter>(FileName);
    case gefCSV: return std::make_unique<TCsvWriter>(FileName);
    case gefXML: return std::make_unique<TXmlWriter>(FileName);
    case gefPDF: break;
  }
  throw EGridExportError("PDF files are written by the screen");
}

void WriteGridExport(const TGridExportLayout& Layout, TGridExportFormat Format, const std::string& FileName) {
  std::unique_ptr<IGridExportWriter> writer = CreateGridExportWriter(Format, FileName);
  writer->Begin(Layout);
  // If a row throws, the writer is destroyed without End: the XLSX writer then removes its file,
  // the others just close theirs.
  Layout.Walk([&](int level, const std::string& text) { writer->GroupRow(level, text); },
              [&](int record, int level) { writer->DataRow(record, level); });
  writer->End();
}

bool ExportFormatOfName(const std::string& Name, TGridExportFormat& Format) {
  const std::string lower = LowerAsciiText(Name);
  static const std::pair<const char*, TGridExportFormat> extensions[] = {
      {".pdf", gefPDF}, {".html", gefHTML}, {".xlsx", gefXLSX}, {".csv", gefCSV}, {".xml", gefXML}};
  // No extension here is the ending of another, so their order does not matter. "Report.XLSX"
  // gives gefXLSX; on false, Format keeps its old value.
  for (const auto& [ext, format] : extensions)
    if (EndsWith(lower, ext)) {
      Format = format;
      return true;
    }
  return false;
}

bool HasExportExtension(const std::string& Name) {
  TGridExportFormat ignored;
  return ExportFormatOfName(Name, ignored);
}

std::string MakeFileNameSafe(const std::string& TheName) {
  std::string out;
  out.reserve(TheName.size());
  for (size_t i = 0; i < TheName.size(); ++i) {
    const char ch = TheName[i];
    // Only the pair vanishes; a lone CR or LF falls through and becomes a blank. "Jobs 1/2", CR
    // LF, "May" gives "Jobs 1 2May".
    if (ch == '\r' && i + 1 < TheName.size() && TheName[i + 1] == '\n') {
      ++i;
      continue;
    }
    // The unsigned cast keeps the bytes of UTF-8 characters, which would be negative as signed
    // char, from counting as control characters.
    const bool control = static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
    out += (control || std::strchr("<>:\"/\\|", ch)) ? ' ' : ch;
  }
  return out;
}

void ConvertFileToAscii(const std::string& FileName) {
  // The input is read whole and its stream closed by the end of the block, because the same file
  // is opened for writing below.
  std::string bytes;
  {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw EGridExportError("Cannot read the file \"" + FileName + "\"");
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
  }
  // The text as UTF-8, from the mark's encoding.
  std::string text;
  auto fromUtf16 = [&](bool big) {
    // Starts behind the two-byte mark and takes two bytes a step; an odd last byte is ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      uint32_t u = big ? (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1])
                       : (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i]);
      if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
        uint32_t lo = big ? (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3])
                          : (static_cast<unsigned char>(bytes[i + 3]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        if (lo >= 0xDC00 && lo < 0xE000) {
          // Joins a surrogate pair into one character: D83D DE00 gives 10000 + (3D << 10) + 200 =
          // 1F600 hex, written as "&#128512;". The extra step of i skips the second half.
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      if (u < 0x80) {
        text += static_cast<char>(u);
      } else {
        text += "&#" + std::to_string(u) + ";";
      }
    }
  };
  std::string out;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    fromUtf16(false);
    out = text;
  } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    fromUtf16(true);
    out = text;
  } else {
    std::string_view body(bytes);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    out.reserve(body.size());
    for (size_t i = 0; i < body.size();) {
      if (static_cast<unsigned char>(body[i]) < 0x80) {
        // ASCII is copied unescaped, since in an HTML file a < or & is markup already.
        // THtmlWriter's own output is all ASCII and passes through unchanged.
        out += body[i++];
        continue;
      }
      out += "&#" + std::to_string(NextCodePoint(body, i)) + ";";
    }
  }
  // The file is emptied only now, once the converted text is complete in memory.
  TOutFile file(FileName);
  file.Put(out);
  file.Close();
}
