// Exports read back by readers of their own: the three group modes, open and closed groups,
// accented text, names made safe, and the grid as it was after every export, failed or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ExportReadBack.h"
#include "TestFolders.h"
#include "cls_ColumnInfo.h"
#include "cls_GridExport.h"
#include "cls_Json.h"
#include "cls_KavlinGridViewData.h"

using namespace ExportReadBack;

namespace {

// A small grid without a window: four rows in two sites and two kinds, with values picked to
// trouble a writer, such as an accent, a comma and quotes. The column pointers refer to columns
// created in data, and the bound source is a member too, declared before data so that it is
// destroyed after it.
struct TExportFixture {
  TKavlinJsonDataSource source;
  TcxKavlinGridViewData data;
  TcxKavlinGridColumn* site = nullptr;
  TcxKavlinGridColumn* item = nullptr;
  TcxKavlinGridColumn* count = nullptr;
  TcxKavlinGridColumn* kind = nullptr;
  std::string dir = TestSupport::NewTempDir("export") + "/";

  // Columns are made in the order Site, Item, Count, Kind, which is also their order in the
  // exports until grouping takes some out.
  TExportFixture() {
    site = &Add("site", "Site", TFieldType::ftString, TValueType::vtString);
    item = &Add("item", "Item", TFieldType::ftString, TValueType::vtString);
    count = &Add("count", "Count", TFieldType::ftInteger, TValueType::vtInteger);
    kind = &Add("kind", "Kind", TFieldType::ftString, TValueType::vtString);
    // The kind column shows a text of its own.
    kind->OnGetDisplayText = [](const TcxKavlinGridColumn&, int, std::string& text) { text = "<" + text + ">"; };
    data.SetDataSource(&source);
    data.SetCompare(CompareKeysNatural);
    TJson reply = TJson::parse(R"({"rows":[
      {"site":"Zürich","item":"Crane, \"big\"","count":3,"kind":"A"},
      {"site":"Leeds","item":"Hoist","count":1,"kind":"B"},
      {"site":"Zürich","item":"Boiler","count":2,"kind":"A"},
      {"site":"Leeds","item":"Lift","count":5,"kind":"A"}]})");
    // The rows arrive after the columns and the compare function are set up, through the same call
    // that takes in a reply, with the name of its array member.
    source.TakeData(reply, "rows");
    // Sorting by item fixes the row order inside each group: Boiler comes before Crane, and Hoist
    // before Lift.
    data.SetSortOrder(*item, TSortOrder::soAscending);
  }
  // Path serves as both binding and name. The column needs its TColumnInfo because State reads
  // ExportInfo through it.
  TcxKavlinGridColumn& Add(const char* path, const char* caption, TFieldType ft, TValueType vt) {
    TcxKavlinGridColumn& c = data.CreateColumn();
    c.SetBinding(std::make_unique<TKavlinJsonBinding>(path, ft));
    c.ValueType = vt;
    c.Caption = caption;
    c.Name = path;
    c.SetColumnInfo(std::make_unique<TColumnInfo>());
    return c;
  }
  // Grouped by site, then kind.
  void GroupTwice() {
    // Grouped columns are hidden as well, so they show up in group rows only, unless an export
    // flattens the groups.
    data.SetVisible(*site, false);
    data.SetGroupIndex(*site, 0);
    data.SetVisible(*kind, false);
    data.SetGroupIndex(*kind, 1);
  }
  // What an export must leave as it was.
  struct TState {
    std::vector<int> Positions;
    std::vector<int> Groups;
    // A display handler cannot be compared with another, so only its presence is recorded.
    std::vector<bool> Visible, HasDisplayEvent, HasExportInfo;
    bool operator==(const TState&) const = default;
  };
  // Entries are in order of column id, not of screen position, so a moved column shows up in
  // Positions alone.
  TState State() const {
    TState s{data.PositionOrder(), {}, {}, {}, {}};
    for (int id = 0; id < data.ColumnCount(); ++id) {
      const TcxKavlinGridColumn* c = data.Column(id);
      s.Groups.push_back(c->GroupIndex());
      s.Visible.push_back(c->Visible);
      s.HasDisplayEvent.push_back(static_cast<bool>(c->OnGetDisplayText));
      s.HasExportInfo.push_back(c->ColumnInfo()->ExportInfo != nullptr);
    }
    return s;
  }
  // Returns the full path so that a caller can read the file back directly. The layout lives only
  // inside this call, so a State taken afterwards shows what is left once it is gone.
  std::string Export(TGridExportFormat format, TGridExportMode mode, const char* name,
                     std::function<bool(int)> open = nullptr, bool expand = true) {
    TGridExportLayout layout(data, mode, expand, open);
    WriteGridExport(layout, format, dir + name);
    return dir + name;
  }
};

