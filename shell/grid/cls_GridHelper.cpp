/*
 * Sets up a grid view from a JSON configuration, gives it shared behaviour and exports or mails
 * its rows. ConfigureGrid creates the columns and applies grouping, order and sorting;
 * EncodeLayout writes these back in a form ConfigureGrid can read. SetCommonEvents fills the
 * view's free event slots with lambdas that hold this helper, so the helper has to outlive their
 * use. Exports take a layout of the view and pass it to a file writer, or to a PDF callback that
 * finds it in fCurrentLayout. Hooks in fExport can stand in for the dialogs and supply settings.
 */
#include "cls_GridHelper.h"

#include <QGuiApplication>
#include <QLocale>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <charconv>

#include "cls_Json.h"
#include "cls_Messages.h"
#include "cls_QtText.h"
#include "dlg_GridExportOptions.h"

namespace {

// Anything but the two known words gives soNone, which ConfigureGrid takes as leaving the column's
// sorting alone.
TSortOrder ParseSortOrder(const std::string& text) {
  if (SameTextAscii(text, "Ascending")) return TSortOrder::soAscending;
  if (SameTextAscii(text, "Descending")) return TSortOrder::soDescending;
  return TSortOrder::soNone;
}

// An unsorted column gets no sortOrder key at all.
void PutSortOrder(TJson& element, TSortOrder order) {
  if (order == TSortOrder::soAscending) element["sortOrder"] = "Ascending";
  if (order == TSortOrder::soDescending) element["sortOrder"] = "Descending";
}

// Compared exactly, case included; every other text means left.
THorzAlign ParseAlignment(const std::string& text) {
  if (text == "taRightJustify") return THorzAlign::haRight;
  if (text == "taCenter") return THorzAlign::haCenter;
  return THorzAlign::haLeft;
}

}  // namespace

TGridHelper::TGridHelper(const TGridStyles* styles) : fStyles(styles) {
  // Styles passed in are not owned and have to outlive the helper. A default set is made only when
  // none is given.
  if (!fStyles) fOwnStyles = std::make_unique<TGridStyles>();
}

TGridHelper::~TGridHelper() = default;

