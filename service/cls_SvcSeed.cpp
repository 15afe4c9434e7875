/*
 * Fills a database with a repeatable set of demo data inside one transaction: settings first, then
 * clients, policies, sites, users, assets, reports and their defects, comments and documents. Rows
 * are written parents first, because children need the ids that come back. Choices come from a
 * seeded generator, so adding or moving a draw changes the data that follows it, while passwords
 * come from elsewhere and differ on each run. Reports stay in memory until the alert lists have
 * been topped up, then are sorted by inspection date and numbered. The last helpers read the
 * finished rows back with SQL, so they must run after the inserts.
 */
#include "cls_SvcSeed.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "cls_SearchCriteriaList.h"
#include "cls_SvcCrypto.h"
#include "cls_SvcDates.h"
#include "cls_SvcUsers.h"

namespace SvcSeed {

namespace {

using SvcDates::TDate;
using std::chrono::days;

// A small generator of our own (splitmix64): the same seed gives the same data everywhere.
class TRng {
 public:
  // The seed is the whole state; zero is as good as any other, because Next() adds a constant
  // before it mixes.
  explicit TRng(uint64_t seed) : fState(seed) {}
  // The unsigned arithmetic wraps at 64 bits by design. The added constant is odd, so the state
  // visits all 2^64 values before it repeats.
  uint64_t Next() {
    uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Both ends are included: Range(0, 99) takes the remainder by 100 and gives 0 to 99. hi must not
  // be below lo, as hi = lo - 1 would divide by zero. One draw is used even when lo equals hi.
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  // Chance(12) is true for the values 0 to 11, so 12 times in 100. It uses up one draw whatever
  // the outcome.
  bool Chance(int percent) { return Range(0, 99) < percent; }
  // The list must not be empty, since Range(0, -1) would divide by zero. The result refers to an
  // element inside the list, so it lasts only as long as the list does.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Range(0, static_cast<int>(items.size()) - 1))];
  }
  // Makes a version 4 style GUID of 36 characters in upper case from two draws, which give 128
  // bits or 32 hex digits.
  std::string Guid() {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    const uint64_t a = Next(), b = Next();
    for (int i = 0; i < 32; ++i) {
      const uint64_t word = i < 16 ? a : b;
      // Digits are taken from the low end of each word: digit 0 is the lowest four bits of a, and
      // digit 16 the lowest four bits of b.
      int nibble = static_cast<int>((word >> ((i % 16) * 4)) & 15);
      // Digit 12 is the version and is fixed at 4. Digit 16 carries the variant in its top two
      // bits, so it becomes 8, 9, A or B: a drawn 13 keeps its low bits 01 and turns into 9.
      if (i == 12) nibble = 4;
      if (i == 16) nibble = 8 | (nibble & 3);
      // Hyphens before digits 8, 12, 16 and 20 give the usual 8-4-4-4-12 grouping.
      if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
      out += hex[nibble];
    }
    return out;
  }