using TRows = std::vector<std::vector<std::string>>;

}  // namespace

// The angle brackets round the kinds prove that the column's display handler was used, in group
// rows as well as in cells. Crane, with its comma and quotes, must come back as one cell.
TEST(GridExport, CsvOfEveryGroupMode) {
  TExportFixture f;
  f.GroupTwice();
  const auto before = f.State();
  struct TCase {
    TGridExportMode Mode;
    TRows Rows;
  };
  const TCase cases[] = {
      {gemHeadings,
       {{"Item", "Count"}, {"Site : Leeds"}, {"Kind : <A>"}, {"Lift", "5"}, {"Kind : <B>"}, {"Hoist", "1"},
        {"Site : Zürich"}, {"Kind : <A>"}, {"Boiler", "2"}, {"Crane, \"big\"", "3"}}},
      {gemValues,
       {{"Item", "Count"}, {"Leeds"}, {"<A>"}, {"Lift", "5"}, {"<B>"}, {"Hoist", "1"},
        {"Zürich"}, {"<A>"}, {"Boiler", "2"}, {"Crane, \"big\"", "3"}}},
      // The grouped columns join the others, the innermost first; rows keep their order.
      {gemFlatten,
       {{"Item", "Count", "Kind", "Site"}, {"Lift", "5", "<A>", "Leeds"}, {"Hoist", "1", "<B>", "Leeds"},
        {"Boiler", "2", "<A>", "Zürich"}, {"Crane, \"big\"", "3", "<A>", "Zürich"}}},
  };
  for (const TCase& c : cases) {
    const std::string path = f.Export(gefCSV, c.Mode, "list.csv");
    EXPECT_EQ(ParseCsv(ReadFile(path)), c.Rows) << c.Mode;
    // Checked after each mode, since a change left by one would also alter the files of the next.
    EXPECT_TRUE(f.State() == before) << c.Mode;
  }
}

TEST(GridExport, ClosedGroupsAreWrittenClosedUnlessExpanded) {
  TExportFixture f;
  f.GroupTwice();
  // Only Leeds (the first site) is open on screen, and below it only its first kind.
  int leeds = f.data.Node(0).ChildBegin;
  // Node numbers are looked up after grouping, because they refer to the grouped tree.
  int leedsA = f.data.Node(leeds).ChildBegin;
  auto open = [&](int node) { return node == leeds || node == leedsA; };
  // With expand false the predicate decides. A closed group still gets its own row but nothing
  // below it: kind <B> appears without Hoist, and Zürich without its kind.
  const std::string closed = f.Export(gefCSV, gemValues, "closed.csv", open, false);
  EXPECT_EQ(ParseCsv(ReadFile(closed)), (TRows{{"Item", "Count"}, {"Leeds"}, {"<A>"}, {"Lift", "5"}, {"<B>"}, {"Zürich"}}));
  // With expand true the same predicate no longer matters. Ten rows are the header, two sites,
  // three kinds and four items.
  const std::string expanded = f.Export(gefCSV, gemValues, "open.csv", open, true);
  EXPECT_EQ(ParseCsv(ReadFile(expanded)).size(), 10u);
}

