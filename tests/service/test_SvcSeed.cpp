// The demo data: deterministic, anchored at "today", consistent, passwords only hashed.

#include <gtest/gtest.h>

#include "SvcTestData.h"
#include "cls_SvcCrypto.h"

namespace {

// All rows of a query as one text, for comparing two stores.
std::string Dump(TSvcDatabase& db, const char* sql, int columns) {
  // The caller passes the number of columns, which must match the query: with too few, differences
  // in the last columns go unnoticed. NULL is written as "<null>" to keep it apart from an empty
  // text, and the "|" after each value stops neighbouring values from running together.
  auto st = db.Prepare(sql);
  std::string out;
  while (st.Step()) {
    for (int c = 0; c < columns; ++c) out += (st.IsNull(c) ? "<null>" : st.Text(c)) + "|";
    out += "\n";
  }
  return out;
}

// Reads the first column of the first row without checking that there is one, so it is meant for
// count(*) queries, which give exactly one row.
int64_t Count(TSvcDatabase& db, const char* sql) {
  auto st = db.Prepare(sql);
  st.Step();
  return st.Int(0);
}

// Seeds a new database in a temporary directory of its own, so calls do not disturb each other or
// the shared seeded store. The day must be a valid date, because the parsed result is used
// unchecked. The low iteration count makes each password quick to hash. The users, with their
// plain passwords, are handed out only on request.
std::unique_ptr<TSvcDatabase> SeedAt(const char* today, std::vector<SvcSeed::TSeedUser>* users = nullptr) {
  auto db = TSvcDatabase::CreateNew(TestSupport::NewTempDir("seed") + "/s.db");
  SvcSeed::TSeedOptions options;
  options.Today = *SvcDates::Parse(today);
  options.KdfIterations = 1000;
  auto seeded = SvcSeed::Seed(*db, options);
  if (users) *users = seeded;
  return db;
}

TEST(SvcSeed, SameSeedAndDayGiveTheSameDataButNewPasswords) {
  std::vector<SvcSeed::TSeedUser> usersA;
  // One side is the store the tests share, the other is seeded here for the same day. Apart from
  // the passwords the two must agree.
  auto a = TSvcDatabase::OpenExisting(SvcTestData::Seeded().Db);
  auto b = SeedAt("2025-06-30", &usersA);
  // Each number is the column count that Dump needs. Document content is turned into hex so that
  // binary data can be compared as text. The users query names its columns in order to leave out
  // salts and hashes, which differ from one seeding to the next.
  const std::pair<const char*, int> queries[] = {
      {"SELECT * FROM clients ORDER BY client_id", 2},
      {"SELECT * FROM policies ORDER BY policy_no", 3},
      {"SELECT * FROM sites ORDER BY site_id", 5},
      {"SELECT * FROM locations ORDER BY location_id", 3},
      {"SELECT * FROM assets ORDER BY asset_guid", 11},
      {"SELECT * FROM reports ORDER BY report_id", 20},
      {"SELECT * FROM report_defects ORDER BY defect_id", 8},
      {"SELECT * FROM report_comments ORDER BY comment_guid", 6},
      {"SELECT doc_guid, asset_guid, description, file_unc, is_link, file_size, hex(content), uploaded_at "
       "FROM asset_documents ORDER BY doc_guid", 8},
      {"SELECT user_id, email, user_name, full_name, roles, tembra_user, app_config FROM users ORDER BY user_id", 7},
      {"SELECT * FROM user_policies ORDER BY user_id, policy_no", 3},
  };
  for (const auto& [sql, cols] : queries) EXPECT_EQ(Dump(*a, sql, cols), Dump(*b, sql, cols)) << sql;
  // Stops the test if the sizes differ, since the loop indexes both lists with the same i.
  ASSERT_EQ(usersA.size(), SvcTestData::Seeded().Users.size());
  for (size_t i = 0; i < usersA.size(); ++i) {
    EXPECT_EQ(usersA[i].EMail, SvcTestData::Seeded().Users[i].EMail);
    // Passwords must not follow from the seed and the day, or anyone repeating the seeding could
    // work them out.
    EXPECT_NE(usersA[i].Password, SvcTestData::Seeded().Users[i].Password);
  }
}

TEST(SvcSeed, DataSpanTheTwoYearsBeforeTodayAndHangTogether) {
  auto db = TSvcDatabase::OpenExisting(SvcTestData::Seeded().Db);
  auto& d = *db;
  const int64_t reports = Count(d, "SELECT count(*) FROM reports");
  EXPECT_GE(reports, 2000);
  EXPECT_LE(reports, 10000);
  // Dates are stored as year-month-day text, so comparing them as text also orders them in time.
  // The range is two years back from 2025-06-30, and a report may not be dated before its
  // inspection.
  EXPECT_EQ(Count(d, "SELECT count(*) FROM reports WHERE report_date > '2025-06-30' OR inspection_date < '2023-06-30' "
                     "OR report_date < inspection_date"), 0);
  EXPECT_GT(Count(d, "SELECT count(*) FROM reports WHERE report_date > '2025-06-23'"), 0);  // some in the last week
  EXPECT_EQ(Count(d, "SELECT count(DISTINCT report_type) FROM reports"), 6);
  EXPECT_EQ(Count(d, "SELECT count(DISTINCT client_id) FROM policies"), 5);
  // Every report belongs to its asset's site and policy, and each asset has one current report.
  EXPECT_EQ(Count(d, "SELECT count(*) FROM reports r JOIN assets a ON a.asset_guid = r.asset_guid "
                     "JOIN sites s ON s.site_id = a.site_id WHERE r.site_id <> s.site_id OR r.policy_no <> s.policy_no"), 0);
  // A sum other than 1 catches both an asset without a current report and one with several.
  EXPECT_EQ(Count(d, "SELECT count(*) FROM (SELECT asset_guid FROM reports GROUP BY asset_guid "
                     "HAVING sum(is_current) <> 1)"), 0);
  // The current report must also be the latest by inspection date; another one inspected on the
  // same day is allowed.
  EXPECT_EQ(Count(d, "SELECT count(*) FROM reports r WHERE is_current = 1 AND EXISTS (SELECT 1 FROM reports o "
                     "WHERE o.asset_guid = r.asset_guid AND o.inspection_date > r.inspection_date)"), 0);
  // Something for each alert list.
  EXPECT_GT(Count(d, "SELECT count(*) FROM reports WHERE is_current = 1 AND next_thorough_date < '2025-06-30'"), 0);
  EXPECT_GT(Count(d, "SELECT count(*) FROM reports WHERE is_current = 1 AND defect_level > 0 AND actions_complete = 0"), 0);
  EXPECT_GT(Count(d, "SELECT count(*) FROM reports WHERE not_available = 1"), 0);
  // A report's level is the highest severity among its defects, and coalesce makes it 0 for a
  // report that has none.
  EXPECT_EQ(Count(d, "SELECT count(*) FROM reports WHERE defect_level <> coalesce((SELECT max(severity) FROM "
                     "report_defects x WHERE x.report_guid = reports.report_guid), 0)"), 0);
  EXPECT_GT(Count(d, "SELECT count(*) FROM report_comments"), 0);
  // Stored documents are PDF files of their recorded size; links store nothing.
  EXPECT_GT(Count(d, "SELECT count(*) FROM asset_documents WHERE is_link = 0"), 0);
  EXPECT_GT(Count(d, "SELECT count(*) FROM asset_documents WHERE is_link = 1"), 0);
  // The CAST is needed because SQLite does not treat a BLOB and a TEXT as equal even when their
  // bytes agree. On a BLOB, length() counts bytes, which is what file_size records.
  EXPECT_EQ(Count(d, "SELECT count(*) FROM asset_documents WHERE is_link = 0 AND "
                     "(substr(content, 1, 5) <> CAST('%PDF-' AS BLOB) OR length(content) <> file_size)"), 0);
  EXPECT_EQ(Count(d, "SELECT count(*) FROM asset_documents WHERE is_link = 1 AND content IS NOT NULL"), 0);
}

TEST(SvcSeed, AnotherTodayMovesTheData) {
  // A day far from the shared store's shows that the dates follow the option: the range becomes
  // 2029-02-28 to 2031-02-28, with some reports in the last four weeks.
  auto db = SeedAt("2031-02-28");
  EXPECT_EQ(Count(*db, "SELECT count(*) FROM reports WHERE report_date > '2031-02-28' OR inspection_date < '2029-02-28'"), 0);
  EXPECT_GT(Count(*db, "SELECT count(*) FROM reports WHERE report_date > '2031-01-31'"), 0);
}

TEST(SvcSeed, PasswordsAreStoredOnlyAsSaltedHashes) {
  auto db = TSvcDatabase::OpenExisting(SvcTestData::Seeded().Db);
  for (const auto& u : SvcTestData::Seeded().Users) {
    auto st = db->Prepare("SELECT pw_salt, pw_hash, pw_iterations FROM users WHERE email = ?");
    st.BindAll(u.EMail);
    ASSERT_TRUE(st.Step()) << u.EMail;
    EXPECT_EQ(st.Blob(0).size(), 16u);
    // Hashes the plain password again with the stored salt and iteration count, as a logon has to,
    // and expects the stored bytes.
    EXPECT_EQ(st.Blob(1), SvcCrypto::Pbkdf2(u.Password, st.Blob(0), static_cast<int>(st.Int(2))));
    EXPECT_EQ(u.Password.size(), 19u);
    // instr gives 0 when the text does not occur, so a count of 0 means the plain password appears
    // neither in a hash nor in a user's configuration.
    auto plain = db->Prepare("SELECT count(*) FROM users WHERE instr(CAST(pw_hash AS TEXT), ?) OR instr(app_config, ?)");
    plain.BindAll(u.Password, u.Password);
    plain.Step();
    EXPECT_EQ(plain.Int(0), 0);
  }
}

TEST(SvcSeed, OneUsersPasswordIsDueAndNoOneElses) {
  auto db = TSvcDatabase::OpenExisting(SvcTestData::Seeded().Db);
  std::vector<std::string> due;
  for (const auto& u : SvcTestData::Seeded().Users)
    if (u.PasswordDue) due.push_back(u.EMail);
  EXPECT_EQ(due, std::vector<std::string>{"site.office@northgate.example"});
  // Set 91 days ago with a lifetime of 90: due since yesterday; nobody else's expires.
  auto st = db->Prepare(
      "SELECT email, pw_change_due - pw_changed_at, pw_lifetime_days, "
      "pw_change_due < strftime('%s', 'now') FROM users WHERE pw_change_due IS NOT NULL OR pw_lifetime_days <> 0");
  // The query selects users with a due date or a lifetime, so this row and the failing second Step
  // together prove that exactly one user has either.
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Text(0), "site.office@northgate.example");
  // Times are in seconds: 90 days of 86400 make 7776000.
  EXPECT_EQ(st.Int(1), 90 * 86400);
  EXPECT_EQ(st.Int(2), 90);
  // Compared with the real clock and not with the seeded day, so the password is due whenever the
  // tests run.
  EXPECT_EQ(st.Int(3), 1);
  EXPECT_FALSE(st.Step());
  // The users' file says which.
  const TJson json = SvcSeed::UsersJson(SvcTestData::Seeded().Users);
  for (const auto& u : json)
    EXPECT_EQ(Json::Bool(u, "passwordDue", true), Json::Str(u, "eMailAddress") == "site.office@northgate.example");
}

TEST(SvcSeed, MinimalPdfHasAValidCrossReferenceTable) {
  const std::string pdf = SvcSeed::MinimalPdf({"Line one", "A (bracketed) \\ text"});
  ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  const size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  // The marker "startxref" with its line feed is 10 characters long; the number after it is the
  // byte offset of the table.
  const size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  // The table has six entries, 0 to 5. Entry 0 heads the list of free objects, so checking starts
  // at 1.
  for (int obj = 1; obj <= 5; ++obj) {
    // The two header lines take 5 + 4 = 9 bytes, so the entry of object 1 starts at xref + 29. Its
    // first ten digits are the object's offset in the file.
    const size_t entry = xref + 9 + 20 * obj;  // "xref\n0 6\n" then 20-byte entries
    const size_t offset = std::stoul(pdf.substr(entry, 10));
    EXPECT_EQ(pdf.compare(offset, 8, std::to_string(obj) + " 0 obj\n"), 0) << obj;
  }
  // Brackets delimit a string in PDF and the backslash escapes, so all three must be written with
  // a backslash in front.
  EXPECT_NE(pdf.find("(A \\(bracketed\\) \\\\ text)"), std::string::npos);
}

}  // namespace