 private:
  // Each draw moves this on, so one extra call anywhere shifts every later value from the same
  // generator. Additions that must leave existing data alone need a generator of their own.
  uint64_t fState;
};

// Intervals are in months. A WorkingMonths of 0 means that reports of this type get no working
// examination date.
struct TReportType {
  int Type;
  const char* Title;
  int ThoroughMonths;
  int WorkingMonths;
  const char* Orientation;
};

// Type must equal the position plus one, because Seed looks entries up as kReportTypes[Type - 1].
// Insert new types at the end and number them on.
const std::vector<TReportType> kReportTypes = {
    {1, "Lifting Equipment Thorough Examination", 12, 6, "Portrait"},
    {2, "Pressure System Examination", 24, 12, "Portrait"},
    {3, "Local Exhaust Ventilation Test", 14, 0, "Portrait"},
    {4, "Power Press Thorough Examination", 12, 6, "Portrait"},
    {5, "Lift Thorough Examination", 6, 0, "Portrait"},
    {6, "Electrical Installation Inspection", 24, 0, "Landscape"},
};

// Type selects the report type and also the makers and defects, so it must be a key in both maps.
// Loads needs at least one entry because one is always picked; kinds without a load hold a single
// empty text, which is then left out of the description.
struct TAssetKind {
  int Type;
  const char* Description;
  std::vector<const char*> Loads;
  int Months;  // 0: the type's interval
};

// Each entry is equally likely, so the mix of assets follows the number of rows per type: 7 of the
// 20 kinds are type 1, which makes up about 35 percent of assets.
const std::vector<TAssetKind> kKinds = {
    {1, "Overhead Travelling Crane", {"2t", "5t", "10t"}, 0},
    {1, "Chain Block", {"500kg", "1t", "2t"}, 0},
    {1, "Counterbalance Forklift Truck", {"1.8t", "2.5t", "3t"}, 0},
    {1, "Mobile Elevating Work Platform", {"230kg", "300kg"}, 6},
    {1, "Vehicle Tail Lift", {"500kg", "750kg"}, 6},
    {1, "Wall Mounted Jib Crane", {"250kg", "500kg"}, 0},
    {1, "Lifting Beam", {"3t", "5t"}, 0},
    {2, "Air Receiver", {"270 litre", "500 litre", "1000 litre"}, 0},
    {2, "Steam Boiler", {"1500 kg/h", "3000 kg/h"}, 14},
    {2, "Steam Autoclave", {"300 litre"}, 14},
    {2, "Calorifier", {"800 litre"}, 0},
    {3, "Spray Booth Extraction", {""}, 0},
    {3, "Welding Fume Extraction", {""}, 0},
    {3, "Dust Extraction Unit", {""}, 0},
    {4, "Mechanical Power Press", {"60t", "100t"}, 0},
    {4, "Hydraulic Press Brake", {"80t", "135t"}, 0},
    {5, "Passenger Lift", {"8 persons", "13 persons"}, 0},
    {5, "Goods Lift", {"1000kg", "2000kg"}, 0},
    {6, "Main Distribution Board", {""}, 0},
    {6, "Sub Distribution Board", {""}, 0},
};

// Keyed by report type and read with at(), which throws for a missing key. A new type in kKinds
// therefore needs a list here and in kDefects.
const std::map<int, std::vector<const char*>> kMakers = {
    {1, {"Demag", "Konecranes", "Yale", "Linde", "Genie", "Street Crane"}},
    {2, {"Atlas Copco", "Fulton", "Cochran", "Hamworthy"}},
    {3, {"Nederman", "Donaldson", "Filtermist"}},
    {4, {"Bruderer", "Trumpf", "Amada"}},
    {5, {"Otis", "Kone", "Stannah", "Schindler"}},
    {6, {"Schneider", "Hager", "Eaton"}},
};

struct TDefectText {
  const char* Defect;
  const char* Action;
};

// Defect and action are kept as pairs so that one pick gives a remedy that fits the fault.
const std::map<int, std::vector<TDefectText>> kDefects = {
    {1,
     {{"Hoist rope shows broken wires at the drum anchorage.", "Replace the hoist rope."},
      {"Hook safety catch damaged.", "Renew the safety catch."},
      {"Load chain worn beyond limits at the load wheel.", "Replace the load chain."},
      {"Mast chains require adjustment.", "Adjust the mast chains equally."},
      {"Emergency stop inoperative at the pendant.", "Repair the emergency stop circuit."},
      {"Slew ring bolts loose.", "Tighten the slew ring bolts to the maker's torque."},
      {"Safe working load marking illegible.", "Re-mark the safe working load."}}},
    {2,
     {{"Safety valve set pressure not verified.", "Test and certify the safety valve."},
      {"Corrosion on the receiver shell near the drain.", "Clean, assess wall thickness and repaint."},
      {"Pressure gauge has no maximum working pressure mark.", "Mark the gauge at the safe operating limit."},
      {"Low water alarm slow to respond.", "Service the level controls."}}},
    {3,
     {{"Face velocity below design at the booth.", "Clean the filters and rebalance the system."},
      {"Flexible ducting split at the arm joint.", "Replace the flexible ducting."},
      {"Airflow indicator not fitted.", "Fit an airflow indicator."}}},
    {4,
     {{"Interlock guard switch can be defeated.", "Fit a coded interlock switch."},
      {"Light curtain stopping time exceeds the safe distance.", "Reposition the light curtain."},
      {"Clutch and brake wear beyond limits.", "Reline the clutch and brake."}}},
    {5,
     {{"Landing door locks out of adjustment.", "Adjust the landing door locks."},
      {"Car alarm not connected to a staffed point.", "Connect the alarm to a monitored line."},
      {"Suspension ropes show wear.", "Replace the suspension ropes."}}},
    {6,
     {{"Missing blanks in the distribution board.", "Fit the blanking plates."},
      {"RCD trip time outside limits.", "Replace the RCD."},
      {"Circuit chart not present.", "Provide an up-to-date circuit chart."}}},
};

// Prefix starts the firm's registration numbers, serial numbers and postcodes. Distinct prefixes
// let a reader tell at once whose asset a number belongs to.
struct TFirm {
  const char* Name;
  const char* Prefix;
  std::vector<const char*> Towns;
};

// The position counts: it plus one becomes the client_id, and the users' Firm and SeesFirms refer
// to it. Reordering the list would attach users to other firms.
const std::vector<TFirm> kFirms = {
    {"Harrowfield Engineering Ltd", "HF", {"Sheffield", "Rotherham", "Chesterfield"}},
    {"Calder Valley Foods plc", "CV", {"Halifax", "Huddersfield", "Brighouse"}},
    {"Northgate Logistics Ltd", "NG", {"Doncaster", "Wakefield", "Goole"}},
    {"Pennine Aggregates Ltd", "PA", {"Skipton", "Settle", "Grassington"}},
    {"Severn Marine Services Ltd", "SM", {"Gloucester", "Sharpness", "Tewkesbury"}},
};

const std::vector<const char*> kStreets = {"Riverside Way", "Canal Street", "Mill Lane",
                                           "Station Road", "Quarry Road", "Dock Road",
                                           "Enterprise Park", "Foundry Street", "Wharf Road"};
const std::vector<const char*> kSiteNames = {"Works", "Depot", "Plant", "Distribution Centre",
                                             "Quarry", "Yard"};
// A site takes up to four different names from a copy of this list, so it must keep at least four
// entries.
const std::vector<const char*> kLocations = {"Main Workshop", "Goods In", "Boiler House",
                                             "Loading Bay", "Plant Room", "Press Shop",
                                             "Paint Shop", "Warehouse", "Yard", "Maintenance Bay"};
const std::vector<const char*> kInspectors = {"J. Marsh", "R. Okafor", "S. Lindqvist", "D. Pryce",
                                              "M. Kowalski"};
const std::vector<const char*> kNotAvailable = {"Item in use at the time of the visit.",
                                                "Item not located on site.",
                                                "Item isolated for maintenance.",
                                                "No access to the area on the day."};
const std::vector<const char*> kComments = {"Repair booked with the maintenance contractor.",
                                            "Item withdrawn from service pending repair.",
                                            "Parts ordered; expected next week.",
                                            "Discussed with the site manager on the day.",
                                            "Defect rectified and signed off by maintenance.",
                                            "Please re-inspect on the next visit."};

// Remembers what the asset loop needs about an inserted site. Firm is an index into kFirms, while
// Id and Locations are row ids from the database.
struct TSite {
  int64_t Id;
  size_t Firm;
  std::string Policy;
  std::vector<int64_t> Locations;
};

// One report as drawn, held in memory because whether it is the asset's current one, and what the
// alert lists still need, is known only later.
struct TReport {
  std::string Guid;
  int Type;
  std::string Asset;
  int64_t Site;
  std::string Policy;
  TDate Inspection;
  // Zero to six days after the inspection, but not later than today.
  TDate Issued;
  // NextThorough is set for every report, also for an item that was not available, where it is one
  // month on. NextWorking stays empty when the type has no shorter working interval.
  std::optional<TDate> NextThorough, NextWorking;
  bool NotAvailable = false;
  std::string Reason;
  std::string Inspector;
  // Severity runs from 2 to 4, and the highest one becomes the report's defect level. RepairBy is
  // the inspection date itself for 4, some months later for 3, and empty for 2.
  struct TDefect {
    int Severity;
    TDefectText Text;
    std::optional<TDate> RepairBy;
    bool Completed;
  };
  std::vector<TDefect> Defects;
  // True only for the last report of an asset, so each asset has at most one current report.
  bool Current = false;
  // Drawn only for a current report whose thorough date has passed; it means the report was taken
  // off the overdue list.
  bool IgnoreOverdue = false;
};

// Returns text rather than a number so that leading zeros survive: the draws 0, 4, 2 give "042".
std::string Digits(TRng& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng.Range(0, 9));
  return s;
}

// The fixed part of a demo user. Seed adds the password, the hashing cost and the default
// settings, and turns SeesFirms into the policy numbers drawn for those firms.
struct TUserSpec {
  const char* EMail;
  const char* UserName;
  const char* FullName;
  int Firm;                   // index into kFirms; -1 for the operator's staff
  const char* Roles;
  bool Tembra;
  bool Shared;
  const char* SignOff;
  std::vector<int> SeesFirms;  // policies of these firms
  int SlackPeriod;
  bool PasswordDue = false;    // set 91 days ago, lasting 90: to be changed at the next logon
};

// SeedStartFilters finds the last two users by their e-mail addresses, written out there again. If
// an address changes in one place only, the update matches no row and that user starts without a
// filter.
const std::vector<TUserSpec> kUsers = {
    {"ann.baker@harrowfield.example", "abaker", "Ann Baker", 0, "", false, false, "", {0}, 0},
    {"carl.dunmore@harrowfield.example", "cdunmore", "Carl Dunmore", 0, "arUserAdmin,arUserComments",
     false, false, "1,2", {0}, 0},
    {"priya.shah@caldervalley.example", "pshah", "Priya Shah", 1,
     "arUserComments,arRemoveOverdue,arRemoveAction", false, false, "", {1}, 7},
    {"owen.hale@orvex.example", "ohale", "Owen Hale", -1, "arOrvexUser,arUserComments", false, false,
     "", {0, 2, 3}, 0},
    {"tess.brennan@tembra.example", "tbrennan", "Tess Brennan", -1, "", true, false, "", {}, 0},
    {"site.office@northgate.example", "northgate", "Northgate Site Office", 2, "", false, true, "", {2}, 0, true},
    // Two users whose sessions start with a data filter on (SeedStartFilters).
    {"dana.frost@harrowfield.example", "dfrost", "Dana Frost", 0, "", false, false, "", {0}, 0},
    {"eli.marsh@caldervalley.example", "emarsh", "Eli Marsh", 1, "", false, false, "", {1}, 0},
};

// The data filters two demo users' sessions start from: one in the older XML form (version 2,
// cranes of the lifting category), one in the JSON form the client writes (Halifax sites).
void SeedStartFilters(TSvcDatabase& db) {
  // Held as a std::string, not a plain literal, so that its pair in the loop below has the same
  // type as the one made from dump(); a braced list of pairs needs one common type.
  const std::string legacy =
      R"(<SearchItems ModuleCode="1" MatchType="All" Version="2"><SearchItem FieldName="assetDescription" )"
      R"(KavlinSearchType="KavlinSearchText" FilterType="Contains" Data1="Crane"/></SearchItems>)";
  TSearchCriteriaList criteria;
  TSearchCriteriaObj* c = criteria.NewSearchGroup()->NewCriteria();
  c->PrimaryField = "siteName";
  c->SearchType = KavlinSearchText;
  c->OperationType = sotContains;
  c->Criteria1 = TSearchValue::FromText("Halifax");
  // The report category is put in first, and the criteria are then saved into the same object, so
  // both end up in one stored text.
  TJson current = {{"ReportCategory", 0}};
  criteria.SaveToJsonObject(current);
  // An UPDATE, because the users must already exist: Seed calls this after they have been added.
  auto set = db.Prepare("UPDATE users SET start_filter_active = 1, start_filter_info = ? WHERE email = ?");
  for (const auto& [text, email] : {std::pair{legacy, "dana.frost@harrowfield.example"},
                                    std::pair{current.dump(), "eli.marsh@caldervalley.example"}}) {
    set.Reset();
    set.BindAll(text, email).Run();
  }
}

// Writes the report field catalogue, the default settings of each screen and the default grid
// layouts. It draws nothing at random, so changes here leave the generated data as it was.
void SeedConfiguration(TSvcDatabase& db) {
  // Sql is a column expression for use inside a query, so that query must define the table aliases
  // r, c, s, l and a. Binding is the name by which the grid layouts further down refer to a field.
  struct TField {
    const char *Title, *Type, *Binding, *Search, *Align, *Editor;
    bool Searchable;
    const char* Sql;
  };
  // The order here is the stored order. The defect summary has a constant instead of a column and
  // is not searchable, since a report may have many defects and no single column holds them.
  const std::vector<TField> fields = {
      {"Report No", "Integer", "reportId", "KavlinSearchNumeric", "taLeftJustify", "KavlinEditNumeric", true, "r.report_id"},
      {"Report Type", "Integer", "reportType", "KavlinSearchLookup", "taLeftJustify", "KavlinEditText", true, "r.report_type"},
      {"Report Date", "DateTime", "reportDate", "KavlinSearchDate", "taCenter", "KavlinEditDate", true, "r.report_date"},
      {"Inspection Date", "DateTime", "inspectionDate", "KavlinSearchDate", "taCenter", "KavlinEditDate", true, "r.inspection_date"},
      {"Next Thorough", "DateTime", "nextThoroughDate", "KavlinSearchDate", "taCenter", "KavlinEditDate", true, "r.next_thorough_date"},
      {"Next Exam", "DateTime", "nextWorkingDate", "KavlinSearchDate", "taCenter", "KavlinEditDate", true, "r.next_working_date"},
      {"Policy No", "Text", "policyNo", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "r.policy_no"},
      {"Client", "Text", "clientName", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "c.name"},
      {"Site", "Text", "locationId", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "s.site_code"},
      {"Works", "Text", "siteName", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "s.name"},
      {"Site Address", "Text", "siteAddress", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "s.address"},
      {"Location", "Text", "location", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "l.name"},
      {"Registration No", "Text", "registrationNo", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "a.registration_no"},
      {"Description", "Text", "assetDescription", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "a.description"},
      {"Plant / Block", "Text", "plantBlock", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "a.plant_block"},
      {"Unit / Block", "Text", "unitBlock", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "a.unit_block"},
      {"Manufacturer", "Text", "manufacturer", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "a.manufacturer"},
      {"Serial No", "Text", "serialNo", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "a.serial_no"},
      {"Safe Working Load", "Text", "safeWorkingLoad", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "a.safe_working_load"},
      {"Result", "Text", "result", "KavlinSearchPickList", "taLeftJustify", "KavlinEditPickList", true, "r.result"},
      {"Defect Level", "Integer", "defectLevel", "KavlinSearchDefectSeverity", "taLeftJustify", "KavlinEdiDefectSeverity", true, "r.defect_level"},
      {"Defects", "Memo", "defectSummary", "KavlinSearchText", "taLeftJustify", "KavlinEditMemo", false, "''"},
      {"Actions Complete", "Boolean", "actionsComplete", "KavlinSearchCheck", "taCenter", "KavlinEditCheck", true, "r.actions_complete"},
      {"Off Overdue List", "Boolean", "ignoreOverdue", "KavlinSearchCheck", "taCenter", "KavlinEditCheck", true, "r.ignore_overdue"},
      {"Asset Status", "Text", "assetStatus", "KavlinSearchPickList", "taLeftJustify", "KavlinEditPickList", true, "a.status"},
      {"Inspector", "Text", "inspector", "KavlinSearchText", "taLeftJustify", "KavlinEditText", true, "r.inspector"},
      {"Current Report", "Boolean", "isCurrent", "KavlinSearchCheck", "taCenter", "KavlinEditCheck", true, "r.is_current"},
      {"Report Guid", "Text", "reportGuid", "KavlinSearchGuid", "taLeftJustify", "KavlinEditText", false, "r.report_guid"},
  };
  auto field = db.Prepare(
      "INSERT INTO report_fields (seq, field_title, sql_data_type, json_binding, search_type, "
      "alignment, editor_type, searchable, column_sql) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Raised before each insert, so the numbering starts at 1 and has no gaps.
  int seq = 0;
  for (const auto& f : fields) {
    field.Reset();
    field.BindAll(++seq, f.Title, f.Type, f.Binding, f.Search, f.Align, f.Editor, f.Searchable, f.Sql).Run();
  }

  auto screen = db.Prepare("INSERT INTO screen_defaults (module, settings) VALUES (?, ?)");
  // Modules without settings still get a row holding an empty object, so each module listed here
  // has a stored default.
  const std::vector<std::pair<const char*, TJson>> screens = {
      {"today", {{"days", 6}}},
      {"alerts", {{"defectLevel", 2}}},
      {"calendar", TJson::object()},
      {"graphing", {{"includeThorough", true}, {"includeWorking", true}, {"includeHistorics", true}}},
      {"location", TJson::object()},
      {"history", TJson::object()},
      {"search", {{"currentReportsOnly", true}}},
  };
  for (const auto& [module, settings] : screens) {
    screen.Reset();
    screen.BindAll(module, settings.dump()).Run();
  }

  // Builds the stored form of a grid. groupFields is left out when there are no groups, while
  // listFields is always written. With {"reportType"} as groups, groupFields holds one entry with
  // that binding and an empty sort order.
  const auto layout = [](std::vector<const char*> groups, std::vector<const char*> list) {
    TJson out = TJson::object();
    const auto fill = [](const std::vector<const char*>& bindings) {
      TJson arr = TJson::array();
      for (const char* b : bindings) arr.push_back({{"jsonBinding", b}, {"sortOrder", ""}});
      return arr;
    };
    if (!groups.empty()) out["groupFields"] = fill(groups);
    out["listFields"] = fill(list);
    return out;
  };
  // These three lists are shared by several grids, so an edit shows up on more than one screen.
  // Each name should be a binding from the field list above, as nothing here checks it.
  const std::vector<const char*> common = {"reportId", "reportDate", "registrationNo", "assetDescription",
                                           "clientName", "location", "result"};
  const std::vector<const char*> due = {"reportId", "nextThoroughDate", "registrationNo",
                                        "assetDescription", "clientName", "location"};
  const std::vector<const char*> defects = {"reportId", "reportDate", "defectLevel", "registrationNo",
                                            "assetDescription", "location", "actionsComplete"};
  struct TGrid {
    const char *Module, *Key;
    TJson Layout;
  };
  // A grid is identified by module and key together: gridOverdue, gridActions and gridNotAvailable
  // occur under both alerts and location.
  const std::vector<TGrid> grids = {
      {"today", "gridToday", layout({"reportType"}, common)},
      {"alerts", "gridOverdue", layout({}, due)},
      {"alerts", "gridActions", layout({}, defects)},
      {"alerts", "gridNotAvailable", layout({}, common)},
      {"calendar", "gridMonth", layout({"reportType"}, common)},
      {"calendar", "gridDay", layout({}, common)},
      {"graphing", "gridReports", layout({}, due)},
      {"location", "gridOverdue", layout({}, due)},
      {"location", "gridActions", layout({}, defects)},
      {"location", "gridNotAvailable", layout({}, common)},
      {"history", "gridHistory", layout({}, {"reportId", "reportType", "inspectionDate", "result",
                                             "defectLevel", "nextThoroughDate", "inspector"})},
      {"search", "gridResults", layout({}, common)},
  };
  auto grid = db.Prepare("INSERT INTO grid_defaults (module, grid_key, layout) VALUES (?, ?, ?)");
  for (const auto& g : grids) {
    grid.Reset();
    grid.BindAll(g.Module, g.Key, g.Layout.dump()).Run();
  }
}

void SeedAppFiles(TSvcDatabase& db, TDate today) {
  // The client as it ships: release 0 offers nothing until a newer file is published.
  const std::string content;
  // The checksum and the size are taken from the same buffer, so they agree with each other. The
  // seed's own date, not the clock, is the release date.
  db.Prepare(
        "INSERT INTO app_files (filename, release_id, is_beta, title, version_string, release_date, "
        "details, file_checksum, file_size) VALUES (?, 0, 0, ?, ?, ?, ?, ?, ?)")
      .BindAll("OrvexReport", "Orvex Report", "1.0.0.1", SvcDates::Format(today),
               "<p>The release installed with the program.</p>",
               SvcCrypto::Md5HexUpper(content.data(), content.size()),
               static_cast<int64_t>(content.size()))
      .Run();
}

}  // namespace

std::string MinimalPdf(const std::vector<std::string>& lines) {
  // Sets 12 point type and 16 points between lines, and starts 72 points in from the left. Each T*
  // below moves down by that spacing.
  std::string text = "BT /F1 12 Tf 16 TL 72 770 Td";
  for (const auto& line : lines) {
    text += " (";
    for (char c : line) {
      // Parentheses delimit a PDF string and the backslash is its escape sign, so these three need
      // a backslash in front or the text would end early or change.
      if (c == '(' || c == ')' || c == '\\') text += '\\';
      // The check is made per byte, so a character outside ASCII gives one question mark for each
      // of its UTF-8 bytes, two for an accented Latin letter.
      text += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
    }
    text += ") Tj T*";
  }
  text += " ET";
  // An object's number is its position plus one, and references such as "5 0 R" are written out by
  // hand. Inserting an object in the middle means renumbering them. Length counts the text alone,
  // without the line break before endstream.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, since the table needs the byte where "1 0 obj" begins.
    // The header is 9 bytes long, so the first offset is 9.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list and carries generation 65535. Five objects give a count of 6.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[24];
    // Each entry must be exactly 20 bytes, which is why there is a space before the line break: 10
    // digits, space, 5 digits, space, n, space, newline. The buffer of 24 leaves room for the
    // closing zero.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    pdf += buf;
  }
  // Readers start from the end of the file: the number after startxref leads them to the table,
  // and Root leads from there to the catalogue.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Reports that need several pages: per firm the two latest current reports and one on the
// overdue list get a long list of observations that were dealt with, and a few more comments,
// so that the demo shows real multi-page reports. A generator of its own, so the rest of the
// data stays as it was drawn.
void SeedLongReports(TSvcDatabase& db, const TSeedOptions& options) {
  // The offsets 1, 15 and 16 from the main seed are each taken by one generator. Another
  // independent one needs an offset of its own, or it would repeat the same draws.
  TRng rng(options.RandomSeed + 15);
  static const std::vector<const char*> kParts = {"Guard",          "Fixing bolt",  "Warning label", "Cable",
                                                  "Hinge",          "Limit switch", "Hand rail",     "Gauge glass",
                                                  "Pipe bracket",   "Earth bond",   "Seal",          "Access cover"};
  static const std::vector<const char*> kFindings = {"shows light surface corrosion", "is slightly worn",
                                                     "was found loose and tightened", "is faded but legible",
                                                     "shows minor paint damage", "needs cleaning"};
  // A report can be both among the latest and overdue. Keeping each GUID once stops it from
  // getting two sets of observations; with at most three per firm, five firms give no more than 15
  // reports.
  std::vector<std::string> chosen;
  // Every statement passed in must use ?1 for today and ?2 for the client, because both are bound
  // in that order.
  auto pick = [&db, &chosen](const std::string& sql, const std::string& today, int64_t client) {
    auto st = db.Prepare(sql);
    st.BindAll(today, client);
    while (st.Step())
      if (std::find(chosen.begin(), chosen.end(), st.Text(0)) == chosen.end()) chosen.push_back(st.Text(0));
  };
  const std::string today = SvcDates::Format(options.Today);
  auto clients = db.Prepare("SELECT client_id FROM clients ORDER BY client_id");
  std::vector<int64_t> ids;
  while (clients.Step()) ids.push_back(clients.Int(0));
  for (int64_t client : ids) {
    // Joined into the middle of two statements, so the spaces at both ends are needed to keep the
    // SQL words apart.
    const std::string firm = " AND r.policy_no IN (SELECT policy_no FROM policies WHERE client_id = ?2) ";
    // The report number settles ties between reports of the same date, so the same data always
    // leads to the same choice.
    pick("SELECT r.report_guid FROM reports r WHERE r.is_current = 1 AND r.not_available = 0 AND r.report_date <= ?1" +
             firm + "ORDER BY r.report_date DESC, r.report_id DESC LIMIT 2",
         today, client);
    pick("SELECT r.report_guid FROM reports r WHERE r.is_current = 1 AND r.not_available = 0 AND r.ignore_overdue = 0 "
         "AND r.next_thorough_date < ?1" + firm + "ORDER BY r.report_id LIMIT 1",
         today, client);
  }
  std::vector<std::pair<int64_t, std::string>> commenters;
  // Applies the same rule as Seed's own list of commenters. The fixed order matters, because a
  // random pick by position would otherwise reach different users.
  auto users = db.Prepare(
      "SELECT user_id, full_name FROM users WHERE instr(roles, 'arUserComments') > 0 OR tembra_user = 1 "
      "ORDER BY user_id");
  while (users.Step()) commenters.emplace_back(users.Int(0), users.Text(1));

  // An aggregate returns a row even when nothing matches, here with 0. A report with three defects
  // continues at 4 and one with none starts at 1.
  auto next = db.Prepare("SELECT coalesce(max(seq), 0) FROM report_defects WHERE report_guid = ?");
  // Stored as completed and without a repair date, so these observations lengthen the report
  // without adding outstanding work.
  auto defect = db.Prepare(
      "INSERT INTO report_defects (report_guid, seq, severity, defect, action_required, repair_by, completed) "
      "VALUES (?, ?, 2, ?, ?, NULL, 1)");
  // Run after the new defects are in, since it looks at the stored rows. The level rises to at
  // least 2 but never drops, and actions_complete stays 0 while an earlier defect is still open.
  auto report = db.Prepare(
      "UPDATE reports SET defect_level = max(defect_level, 2), "
      "result = CASE result WHEN 'Satisfactory' THEN 'Defects Found' ELSE result END, "
      "actions_complete = NOT EXISTS (SELECT 1 FROM report_defects d WHERE d.report_guid = reports.report_guid "
      "AND d.completed = 0) WHERE report_guid = ?");
  auto issued = db.Prepare("SELECT report_date FROM reports WHERE report_guid = ?");
  auto comment = db.Prepare(
      "INSERT INTO report_comments (comment_guid, report_guid, comment_date, user_id, comment_by, comment) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  for (const std::string& guid : chosen) {
    next.Reset();
    next.BindAll(guid);
    int64_t seq = next.Step() ? next.Int(0) : 0;
    const int count = rng.Range(40, 60);
    for (int i = 0; i < count; ++i) {
      const std::string part = rng.Pick(kParts);
      defect.Reset();
      // The running number makes each observation different, even when the same part and finding
      // are drawn again.
      defect.BindAll(guid, ++seq, part + " " + std::to_string(i + 1) + " " + rng.Pick(kFindings),
                     std::string("No action needed; to be seen again at the next examination."))
          .Run();
    }
    report.Reset();
    report.BindAll(guid).Run();
    if (commenters.empty()) continue;
    issued.Reset();
    issued.BindAll(guid);
    // Comments are dated from the day the report was issued. If that date is missing or cannot be
    // read, today is used instead.
    const TDate from = issued.Step() ? SvcDates::Parse(issued.Text(0)).value_or(options.Today) : options.Today;
    for (int c = 0; c < 3; ++c) {
      const auto& [userId, name] = rng.Pick(commenters);
      // The three comments fall 0, 2 and 4 days after issue but not after today. A report issued
      // yesterday gets one yesterday and two today.
      const TDate on = std::min(options.Today, from + days(c * 2));
      comment.Reset();
      // The time is given in seconds since midnight, here between 08:00 and 18:00.
      comment.BindAll(rng.Guid(), guid, SvcDates::FormatDateTime(on, rng.Range(8 * 3600, 18 * 3600)), userId, name,
                      std::string(rng.Pick(kComments)))
          .Run();
    }
  }
}

// The asset history's demo: the asset of each firm with the most reports gets two stored PDFs
// and a link to a folder that every Debian machine has, so a new user finds both kinds of
// document to open.
void SeedHistoryDocuments(TSvcDatabase& db, uint64_t randomSeed) {
  TRng rng(randomSeed + 16);
  // The join to reports leaves out assets that have none. Within a client the asset with the most
  // reports comes first and the registration number settles ties, so the first row of each client
  // is the one wanted.
  auto pick = db.Prepare(
      "SELECT a.asset_guid, a.registration_no, a.description, p.client_id FROM assets a "
      "JOIN sites s ON s.site_id = a.site_id JOIN policies p ON p.policy_no = s.policy_no "
      "JOIN reports r ON r.asset_guid = a.asset_guid GROUP BY a.asset_guid "
      "ORDER BY p.client_id, COUNT(*) DESC, a.registration_no");
  struct TPick {
    std::string Guid, RegNo, Description;
  };
  std::vector<TPick> picks;
  // Client ids start at 1, so -1 matches none of them and the first row is always taken.
  int64_t lastClient = -1;
  while (pick.Step()) {
    if (pick.Int(3) == lastClient) continue;
    lastClient = pick.Int(3);
    picks.push_back({pick.Text(0), pick.Text(1), pick.Text(2)});
  }
  auto document = db.Prepare(
      "INSERT INTO asset_documents (doc_guid, asset_guid, description, file_unc, is_link, file_size, "
      "content, uploaded_by, uploaded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const auto& a : picks) {
    // Kept in a variable because the blob passed below is only a pointer and a length: the bytes
    // must stay in place until the statement has run.
    const std::string pdf = MinimalPdf({"Thorough Examination Procedure", a.RegNo + " " + a.Description,
                                        "1. Isolate the equipment and display the notice.",
                                        "2. Examine every load-bearing part and record defects.",
                                        "3. Test the safety devices before return to service."});
    document.Reset();
    document.BindAll(rng.Guid(), a.Guid, "Thorough Examination Procedure", "Procedure-" + a.RegNo + ".pdf", false,
                     static_cast<int64_t>(pdf.size()), TSqlBlob{pdf.data(), pdf.size()}, TSqlNull{},
                     "2026-01-12T09:30:00")
        .Run();
    const std::string certificate = MinimalPdf({"Load Test Certificate", a.RegNo + " " + a.Description,
                                                "Proof load applied and held for ten minutes: no deformation."});
    document.Reset();
    document.BindAll(rng.Guid(), a.Guid, "Load Test Certificate", "Load test " + a.RegNo + ".pdf", false,
                     static_cast<int64_t>(certificate.size()), TSqlBlob{certificate.data(), certificate.size()},
                     TSqlNull{}, "2026-02-03T14:05:00")
        .Run();
    // A link stores no content and a size of 0; its path stands where the stored documents have a
    // file name.
    document.Reset();
    document.BindAll(rng.Guid(), a.Guid, "Equipment manuals (shared folder)", "/usr/share/doc", true, int64_t{0},
                     TSqlNull{}, TSqlNull{}, "2026-02-03T14:10:00")
        .Run();
  }
}

// Uses plain inserts with fixed client ids and report numbers and does not look for rows that are
// already there, so it is meant for a database that has not been seeded. The returned list holds
// the passwords in clear text, which the caller cannot get back later from the stored hashes.
std::vector<TSeedUser> Seed(TSvcDatabase& db, const TSeedOptions& options) {
  TRng rng(options.RandomSeed);
  const TDate today = options.Today;
  // The history covers the two years before the given day, so the same seed with another day gives
  // other dates.
  const TDate start = SvcDates::AddMonths(today, -24);
  // Read from the clock, unlike the dates above, because a password's age has to be right at the
  // moment of a real logon.
  const int64_t now = SvcDates::NowUnix();
  // Everything below belongs to this transaction and is kept only once Commit() is reached at the
  // end.
  TSvcDatabase::TTransaction tx(db);

  db.Prepare("INSERT INTO meta (key, value) VALUES ('seed_today', ?)").BindAll(SvcDates::Format(today)).Run();
  auto reportType = db.Prepare(
      "INSERT INTO report_types (report_type, title, thorough_months, working_months) VALUES (?, ?, ?, ?)");
  for (const auto& t : kReportTypes) {
    reportType.Reset();
    reportType.BindAll(t.Type, t.Title, t.ThoroughMonths, t.WorkingMonths).Run();
  }
  SeedConfiguration(db);
  SeedAppFiles(db, today);

  // Firms, policies, sites, locations.
  std::vector<std::vector<std::string>> firmPolicies(kFirms.size());
  std::vector<TSite> sites;
  auto client = db.Prepare("INSERT INTO clients (client_id, name) VALUES (?, ?)");
  auto policy = db.Prepare("INSERT INTO policies (policy_no, client_id, description) VALUES (?, ?, ?)");
  auto site = db.Prepare("INSERT INTO sites (policy_no, site_code, name, address) VALUES (?, ?, ?, ?)");
  auto location = db.Prepare("INSERT INTO locations (site_id, name) VALUES (?, ?)");
  for (size_t f = 0; f < kFirms.size(); ++f) {
    const TFirm& firm = kFirms[f];
    client.Reset();
    client.BindAll(static_cast<int64_t>(f + 1), firm.Name).Run();
    const int policyCount = rng.Range(2, 3);
    for (int p = 0; p < policyCount; ++p) {
      // The parts cannot overlap, so numbers never collide: the second firm's third policy with a
      // draw of 37 gives 1000000 + 100000 + 2000 + 37, or "OR1102037".
      const std::string policyNo = "OR" + std::to_string(1000000 + static_cast<int>(f) * 100000 + p * 1000 + rng.Range(0, 999));
      firmPolicies[f].push_back(policyNo);
      policy.Reset();
      policy.BindAll(policyNo, static_cast<int64_t>(f + 1),
                     std::string(p == 0 ? "Engineering inspection" : "Engineering inspection - additional sites"))
          .Run();
      const int siteCount = rng.Range(3, 5);
      for (int s = 0; s < siteCount; ++s) {
        const std::string town = rng.Pick(firm.Towns);
        char code[12];  // room for any int, which is what the compiler checks against
        // Counting restarts for each policy, so S01 occurs many times and identifies a site only
        // together with its policy number.
        std::snprintf(code, sizeof code, "S%02d", s + 1);
        const std::string address = std::to_string(rng.Range(1, 180)) + " " + rng.Pick(kStreets) + ", " +
                                    town + " " + firm.Prefix + std::to_string(rng.Range(1, 9)) + " " +
                                    std::to_string(rng.Range(1, 9)) + "AB";
        site.Reset();
        site.BindAll(policyNo, code, town + " " + rng.Pick(kSiteNames), address).Run();
        // The id must be read here, before the location inserts below replace the last inserted id
        // with their own.
        TSite st{db.LastInsertId(), f, policyNo, {}};
        // A fresh copy per site: each name used is erased from it, so one site never has two
        // locations with the same name, while other sites may reuse it.
        std::vector<const char*> names = kLocations;
        const int locCount = rng.Range(2, 4);
        for (int l = 0; l < locCount; ++l) {
          const size_t pick = static_cast<size_t>(rng.Range(0, static_cast<int>(names.size()) - 1));
          location.Reset();
          location.BindAll(st.Id, names[pick]).Run();
          names.erase(names.begin() + static_cast<long>(pick));
          st.Locations.push_back(db.LastInsertId());
        }
        sites.push_back(std::move(st));
      }
    }
  }

  // Users: each with a fresh random password, stored only as a hash.
  std::vector<TSeedUser> users;
  std::vector<std::pair<int64_t, std::string>> commenters;  // user id, full name
  for (const auto& plan : kUsers) {
    SvcUsers::TNewUser u;
    u.EMail = plan.EMail;
    u.UserName = plan.UserName;
    u.FullName = plan.FullName;
    // Firm indexes count from 0 and client ids from 1. For the operator's staff, with -1, the
    // client is left unset.
    if (plan.Firm >= 0) u.ClientId = plan.Firm + 1;
    u.Roles = plan.Roles;
    u.TembraUser = plan.Tembra;
    u.SharedAccount = plan.Shared;
    u.SignOffList = plan.SignOff;
    // Not drawn from rng, so two runs with the same seed give equal data but different passwords.
    u.Password = SvcCrypto::NewReadablePassword();
    u.KdfIterations = options.KdfIterations;
    u.AppConfig = SvcUsers::DefaultAppConfig();
    u.AppConfig["slackPeriod"] = plan.SlackPeriod;
    if (plan.PasswordDue) {
      // Set 91 days ago with a life of 90 days, the password fell due one day before now, so the
      // change is already pending.
      u.PasswordLifetimeDays = 90;
      u.PasswordSetAt = now - 91 * 86400;
      u.PasswordDue = *u.PasswordSetAt + 90 * 86400;
    }
    // Access is granted policy by policy, and the numbers were drawn above, so the firms must be
    // seeded before the users. An empty SeesFirms grants none here.
    for (int f : plan.SeesFirms)
      for (const auto& p : firmPolicies[static_cast<size_t>(f)]) u.Policies.push_back(p);
    const int64_t id = SvcUsers::AddUser(db, u, now);
    if (std::string(plan.Roles).find("arUserComments") != std::string::npos || plan.Tembra)
      commenters.emplace_back(id, plan.FullName);
    users.push_back({u.EMail, u.Password, u.FullName, u.Roles, u.TembraUser, plan.PasswordDue});
  }

  // Assets and their reports.
  auto asset = db.Prepare(
      "INSERT INTO assets (asset_guid, site_id, location_id, registration_no, description, plant_block, "
      "unit_block, manufacturer, serial_no, safe_working_load, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto document = db.Prepare(
      "INSERT INTO asset_documents (doc_guid, asset_guid, description, file_unc, is_link, file_size, "
      "content, uploaded_by, uploaded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // Filled for all assets before anything is written, because the alert list step below changes
  // some reports and the numbering needs them all in date order.
  std::vector<TReport> reports;
  int assetNo = 0;
  for (const auto& st : sites) {
    const std::string prefix = kFirms[st.Firm].Prefix;
    // Taken over all sites this comes to between 750 and 3000 assets: five firms, 2 or 3 policies
    // each, 3 to 5 sites per policy and 25 to 40 assets per site.
    const int assetCount = rng.Range(25, 40);
    for (int i = 0; i < assetCount; ++i) {
      const TAssetKind& kind = rng.Pick(kKinds);
      const std::string guid = rng.Guid();
      // The counter runs on across sites and firms, so its number alone is already unique; the
      // very first asset is HF-10001.
      const std::string regNo = prefix + "-" + std::to_string(10000 + ++assetNo);
      const std::string maker = rng.Pick(kMakers.at(kind.Type));
      const std::string load = rng.Pick(kind.Loads);
      const std::string plant = rng.Chance(60) ? "Block " + std::string(1, static_cast<char>('A' + rng.Range(0, 3))) : "";
      const std::string unit = rng.Chance(40) ? "Unit " + std::to_string(rng.Range(1, 12)) : "";
      const int64_t loc = rng.Pick(st.Locations);
      // A kind's own interval goes before the type's: a steam boiler is examined every 14 months
      // although its type says 24, while an air receiver keeps the 24.
      const int months = kind.Months ? kind.Months : kReportTypes[static_cast<size_t>(kind.Type - 1)].ThoroughMonths;
      const int workingMonths = kReportTypes[static_cast<size_t>(kind.Type - 1)].WorkingMonths;
      // About one asset in eight skips its latest examination, which is what fills the overdue
      // list naturally.
      const bool missesLast = rng.Chance(12);

      std::vector<TReport> own;
      // The first visit falls somewhere within one interval, so assets do not all start together.
      // The cap matters for 24 months: 720 days would come close to the full two years, while 700
      // leaves the first visit clearly before today.
      TDate date = start + days(rng.Range(0, std::min(months * 30, 700)));
      while (date < today) {
        TReport r;
        r.Guid = rng.Guid();
        r.Type = kind.Type;
        r.Asset = guid;
        r.Site = st.Id;
        r.Policy = st.Policy;
        r.Inspection = date;
        r.Issued = std::min(today, date + days(rng.Range(0, 6)));
        r.Inspector = rng.Pick(kInspectors);
        r.NotAvailable = rng.Chance(4);
        TDate next;
        // An item that could not be seen is tried again after one month. It gets a reason but no
        // defects and no working date.
        if (r.NotAvailable) {
          r.Reason = rng.Pick(kNotAvailable);
          next = SvcDates::AddMonths(date, 1);
          r.NextThorough = next;
        } else {
          // The next visit drifts up to ten days either side of the due date, as real visits do,
          // while the report itself states the exact due date.
          next = SvcDates::AddMonths(date, months) + days(rng.Range(-10, 10));
          r.NextThorough = SvcDates::AddMonths(date, months);
          // Only a working interval shorter than the thorough one gives a date. A boiler has 12
          // against 14 and gets one; a work platform has 6 against 6 and gets none.
          if (workingMonths && workingMonths < months) r.NextWorking = SvcDates::AddMonths(date, workingMonths);
          if (rng.Chance(30)) {
            const int count = rng.Range(1, 3);
            // Defects from more than 90 days ago are mostly dealt with, 85 in 100, against 30 in
            // 100 for newer ones.
            const bool old = (today - date).count() > 90;
            for (int d = 0; d < count; ++d) {
              const int roll = rng.Range(0, 99);
              // A roll of 0 to 14 gives severity 4, 15 to 49 gives 3 and the rest 2, so 15, 35 and
              // 50 percent.
              const int severity = roll < 15 ? 4 : roll < 50 ? 3 : 2;
              std::optional<TDate> repairBy;
              if (severity == 4) repairBy = date;
              if (severity == 3) repairBy = SvcDates::AddMonths(date, rng.Range(1, 3));
              r.Defects.push_back({severity, rng.Pick(kDefects.at(kind.Type)), repairBy,
                                   rng.Chance(old ? 85 : 30)});
            }
          }
        }
        // r is moved away here, so the lines below use the separate next instead of the report's
        // own dates.
        own.push_back(std::move(r));
        // Stops at a visit that would fall within the last 120 days. With next at 50 days ago, the
        // report just added remains the last one and its thorough date is about 50 days past.
        if (missesLast && next > today - days(120)) break;
        date = next;
      }
      if (!own.empty()) {
        // The loop adds reports in date order, so the last one is the newest.
        own.back().Current = true;
        const TReport& last = own.back();
        // The chance is drawn only when the report is overdue. Reordering these conditions would
        // use up more draws and change all later data.
        own.back().IgnoreOverdue = last.NextThorough && *last.NextThorough < today && rng.Chance(10);
      }

      // Stays empty unless the current report has an open defect of severity 4. With several of
      // them, each draws again and the last one decides.
      std::string status;
      if (!own.empty()) {
        for (const auto& d : own.back().Defects)
          if (d.Severity == 4 && !d.Completed) status = rng.Chance(50) ? "Under Repair" : "Out of Service";
      }
      asset.Reset();
      asset.BindAll(guid, st.Id, loc, regNo, kind.Description + (load.empty() ? "" : " " + load), plant,
                    unit, maker, prefix + Digits(rng, 6), load, status)
          .Run();

      if (rng.Chance(35)) {
        const int docCount = rng.Range(1, 2);
        for (int d = 0; d < docCount; ++d) {
          const TDate uploaded = start + days(rng.Range(0, 700));
          const std::string when = SvcDates::FormatDateTime(uploaded, rng.Range(8 * 3600, 17 * 3600));
          // The first document is a PDF stored in the database, and the second, if there is one,
          // only a link to a path. An asset with one document therefore always has the stored
          // kind.
          if (d == 0) {
            const std::string pdf = MinimalPdf({"Declaration of Conformity", regNo + " " + kind.Description,
                                                "Manufacturer: " + maker});
            document.Reset();
            document.BindAll(rng.Guid(), guid, "Declaration of Conformity", "DoC-" + regNo + ".pdf", false,
                             static_cast<int64_t>(pdf.size()), TSqlBlob{pdf.data(), pdf.size()}, TSqlNull{}, when)
                .Run();
          } else {
            document.Reset();
            document.BindAll(rng.Guid(), guid, "Manufacturer's manual",
                             "/srv/documents/" + regNo + "/manual.pdf", true, int64_t{0}, TSqlNull{},
                             TSqlNull{}, when)
                .Run();
          }
        }
      }
      for (auto& r : own) reports.push_back(std::move(r));
    }
  }

  // Every firm has current reports on each alert list, whatever the draw above gave: two
  // overdue, two with outstanding repairs, two not available. A generator of its own, so the
  // rest of the data stays as it was drawn.
  {
    TRng pick(options.RandomSeed + 1);
    std::map<int64_t, size_t> firmOfSite;
    for (const auto& st : sites) firmOfSite[st.Id] = st.Firm;
    for (size_t f = 0; f < kFirms.size(); ++f) {
      // These point into reports, which must not grow or be sorted while they are in use. Items
      // that are already not available are left out, so the places below go to reports that can
      // still change.
      std::vector<TReport*> current;
      for (auto& r : reports)
        if (r.Current && firmOfSite[r.Site] == f && !r.NotAvailable) current.push_back(&r);
      // Shuffles only as far as needed: each of the first six places swaps with itself or a later
      // one, so six different reports are chosen without bias toward the earliest.
      for (size_t i = 0; i + 1 < current.size() && i < 6; ++i) {
        const size_t j = i + static_cast<size_t>(pick.Range(0, static_cast<int>(current.size() - i) - 1));
        std::swap(current[i], current[j]);
      }
      for (size_t i = 0; i < current.size() && i < 6; ++i) {
        TReport& r = *current[i];
        if (i < 2) {
          // Placed 20 to 60 days in the past, with the removal mark cleared, since a report taken
          // off the list would not count as overdue.
          r.NextThorough = today - days(pick.Range(20, 60));
          r.NextWorking.reset();
          r.IgnoreOverdue = false;
        } else if (i < 4) {
          const auto& texts = kDefects.at(r.Type);
          // Added to any defects already drawn. It is not completed, so the report has outstanding
          // work even when all the others are done.
          r.Defects.push_back({3, texts[static_cast<size_t>(pick.Range(0, static_cast<int>(texts.size()) - 1))],
                               SvcDates::AddMonths(r.Inspection, 2), false});
        } else {
          // Brings the whole report into the state that the draw gives for an item not available:
          // a reason, no defects, a new try after one month and no working date.
          r.NotAvailable = true;
          r.Defects.clear();
          r.Reason = kNotAvailable[static_cast<size_t>(pick.Range(0, static_cast<int>(kNotAvailable.size()) - 1))];
          r.NextThorough = SvcDates::AddMonths(r.Inspection, 1);
          r.NextWorking.reset();
        }
      }
    }
  }

  // Report numbers follow the inspection dates.
  std::stable_sort(reports.begin(), reports.end(),
                   [](const TReport& a, const TReport& b) { return a.Inspection < b.Inspection; });
  auto report = db.Prepare(
      "INSERT INTO reports (report_guid, report_id, report_type, asset_guid, site_id, policy_no, "
      "inspection_date, report_date, next_thorough_date, next_working_date, result, not_available, "
      "not_available_reason, defect_level, is_current, inspector, orientation, ignore_overdue, "
      "actions_complete) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto defect = db.Prepare(
      "INSERT INTO report_defects (report_guid, seq, severity, defect, action_required, repair_by, "
      "completed) VALUES (?, ?, ?, ?, ?, ?, ?)");
  auto comment = db.Prepare(
      "INSERT INTO report_comments (comment_guid, report_guid, comment_date, user_id, comment_by, "
      "comment) VALUES (?, ?, ?, ?, ?, ?)");
  // Keeps a missing date missing instead of turning it into some text.
  const auto fmt = [](const std::optional<TDate>& d) {
    return d ? std::optional<std::string>(SvcDates::Format(*d)) : std::nullopt;
  };
  // Raised before use, so the first report is 100001. The sort above is stable, so reports of the
  // same day keep their order and their numbers repeat for the same seed.
  int64_t reportId = 100000;
  for (const auto& r : reports) {
    int level = 0;
    // Starts as false for a report without defects, so actions complete is set only where there
    // was something to do. One open defect among several makes it false again.
    bool allDone = !r.Defects.empty();
    for (const auto& d : r.Defects) {
      level = std::max(level, d.Severity);
      allDone = allDone && d.Completed;
    }
    const std::string result = r.NotAvailable ? "Not Available" : r.Defects.empty() ? "Satisfactory" : "Defects Found";
    report.Reset();
    report.BindAll(r.Guid, ++reportId, r.Type, r.Asset, r.Site, r.Policy, SvcDates::Format(r.Inspection),
                   SvcDates::Format(r.Issued), fmt(r.NextThorough), fmt(r.NextWorking), result, r.NotAvailable,
                   r.Reason, level, r.Current, r.Inspector, kReportTypes[static_cast<size_t>(r.Type - 1)].Orientation,
                   r.IgnoreOverdue, allDone)
        .Run();
    // Numbers start at 1 in each report, and SeedLongReports later continues from the highest one.
    int seq = 0;
    for (const auto& d : r.Defects) {
      defect.Reset();
      defect.BindAll(r.Guid, ++seq, d.Severity, d.Text.Defect, d.Text.Action, fmt(d.RepairBy), d.Completed).Run();
    }
    // Reports with defects attract comments far more often, 25 in 100 against 3. The check for
    // commenters comes first because a pick from an empty list is not possible.
    if (!commenters.empty() && rng.Chance(r.Defects.empty() ? 3 : 25)) {
      const int count = rng.Range(1, 2);
      for (int c = 0; c < count; ++c) {
        const auto& [userId, name] = rng.Pick(commenters);
        // Up to 20 days after issue, but held at today so that no comment lies in the future.
        const TDate on = std::min(today, r.Issued + days(rng.Range(0, 20)));
        comment.Reset();
        comment.BindAll(rng.Guid(), r.Guid, SvcDates::FormatDateTime(on, rng.Range(8 * 3600, 18 * 3600)),
                        userId, name, rng.Pick(kComments))
            .Run();
      }
    }
  }
  // These three work on stored rows: the filters need the users, the long reports need reports and
  // defects, and the documents go by each asset's number of reports.
  SeedStartFilters(db);
  SeedLongReports(db, options);
  SeedHistoryDocuments(db, options.RandomSeed);
  tx.Commit();
  return users;
}

// Passes the passwords on in clear text, so the result needs the same care as the passwords
// themselves. An empty list gives an empty array.
TJson UsersJson(const std::vector<TSeedUser>& users) {
  TJson out = TJson::array();
  for (const auto& u : users)
    out.push_back({{"eMailAddress", u.EMail},
                   {"password", u.Password},
                   {"fullName", u.FullName},
                   {"roles", u.Roles},
                   {"tembraUser", u.TembraUser},
                   {"passwordDue", u.PasswordDue}});
  return out;
}

}  // namespace SvcSeed