// Grouped by site only, so Kind stays an ordinary column.
TEST(GridExport, XlsxSheetHasOutlineLevelsAndNumbers) {
  TExportFixture f;
  f.data.SetVisible(*f.site, false);
  f.data.SetGroupIndex(*f.site, 0);
  const std::string path = f.Export(gefXLSX, gemHeadings, "list.xlsx");
  const auto rows = ReadSheet(path, f.dir + "sheet.xml");
  // One header, two group rows and four items. It has to hold before the rows are indexed below.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].Cells, (std::vector<std::string>{"Item", "Count", "Kind"}));
  EXPECT_EQ(rows[1].Cells, (std::vector<std::string>{"Site : Leeds"}));
  EXPECT_EQ(rows[1].Level, 0);
  EXPECT_EQ(rows[2].Cells, (std::vector<std::string>{"Hoist", "1", "<B>"}));
  EXPECT_EQ(rows[2].Level, 1);
  EXPECT_EQ(rows[4].Cells, (std::vector<std::string>{"Site : Zürich"}));
  EXPECT_EQ(rows[6].Cells, (std::vector<std::string>{"Crane, \"big\"", "3", "<A>"}));
  EXPECT_EQ(rows[6].Level, 1);
}

TEST(GridExport, XmlAndHtmlReadBack) {
  TExportFixture f;
  f.data.SetVisible(*f.site, false);
  f.data.SetGroupIndex(*f.site, 0);
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_file(f.Export(gefXML, gemHeadings, "list.xml").c_str()));
  pugi::xml_node grid = xml.child("Grid");
  EXPECT_STREQ(grid.child("Columns").first_child().child_value(), "Item");
  std::vector<std::string> texts;
  for (pugi::xml_node n : grid.children()) {
    // A group row holds its text directly, a data row in its cells, of which the first is the
    // item.
    if (std::string(n.name()) == "GroupRow") texts.push_back(n.child_value());
    if (std::string(n.name()) == "Row") texts.push_back(n.first_child().child_value());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Site : Leeds", "Hoist", "Lift", "Site : Zürich", "Boiler", "Crane, \"big\""}));

  // The HTML is ASCII, the accented letter a numeric reference that a reader turns back.
  const std::string path = f.Export(gefHTML, gemHeadings, "list.html");
  const std::string raw = ReadFile(path);
  // The cast matters: where char is signed, a byte such as 0xC3 is negative and would pass a plain
  // comparison.
  for (char ch : raw) ASSERT_LT(static_cast<unsigned char>(ch), 0x80u);
  EXPECT_NE(raw.find("Z&#252;rich"), std::string::npos);
  pugi::xml_document html;
  // An XML parser reads the page, so this also requires it to be well formed.
  ASSERT_TRUE(html.load_string(raw.c_str()));
  std::vector<std::string> cells;
  // The first cell of a row is the group text or the item, which gives the same list as the XML
  // above.
  for (pugi::xpath_node td : html.select_nodes("//tbody/tr/td[1]")) cells.push_back(td.node().child_value());
  EXPECT_EQ(cells, (std::vector<std::string>{"Site : Leeds", "Hoist", "Lift", "Site : Zürich", "Boiler", "Crane, \"big\""}));
  EXPECT_STREQ(html.select_node("//thead/tr/th[3]").node().child_value(), "Kind");
}

TEST(GridExport, AFailedExportLeavesTheGridAsItWas) {
  TExportFixture f;
  f.GroupTwice();
  const auto before = f.State();
  // A fresh layout for each format is destroyed at the end of its pass, after the exception was
  // caught. The state is compared once all four are gone.
  for (TGridExportFormat format : {gefCSV, gefHTML, gefXML, gefXLSX}) {
    TGridExportLayout layout(f.data, gemFlatten, false, nullptr);
    EXPECT_THROW(WriteGridExport(layout, format, f.dir + "no-such-folder/list.out"), EGridExportError) << format;
  }
  EXPECT_TRUE(f.State() == before);
  // The writers must not create a folder to make a path work.
  EXPECT_FALSE(std::filesystem::exists(f.dir + "no-such-folder"));
}

