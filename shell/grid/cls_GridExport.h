#pragma once
// Writing a grid's rows to a file: one layout snapshot taken from the view data (columns,
// group levels, the group mode, which groups are open), and one writer per format reading it.
// The live grid is never changed by an export, so it cannot be left changed either, however
// the export ends. Qt-free.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cls_KavlinGridViewData.h"

// How group rows appear in the output.
enum TGridExportMode {
  gemHeadings,  // "Field Title : Value" group rows
  gemValues,    // group rows with the value only
  gemFlatten    // no group rows; the grouped columns are written as ordinary columns
};

enum TGridExportFormat { gefHTML, gefXLSX, gefCSV, gefXML, gefPDF };

// A file that cannot be written, or a writer that failed.
class EGridExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The saved state of one column during an export. It registers itself in the column's
// TColumnInfo for as long as it lives, so the export's display text finds the handler the
// column had.
class TExportColInfo {
 public:
  TExportColInfo(TcxKavlinGridViewData& Data, TcxKavlinGridColumn& AColumn);
  ~TExportColInfo();
  TExportColInfo(const TExportColInfo&) = delete;
  TExportColInfo& operator=(const TExportColInfo&) = delete;

  int32_t GroupIndex;
  int32_t ColIndex;
  TcxKavlinGridColumn* Column;
  TGetDisplayTextEvent OldDisplayEvent;

  // Puts the column back where it was saved, changing only what differs.
  void Reset();
  TJson ToJson() const;

 private:
  TcxKavlinGridViewData& fData;
};

// The export's display text of a cell or, with record -1, of a group value: the handler the
// column had before the export, else the value's text.
void ExportGetDisplayText(const TcxKavlinGridViewData& Data, const TcxKavlinGridColumn& Column, int Record,
                          std::string& Text);

// What an export writes, fixed when it starts.
class TGridExportLayout {
 public:
  // IsExpanded answers for a group node whether it is open on screen; with Expand every
  // group is written open.
  TGridExportLayout(TcxKavlinGridViewData& Data, TGridExportMode Mode, bool Expand,
                    const std::function<bool(int node)>& IsExpanded);
  ~TGridExportLayout();
  TGridExportLayout(const TGridExportLayout&) = delete;
  TGridExportLayout& operator=(const TGridExportLayout&) = delete;

  const TcxKavlinGridViewData& Data() const { return fData; }
  TGridExportMode Mode() const { return fMode; }
  bool Expand() const { return fExpand; }
  // Written as columns, left to right.
  const std::vector<const TcxKavlinGridColumn*>& Columns() const { return fColumns; }
  // Levels written as group rows (none when flattened).
  int GroupLevels() const { return fGroupLevels; }
  const std::vector<std::unique_ptr<TExportColInfo>>& Saved() const { return fSaved; }

  // A group row's text in the mode.
  std::string GroupText(int node) const;
  // A cell's text and value.
  std::string CellText(int record, const TcxKavlinGridColumn& c) const;
  // Calls Group(level, text) and Row(record, level) in the order the rows are written.
  void Walk(const std::function<void(int level, const std::string& text)>& Group,
            const std::function<void(int record, int level)>& Row) const;

 private:
  void WalkNode(int node, const std::function<void(int, const std::string&)>& Group,
                const std::function<void(int, int)>& Row) const;

  TcxKavlinGridViewData& fData;
  TGridExportMode fMode;
  bool fExpand;
  std::vector<const TcxKavlinGridColumn*> fColumns;
  std::vector<const TcxKavlinGridColumn*> fGroupColumns;
  int fGroupLevels = 0;
  std::vector<char> fOpen;  // per node
  std::vector<std::unique_ptr<TExportColInfo>> fSaved;
};

// One format's writer. Begin gets the column captions; rows follow in order; End finishes the
// file. Each throws EGridExportError when it cannot write.
class IGridExportWriter {
 public:
  virtual ~IGridExportWriter() = default;
  virtual void Begin(const TGridExportLayout& Layout) = 0;
  virtual void GroupRow(int Level, const std::string& Text) = 0;
  virtual void DataRow(int Record, int Level) = 0;
  virtual void End() = 0;
};

// The writer of a format (not PDF) for FileName.
std::unique_ptr<IGridExportWriter> CreateGridExportWriter(TGridExportFormat Format, const std::string& FileName);

// Writes Layout with the writer of Format into FileName.
void WriteGridExport(const TGridExportLayout& Layout, TGridExportFormat Format, const std::string& FileName);

// Whether Name ends with ".pdf", ".html", ".xlsx", ".csv" or ".xml", in any case.
bool HasExportExtension(const std::string& Name);
// The format an export extension names; false for any other name.
bool ExportFormatOfName(const std::string& Name, TGridExportFormat& Format);
// Characters no file name may hold become blanks: < > : " / \ | and control characters; each
// CR LF pair is removed. Anything else, ? and * included, stays.
std::string MakeFileNameSafe(const std::string& TheName);
// Rewrites a file in 7-bit ASCII: the encoding comes from its byte-order mark (UTF-8 without
// one); every other character becomes a numeric character reference, so an HTML file keeps
// its accented letters. Throws EGridExportError when the file cannot be read or written.
void ConvertFileToAscii(const std::string& FileName);