void TGridHelper::Post(int message) const {
  // Without a message target the message is simply dropped.
  if (fMessageTarget) fMessageTarget->PostMessageToForm(message, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Configuration and layout

void TGridHelper::ConfigureGrid(TcxKavlinGridTableView& view, const TJson& config) {
  // Three passes in a fixed order: the columns have to exist before the group and list entries can
  // find them by binding. The update bracket holds all changes together.
  view.BeginUpdate();
  if (const TJson* fields = Json::Arr(config, "availableFields")) {
    for (const TJson& field : *fields) {
      if (!field.is_object()) continue;
      auto info = std::make_unique<TColumnInfo>();
      info->CalculationSQL = Json::Str(field, "calculationSql");
      // A field counts as calculated exactly when it brings SQL of its own.
      info->CalculatedField = !info->CalculationSQL.empty();
      info->ModuleCode = 0;

      TcxKavlinGridColumn& c = view.CreateColumn();
      c.Caption = Json::Str(field, "fieldTitle");
      const std::string type = Json::Str(field, "sqlDataType");
      // ft goes to the JSON binding, vt to the column. They need not correspond: Binary is a blob
      // field but a string value. An unlisted type stays ftUnknown and vtNone.
      TFieldType ft = TFieldType::ftUnknown;
      TValueType vt = TValueType::vtNone;
      if (SameTextAscii(type, "Boolean")) {
        ft = TFieldType::ftBoolean;
        vt = TValueType::vtBoolean;
      } else if (SameTextAscii(type, "Integer")) {
        ft = TFieldType::ftInteger;
        vt = TValueType::vtInteger;
      } else if (SameTextAscii(type, "Decimal")) {
        ft = TFieldType::ftFloat;
        vt = TValueType::vtFloat;
      } else if (SameTextAscii(type, "DateTime")) {
        ft = TFieldType::ftDateTime;
        vt = TValueType::vtDateTime;
      } else if (SameTextAscii(type, "Binary")) {
        ft = TFieldType::ftBlob;
        vt = TValueType::vtString;
      } else if (SameTextAscii(type, "Memo") || SameTextAscii(type, "Text")) {
        ft = TFieldType::ftString;
        vt = TValueType::vtString;
      }
      const std::string binding = Json::Str(field, "jsonBinding");
      c.SetBinding(std::make_unique<TKavlinJsonBinding>(binding, ft));
      c.ValueType = vt;
      c.VisibleForCustomization = true;
      // Columns start hidden, and only an entry in listFields shows them; the user can still find
      // the others when customizing.
      c.Visible = false;
      // The column takes over info here, so the local pointer must not be used below this line.
      c.SetColumnInfo(std::move(info));
      // Report types are stored as numbers, and this handler shows their titles instead.
      if (SameTextAscii(binding, "reportType"))
        c.OnGetDisplayText = [this](const TcxKavlinGridColumn& sender, int record, std::string& text) {
          ReportTypeGetDisplayText(sender, record, text);
        };
      // The search type is tested before the editor type, so a date field gets the date editor
      // whatever its editorType says. It is also the only kind whose alignment comes from the
      // configuration.
      if (SameTextAscii(Json::Str(field, "searchType"), "KavlinSearchDate")) {
        c.Editor = TEditorKind::ekDate;
        c.ShowTime = false;
        c.VertAlign = TVertAlign::vaTop;
        c.HorzAlign = ParseAlignment(Json::Str(field, "alignment"));
      } else if (KavlinEditorTypeFromName(Json::Str(field, "editorType")) == TKavlinEditorType::KavlinEditMemo) {
        c.Editor = TEditorKind::ekMemo;
        c.HorzAlign = THorzAlign::haLeft;
      } else {
        c.Editor = TEditorKind::ekText;
        c.VertAlign = TVertAlign::vaTop;
        c.HorzAlign = THorzAlign::haLeft;
      }
    }
  }
  if (const TJson* groups = Json::Arr(config, "groupFields")) {
    int grouped = 0;
    for (const TJson& element : *groups) {
      if (!element.is_object()) continue;
      TcxKavlinGridColumn* c = view.GetColumnByBinding(Json::Str(element, "jsonBinding"));
      if (!c) continue;
      // Counts only the columns found, so group indexes have no gaps: entries A, unknown, B give A
      // index 0 and B index 1.
      view.SetColumnGroupIndex(*c, grouped++);
      const TSortOrder order = ParseSortOrder(Json::Str(element, "sortOrder"));
      if (order != TSortOrder::soNone) view.SetColumnSortOrder(*c, order);
    }
  }
  if (const TJson* list = Json::Arr(config, "listFields")) {
    int placed = 0;
    for (const TJson& element : *list) {
      if (!element.is_object()) continue;
      TcxKavlinGridColumn* c = view.GetColumnByBinding(Json::Str(element, "jsonBinding"));
      if (!c) continue;
      c->Visible = true;
      // Position follows the order of the array, again counting only the columns found. The
      // displayOrder that EncodeLayout writes is not consulted here.
      view.SetColumnPosition(*c, placed++);
      const TSortOrder order = ParseSortOrder(Json::Str(element, "sortOrder"));
      if (order != TSortOrder::soNone) view.SetColumnSortOrder(*c, order);
    }
  }
  view.EndUpdate();
}

TJson TGridHelper::EncodeLayout(const TcxKavlinGridTableView& view) const {
  TJson layout = TJson::object();
  TJson groups = TJson::array(), list = TJson::array();
  for (const TcxKavlinGridColumn* c : view.ViewData().GroupedColumns()) {
    // A column without a binding could not be found again by ConfigureGrid, so it is left out.
    if (!c->Binding()) continue;
    TJson e = TJson::object();
    e["jsonBinding"] = c->Binding()->Path();
    // The size before the push is the entry's own place: 0, 1, 2 and so on.
    e["displayOrder"] = groups.size();
    PutSortOrder(e, c->SortOrder());
    groups.push_back(std::move(e));
  }
  for (const TcxKavlinGridColumn* c : view.ViewData().HeaderColumns()) {
    if (!c->Binding()) continue;
    TJson e = TJson::object();
    e["jsonBinding"] = c->Binding()->Path();
    e["displayOrder"] = list.size();
    PutSortOrder(e, c->SortOrder());
    list.push_back(std::move(e));
  }
  // Empty lists are left out, so a grid without grouping yields no groupFields key.
  if (!groups.empty()) layout["groupFields"] = std::move(groups);
  if (!list.empty()) layout["listFields"] = std::move(list);
  return layout;
}

void TGridHelper::ClearSortFromColumns(TcxKavlinGridTableView& view) { view.ClearSorting(); }

// ---------------------------------------------------------------------------------------------
// Shared events

void TGridHelper::SetCommonEvents(TcxKavlinGridTableView& view) {
  // Each slot is filled only if it is still empty. A view's own handlers win if they are set
  // before this call, and a second call does not replace what the first one set.
  const TGridStyles& styles = Styles();
  if (!view.Styles.Group) view.Styles.Group = &styles.GroupNodeStyle;
  if (!view.DataControllerCompare()) view.SetDataControllerCompare(&TGridHelper::CompareValuesNatural);
  if (!view.OnCustomDrawGroupCell)
    view.OnCustomDrawGroupCell = [this](TcxKavlinGridTableView& v, QPainter& canvas, const QModelIndex& row,
                                        TcxKavlinGridGroupRowViewInfo& info, bool& done) {
      GroupCellCustomDraw(v, canvas, row, info, done);
    };
  if (!view.OnCustomization) view.OnCustomization = [this](TcxKavlinGridTableView& v) { ViewCustomizationChanged(v); };
  if (!view.OnFocusedRecordChanged)
    view.OnFocusedRecordChanged = [this](TcxKavlinGridTableView& v) { ViewFocusedRecordChanged(v); };
  if (!view.OnSelectionChanged) view.OnSelectionChanged = [this](TcxKavlinGridTableView& v) { ViewSelectionChanged(v); };
  if (!view.Styles.Selection) view.Styles.Selection = &styles.SelectedItem;
  if (!view.Styles.Group) view.Styles.Group = &styles.GroupNodeStyle;
  if (!view.Styles.OnGetContentStyle)
    view.Styles.OnGetContentStyle = [this](const TcxKavlinGridTableView& v, const TGridRecordInfo* record,
                                           const TcxKavlinGridColumn* item) { return GetContentStyle(v, record, item); };
  if (!view.Styles.OnGetHeaderStyle)
    view.Styles.OnGetHeaderStyle = [this](const TcxKavlinGridTableView& v, const TcxKavlinGridColumn* column) {
      return GetHeaderStyle(v, column);
    };
  // Date ranges are offered only for the Office 11 group style. Whether this event is set later
  // decides in GetDataForGroupNode how a group's value is worded.
  if (view.Options().GroupRowStyle == TGroupRowStyle::grsOffice11 && !view.OnInitGroupingDateRanges)
    view.SetOnInitGroupingDateRanges([this](TcxKavlinGridColumn& item, TGridDateRanges& ranges) { InitGroupingDateRanges(item, ranges); });
  if (!view.GroupTextProvider)
    view.GroupTextProvider = [this](const TcxKavlinGridTableView& v, const QModelIndex& row) { return GetDataForGroupNode(v, row); };
  if (!view.GroupSubCountProvider)
    view.GroupSubCountProvider = [this](const TcxKavlinGridTableView& v, const QModelIndex& row) { return GetGroupSubCount(v, row); };
}

int TGridHelper::CompareValuesNatural(const TGridKey& v1, const TGridKey& v2) { return CompareKeysNatural(v1, v2); }

// Turns both values into keys first, so that values and ready keys sort by the same rule.
int TGridHelper::CompareValuesNatural(const TGridValue& v1, const TGridValue& v2) {
  return CompareKeysNatural(KeyOf(v1), KeyOf(v2));
}

// The text of a group row, from the first source that applies: the column's data text handler, its
// display handler, the date ranges, the plain value. Data rows and invalid indexes give an empty
// text.
std::string TGridHelper::GetDataForGroupNode(const TcxKavlinGridTableView& view, const QModelIndex& record) const {
  const TGridRowRef ref = view.RefOf(record);
  if (!ref.IsValid() || ref.IsData()) return {};
  const TcxKavlinGridViewData& data = view.ViewData();
  const int node = ref.Node;
  const TcxKavlinGridColumn* c = data.GroupColumn(data.Node(node).Level);
  if (!c) return {};
  const TGridValue value = data.GroupValue(node);
  if (c->OnGetDataText) {
    std::string text = data.ValueText(value, *c);
    // This handler receives a record of the group, while the display handler below gets -1.
    c->OnGetDataText(*c, data.GroupRecord(node), text);
    return text;
  }
  if (c->OnGetDisplayText) {
    // The display handler starts from the plain value because it may parse it:
    // ReportTypeGetDisplayText needs the bare number, such as "3".
    std::string text = value.AsText(data.ShortDateFormat());
    c->OnGetDisplayText(*c, -1, text);
    return text;
  }
  if (view.OnInitGroupingDateRanges) return data.GroupDisplayText(node);
  return value.AsText(data.ShortDateFormat());
}

TcxNodeLocator::TGroupTextOf TGridHelper::LocatorGroupText(const TcxKavlinGridTableView& view) const {
  // The locator compares with the same text the group rows show. The lambda holds this helper and
  // a reference to the view, so both have to live as long as it is used.
  return [this, &view](const TGridRowRef& row) { return GetDataForGroupNode(view, view.IndexOfRef(row)); };
}

// For a group of 3 rows the text is "3 Sub Item(s).". It is empty for data rows and when the
// view's GroupSummaryCount option is off.
std::string TGridHelper::GetGroupSubCount(const TcxKavlinGridTableView& view, const QModelIndex& record) const {
  const TGridRowRef ref = view.RefOf(record);
  if (!ref.IsValid() || ref.IsData() || !view.Options().GroupSummaryCount) return {};
  return std::to_string(view.ViewData().GroupRowCount(ref.Node)) + " Sub Item(s).";
}

void TGridHelper::GroupCellCustomDraw(TcxKavlinGridTableView& view, QPainter&, const QModelIndex& row,
                                      TcxKavlinGridGroupRowViewInfo& info, bool& done) const {
  // Data rows and groups that cannot be expanded keep the view's own drawing.
  if (!view.IsGroupRow(row) || !info.Expandable) return;
  // Start with the view's brush; a style replaces it only if it has a valid colour.
  info.GroupColour = info.CanvasBrush;
  const TGridStyle* style = nullptr;
  // Asks the same event as ordinary rows, so a view with its own content styles gets matching
  // group rows. Without the event the choice is between the selection and group styles.
  if (view.Styles.OnGetContentStyle) {
    TGridRecordInfo record;
    record.Row = row.siblingAtColumn(0);
    record.IsGroup = true;
    record.Selected = info.Selected;
    style = view.Styles.OnGetContentStyle(view, &record, nullptr);
  } else {
    style = info.Selected ? view.Styles.Selection : view.Styles.Group;
  }
  if (style) {
    if (style->Color.isValid()) info.GroupColour = style->Color;
    // A style without a text colour means black here, whereas a missing style leaves the text
    // colour as it was.
    info.GroupTextColour = style->TextColor.isValid() ? style->TextColor : QColor(Qt::black);
  }
  info.TextData = GetDataForGroupNode(view, row);
  info.SubCount = GetGroupSubCount(view, row);
  // The painter is not used: this only fills info, and false leaves the drawing itself to the
  // view.
  done = false;
}

void TGridHelper::ViewCustomizationChanged(TcxKavlinGridTableView& view) const {
  if (view.IsCustomizing()) return;  // opened: nothing yet
  // Runs once customizing has ended. Saving is posted ahead of the refresh, which follows only if
  // the changes call for new data.
  Post(UM_SAVECONFIGURATION);
  if (view.DataRefreshRequired()) Post(UM_REFRESHDATA);
}

void TGridHelper::ViewFocusedRecordChanged(TcxKavlinGridTableView&) const { Post(UM_UPDATEMENUS); }

void TGridHelper::ViewSelectionChanged(TcxKavlinGridTableView&) const { Post(UM_UPDATEMENUS); }

bool TGridHelper::IsPrinting(const TcxKavlinGridTableView& view) const {
  // Tag 1 marks a view as printing even when the screen's hook is missing or says no.
  return (fScreenPrinting && fScreenPrinting()) || view.Tag() == 1;
}

const TGridStyle* TGridHelper::GetContentStyle(const TcxKavlinGridTableView& view, const TGridRecordInfo* record,
                                               const TcxKavlinGridColumn*) const {
  // Null means no style of our own.
  if (!record) return nullptr;
  const TGridStyles& s = Styles();
  const bool even = record->Index % 2 == 0;
  // Printing is checked before selection, so a selected row prints like its neighbours. In black
  // and white the BW styles take over.
  if (IsPrinting(view)) {
    if (LookSettings().PrintInColour) return record->IsGroup ? &s.GroupNodeStyle : even ? &s.Item_Even : &s.Item_Odd;
    return record->IsGroup ? &s.GroupNodeStyleBW : even ? &s.ItemBW_Even : &s.ItemBW_Odd;
  }
  // On screen the selection outranks both the group style and the even/odd banding.
  if (record->Selected) return &s.SelectedItem;
  return record->IsGroup ? &s.GroupNodeStyle : even ? &s.Item_Even : &s.Item_Odd;
}

const TGridStyle* TGridHelper::GetHeaderStyle(const TcxKavlinGridTableView& view, const TcxKavlinGridColumn*) const {
  // The heading gets a style only when printing without colour; null leaves the view's own look.
  if (IsPrinting(view) && !LookSettings().PrintInColour) return &Styles().GridHeadingBW;
  return nullptr;
}

void TGridHelper::InitGroupingDateRanges(TcxKavlinGridColumn&, TGridDateRanges& ranges) const {
  // The clock is asked at every call, so a clock set later (or midnight) counts.
  auto clock = [this] { return fClock ? fClock() : GridDate::Now(); };
  // The list takes ownership of the range. Day names come from a QLocale made at each call, with
  // days counted from 1 for Monday to 7 for Sunday, so a change of the default locale takes effect
  // at once.
  ranges.push_back(std::make_unique<TcxGridOutlookRange>(clock, [](int isoWeekday) {
    return FromQ(QLocale().dayName(isoWeekday, QLocale::LongFormat));
  }));
}

void TGridHelper::ReportTypeGetDisplayText(const TcxKavlinGridColumn&, int, std::string& text) const {
  // -1 stands for "no number", so a text of "-1" is treated as unknown too.
  int32_t type = -1;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), type);
  // The whole text has to be a number: for "12a" parsing stops after 2 characters, and the type
  // goes back to -1.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) type = -1;
  if (type != -1) {
    const auto it = fTemplateDictionary.find(type);
    if (it != fTemplateDictionary.end()) {
      text = it->second;
      return;
    }
  }
  // Reached for unreadable texts and for numbers without a title; 7 without an entry gives
  // "Unknown report type 7".
  text = "Unknown report type " + text;
}