TEST(GridExport, ColumnStateIsSavedAndPutBack) {
  TExportFixture f;
  f.GroupTwice();
  const auto before = f.State();
  {
    // While saved exists the column points to it through ExportInfo, which is how
    // ExportGetDisplayText can find the stored handler.
    TExportColInfo saved(f.data, *f.kind);
    EXPECT_EQ(f.kind->ColumnInfo()->ExportInfo, &saved);
    EXPECT_EQ(saved.ToJson()["GroupIndex"], 1);
    // The export's display text goes through the handler the column had.
    f.kind->OnGetDisplayText = nullptr;
    std::string text;
    // The text starts empty and the column's own handler was just cleared, so the brackets can
    // only come from the stored one.
    ExportGetDisplayText(f.data, *f.kind, 0, text);
    EXPECT_EQ(text, "<A>");
    // Ungroups, shows and moves the column, so that grouping, visibility and position all have
    // something to restore.
    f.data.SetGroupIndex(*f.kind, -1);
    f.data.SetVisible(*f.kind, true);
    f.data.SetPosition(*f.kind, 0);
    saved.Reset();
  }
  // Compared after the block because HasExportInfo must be false again, and saved has to be gone
  // for that.
  EXPECT_TRUE(f.State() == before);
}

TEST(GridExport, NamesAndExtensions) {
  // Colon and slash each become a space, so the colon and the space after it leave two.
  EXPECT_EQ(MakeFileNameSafe("Overdue: A/B"), "Overdue  A B");
  EXPECT_EQ(MakeFileNameSafe("a<b>c\"d\\e|f?*"), "a b c d e f?*");
  // Line breaks vanish without a space in their place, while a tab or another control character
  // becomes one.
  EXPECT_EQ(MakeFileNameSafe("two\r\nlines\ttab\x01"), "twolines tab ");
  // Case is ignored, but the name must end in a known extension after a dot: csv alone does not
  // count, nor does an earlier .csv.
  for (const char* name : {"report.xlsx", "report.CSV", "a.Pdf", "b.html", "c.XML"}) EXPECT_TRUE(HasExportExtension(name)) << name;
  for (const char* name : {"report", "report.xls", "report.htm", "csv", "report.csv.bak"})
    EXPECT_FALSE(HasExportExtension(name)) << name;
}

// The byte order mark selects the encoding and is dropped; without one the bytes are read as
// UTF-8. The last case is a surrogate pair, D83D DE00, which must become one reference, 128512,
// and not two. The UTF-16 strings need explicit lengths because they contain zero bytes.
TEST(GridExport, ConvertFileToAsciiKeepsAccentsAsReferences) {
  const std::string dir = TestSupport::NewTempDir("ascii") + "/";
  struct TCase {
    std::string Bytes, Ascii;
  };
  const TCase cases[] = {
      {"caf\xC3\xA9 <b>", "caf&#233; <b>"},
      {"\xEF\xBB\xBF" "\xE2\x82\xAC 5", "&#8364; 5"},
      {std::string("\xFF\xFE" "A\0\xE9\0", 6), "A&#233;"},
      {std::string("\xFE\xFF\0A\xD8\x3D\xDE\x00", 8), "A&#128512;"},
  };
  for (const TCase& c : cases) {
    const std::string path = dir + "f.html";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is converted in place.
    std::ofstream(path, std::ios::binary) << c.Bytes;
    ConvertFileToAscii(path);
    EXPECT_EQ(ReadFile(path), c.Ascii);
  }
  EXPECT_THROW(ConvertFileToAscii(dir + "missing.html"), EGridExportError);
}