TJson TGridHelper::ToJson() const {
  TJson j = TJson::object();
  TJson templates = TJson::object();
  // JSON object keys are strings, so the numeric types are converted.
  for (const auto& [type, title] : fTemplateDictionary) templates[std::to_string(type)] = title;
  j["fTemplateDictionary"] = std::move(templates);
  return j;
}

// ---- export and e-mail attachment ----

namespace {

// The hourglass for the life of the object.
class THourglass {
 public:
  // Qt stacks override cursors, so each set needs exactly one restore. The destructor sees to that
  // on early returns and exceptions, and copying is barred because a copy would restore twice.
  THourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~THourglass() { QGuiApplication::restoreOverrideCursor(); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

// These spellings match the ones ExportFormatOfName recognises.
const char* ExtensionOf(TGridExportFormat format) {
  switch (format) {
    case gefHTML: return ".html";
    case gefXLSX: return ".xlsx";
    case gefCSV: return ".csv";
    case gefXML: return ".xml";
    case gefPDF: return ".pdf";
  }
  return "";
}

}  // namespace

// False means the user cancelled, and callers then stop without a message. A hook, if set,
// replaces the dialog entirely.
bool TGridHelper::AskExportMode(QWidget* parent, TGridExportMode& mode) const {
  if (fExport.AskMode) return fExport.AskMode(parent, mode);
  TGridExportOptions dialog(parent ? parent->window() : nullptr);
  if (dialog.exec() != QDialog::Accepted) return false;
  mode = dialog.Mode();
  return true;
}

std::unique_ptr<TGridExportLayout> TGridHelper::TakeExportLayout(TcxKavlinGridTableView& TheGrid, TGridExportMode Mode,
                                                                 bool Expand) {
  // The lambda is used only while the layout is being built, to read which groups are open on
  // screen. The layout itself keeps a reference to the view data, so it must not outlive the grid.
  // The -1 makes the reference name the group node and not a data row.
  return std::make_unique<TGridExportLayout>(TheGrid.ViewData(), Mode, Expand, [&TheGrid](int node) {
    return TheGrid.isExpanded(TheGrid.IndexOfRef(TGridRowRef{node, -1}));
  });
}

// PDFCallBack must not be empty; both callers check that before they choose PDF.
void TGridHelper::CallPdfCallBack(TcxKavlinGridTableView& TheGrid, const TOnStringDataEvent& PDFCallBack,
                                  TGridExportMode Mode, bool Expand, const std::string& FileName) {
  const std::unique_ptr<TGridExportLayout> layout = TakeExportLayout(TheGrid, Mode, Expand);
  // Set for the callback only, whichever way it ends.
  struct TCurrent {
    const TGridExportLayout*& Slot;
    const TGridExportLayout* Old;
    // Puts back the previous pointer and not null, so a nested export leaves the outer one's
    // layout in place. As current is declared after layout, it is destroyed first, and the slot
    // never points to a freed layout.
    ~TCurrent() { Slot = Old; }
  } current{fCurrentLayout, fCurrentLayout};
  fCurrentLayout = layout.get();
  PDFCallBack(*this, FileName);
}

void TGridHelper::ExportGridToFile(TcxKavlinGridTableView& TheGrid, const std::string& FileName,
                                   const TOnStringDataEvent& PDFCallBack) {
  TGridExportMode mode = gemHeadings;
  if (!AskExportMode(&TheGrid, mode)) return;
  std::string name = FileName;
  // The flag tells the dialog whether PDF can be offered. The format then follows from the
  // extension of the chosen name, and a name without a known one ends the export quietly.
  const bool asked = fExport.AskFileName ? fExport.AskFileName(&TheGrid, static_cast<bool>(PDFCallBack), name)
                                         : ShowSaveListAsDialog(TheGrid.window(), static_cast<bool>(PDFCallBack), name);
  if (!asked) return;
  TGridExportFormat format = gefXLSX;
  if (!ExportFormatOfName(name, format)) return;
  // Without a callback nothing can write a PDF: no file is made at all.
  if (format == gefPDF && !PDFCallBack) return;
  // Set only after the dialogs, so the user does not answer them under a wait cursor.
  THourglass hourglass;
  std::error_code ec;
  // Has to be asked before the open, which creates a missing file and would make the answer always
  // yes.
  const bool existed = std::filesystem::exists(name, ec);
  // A trial open, so that an unwritable path gives the user a message before any row is read. It
  // empties an existing file. The descriptor is closed again at once, as the writers open the file
  // by name.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const std::string text =
        existed ? "Export aborted. Kavlin cannot create the file \"" + name +
                      "\". The file exists and is locked by another program."
                : "Export aborted. Kavlin cannot create the file \"" + name + "\".";
    if (fExport.ShowFileError) fExport.ShowFileError(text);
    return;
  }
  ::close(fd);
  if (format == gefPDF) {
    try {
      // Expand is false here and for the other formats: groups closed on screen stay closed in the
      // file.
      CallPdfCallBack(TheGrid, PDFCallBack, mode, false, name);
    } catch (...) {
      // The empty file made above is no PDF to leave behind.
      if (std::filesystem::is_regular_file(name, ec) && std::filesystem::file_size(name, ec) == 0)
        std::filesystem::remove(name, ec);
      // Only a file that is still empty was removed; the caller gets the original exception either
      // way.
      throw;
    }
    return;
  }
  const std::unique_ptr<TGridExportLayout> layout = TakeExportLayout(TheGrid, mode, false);
  WriteGridExport(*layout, format, name);
}

void TGridHelper::EMailGridTo(TcxKavlinGridTableView& TheGrid, const std::string& Subject,
                              const TOnStringDataEvent& PDFCallBack) {
  TGridExportMode mode = gemHeadings;
  if (!AskExportMode(&TheGrid, mode)) return;
  THourglass hourglass;
  TGridExportFormat format = fExport.AttachmentFormat ? fExport.AttachmentFormat() : gefXLSX;
  // PDF without a callback falls back to XLSX, as does XML, so an attachment is only ever HTML,
  // XLSX, CSV or PDF.
  if (format == gefPDF && !PDFCallBack) format = gefXLSX;
  if (format == gefXML) format = gefXLSX;
  // Only the subject is cleaned, as the folder needs its slashes. The parts are joined directly,
  // so TempPath has to end with a separator. The subject "Jobs/May" as XLSX gives "Jobs May.xlsx".
  const std::string path = (fExport.TempPath ? fExport.TempPath() : std::string()) + MakeFileNameSafe(Subject) +
                           ExtensionOf(format);
  // Unlike the export to a file, a mailed grid can be written with all groups open, whatever the
  // screen shows.
  const bool expand = fExport.ExpandOnSend && fExport.ExpandOnSend();
  if (format == gefPDF) {
    CallPdfCallBack(TheGrid, PDFCallBack, mode, expand, path);
  } else {
    const std::unique_ptr<TGridExportLayout> layout = TakeExportLayout(TheGrid, mode, expand);
    WriteGridExport(*layout, format, path);
    // Runs after WriteGridExport has closed the file, because the conversion reads it back and
    // rewrites it in place.
    if (format == gefHTML) ConvertFileToAscii(path);
  }
  // With the error code, a failed check counts as no file instead of throwing. The check matters
  // for PDF, where the callback may have returned without writing anything.
  std::error_code ec;
  // Every mail system of the settings goes through the desktop's mail program. The file stays
  // in the temporary folder for it until the client exits.
  if (std::filesystem::exists(path, ec) && fExport.MailFile) fExport.MailFile(path, Subject);
}
